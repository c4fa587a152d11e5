// The camera model's family: system information and maintenance settings.
#include "model_families.h"

namespace devsim {

namespace {

constexpr ModelField kDeviceInfo[] = {
    {"devicename", "IPCamera"},
    {"devicetype", "IPC"},
    {"deviceserial", "ZV20261218A0001"},
    {"firmwareversion", "V7.1.3.1"},
    {"softversion", "7.1.3.1 build 261218"},
    {"seriesname", "ZV-S"},
    {"videosourcenum", "1", ModelKind::kNumber},
    {"cardnum", "0", ModelKind::kNumber},
    {"slotnum", "1", ModelKind::kNumber},
    {"casenum", "0", ModelKind::kNumber},
};

constexpr ModelSection kSections[] = {
    {"deviceinfo", kDeviceInfo},
};

constexpr ModelAccept kSetDeviceInfo[] = {Need("devicename")};

constexpr ModelPath kPaths[] = {
    {"GET",
     "//zuvapi//system//deviceinfo",
     ModelBody::kNone,
     nullptr,
     "deviceinfo",
     {},
     "deviceinfo"},
    {"POST", "//zuvapi//system//deviceinfo", ModelBody::kFeature, "deviceinfo", "deviceinfo",
     kSetDeviceInfo, nullptr},
};

}  // namespace

const ModelFamily& ModelFamily_System() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
