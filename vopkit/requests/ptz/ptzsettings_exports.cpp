// The PTZ's base, maintenance and watch-on settings, each read by GET and written by POST on a
// path of its own, and the two limit switches, read by GET and set with a PTZ command.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/cgixml.h"
#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/ptz/ptz_command.h"
#include "requests/ptz/ptzcfg_rows.h"
#include "vopkit/vykptzcfg.h"

namespace {

using namespace cgixml;

// ---------------------------------------------------------------------------------------------
// Records

constexpr XmlField kBaseFields[] = {
    Text("ptzversion", XML_AT(TPtzBaseInfo, ptzversion)),
    U16("scanrate", XML_AT(TPtzBaseInfo, scanrate)),
    Bool("enabledepth", XML_AT(TPtzBaseInfo, enabledepth)),
};
// Both the get and the set row of the base settings point at this table, so a field added here is
// read from replies and sent in requests alike.
constexpr XmlRecord kBase{nullptr, false, sizeof(TPtzBaseInfo), kBaseFields};

constexpr XmlField kMainTainFields[] = {
    Text("outagememery", XML_AT(TPtzMainTainInfo, outagememery)),
    U16("outagetime", XML_AT(TPtzMainTainInfo, outagetime)),
    U16("preset", XML_AT(TPtzMainTainInfo, preset)),
    Bool("enableoutage", XML_AT(TPtzMainTainInfo, enableoutage)),
};
constexpr XmlRecord kMainTain{nullptr, false, sizeof(TPtzMainTainInfo), kMainTainFields};

constexpr XmlField kWatchOnFields[] = {
    Bool("enable", XML_AT(TPtzWatchOnInfo, enable)),
    Text("mode", XML_AT(TPtzWatchOnInfo, mode)),
    U32("waittime", XML_AT(TPtzWatchOnInfo, waittime)),
    U16("preset", XML_AT(TPtzWatchOnInfo, preset)),
    U8("syncscan", XML_AT(TPtzWatchOnInfo, syncscan)),
    U8("pathcruise", XML_AT(TPtzWatchOnInfo, pathcruise)),
};
// Only the get uses this table. Build_SetPtzWatchOn writes its elements by hand, so a new watch-on
// field has to be added in both places.
constexpr XmlRecord kWatchOn{nullptr, false, sizeof(TPtzWatchOnInfo), kWatchOnFields};

constexpr XmlField kLimitFields[] = {
    Bool("keylimit", XML_AT(TPtzLimitInfo, keylimit)),
    Bool("scanlimit", XML_AT(TPtzLimitInfo, scanlimit)),
};
// ptzevent has no entry here because it belongs to the set command alone; a get leaves it as an
// empty text.
constexpr XmlRecord kLimit{nullptr, false, sizeof(TPtzLimitInfo), kLimitFields};

// A table that does not fit its record stops the build here, before a field could be read or
// written outside the structure.
static_assert(XmlRecordFits(kBase) && XmlRecordFits(kMainTain) && XmlRecordFits(kWatchOn) &&
              XmlRecordFits(kLimit));

// ---------------------------------------------------------------------------------------------
// Watch-on: the values a mode uses follow the mode

struct TWatchOnMode {
    std::string_view mode;
    bool waittime;
    bool preset;
    bool syncscan;
    bool pathcruise;
};
// Each row gives a mode and its flags in the order waittime, preset, syncscan, pathcruise.
// "preset" thus sends waittime and preset, while "syncscan" sends syncscan and pathcruise but no
// waittime. The lookup compares the whole text with case, and a mode without a row is sent as
// enable alone.
constexpr TWatchOnMode kWatchOnModes[] = {
    {"hscan", true, false, false, false},        {"vscan", true, false, false, false},
    {"framescan", true, false, false, false},    {"randscan", true, false, false, false},
    {"fullviewscan", true, false, false, false}, {"preset", true, true, false, false},
    {"pathcruise", true, false, false, true},    {"syncscan", false, false, true, true},
};

// enable, then for a known mode the mode and its values; for any other text nothing more.
bool Build_SetPtzWatchOn(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    TPtzWatchOnInfo info;
    // The local copy lets the 16-bit and 32-bit numbers be read whatever the alignment of the
    // caller's pointer.
    std::memcpy(&info, record, sizeof(info));
    if (AddNode_Bool(doc, "enable", feature, info.enable) == nullptr) {
        return false;
    }
    const std::string_view mode =
        FieldText(static_cast<const TPtzWatchOnInfo*>(record)->mode, sizeof(info.mode));
    const auto* m = std::find_if(std::begin(kWatchOnModes), std::end(kWatchOnModes),
                                 [&](const TWatchOnMode& w) { return w.mode == mode; });
    // An unknown or empty mode counts as success, so enable can be switched without naming a mode.
    if (m == std::end(kWatchOnModes)) {
        return true;
    }
    // The text comes from the table, whose literals live as long as the program, and not from the
    // caller's record.
    AddNode_Text(m->mode, doc, feature, "mode");
    if (m->waittime) {
        AddNode_U32(info.waittime, doc, feature, "waittime");
    }
    // The narrower preset, syncscan and pathcruise values widen to 32 bits without change, so one
    // number writer serves them all.
    if (m->preset) {
        AddNode_U32(info.preset, doc, feature, "preset");
    }
    if (m->syncscan) {
        AddNode_U32(info.syncscan, doc, feature, "syncscan");
    }
    if (m->pathcruise) {
        AddNode_U32(info.pathcruise, doc, feature, "pathcruise");
    }
    return true;
}

// Where a watch-on get writes.
struct TWatchOnGet {
    TPtzWatchOnInfo* info;
    char* caps;
    int* capsLen;
};

// Clears the record, reads the six values and returns the start tag of mode; a reply without
// the feature element leaves the capability text as it was.
void Analvze_PtzWatchOn(const XmlNode* root, void* record) {
    // The export passes a call record only when all three pointers are set, so they are used here
    // without a test.
    const auto& call = *static_cast<const TWatchOnGet*>(record);
    // Clearing comes before the test of root, so a reply without the feature element yields zeros
    // and not the caller's old values.
    std::memset(call.info, 0, sizeof(TPtzWatchOnInfo));
    if (root == nullptr) {
        return;
    }
    ReadFields(root, kWatchOn, call.info);
    // The caller's buffer must hold VYK_PTZ_MODECAPS_BYTES bytes, as no size is passed along. The
    // length leaves out the terminator and is 0 when the reply has no mode.
    ptzcfg::ModeCaps(root, "mode", call.caps, call.capsLen);
}

// ---------------------------------------------------------------------------------------------
// Limits

// The named limit events carry the switch's state.
bool Build_SetPtzLimit(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto* info = static_cast<const TPtzLimitInfo*>(record);
    return WritePtzCommand(doc, feature,
                           Command_SetPtzLimit(FieldText(info->ptzevent, sizeof(info->ptzevent)),
                                               info->keylimit, info->scanlimit));
}

// Carries the caller's size to the reader, which receives nothing but this one record pointer.
struct TLimitGet {
    TPtzLimitInfo* info;
    size_t clear;  // bytes of the caller's record to clear
};

void Analvze_PtzLimit(const XmlNode* root, void* record) {
    const auto& call = *static_cast<const TLimitGet*>(record);
    std::memset(call.info, 0, call.clear);
    // With a clear size of 0 the memset touches nothing, so the event text is emptied on its own.
    call.info->ptzevent[0] = '\0';
    ReadFields(root, kLimit, call.info);
}

// ---------------------------------------------------------------------------------------------
// Rows

constexpr char kBasePath[] = "//zuvapi//video//ptz//base";
constexpr char kMainTainPath[] = "//zuvapi//video//ptz//maintain";
constexpr char kWatchOnPath[] = "//zuvapi//video//ptz//watchon";
// Only the get uses this path; the set goes out through PtzCommandRow, as the preset and cruise
// commands do.
constexpr char kLimitPath[] = "//zuvapi//video//ptz//limit";

constexpr TFrameRow kGetBase = GetRow("Get Ptz Base", kBasePath, 3, "ptzbaseinfo", &kBase);
constexpr TFrameRow kSetBase = LengthSetRow("Set Ptz Base", kBasePath, 3, "ptzbaseinfo", &kBase);
constexpr TFrameRow kGetMainTain =
    GetRow("Get Ptz MainTain", kMainTainPath, 3, "ptzweihuinfo", &kMainTain);
constexpr TFrameRow kSetMainTain =
    LengthSetRow("Set Ptz MainTain", kMainTainPath, 3, "ptzweihuinfo", &kMainTain);
// The reader casts its record to TWatchOnGet, so this row must be run with that call record and
// never with a bare TPtzWatchOnInfo.
constexpr TFrameRow kGetWatchOn =
    CallGetRow("Get Ptz WatchOn", kWatchOnPath, 3, "watchoninfo", Analvze_PtzWatchOn);
// The field table is null because the elements sent depend on the mode, which the builder decides.
constexpr TFrameRow kSetWatchOn =
    LengthSetRow("Set Ptz WatchOn", kWatchOnPath, 3, "watchoninfo", nullptr, Build_SetPtzWatchOn);
constexpr TFrameRow kGetLimit =
    CallGetRow("Get Ptz Limit", kLimitPath, 3, "ptzlimitinfo", Analvze_PtzLimit);
constexpr TFrameRow kSetLimit = PtzCommandRow("Set Ptz Limit", Build_SetPtzLimit);

}  // namespace

extern "C" {

int VYK_GetPtzBase(int* handle, TPtzBaseInfo* out, int, int* error) {
    // The caller's structure is itself the record here, as the row needs nothing beyond the
    // table's fields.
    return RunFrameExport(kGetBase, handle, static_cast<void*>(out), error);
}
int VYK_SetPtzBase(int* handle, const TPtzBaseInfo* info, int, int* error) {
    return RunFrameExport(kSetBase, handle, static_cast<const void*>(info), error);
}

int VYK_GetPtzMainTain(int* handle, TPtzMainTainInfo* out, int, int* error) {
    return RunFrameExport(kGetMainTain, handle, static_cast<void*>(out), error);
}
int VYK_SetPtzMainTain(int* handle, const TPtzMainTainInfo* info, int, int* error) {
    return RunFrameExport(kSetMainTain, handle, static_cast<const void*>(info), error);
}

int VYK_GetPtzWatchOn(int* handle, TPtzWatchOnInfo* out, int, char* modeCaps, int* modeCapsLen,
                      int* error) {
    TWatchOnGet call{out, modeCaps, modeCapsLen};
    // The address of call is never null, so a missing pointer has to be turned into a null record
    // here.
    const bool complete = out != nullptr && modeCaps != nullptr && modeCapsLen != nullptr;
    return RunFrameExport(kGetWatchOn, handle, complete ? static_cast<void*>(&call) : nullptr,
                          error);
}
// The unnamed size is ignored and the builder copies a whole TPtzWatchOnInfo, so the caller must
// pass a full record.
int VYK_SetPtzWatchOn(int* handle, const TPtzWatchOnInfo* info, int, int* error) {
    return RunFrameExport(kSetWatchOn, handle, static_cast<const void*>(info), error);
}

// The caller's size says how much of the record to clear; never more than the record.
int VYK_GetPtzLimit(int* handle, TPtzLimitInfo* out, int size, int* error) {
    // A negative size is turned into 0 before the conversion; -1 converted directly would become
    // the largest size_t and be clamped to the whole record. A size above the record's clears
    // exactly sizeof(TPtzLimitInfo) bytes.
    TLimitGet call{out, std::clamp<size_t>(size < 0 ? 0 : static_cast<size_t>(size), 0,
                                           sizeof(TPtzLimitInfo))};
    return RunFrameExport(kGetLimit, handle, out != nullptr ? static_cast<void*>(&call) : nullptr,
                          error);
}
int VYK_SetPtzLimit(int* handle, const TPtzLimitInfo* info, int, int* error) {
    return RunFrameExport(kSetLimit, handle, static_cast<const void*>(info), error);
}

}  // extern "C"
