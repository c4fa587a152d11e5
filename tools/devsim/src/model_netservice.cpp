// The camera model's family: network services (dynamic DNS and its state, PPPoE, QoS, the
// maker's SNMP agent, 802.1x, UPnP). The allowed values of the DDNS provider and of the 802.1x
// protocol and EAPOL version are attributes of their elements. A UPnP set replaces the list of
// port mappings with the one it sends; each mapping's state follows its switch.
#include <arpa/inet.h>

#include <algorithm>
#include <string>

#include "model_families.h"

namespace devsim {

namespace {

// A path part that begins with @ is an attribute of the element before it. The attributes are
// missing from kSetDdns, which names the five plain values alone.
constexpr ModelField kDdns[] = {
    {"enabled", "false", ModelKind::kBool},
    {"provider", "dyndns"},
    {"provider/@type", "list"},
    {"provider/@range", "dyndns,noip,zuvddns"},
    {"devurl", "camera.example.org"},
    {"username", "ddnsuser"},
    {"password", ""},
};

constexpr ModelField kDdnsState[] = {
    {"state", "offline"},
};

constexpr ModelField kPppoe[] = {
    {"enabled", "false", ModelKind::kBool},
    {"dynamicip", "0.0.0.0"},
    {"username", ""},
    {"password", ""},
};

constexpr ModelField kQos[] = {
    {"enabled", "false", ModelKind::kBool},
    {"videodscpvalue", "46", ModelKind::kNumber},
    {"managerdscpvalue", "34", ModelKind::kNumber},
};

constexpr ModelField kTSnmp[] = {
    {"svrip", "192.168.1.100"},
    {"svrport", "162", ModelKind::kNumber},
    {"devadress", "hall"},
    {"cpuvpt", "80", ModelKind::kNumber},
    {"memeryvpt", "90", ModelKind::kNumber},
    {"lostvpt", "5", ModelKind::kNumber},
};

constexpr ModelField k8021x[] = {
    {"enabled", "false", ModelKind::kBool},
    {"protocoltype", "EAP-MD5"},
    {"protocoltype/@range", "EAP-MD5,EAP-TLS"},
    {"eapolversion", "1"},
    {"eapolversion/@min", "1"},
    {"eapolversion/@max", "2"},
    {"username", ""},
    {"password", ""},
};

// The mappings are numbered from 1 and keep the rule that SetPortMaps applies: an enabled one is
// "mapped", a disabled one "idle". SetPortMaps writes the same six entries in the same order, so a
// field added here has to be added there too.
constexpr ModelField kUpnp[] = {
    {"enabled", "true", ModelKind::kBool},
    {"name", "IPCamera"},
    {"portmapmode", "auto"},
    {"portmaplist/portmap#1/enabled", "true", ModelKind::kBool},
    {"portmaplist/portmap#1/protocolname", "HTTP"},
    {"portmaplist/portmap#1/state", "mapped"},
    {"portmaplist/portmap#1/mode", "TCP"},
    {"portmaplist/portmap#1/port", "80", ModelKind::kNumber},
    {"portmaplist/portmap#1/ip", "192.168.1.20"},
    {"portmaplist/portmap#2/enabled", "false", ModelKind::kBool},
    {"portmaplist/portmap#2/protocolname", "RTSP"},
    {"portmaplist/portmap#2/state", "idle"},
    {"portmaplist/portmap#2/mode", "UDP"},
    {"portmaplist/portmap#2/port", "554", ModelKind::kNumber},
    {"portmaplist/portmap#2/ip", "192.168.1.20"},
};

// These names are repeated in kPaths, where Set also uses them as the name of the request's
// feature element. An XML element name cannot begin with a digit, hence x8021info beside a path
// that ends in 8021x.
constexpr ModelSection kSections[] = {
    {"ddnsinfo", kDdns}, {"ddnsstateinfo", kDdnsState}, {"pppoeinfo", kPppoe},
    {"qosinfo", kQos},   {"tulosnmpinfo", kTSnmp},      {"x8021info", k8021x},
    {"upnpinfo", kUpnp},
};

constexpr ModelAccept kSetDdns[] = {Need("enabled"), Need("devurl"), Need("provider"),
                                    Need("username"), Need("password")};
constexpr ModelAccept kSetPppoe[] = {Need("enabled"), Need("dynamicip"), Need("username"),
                                     Need("password")};
constexpr ModelAccept kSetQos[] = {Need("enabled"), Need("videodscpvalue"),
                                   Need("managerdscpvalue")};
constexpr ModelAccept kSetTSnmp[] = {Need("svrip"),  Need("svrport"),   Need("devadress"),
                                     Need("cpuvpt"), Need("memeryvpt"), Need("lostvpt")};
constexpr ModelAccept kSet8021x[] = {Need("enabled"), Need("eapolversion"), Need("protocoltype"),
                                     Need("username"), Need("password")};
// portmaplist names the container alone; its mappings are read by SetPortMaps. That hook follows
// the element without a null test, so it relies on this entry being required.
constexpr ModelAccept kSetUpnp[] = {Need("enabled"), Need("name"), Need("portmapmode"),
                                    Need("portmaplist")};

// inet_pton returns 1 only for a complete IPv4 address in dotted form, so an empty text, a host
// name or "192.168.1" is refused. The parsed address itself is not used.
bool Dotted(const std::string& text) {
    in_addr a{};
    return inet_pton(AF_INET, text.c_str(), &a) == 1;
}

// The tests before std::stoul keep it from throwing: empty text or letters would be an invalid
// argument, a very long number out of range. Five digits reach at most 99999, which the last test
// cuts down, so "65535" passes and "65536" does not. "0" passes as well.
bool Port(const std::string& text) {
    return !text.empty() && text.size() <= 5 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
           std::stoul(text) <= 65535;
}

// The value is read from the section and not from the request, so the check depends on the
// accepted values being merged before the hook runs.
bool CheckPppoe(ModelEntries& section, const ModelRequest&) {
    return Dotted(EntryText(section, "dynamicip"));
}

// Only the server's address and port are judged here; the three thresholds and devadress are left
// as they came.
bool CheckTSnmp(ModelEntries& section, const ModelRequest&) {
    return Dotted(EntryText(section, "svrip")) && Port(EntryText(section, "svrport"));
}

std::string NameOf(const ModelXml* node) {
    return {node->name(), node->name_size()};
}

// Replaces the port mappings with those of the request: portmaplist holds only portmap
// elements, each with exactly enabled, protocolname, mode, ip and port, well formed.
bool SetPortMaps(ModelEntries& section, const ModelRequest& request) {
    // The old mappings go before the new ones are read. A later false therefore leaves the section
    // partly rewritten, and the hook depends on its caller to discard it then. The slash in the
    // prefix spares any other entry whose name merely starts with portmaplist.
    std::erase_if(section, [](const ModelEntry& e) {
        return e.path == "portmaplist" || e.path.starts_with("portmaplist/");
    });
    // The order is both the order demanded of the request and the index into values: 0 is enabled,
    // 3 is ip and 4 is port. Moving a name here means changing those indexes below. There is no
    // state, so a mapping that sends one is refused.
    static const std::string kChildren[] = {"enabled", "protocolname", "mode", "ip", "port"};
    const ModelXml* list = FindXml(request.feature, "portmaplist");
    size_t n = 0;
    for (const ModelXml* item = list->first_node(); item != nullptr; item = item->next_sibling()) {
        if (item->type() != rapidxml::node_element) {
            continue;
        }
        if (NameOf(item) != "portmap") {
            return false;
        }
        // Counted from 1 to match the paths of kUpnp. A list without elements leaves it at 0, and
        // the result is true with no mappings.
        ++n;
        size_t k = 0;
        std::string values[std::size(kChildren)];
        for (const ModelXml* c = item->first_node(); c != nullptr; c = c->next_sibling()) {
            if (c->type() != rapidxml::node_element) {
                continue;
            }
            // The count is compared first so that a sixth child is refused before kChildren[k]
            // would read past the array.
            if (k == std::size(kChildren) || NameOf(c) != kChildren[k]) {
                return false;
            }
            values[k++] = std::string(c->value(), c->value_size());
        }
        // A child missing at the end shows up only here, as k below five. The switch must be one
        // of the two exact words, because the state is derived from it.
        if (k != std::size(kChildren) || (values[0] != "true" && values[0] != "false") ||
            !Dotted(values[3]) || !Port(values[4])) {
            return false;
        }
        // For a second mapping that is disabled on port 554, this writes
        // portmaplist/portmap#2/enabled as "false", its state as "idle" and its port as "554".
        const std::string at = "portmaplist/portmap#" + std::to_string(n) + "/";
        section.push_back({at + "enabled", values[0], ModelKind::kBool});
        section.push_back({at + "protocolname", values[1]});
        section.push_back({at + "state", values[0] == "true" ? "mapped" : "idle"});
        section.push_back({at + "mode", values[2]});
        section.push_back({at + "port", values[4], ModelKind::kNumber});
        section.push_back({at + "ip", values[3]});
    }
    return true;
}

constexpr ModelPath Get(const char* path, const char* section) {
    return {"GET", path, ModelBody::kNone, nullptr, section, {}, section};
}

// The accepts are a span, which owns nothing, so the array passed must outlive the path; the kSet
// arrays have static storage. Without a hook this file adds no check of its own to the set.
constexpr ModelPath Set(const char* path, const char* section, std::span<const ModelAccept> accepts,
                        ModelSetHook hook = nullptr) {
    return {"POST", path, ModelBody::kFeature, section, section, accepts, nullptr, hook};
}

constexpr ModelPath kPaths[] = {
    Get("//zuvapi//network//1//ddns", "ddnsinfo"),
    Set("//zuvapi//network//1//ddns", "ddnsinfo", kSetDdns),
    Get("//zuvapi//network//1//ddns//state", "ddnsstateinfo"),
    Get("//zuvapi//network//1//pppoe", "pppoeinfo"),
    Set("//zuvapi//network//1//pppoe", "pppoeinfo", kSetPppoe, CheckPppoe),
    Get("//zuvapi//network//1//qos", "qosinfo"),
    Set("//zuvapi//network//1//qos", "qosinfo", kSetQos),
    Get("//zuvapi//network//1//tulosnmp", "tulosnmpinfo"),
    Set("//zuvapi//network//1//tulosnmp", "tulosnmpinfo", kSetTSnmp, CheckTSnmp),
    Get("//zuvapi//network//1//8021x", "x8021info"),
    Set("//zuvapi//network//1//8021x", "x8021info", kSet8021x),
    // The camera's UPnP read path ends in a blank, its write path does not.
    Get("//zuvapi//network//1//upnp ", "upnpinfo"),
    Set("//zuvapi//network//1//upnp", "upnpinfo", kSetUpnp, SetPortMaps),
};

}  // namespace

// The family is built on the first call and the same object is returned from then on, so callers
// may keep the reference.
const ModelFamily& ModelFamily_NetService() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
