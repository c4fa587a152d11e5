// The camera model's family: platform access (Pelk, ONVIF, DPSS, the public-security platform,
// the authentication mode and GB28181 with its channel lists).
#include <arpa/inet.h>

#include <string>

#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

// The url and the IPv4 address are held side by side, and addresstype says which kind is used.
// SetPelk accepts "ip" and "url" for it.
constexpr ModelField kPelk[] = {
    {"enabled", "true", K::kBool},
    {"sendnatpac", "false", K::kBool},
    {"selfnetwork", "false", K::kBool},
    {"addresstype", "ip"},
    {"url", ""},
    {"ipaddrv4", "192.0.2.10"},
    {"ipport", "7001", K::kNumber},
    {"uuid", "PELK20261218"},
    {"netpassword", ""},
};

constexpr ModelField kOnvif[] = {
    {"enabled", "true", K::kBool},
    {"url", "http://192.0.2.1/onvif/device_service"},
};

// The switch is called enable here and in the next table, but enabled for Pelk and ONVIF; the
// accept lists must use the same spelling. ipaddrv6 is not among the values that kSetDpss names.
constexpr ModelField kDpss[] = {
    {"enable", "false", K::kBool}, {"ipaddrv4", "192.0.2.11"},   {"ipport", "9500", K::kNumber},
    {"uuid", "DPSS20261218"},      {"ipaddrv6", "2001:db8::11"},
};

constexpr ModelField kPubsec[] = {
    {"enable", "false", K::kBool},   {"netid", "33010600001320000001"},
    {"username", "pubsec"},          {"password", ""},
    {"setupaddress", "North gate"},  {"civilcode", "330106"},
    {"plataddr", "192.0.2.12"},      {"ipport", "5060", K::kNumber},
    {"heartbeat", "60", K::kNumber},
};

constexpr ModelField kAuthMode[] = {
    {"authentication", "digest"},
};

// Each list has a size attribute that equals the number of its chn items, a rule PutChannels keeps
// when a set replaces the list. The ids have twenty digits, more than a 64-bit integer can hold,
// so they stay text.
constexpr ModelField kGb28181[] = {
    {"enable", "true", K::kBool},
    {"localport", "5060", K::kNumber},
    {"platport", "5060", K::kNumber},
    {"relettime", "3600", K::kNumber},
    {"heartbeat", "60", K::kNumber},
    {"plataddrv4", "192.0.2.20"},
    {"platid", "34020000002000000001"},
    {"netid", "34020000001320000001"},
    {"owner", "Owner"},
    {"civilcode", "3402000000"},
    {"policergn", "3402"},
    {"setupaddress", "Gate"},
    {"expand/@maxlen", "1023", K::kNumber},
    {"expand", ""},
    {"plataddrv6", ""},
    {"devname", "IPCamera"},
    {"username", "34020000001320000001"},
    {"userpassword", "12345678"},
    {"encchns/@size", "1", K::kCount},
    {"encchns/chn#1/index", "1", K::kNumber},
    {"encchns/chn#1/id", "34020000001310000001"},
    {"encchns/chn#1/name", "Channel 1"},
    {"encchns/chn#1/streamtype", "0", K::kNumber},
    {"alarmchns/@size", "1", K::kCount},
    {"alarmchns/chn#1/index", "1", K::kNumber},
    {"alarmchns/chn#1/id", "34020000001340000001"},
    {"alarmchns/chn#1/name", "Alarm 1"},
};

constexpr ModelSection kSections[] = {
    {"tulopelkinfo", kPelk}, {"onvifinfo", kOnvif},   {"dpssinfo", kDpss},
    {"pubsecinfo", kPubsec}, {"authmode", kAuthMode}, {"gb28181info", kGb28181},
};

// True for a complete dotted IPv4 address only; an empty text, a host name or an IPv6 address
// gives false.
bool IsDotted(const std::string& text) {
    in_addr a{};
    return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// The view points into the request's document, so it must not be kept beyond it.
std::string_view NameOf(const ModelXml* node) {
    return {node->name(), node->name_size()};
}

// Pelk names its address type, and its IPv4 address is dotted.
bool SetPelk(ModelEntries& section, const ModelRequest&) {
    // The IPv4 address must be dotted even when the type is "url", so a set by url still has to
    // send a valid one. The url itself is not examined.
    const std::string type = EntryText(section, "addresstype");
    return (type == "ip" || type == "url") && IsDotted(EntryText(section, "ipaddrv4"));
}

bool SetDpss(ModelEntries& section, const ModelRequest&) {
    return IsDotted(EntryText(section, "ipaddrv4"));
}

// The platform's address is called plataddr in this section, not ipaddrv4 as for Pelk and DPSS.
bool SetPubsec(ModelEntries& section, const ModelRequest&) {
    return IsDotted(EntryText(section, "plataddr"));
}

// The text of an element that must be one or more CDATA sections (empty ones included).
bool CDataText(const ModelXml* element, std::string* text) {
    // A missing element counts as a refusal, so callers can pass the result of first_node without
    // testing it.
    if (element == nullptr) {
        return false;
    }
    // Tells an element without any content, which is refused, from one with an empty CDATA
    // section, which is accepted with empty text.
    bool any = false;
    for (const ModelXml* n = element->first_node(); n != nullptr; n = n->next_sibling()) {
        // One node of another kind, such as plain character data, refuses the whole element. Text
        // gathered before it stays in the caller's string, which should be used only after true.
        if (n->type() != rapidxml::node_cdata) {
            return false;
        }
        text->append(n->value(), n->value_size());
        any = true;
    }
    return any;
}

// Replaces a channel list of the section with the request's: size must count the "chn" items,
// each holding exactly the given children, the numbers decimal.
bool PutChannels(ModelEntries& section, const ModelXml* feature, const std::string& list,
                 std::initializer_list<const char*> children) {
    // The old list goes first, both a bare entry of that name and all entries below it. A refusal
    // further down leaves the section without its old list, so the caller must not keep the
    // section after false.
    std::erase_if(section, [&](const ModelEntry& e) {
        return e.path == list || e.path.starts_with(list + "/");
    });
    const ModelXml* element = FindXml(feature, list);
    // A missing list element and a missing size attribute both end as null here and share one
    // refusal.
    const auto* size = element != nullptr ? element->first_attribute("size") : nullptr;
    if (size == nullptr) {
        return false;
    }
    size_t count = 0;
    std::string prefix;
    for (const ModelXml* chn = element->first_node(); chn != nullptr; chn = chn->next_sibling()) {
        if (chn->type() != rapidxml::node_element) {
            continue;
        }
        if (NameOf(chn) != "chn") {
            return false;
        }
        ++count;
        // The third item of encchns gets the prefix "encchns/chn#3/"; numbering starts at 1, as in
        // the defaults.
        prefix = list + "/chn#" + std::to_string(count) + "/";
        // This count and the lookups by name below together prove the exact set of children, in
        // any order. With index, id and two name elements in encchns the count of four fits, but
        // streamtype is not found. The proof needs the expected names to be distinct.
        size_t seen = 0;
        for (const ModelXml* c = chn->first_node(); c != nullptr; c = c->next_sibling()) {
            seen += c->type() == rapidxml::node_element ? 1 : 0;
        }
        if (seen != children.size()) {
            return false;
        }
        for (const char* name : children) {
            const ModelXml* c = chn->first_node(name);
            if (c == nullptr) {
                return false;
            }
            const std::string value(c->value(), c->value_size());
            const bool number =
                std::string_view(name) == "index" || std::string_view(name) == "streamtype";
            // The empty text needs its own test, because find_first_not_of finds nothing wrong in
            // it. No upper limit applies; the digits are stored as they came.
            if (number &&
                (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)) {
                return false;
            }
            section.push_back({prefix + name, value, number ? K::kNumber : K::kText});
        }
    }
    // The comparison is between texts, so for one item "1" passes and "01" does not. A list
    // without items must say "0".
    if (std::string(size->value(), size->value_size()) != std::to_string(count)) {
        return false;
    }
    // The size can be stored only now, after the items, because it is the number counted in the
    // loop.
    section.push_back({list + "/@size", std::to_string(count), K::kCount});
    return true;
}

// GB28181: plataddrv6 goes out empty, owner and setupaddress as CDATA, the lists whole.
bool SetGb28181(ModelEntries& section, const ModelRequest& request) {
    const ModelXml* f = request.feature;
    std::string owner;
    std::string setupaddress;
    // These tests all come before the first write, so a refusal here leaves the section as it was
    // handed over. A set must send plataddrv6 empty, while plataddrv4 must be dotted.
    if (!EntryText(section, "plataddrv6").empty() || !IsDotted(EntryText(section, "plataddrv4")) ||
        !CDataText(f->first_node("owner"), &owner) ||
        !CDataText(f->first_node("setupaddress"), &setupaddress)) {
        return false;
    }
    // Stores the text joined from the CDATA sections as the value of both entries, whatever they
    // held before.
    SetEntry(section, "owner", owner);
    SetEntry(section, "setupaddress", setupaddress);
    // The alarm channels are touched only if the encoder list was accepted. They have no
    // streamtype, so an alarm channel that sends one has four children instead of three and is
    // refused.
    return PutChannels(section, f, "encchns", {"index", "id", "name", "streamtype"}) &&
           PutChannels(section, f, "alarmchns", {"index", "id", "name"});
}

constexpr ModelAccept kSetPelk[] = {
    Need("enabled"),    Need("addresstype"), Need("url"),  Need("ipaddrv4"),    Need("ipport"),
    Need("sendnatpac"), Need("selfnetwork"), Need("uuid"), Need("netpassword"),
};
constexpr ModelAccept kSetOnvif[] = {Need("enabled"), Need("url")};
constexpr ModelAccept kSetDpss[] = {Need("enable"), Need("ipaddrv4"), Need("ipport"), Need("uuid")};
constexpr ModelAccept kSetPubsec[] = {
    Need("enable"),       Need("netid"),     Need("plataddr"), Need("username"),  Need("password"),
    Need("setupaddress"), Need("civilcode"), Need("ipport"),   Need("heartbeat"),
};
constexpr ModelAccept kSetAuthMode[] = {Need("authentication")};
// encchns and alarmchns stand for whole lists, whose items PutChannels reads from the request
// itself. Their inner fields are therefore not named here.
constexpr ModelAccept kSetGb28181[] = {
    Need("enable"),    Need("localport"),    Need("netid"),        Need("devname"),
    Need("platid"),    Need("plataddrv4"),   Need("plataddrv6"),   Need("platport"),
    Need("encchns"),   Need("username"),     Need("userpassword"), Need("alarmchns"),
    Need("relettime"), Need("heartbeat"),    Need("owner"),        Need("civilcode"),
    Need("policergn"), Need("setupaddress"), Need("expand"),
};

constexpr char kPelkPath[] = "//zuvapi//network//1//tulopelk";
constexpr char kOnvifPath[] = "//zuvapi//network//1//onvif";
constexpr char kDpssPath[] = "//zuvapi//network//1//dpss";
constexpr char kPubsecPath[] = "//zuvapi//network//1//pubsec";
constexpr char kAuthModePath[] = "//zuvapi//network//1//authmode";
// Unlike the other paths, this one ends in a double slash, which is part of the path for both its
// get and its set.
constexpr char kGbPath[] = "//zuvapi//network//1//gb28181//";

// A get by GET, a get by POST of the login document (listed before the set on its path, so that
// a request without the feature element finds it) and a set.
constexpr ModelPath Get(const char* path, const char* section) {
    return {"GET", path, ModelBody::kNone, nullptr, section, {}, section};
}
constexpr ModelPath Ask(const char* path, const char* section) {
    return {"POST", path, ModelBody::kAuthOnly, nullptr, section, {}, section};
}
// The span refers to the caller's array, so that array needs static storage like the kSet lists
// above.
constexpr ModelPath Set(const char* path, const char* section, std::span<const ModelAccept> accepts,
                        ModelSetHook hook = nullptr) {
    return {"POST", path, ModelBody::kFeature, section, section, accepts, nullptr, hook};
}

// DPSS, the public-security platform and the authentication mode use POST for both rows, so the
// body kind alone tells them apart and Ask must stay before Set. The other three read by GET,
// where the method already separates the rows.
constexpr ModelPath kPaths[] = {
    Get(kPelkPath, "tulopelkinfo"), Set(kPelkPath, "tulopelkinfo", kSetPelk, SetPelk),
    Get(kOnvifPath, "onvifinfo"),   Set(kOnvifPath, "onvifinfo", kSetOnvif),
    Ask(kDpssPath, "dpssinfo"),     Set(kDpssPath, "dpssinfo", kSetDpss, SetDpss),
    Ask(kPubsecPath, "pubsecinfo"), Set(kPubsecPath, "pubsecinfo", kSetPubsec, SetPubsec),
    Ask(kAuthModePath, "authmode"), Set(kAuthModePath, "authmode", kSetAuthMode),
    Get(kGbPath, "gb28181info"),    Set(kGbPath, "gb28181info", kSetGb28181, SetGb28181),
};

}  // namespace

// One object, built on the first call, serves every caller for the rest of the run.
const ModelFamily& ModelFamily_Platform() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
