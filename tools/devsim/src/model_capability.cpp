// The camera model's family: capability query and pass-through data. The query names its
// capabilities in the path ("name=true" items joined by "&") and is answered with those the
// camera has; the pass-through keeps the last event type and body it was given and answers them
// back.
#include <string>
#include <string_view>

#include "model_families.h"

namespace devsim {

namespace {

constexpr ModelField kCapInfo[] = {
    {"audio", "true", ModelKind::kBool},    {"ptz", "false", ModelKind::kBool},
    {"wifi", "false", ModelKind::kBool},    {"ircut", "true", ModelKind::kBool},
    {"sdcard", "true", ModelKind::kBool},   {"alarmin", "2", ModelKind::kNumber},
    {"alarmout", "1", ModelKind::kNumber},  {"videosource", "1", ModelKind::kNumber},
    {"streamnum", "3", ModelKind::kNumber},
};

constexpr ModelField kTransparentInfo[] = {
    {"eventtype", ""},
    {"body", ""},
};

constexpr ModelSection kSections[] = {
    {"capinfo", kCapInfo},
    {"transparentinfo", kTransparentInfo},
};

ModelAnswer Malformed() {
    return {kMalformedStatus, {}, {}};
}

std::string_view TextOf(const ModelXml* node) {
    return node != nullptr ? std::string_view(node->value(), node->value_size())
                           : std::string_view();
}

// The capabilities the query names, in its order, that the camera has; a query item that is not
// "name=true" makes the request malformed.
ModelAnswer AnswerCaps(ModelSections& sections, const ModelRequest& request) {
    const size_t mark = request.target.find('?');
    if (mark == std::string_view::npos) {
        return Malformed();
    }
    std::string_view query = request.target.substr(mark + 1);
    ModelAnswer answer{1, "capinfo", {}};
    const ModelEntries& caps = sections["capinfo"];
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        constexpr std::string_view kAsk = "=true";
        if (item.size() <= kAsk.size() || !item.ends_with(kAsk) ||
            (amp != std::string_view::npos && query.empty())) {
            return Malformed();
        }
        const std::string_view name = item.substr(0, item.size() - kAsk.size());
        if (const ModelEntry* e = FindEntry(caps, name)) {
            answer.entries.push_back(*e);
        }
    }
    return answer;
}

// Keeps the event type and body and answers them back; the feature element must hold both and
// nothing else.
ModelAnswer PassThrough(ModelSections& sections, const ModelRequest& request) {
    const ModelXml* eventtype = request.feature->first_node("eventtype");
    const ModelXml* body = request.feature->first_node("body");
    size_t children = 0;
    for (const ModelXml* c = request.feature->first_node(); c != nullptr; c = c->next_sibling()) {
        children += c->type() == rapidxml::node_element ? 1 : 0;
    }
    if (eventtype == nullptr || body == nullptr || children != 2) {
        return Malformed();
    }
    ModelEntries& kept = sections["transparentinfo"];
    SetEntry(kept, "eventtype", std::string(TextOf(eventtype)));
    SetEntry(kept, "body", std::string(TextOf(body)));
    return {1, "transparentinfo", kept};
}

constexpr ModelPath kPaths[] = {
    {.method = "GET",
     .path = "//zuvapi//getcap",
     .body = ModelBody::kAuthOnly,
     .feature = nullptr,
     .section = "capinfo",
     .accepts = {},
     .replyRoot = "capinfo",
     .custom = AnswerCaps},
    {.method = "POST",
     .path = "//zuvapi//transparent ",
     .body = ModelBody::kFeature,
     .feature = "transparentinfo",
     .section = "transparentinfo",
     .accepts = {},
     .replyRoot = "transparentinfo",
     .custom = PassThrough},
};

}  // namespace

const ModelFamily& ModelFamily_Capability() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
