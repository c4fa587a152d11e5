// The camera's audio inputs for the live-play and RTSP-address requests.
#include "requests/media/realplay_sources.h"

#include <string_view>

#include "core/cginormal.h"
#include "vopkit/osapi.h"
#include "vopkit/vykerror.h"

namespace {

using cgixml::XmlNode;

// Asks the camera for its audio sources and reduces the reply to the one or two channel ids of the
// active input. FetchAudioSources does the exchange on the caller's slot pair and hands the parsed
// element to Analvze_AudioSourceList, which finds the selected input and then its entry in the
// lists. An unreadable or unexpected reply gives no ids rather than an error; only a failed build
// or exchange returns false.
constexpr char kSourceListPath[] = "//zuvapi//audio//enc//sourcelist";

// kNone stands for a select that names neither input. A missing select is a different case and
// counts as line-in.
enum class Input { kNone, kLineIn, kMicIn };

// The value of the element's first attribute when that is named "name"; empty otherwise.
std::string_view NameAttr(const XmlNode* node) {
    const auto* a = node->first_attribute();
    if (a == nullptr || std::string_view(a->name(), a->name_size()) != "name") {
        return {};
    }
    return {a->value(), a->value_size()};
}

Input Selected(const XmlNode* select) {
    if (select == nullptr) {
        return Input::kLineIn;
    }
    const std::string_view name = NameAttr(select);
    if (name == "LINE-IN") {
        return Input::kLineIn;
    }
    if (name == "MIC-IN") {
        return Input::kMicIn;
    }
    return Input::kNone;
}

uint32_t IdOf(const XmlNode* id) {
    // substr only shortens: a value below the limit passes whole, and an empty one is fine too.
    return cgixml::DecimalValue(
        std::string_view(id->value(), id->value_size()).substr(0, cgixml::kStrLimit));
}

// The first element child of node.
const XmlNode* FirstElement(const XmlNode* node) {
    // Text and comment nodes can stand between elements, so the node type is checked rather than
    // taking the first node.
    for (const XmlNode* c = node->first_node(); c != nullptr; c = c->next_sibling()) {
        if (c->type() == rapidxml::node_element) {
            return c;
        }
    }
    return nullptr;
}

TAudioIds IdsOf(const XmlNode* entry, Input input) {
    TAudioIds ids;
    if (input == Input::kMicIn) {
        const XmlNode* first = FirstElement(entry);
        if (first != nullptr && std::string_view(first->name(), first->name_size()) == "id") {
            ids.id1 = IdOf(first);
        }
        return ids;
    }
    bool firstId = true;
    for (const XmlNode* id = entry->first_node("id"); id != nullptr; id = id->next_sibling("id")) {
        (firstId ? ids.id1 : ids.id2) = IdOf(id);
        firstId = false;
    }
    return ids;
}

}  // namespace

TAudioIds Analvze_AudioSourceList(const XmlNode* root) {
    if (root == nullptr) {
        return {};
    }
    const XmlNode* select = cgixml::FindChild(root, "select");
    const Input input = Selected(select);
    if (input == Input::kNone) {
        return {};
    }
    const char* wanted = input == Input::kLineIn ? "LINE-IN" : "MIC-IN";
    // With a select only the lists that follow it count; without one the search starts at the
    // root's first list.
    const XmlNode* list =
        select != nullptr ? select->next_sibling("list") : root->first_node("list");
    for (; list != nullptr; list = list->next_sibling("list")) {
        for (const XmlNode* type = list->first_node("type"); type != nullptr;
             type = type->next_sibling("type")) {
            // The first matching entry ends the search, even when it holds no id.
            if (NameAttr(type) == wanted) {
                return IdsOf(type, input);
            }
        }
    }
    return {};
}

bool FetchAudioSources(const FrameCall& call, TAudioIds* ids, int* error) {
    *ids = {};
    const FrameSlots& slots = call.slots();
    if (!cginormal::Build_HttpHeader(kSourceListPath, slots.send(), slots.size(), "GET", 0)) {
        TraceError("CAucManager::Build_HttpHeader %s failed", kSourceListPath);
        FrameSetError(error, VYK_ERR_BUILD);
        return false;
    }
    // This overwrites both slots, so it has to come before the caller writes its own request
    // there.
    if (!FrameExchange(FrameSend::kOneShot, slots.send(), call.ip(), call.port(), slots.rcv(),
                       slots.size())) {
        TraceError("CAucManager::Analvze_AucId failed");
        FrameSetError(error, VYK_ERR_SEND);
        return false;
    }
    cgixml::XmlDocument doc;
    // The element name is matched exactly as spelled here. If the body cannot be parsed or lacks
    // it, the ids stay 0 and the function still returns true.
    if (cgixml::ParseReplyBody(doc, slots.rcv())) {
        *ids = Analvze_AudioSourceList(cgixml::FindChild(&doc, "audiosourelistinfo"));
    }
    cgixml::Free_XmlDoc(doc);
    return true;
}
