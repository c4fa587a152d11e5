// The camera model's family: live play and RTSP addresses. The camera's audio inputs (GET of the
// source list), plays it sends itself to a computer's ports (started and stopped by play id),
// and the RTSP address of each stream of video source 1 and of its metadata stream.
#include <arpa/inet.h>

#include <string>
#include <string_view>
#include <vector>

#include "devsim/xml_text.h"
#include "model_custom_path.h"
#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

// The status of a stop for a play the camera does not know.
constexpr uint32_t kUnknownPlayStatus = 13;

// The audio inputs; the active one is the audio family's choice ("audiosourelistinfo").
constexpr ModelField kSources[] = {
    {"select/@name", "LINE-IN"},           {"list/type#1/@name", "LINE-IN"},
    {"list/type#1/id#1", "1", K::kNumber}, {"list/type#2/@name", "MIC-IN"},
    {"list/type#2/id#1", "2", K::kNumber},
};

// The camera's own RTCP ports of a play, and the next play id.
constexpr ModelField kPlay[] = {
    {"rtcpvideoport", "7001", K::kNumber},
    {"rtcpaudioport", "7003", K::kNumber},
    {"nextid", "1", K::kNumber},
};

constexpr ModelField kStream1[] = {
    {"url", "rtsp://127.0.0.1:554/live/1/1"},
    {"port", "554", K::kNumber},
};
constexpr ModelField kStream2[] = {
    {"url", "rtsp://127.0.0.1:554/live/1/2"},
    {"port", "554", K::kNumber},
};
constexpr ModelField kMetadata[] = {
    {"url", "rtsp://127.0.0.1:554/metadata"},
    {"port", "554", K::kNumber},
};

constexpr char kSourcesSection[] = "audiosources";
constexpr char kPlaySection[] = "realplay";
// Running plays: entry path the play id, text the address and video port it goes to.
constexpr char kPlaysSection[] = "realplay/plays";

constexpr ModelSection kSections[] = {
    {kSourcesSection, kSources}, {kPlaySection, kPlay},        {"rtspinfo/1/1", kStream1},
    {"rtspinfo/1/2", kStream2},  {"rtspinfo/meta", kMetadata},
};

std::string_view Name(const ModelXml* node) {
    return {node->name(), node->name_size()};
}
std::string Text(const ModelXml* node) {
    return node != nullptr ? std::string(node->value(), node->value_size()) : std::string();
}
std::string AttrOf(const ModelXml* node, const char* name) {
    const auto* a = node != nullptr ? node->first_attribute(name) : nullptr;
    return a != nullptr ? std::string(a->value(), a->value_size()) : std::string();
}
bool IsNumber(const std::string& text) {
    return Decimal(text, 65535).has_value();
}
// An audio channel id: any unsigned 32-bit number, as the camera's own list may give it.
bool IsId(const std::string& text) {
    return Decimal(text, 0xFFFFFFFFu).has_value();
}

// The element children of node, in order.
std::vector<const ModelXml*> Children(const ModelXml* node) {
    std::vector<const ModelXml*> out;
    for (const ModelXml* c = node->first_node(); c != nullptr; c = c->next_sibling()) {
        if (c->type() == rapidxml::node_element) {
            out.push_back(c);
        }
    }
    return out;
}

// The children's names are exactly these, in this order.
bool NamedInOrder(const std::vector<const ModelXml*>& children,
                  const std::vector<std::string_view>& names) {
    if (children.size() != names.size()) {
        return false;
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (Name(children[i]) != names[i]) {
            return false;
        }
    }
    return true;
}

// The GET of the audio inputs: the active one named as the audio family keeps it.
ModelAnswer AnswerSources(ModelSections& sections, const ModelRequest&) {
    ModelAnswer answer{1, "audiosourelistinfo", sections[kSourcesSection]};
    const std::string chosen = EntryText(sections["audiosourelistinfo"], "select/name");
    if (ModelEntry* select = FindEntry(answer.entries, "select/@name");
        select != nullptr && !chosen.empty()) {
        select->value = chosen;
    }
    return answer;
}

// The audio list of a start: "size" the number of "chn" elements, each with a numeric "id" and
// its two ports; nothing else. The ids in order, or false.
bool AudioList(const ModelXml* list, std::vector<std::string>* ids) {
    const std::vector<const ModelXml*> chns = Children(list);
    if (AttrOf(list, "size") != std::to_string(chns.size())) {
        return false;
    }
    for (const ModelXml* chn : chns) {
        const std::vector<const ModelXml*> ports = Children(chn);
        if (Name(chn) != "chn" || !IsId(AttrOf(chn, "id")) ||
            !NamedInOrder(ports, {"rtpaudioport", "rtcpaudioport"}) || !IsNumber(Text(ports[0])) ||
            !IsNumber(Text(ports[1]))) {
            return false;
        }
        ids->push_back(AttrOf(chn, "id"));
    }
    return true;
}

// A start: the children in the order the camera reads them, numbers where numbers belong, a
// dotted local address, "video" as the stream type of a play without audio. Answers the play id
// and the camera's RTCP ports (one per audio channel, two apart).
ModelAnswer StartPlay(ModelSections& sections, const ModelRequest& request) {
    const std::vector<const ModelXml*> c = Children(request.feature);
    if (!NamedInOrder(c,
                      {"videosouce", "videostreamchn", "localip", "rtpvideoport", "rtcpvideoport",
                       "trastype", "audiostreamtype", "audioportlist", "streamtype"})) {
        return Status(kMalformedStatus);
    }
    in_addr address{};
    std::vector<std::string> ids;
    if (!IsNumber(Text(c[0])) || !IsNumber(Text(c[1])) ||
        inet_pton(AF_INET, Text(c[2]).c_str(), &address) != 1 || !IsNumber(Text(c[3])) ||
        !IsNumber(Text(c[4])) || Text(c[6]) != "auto" || !AudioList(c[7], &ids) ||
        (ids.empty() && Text(c[8]) != "video")) {
        return Status(kMalformedStatus);
    }
    ModelEntries& play = sections[kPlaySection];
    const std::string id = EntryText(play, "nextid");
    SetEntry(play, "nextid", std::to_string(std::stoul(id) + 1), K::kNumber);
    SetEntry(sections[kPlaysSection], id, Text(c[2]) + ":" + Text(c[3]));

    ModelAnswer answer{1, "videoplayresult", {}};
    answer.entries.push_back({"playid", id, K::kNumber});
    answer.entries.push_back({"rtcpvideoport", EntryText(play, "rtcpvideoport"), K::kNumber});
    const unsigned audioPort = std::stoul(EntryText(play, "rtcpaudioport"));
    answer.entries.push_back({"audioportlist/@size", std::to_string(ids.size()), K::kCount});
    for (size_t i = 0; i < ids.size(); ++i) {
        const std::string chn = "audioportlist/chn#" + std::to_string(i + 1);
        answer.entries.push_back({chn + "/@id", ids[i], K::kNumber});
        answer.entries.push_back(
            {chn + "/rtcpaudioport", std::to_string(audioPort + 2 * i), K::kNumber});
    }
    return answer;
}

// A stop: the play id of a running play.
ModelAnswer StopPlay(ModelSections& sections, const ModelRequest& request) {
    const std::vector<const ModelXml*> c = Children(request.feature);
    if (!NamedInOrder(c, {"playid"}) || !Decimal(Text(c[0]), 0xFFFFFFFFu)) {
        return Status(kMalformedStatus);
    }
    ModelEntries& plays = sections[kPlaysSection];
    if (FindEntry(plays, Text(c[0])) == nullptr) {
        return Status(kUnknownPlayStatus);
    }
    EraseEntry(plays, Text(c[0]));
    return Status(1);
}

// The address request of newer clients: an audio list ("size" the number of numeric "chnid"
// children) when the camera has audio channels, then cgi_metadata "true" when present.
template <const char* Section>
ModelAnswer StreamAddress(ModelSections& sections, const ModelRequest& request) {
    std::vector<const ModelXml*> c = Children(request.feature);
    if (!c.empty() && Name(c[0]) == "audioportlist") {
        const std::vector<const ModelXml*> ids = Children(c[0]);
        if (AttrOf(c[0], "size") != std::to_string(ids.size()) || ids.empty()) {
            return Status(kMalformedStatus);
        }
        for (const ModelXml* id : ids) {
            if (Name(id) != "chnid" || !IsId(Text(id))) {
                return Status(kMalformedStatus);
            }
        }
        c.erase(c.begin());
    }
    if (!c.empty() && Name(c[0]) == "cgi_metadata" && Text(c[0]) == "true") {
        c.erase(c.begin());
    }
    if (!c.empty()) {
        return Status(kMalformedStatus);
    }
    return {1, "videortspinfo", sections[Section]};
}

// The metadata address: cgi_metadata "true" alone.
ModelAnswer MetadataAddress(ModelSections& sections, const ModelRequest& request) {
    const std::vector<const ModelXml*> c = Children(request.feature);
    if (!NamedInOrder(c, {"cgi_metadata"}) || Text(c[0]) != "true") {
        return Status(kMalformedStatus);
    }
    return {1, "videortspinfo", sections["rtspinfo/meta"]};
}

constexpr char kStream1Section[] = "rtspinfo/1/1";
constexpr char kStream2Section[] = "rtspinfo/1/2";
constexpr char kStream1Path[] = "//zuvapi//video//1//rtspinfo//1";
constexpr char kStream2Path[] = "//zuvapi//video//1//rtspinfo//2";

// Each stream's address for older clients (the login document alone) before the newer form on
// the same path.
constexpr ModelPath kPaths[] = {
    CustomPath("GET", "//zuvapi//audio//enc//sourcelist", ModelBody::kNone, nullptr, AnswerSources),
    CustomPath("POST", "//zuvapi//video//startplay", ModelBody::kFeature, "videoplayparam",
               StartPlay),
    CustomPath("POST", "//zuvapi//video//stopplay", ModelBody::kFeature, "videostopparam",
               StopPlay),
    {"POST", kStream1Path, ModelBody::kAuthOnly, nullptr, kStream1Section, {}, "videortspinfo"},
    CustomPath("POST", kStream1Path, ModelBody::kBare, "videortspparam",
               StreamAddress<kStream1Section>),
    {"POST", kStream2Path, ModelBody::kAuthOnly, nullptr, kStream2Section, {}, "videortspinfo"},
    CustomPath("POST", kStream2Path, ModelBody::kBare, "videortspparam",
               StreamAddress<kStream2Section>),
    CustomPath("POST", "//zuvapi//video//rtspinfo", ModelBody::kBare, "videortspparam",
               MetadataAddress),
};

}  // namespace

const ModelFamily& ModelFamily_RealPlay() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
