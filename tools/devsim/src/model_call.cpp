// The camera model's family: the voice call (its state, its preparation, start and stop) and
// the snapshot addresses of channels 1 and 2. A prepare hands out a new call id with the
// camera's ports; only that id starts the call, and only the running call's id stops it.
#include <string>

#include "devsim/camera_accounts.h"
#include "devsim/camera_media.h"
#include "devsim/xml_text.h"
#include "model_custom_path.h"
#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

constexpr char kCall[] = "voicecall";

// The call's state, the id last prepared and the transport it runs on.
constexpr ModelField kCallFields[] = {
    {"enable", "false", K::kBool},
    {"prepared", "0", K::kNumber},
    {"running", "0", K::kNumber},
    {"streamtype", ""},
};
constexpr ModelField kSnap1[] = {{"picurl", "/snap/1.jpg"}};
constexpr ModelField kSnap2[] = {{"picurl", "/snap/2.jpg"}};

constexpr ModelSection kSections[] = {
    {kCall, kCallFields},
    {"snapshot/1", kSnap1},
    {"snapshot/2", kSnap2},
};

uint32_t Number(const ModelEntries& section, const char* path) {
    return static_cast<uint32_t>(Decimal(EntryText(section, path), UINT32_MAX).value_or(0));
}

ModelAnswer CallState(ModelSections& sections, const ModelRequest&) {
    return {1, "callstateinfo", {{"enable", EntryText(sections[kCall], "enable"), K::kBool}}};
}

// A new call id (one more than the last) with the camera's ports for it.
ModelAnswer Prepare(ModelSections& sections, const ModelRequest&) {
    ModelEntries& call = sections[kCall];
    const std::string id = std::to_string(Number(call, "prepared") + 1);
    SetEntry(call, "prepared", id, K::kNumber);
    return {1,
            "callportinfo",
            {{"id", id, K::kNumber},
             {"rtp", "40000", K::kNumber},
             {"rtcp", "40001", K::kNumber},
             {"streamtype", "audio"}}};
}

ModelAnswer Start(ModelSections& sections, const ModelRequest& request) {
    const auto c = FeatureChildrenOf(request.feature, {{"id", "streamtype"}});
    if (!c) {
        return Status(kMalformedStatus);
    }
    const std::string type = c->Get("streamtype");
    if (type != "rtp_udp" && type != "rtp_tcp" && type != "rtsp_tcp" && type != "rtsp_udp") {
        return Status(kMalformedStatus);
    }
    ModelEntries& call = sections[kCall];
    const auto id = Decimal(c->Get("id"), UINT32_MAX);
    if (!id || *id == 0 || *id != Number(call, "prepared")) {
        return Status(kNoSuchCallStatus);
    }
    SetEntry(call, "enable", "true", K::kBool);
    SetEntry(call, "running", c->Get("id"), K::kNumber);
    SetEntry(call, "streamtype", type);
    return Status(1);
}

ModelAnswer Stop(ModelSections& sections, const ModelRequest& request) {
    const auto c = FeatureChildrenOf(request.feature, {{"id"}});
    if (!c) {
        return Status(kMalformedStatus);
    }
    ModelEntries& call = sections[kCall];
    const auto id = Decimal(c->Get("id"), UINT32_MAX);
    if (!id || *id == 0 || EntryText(call, "enable") != "true" || *id != Number(call, "running")) {
        return Status(kNoSuchCallStatus);
    }
    SetEntry(call, "enable", "false", K::kBool);
    SetEntry(call, "running", "0", K::kNumber);
    return Status(1);
}

constexpr ModelPath kPaths[] = {
    CustomPath("GET", "//zuvapi//video//call//state", ModelBody::kNone, nullptr, CallState),
    CustomPath("GET", "//zuvapi//video//call//prepare", ModelBody::kNone, nullptr, Prepare),
    CustomPath("POST", "//zuvapi//video//call//start", ModelBody::kFeature, "callstartinfo", Start),
    CustomPath("POST", "//zuvapi//video//call//stop", ModelBody::kFeature, "callstopinfo", Stop),
    {"POST",
     "//zuvapi//storage//1//snappic//1",
     ModelBody::kAuthOnly,
     nullptr,
     "snapshot/1",
     {},
     "snapinfo"},
    {"POST",
     "//zuvapi//storage//1//snappic//2",
     ModelBody::kAuthOnly,
     nullptr,
     "snapshot/2",
     {},
     "snapinfo"},
};

}  // namespace

std::string SnapshotPicturePath(unsigned channel) {
    return "/snap/" + std::to_string(channel) + ".jpg";
}

const ModelFamily& ModelFamily_Call() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
