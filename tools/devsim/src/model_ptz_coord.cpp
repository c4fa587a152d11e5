// The camera model's family: where the PTZ points, its zoom and view angles, the deviation check,
// the target of the PTZ's HTTP forwarding and the pattern scans, read from and written to the PTZ
// state of kPtzChannel (devsim/ptz_model.h) that the PTZ commands move.
//   GET  "//zuvapi//video//ptz//coordinate"       "ptzcoordinateinfo": "x" (pan) and "y" (tilt)
//                                                 with the attributes min, max and mutiple
//   GET  "//zuvapi//video//ptz//zoomratio "       "ptzzoomratioinfo": "zoomratio" with min, max
//   GET  "//zuvapi//video//ptz//zoomangle"        "ptzzoomangle": the horizontal ("x") and
//                                                 vertical ("y") view angle with min, max
//   POST "//zuvapi//video//ptzdeviationcheck"     the login document alone: runs the check
//   GET  "//zuvapi//video//getcheckresult"        "getcheckinfo": mac, hvalue, vvalue, finish
//   POST "//zuvapi//network//ptztranhttp"         "ptztranhttpinfo": ip, port, url
//   GET  "//zuvapi//video//ptz//patterns//info "  "patternsinfo": state, scanindex and
//                                                 "patternslist" of kPtzPatterns "pattern"s
#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

#include "devsim/ptz_model.h"
#include "model_custom_path.h"
#include "model_families.h"

namespace devsim {

namespace {

// Patterns the camera keeps (scan paths 1 to this).
constexpr uint32_t kPtzPatterns = 4;
// The view angles at zoom 1, in hundredths of a degree; zoom z narrows them to 1/z.
constexpr int32_t kPtzViewH = 6000;
constexpr int32_t kPtzViewV = 3400;

std::string_view NameOf(const ModelXml* node) {
    return {node->name(), node->name_size()};
}
std::string_view ValueOf(const ModelXml* node) {
    return {node->value(), node->value_size()};
}

ModelEntry Number(std::string path, int64_t value) {
    return {std::move(path), std::to_string(value), ModelKind::kNumber};
}

// An element with its value and the attributes min and max.
void Ranged(ModelEntries& out, const std::string& name, int64_t value, int64_t min, int64_t max) {
    out.push_back(Number(name, value));
    out.push_back(Number(name + "/@min", min));
    out.push_back(Number(name + "/@max", max));
}

ModelAnswer Coordinate(ModelSections& sections, const ModelRequest&) {
    const PtzState s = LoadPtz(sections, kPtzChannel);
    ModelEntries e;
    Ranged(e, "x", s.pan, 0, kPtzPanRange - 1);
    e.push_back(Number("x/@mutiple", kPtzMutiple));
    Ranged(e, "y", s.tilt, kPtzTiltMin, kPtzTiltMax);
    e.push_back(Number("y/@mutiple", kPtzMutiple));
    return {1, "ptzcoordinateinfo", std::move(e)};
}

ModelAnswer ZoomRatio(ModelSections& sections, const ModelRequest&) {
    const PtzState s = LoadPtz(sections, kPtzChannel);
    ModelEntries e;
    Ranged(e, "zoomratio", s.zoom, 1, kPtzLensMax);
    return {1, "ptzzoomratioinfo", std::move(e)};
}

ModelAnswer ZoomAngle(ModelSections& sections, const ModelRequest&) {
    const PtzState s = LoadPtz(sections, kPtzChannel);
    const int32_t zoom = std::max(s.zoom, 1);
    ModelEntries e;
    Ranged(e, "x", kPtzViewH / zoom, kPtzViewH / kPtzLensMax, kPtzViewH);
    Ranged(e, "y", kPtzViewV / zoom, kPtzViewV / kPtzLensMax, kPtzViewV);
    return {1, "ptzzoomangle", std::move(e)};
}

ModelAnswer DeviationCheck(ModelSections& sections, const ModelRequest&) {
    PtzState s = LoadPtz(sections, kPtzChannel);
    s.deviationChecked = true;
    StorePtz(sections, kPtzChannel, s);
    return Status(1);
}

ModelAnswer CheckResult(ModelSections& sections, const ModelRequest&) {
    const PtzState s = LoadPtz(sections, kPtzChannel);
    std::string mac;
    if (const auto it = sections.find("tcpipinfo"); it != sections.end()) {
        mac = EntryText(it->second, "mac");
    }
    ModelEntries e;
    e.push_back({"mac", mac, ModelKind::kText});
    e.push_back(Number("hvalue", s.deviationChecked ? s.deviationH : 0));
    e.push_back(Number("vvalue", s.deviationChecked ? s.deviationV : 0));
    e.push_back({"finish", s.deviationChecked ? "true" : "false", ModelKind::kBool});
    return {1, "getcheckinfo", std::move(e)};
}

// "ptztranhttpinfo" holding exactly "ip" (a dotted IPv4 address), "port" (1 to 65535) and
// "url", in that order, without attributes.
ModelAnswer Forwarding(ModelSections& sections, const ModelRequest& request) {
    constexpr std::string_view kChildren[] = {"ip", "port", "url"};
    std::string_view values[3];
    size_t i = 0;
    for (const ModelXml* c = request.feature->first_node(); c != nullptr; c = c->next_sibling()) {
        if (c->type() != rapidxml::node_element) {
            continue;
        }
        if (i == 3 || NameOf(c) != kChildren[i] || c->first_attribute() != nullptr) {
            return Status(kMalformedStatus);
        }
        values[i++] = ValueOf(c);
    }
    in_addr address{};
    const std::string ip(values[0]);
    uint32_t port = 0;
    const std::string_view p = values[1];
    const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), port);
    if (i != 3 || inet_pton(AF_INET, ip.c_str(), &address) != 1 || p.empty() || ec != std::errc() ||
        end != p.data() + p.size() || port == 0 || port > 65535) {
        return Status(kMalformedStatus);
    }
    PtzState s = LoadPtz(sections, kPtzChannel);
    s.forwardIp = ip;
    s.forwardPort = port;
    s.forwardUrl = std::string(values[2]);
    StorePtz(sections, kPtzChannel, s);
    return Status(1);
}

ModelAnswer Patterns(ModelSections& sections, const ModelRequest&) {
    const PtzState s = LoadPtz(sections, kPtzChannel);
    ModelEntries e;
    const char* state = s.recording != 0 ? "record" : s.previewing != 0 ? "preview" : "idle";
    e.push_back({"state", state, ModelKind::kText});
    e.push_back(Number("scanindex", s.recording != 0 ? s.recording : s.previewing));
    e.push_back({"patternslist/@size", std::to_string(kPtzPatterns), ModelKind::kCount});
    for (uint32_t n = 1; n <= kPtzPatterns; ++n) {
        const auto it = s.patterns.find(n);
        const bool recorded = it != s.patterns.end() && it->second;
        e.push_back({"patternslist/pattern#" + std::to_string(n), recorded ? "true" : "false",
                     ModelKind::kBool});
    }
    return {1, "patternsinfo", std::move(e)};
}

constexpr ModelPath Get(const char* path, ModelCustomHook answer) {
    return CustomPath("GET", path, ModelBody::kNone, nullptr, answer);
}

constexpr ModelPath kPaths[] = {
    Get("//zuvapi//video//ptz//coordinate", Coordinate),
    Get("//zuvapi//video//ptz//zoomratio ", ZoomRatio),
    Get("//zuvapi//video//ptz//zoomangle", ZoomAngle),
    CustomPath("POST", "//zuvapi//video//ptzdeviationcheck", ModelBody::kAuthOnly, nullptr,
               DeviationCheck),
    Get("//zuvapi//video//getcheckresult", CheckResult),
    CustomPath("POST", "//zuvapi//network//ptztranhttp", ModelBody::kFeature, "ptztranhttpinfo",
               Forwarding),
    Get("//zuvapi//video//ptz//patterns//info ", Patterns),
};

}  // namespace

const ModelFamily& ModelFamily_PtzCoord() {
    static const ModelFamily family{{}, kPaths};
    return family;
}

}  // namespace devsim
