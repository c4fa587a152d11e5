// The camera model's family: system information and maintenance settings.
#include "model_families.h"

namespace devsim {

namespace {

constexpr ModelKind kNum = ModelKind::kNumber;
constexpr ModelKind kBool = ModelKind::kBool;

constexpr ModelField kDeviceInfo[] = {
    {"devicename", "IPCamera"},
    {"devicetype", "IPC"},
    {"deviceserial", "ZV20261218A0001"},
    {"firmwareversion", "V7.1.3.1"},
    {"softversion", "7.1.3.1 build 261218"},
    {"seriesname", "ZV-S"},
    {"videosourcenum", "1", kNum},
    {"cardnum", "0", kNum},
    {"slotnum", "1", kNum},
    {"casenum", "0", kNum},
};
// Written by a set but answered by no path of this family. The same goes for the devseq, eeprom
// and led sections.
constexpr ModelField kTestTool[] = {{"type", ""}, {"value", "0", kNum}};
constexpr ModelField kDevSeq[] = {{"typeid", "0", kNum}, {"chnid", "0", kNum}, {"devseq", ""}};
constexpr ModelField kEeprom[] = {
    {"typeid", "0", kNum}, {"chnid", "0", kNum}, {"devname", "IPCamera"}, {"pid", "0000"},
    {"hid", "0000"},       {"hwver", "1", kNum}, {"hwsubver", "0", kNum},
};
// The first seven values leave the kind out, even those that read "true" or "false". Only the last
// two are declared as kBool.
constexpr ModelField kAdvanced[] = {
    {"tulopelktimestamp", "1766044800"},
    {"tulopelkavalive", "true"},
    {"onvifavalive", "true"},
    {"gb28181avalive", "false"},
    {"cgiavalive", "true"},
    {"osdpicsource", "local"},
    {"osdpicfont", "default"},
    {"tccontrol", "false", kBool},
    {"dynamicosdsupport", "false", kBool},
};
constexpr ModelField kBattery[] = {{"batterystatus", "100", kNum}};
constexpr ModelField kRs[] = {
    {"mode", "rs485"},         {"baudrate", "9600", kNum},     {"databit", "8", kNum},
    {"stopbit", "1", kNum},    {"addressnum", "1", kNum},      {"paritybit", "none"},
    {"streamcontrol", "none"}, {"controlprotocol", "pelco-d"},
};
constexpr ModelField kLedFind[] = {{"speed", ""}};

constexpr ModelSection kSections[] = {
    {"deviceinfo", kDeviceInfo},
    {"testtoolinfo", kTestTool},
    {"devseqinfo", kDevSeq},
    {"eeprominfo", kEeprom},
    {"advanceinfo", kAdvanced},
    {"batterystatusinfo", kBattery},
    {"rsinfo", kRs},
    {"ledfindinfo", kLedFind},
};

// Of the ten values a get answers, the name is the only one a client can change.
constexpr ModelAccept kSetDeviceInfo[] = {Need("devicename")};
// "value" is optional in this list because the list cannot tell the tools apart. TestToolValue
// decides whether it has to be there.
constexpr ModelAccept kSetTestTool[] = {Need("type"), May("value")};
constexpr ModelAccept kSetDevSeq[] = {Need("typeid"), Need("chnid"), Need("devseq")};
constexpr ModelAccept kSetEeprom[] = {Need("typeid"), Need("chnid"), Need("devname"), Need("pid"),
                                      Need("hid"),    Need("hwver"), Need("hwsubver")};
// The timestamp and cgiavalive are answered by a get but cannot be set. dynamicosdsupport is also
// missing here because it has a set of its own, kSetDynPlugin, on the same path.
constexpr ModelAccept kSetAdvanced[] = {Need("tulopelkavalive"), Need("onvifavalive"),
                                        Need("gb28181avalive"),  Need("osdpicsource"),
                                        Need("osdpicfont"),      Need("tccontrol")};
constexpr ModelAccept kSetDynPlugin[] = {Need("dynamicosdsupport")};
// All eight values of the section must be sent together, so a client that wants to change one of
// them repeats the others.
constexpr ModelAccept kSetRs[] = {Need("mode"),       Need("baudrate"),       Need("databit"),
                                  Need("stopbit"),    Need("paritybit"),      Need("streamcontrol"),
                                  Need("addressnum"), Need("controlprotocol")};
constexpr ModelAccept kLedFindSpeed[] = {Need("speed")};

// The tool's value belongs to the zoom rate and IR rate tools alone.
bool TestToolValue(ModelEntries&, const ModelRequest& request) {
    // The element is used without a null test, which relies on kSetTestTool demanding "type"
    // before this hook runs. The text is taken together with its length, so it need not end in a
    // zero.
    const ModelXml* type = FindXml(request.feature, "type");
    const std::string_view name(type->value(), type->value_size());
    const bool takesValue = name == "zoomrate" || name == "irate";
    // Comparing the two truth values covers both mistakes at once: "zoomrate" without a value is
    // refused, and so is any other tool that sends one. The section is not touched.
    return takesValue == (FindXml(request.feature, "value") != nullptr);
}

// Some paths take more than one kind of set. The two sets of "advanced" share the element name and
// differ in the body kind, kOwnFeature against kFeature. The two sets of "rs" share the body kind
// and differ in the element, "rsinfo" against "ledfindinfo". A new entry on such a path must
// differ from its neighbours in one of these.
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
    {"POST", "//zuvapi//video//testtool", ModelBody::kFeature, "testtoolinfo", "testtoolinfo",
     kSetTestTool, nullptr, TestToolValue},
    {"POST", "//zuvapi//system//devseq", ModelBody::kFeature, "devseqinfo", "devseqinfo",
     kSetDevSeq, nullptr},
    {"POST", "//zuvapi//system//eeprominfo", ModelBody::kFeature, "eeprominfo", "eeprominfo",
     kSetEeprom, nullptr},
    {"GET",
     "//zuvapi//system//advanced",
     ModelBody::kNone,
     nullptr,
     "advanceinfo",
     {},
     "advanceinfo"},
    {"POST", "//zuvapi//system//advanced", ModelBody::kOwnFeature, "advanceinfo", "advanceinfo",
     kSetAdvanced, nullptr},
    {"POST", "//zuvapi//system//advanced", ModelBody::kFeature, "advanceinfo", "advanceinfo",
     kSetDynPlugin, nullptr},
    {"GET",
     "//zuvapi//system//batterystatus//info",
     ModelBody::kNone,
     nullptr,
     "batterystatusinfo",
     {},
     "batterystatusinfo"},
    {"GET", "//zuvapi//system//rs", ModelBody::kNone, nullptr, "rsinfo", {}, "rsinfo"},
    {"POST", "//zuvapi//system//rs", ModelBody::kOwnFeature, "rsinfo", "rsinfo", kSetRs, nullptr},
    {"POST", "//zuvapi//system//rs", ModelBody::kOwnFeature, "ledfindinfo", "ledfindinfo",
     kLedFindSpeed, nullptr},
};

}  // namespace

// Most of these sections need nothing but the tables. The test tool is the one path here with a
// hook.
const ModelFamily& ModelFamily_System() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
