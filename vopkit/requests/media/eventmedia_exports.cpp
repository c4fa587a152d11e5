// The media settings under the event path: manual event snapshot plans, the UAV tracking switch
// and the checkpoint OSD. Each export is a row of the frame; the lists, whose counts are single
// bytes beside fixed arrays, are written and read by hooks.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"
#include "vopkit/vykeventmedia.h"

namespace {

using namespace cgixml;

// The text of an element's child, cut only to the field's width (empty when missing).
void ReadText(const XmlNode* element, const char* name, char* out, size_t width) {
    const XmlNode* child = FindChild(element, name);
    CopyField(out, width,
              child != nullptr ? std::string_view(child->value(), child->value_size()) : "");
}
// The width comes from the array type, so a field resized in its struct needs no change at the
// calls.
template <size_t N>
void ReadText(const XmlNode* element, const char* name, char (&out)[N]) {
    ReadText(element, name, out, N);
}

// The next sibling element of the same name.
const XmlNode* NextNamed(const XmlNode* node) {
    // Matching by name skips siblings of other kinds between the items. The result is null after
    // the last one, which ends the reading loops below.
    return node->next_sibling(node->name(), node->name_size());
}

// A list element with the attributes max and size.
XmlNode* AddList(XmlDocument& doc, XmlNode* parent, const char* name, const char* max,
                 int32_t size) {
    XmlNode* list = AddNode_Text({}, doc, parent, name);
    if (list != nullptr) {
        // max is the capacity and size the number of valid entries. The order matters to a reader
        // that goes by position: the parse hooks below take the size from a list's second
        // attribute.
        AddAttr_Text(doc, list, "max", max);
        AddAttr_Int(doc, list, "size", size);
    }
    return list;
}

// ---------------------------------------------------------------------------------------------
// Manual event snapshot plans

using TSnapItem = TEventManualSnapItem;

// A plan's children in the order a set sends them; texts read from a reply are cut by the
// reader's rules, which the two widths keep to.
constexpr XmlField kSnapItemFields[] = {
    Text("snaptype", XML_AT(TSnapItem, snaptype)),
    Text("savepathtype", XML_AT(TSnapItem, savepathtype)),
    Bool("enable", XML_AT(TSnapItem, enable)),
    Bool("vidrecenable", XML_AT(TSnapItem, vidrecenable)),
    I32("index", XML_AT(TSnapItem, index)),
    I32("snapinterval", XML_AT(TSnapItem, snapinterval)),
    I32("snapnum", XML_AT(TSnapItem, snapnum)),
    I32("vidrectime", XML_AT(TSnapItem, vidrectime)),
};
// This record has a name because each plan is written as an element of its own; the records with a
// null name describe children of an element that already exists.
constexpr XmlRecord kSnapItemRecord{"eventmanualsnap", false, sizeof(TSnapItem), kSnapItemFields};
static_assert(XmlRecordFits(kSnapItemRecord));

// Joins the caller's two outputs, since a hook receives a single pointer. infoLen may be null; a
// null info is refused by the build hook.
struct TSnapGet {
    TEventManualSnapInfo* info;
    int32_t* infoLen;
};

// A get adds nothing to the document. The hook exists to refuse a null info before anything is
// sent, which is why the parse hook can clear info without testing it.
bool Build_GetEventManualSnap(XmlDocument&, XmlNode*, const void* record, TTempStrPool&) {
    return static_cast<const TSnapGet*>(record)->info != nullptr;
}

// All six plans whatever the count, which says how many are valid.
bool Build_SetEventManualSnap(XmlDocument& doc, XmlNode* feature, const void* record,
                              TTempStrPool&) {
    const auto* info = static_cast<const TEventManualSnapInfo*>(record);
    // A count of 7 fails the request instead of being cut to 6, so the camera is not given a list
    // the caller did not mean.
    if (info->count > VYK_MANUALSNAP_PLANS) {
        return false;
    }
    // With a count of 2 the list says max 6 and size 2 but still holds six children, so the
    // caller's unused entries go out too and have to be initialised.
    XmlNode* list = AddList(doc, feature, "eventmanualsnaplist", "6", info->count);
    for (const TSnapItem& item : info->item) {
        if (WriteRecord(doc, list, kSnapItemRecord, &item) == nullptr) {
            return false;
        }
    }
    return true;
}

// The count from the list's second attribute, at most the six plans; that many plans read while
// eventmanualsnap elements follow.
void Analvze_EventManualSnap(const XmlNode* root, void* record) {
    const auto* get = static_cast<const TSnapGet*>(record);
    TEventManualSnapInfo* info = get->info;
    // Clearing comes before the test of root, so a reply without the element leaves the caller
    // zeroes and not old plans; *infoLen is then left alone.
    std::memset(info, 0, sizeof(*info));
    if (root == nullptr) {
        return;
    }
    if (const XmlNode* list = FindChild(root, "eventmanualsnaplist")) {
        const XmlAttr* first = list->first_attribute();
        // The size is the second attribute whatever its name. With fewer than two attributes n is
        // 0 and no plan is read, even if items are present.
        const XmlAttr* second = first != nullptr ? first->next_attribute() : nullptr;
        const auto n = static_cast<int32_t>(
            second != nullptr
                ? DecimalValue(
                      std::string_view(second->value(), second->value_size()).substr(0, kStrLimit))
                : 0);
        // Zero and negative numbers stop here, before the narrowing to one byte could turn them
        // into a valid-looking count.
        if (n > 0) {
            // The count is the announced number, not the number of items found: a size of 9 gives
            // 6, and if only four items follow, count stays 6 and the last two plans stay zero.
            info->count = static_cast<uint8_t>(n < VYK_MANUALSNAP_PLANS ? n : VYK_MANUALSNAP_PLANS);
            const XmlNode* item = FindChild(list, "eventmanualsnap");
            for (size_t i = 0; i < info->count && item != nullptr; ++i, item = NextNamed(item)) {
                ReadFields(item, kSnapItemRecord, &info->item[i]);
            }
        }
    }
    if (get->infoLen != nullptr) {
        *get->infoLen = static_cast<int32_t>(sizeof(TEventManualSnapInfo));
    }
}

// The record table is null because the plans sit in a nested list; the two hooks take over the
// null check and the reading.
constexpr TFrameRow kGetEventManualSnap = [] {
    TFrameRow row =
        LoginFirst(AuthGetRow("Get Event Manual Snap", "//zuvapi//event//1//eventmanualsnap", 2,
                              "eventmanualsnapinfo", nullptr));
    row.build = Build_GetEventManualSnap;
    row.parse = Analvze_EventManualSnap;
    return row;
}();

// The get and the set do not share their constants: this row uses single slashes and slot class 1,
// the get double slashes and slot class 2.
constexpr TFrameRow kSetEventManualSnap = [] {
    TFrameRow row = LoginFirst(SetRow("Set Event Manual Snap", "/zuvapi/event/1/eventmanualsnap", 1,
                                      "eventmanualsnapinfo", nullptr));
    row.build = Build_SetEventManualSnap;
    return row;
}();

// ---------------------------------------------------------------------------------------------
// UAV tracking

constexpr XmlField kUavFields[] = {
    Bool("enable", XML_AT(TUavTrackInfo, enable)),
};
constexpr XmlRecord kUavRecord{nullptr, false, sizeof(TUavTrackInfo), kUavFields};
static_assert(XmlRecordFits(kUavRecord));

constexpr TFrameRow kGetUavTrack = [] {
    TFrameRow row = LoginFirst(
        AuthGetRow("Get Uav Track", "//zuvapi//event//uavtrack", 3, "uavtrackinfo", &kUavRecord));
    // A reply without the switch leaves the caller's byte as it was.
    row.clearBytes = 0;
    return row;
}();

constexpr TFrameRow kSetUavTrack = LoginFirst(
    LengthSetRow("Set Uav Track", "//zuvapi//event//uavtrack", 3, "uavtrackinfo", &kUavRecord));

// ---------------------------------------------------------------------------------------------
// Checkpoint OSD

// The switches in the order a set sends them, after curindex.
constexpr XmlField kOsdFields[] = {
    I32("curindex", XML_AT(TCheckPointOsdParam, curindex)),
    Bool("isshowname", XML_AT(TCheckPointOsdParam, isshowname)),
    Bool("isshowplateno", XML_AT(TCheckPointOsdParam, isshowplateno)),
    Bool("isshowdevnum", XML_AT(TCheckPointOsdParam, isshowdevnum)),
    Bool("isshowtime", XML_AT(TCheckPointOsdParam, isshowtime)),
    Bool("isshowuserdef", XML_AT(TCheckPointOsdParam, isshowuserdef)),
};
// The struct's other members are left out on purpose: channel goes into the path, and the
// checkpoints with their count are written by Build_SetCheckPointOsd.
constexpr XmlRecord kOsdRecord{nullptr, false, sizeof(TCheckPointOsdParam), kOsdFields};
static_assert(XmlRecordFits(kOsdRecord));

// curindex is read as unsigned here, while the table of the set writes it as signed, so the two
// tables cannot stand in for each other.
constexpr XmlField kOsdInfoFields[] = {
    U32("curindex", XML_AT(TCheckPointOsdInfo, curindex)),
    Bool("isshowname", XML_AT(TCheckPointOsdInfo, isshowname)),
    Bool("isshowplateno", XML_AT(TCheckPointOsdInfo, isshowplateno)),
    Bool("isshowdevnum", XML_AT(TCheckPointOsdInfo, isshowdevnum)),
    Bool("isshowtime", XML_AT(TCheckPointOsdInfo, isshowtime)),
    Bool("isshowuserdef", XML_AT(TCheckPointOsdInfo, isshowuserdef)),
};
constexpr XmlRecord kOsdInfoRecord{nullptr, false, sizeof(TCheckPointOsdInfo), kOsdInfoFields};
static_assert(XmlRecordFits(kOsdInfoRecord));

// Serves two hooks of one call: the path hook uses channel and tests info, the parse hook fills
// info and, when it is not null, infoLen.
struct TOsdGet {
    uint8_t channel;
    TCheckPointOsdInfo* info;
    int32_t* infoLen;
};

// format must hold exactly one %u and nothing else that takes an argument. The channel is widened
// to unsigned to match it.
bool OsdPath(const char* format, uint8_t channel, char* out, size_t outSize) {
    const int n = std::snprintf(out, outSize, format, static_cast<unsigned>(channel));
    return n > 0 && static_cast<size_t>(n) < outSize;
}

bool Path_GetCheckPointOsd(const void* record, char* out, size_t outSize) {
    const auto* get = static_cast<const TOsdGet*>(record);
    return get->info != nullptr &&
           OsdPath("//zuvapi//event//%u//checkpointosd", get->channel, out, outSize);
}

// The channel comes from the caller's struct, as this set has no channel argument. For channel 3
// the path is /zuvapi/event/3/checkpointosd.
bool Path_SetCheckPointOsd(const void* record, char* out, size_t outSize) {
    const auto* param = static_cast<const TCheckPointOsdParam*>(record);
    return OsdPath("/zuvapi/event/%u/checkpointosd", param->channel, out, outSize);
}

// The first count checkpoints, each with its first userdefcount lines.
bool Build_SetCheckPointOsd(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto* param = static_cast<const TCheckPointOsdParam*>(record);
    // This test guards the loop below, which indexes checkpoint by count: 10 is accepted, 11
    // refuses the whole request.
    if (param->count > VYK_CHECKPOINTS) {
        return false;
    }
    XmlNode* list = AddList(doc, feature, "checkpointlist", "10", param->count);
    for (size_t i = 0; i < param->count; ++i) {
        const TCheckPoint& point = param->checkpoint[i];
        // Checked for each checkpoint before its nodes are added, because userdefcount bounds the
        // inner loop over userdef. Checkpoints beyond count are neither checked nor sent.
        if (point.userdefcount > VYK_CHECKPOINT_LINES) {
            return false;
        }
        XmlNode* item = AddNode_Text({}, doc, list, "checkpoint");
        // The text is copied into the document first, so the node does not depend on the caller's
        // struct.
        AddNode_Text(CopyToDoc(doc, FieldText(point.name)), doc, item, "name");
        AddNode_Text(CopyToDoc(doc, FieldText(point.devnum)), doc, item, "devnum");
        XmlNode* lines = AddList(doc, item, "userdeflist", "10", point.userdefcount);
        for (size_t k = 0; k < point.userdefcount; ++k) {
            const TCheckPointUserDef& line = point.userdef[k];
            XmlNode* userdef = AddNode_Text({}, doc, lines, "userdef");
            AddNode_Text(CopyToDoc(doc, FieldText(line.title)), doc, userdef, "title");
            if (AddNode_Text(CopyToDoc(doc, FieldText(line.content)), doc, userdef, "content") ==
                nullptr) {
                return false;
            }
        }
    }
    // With a count of 0 the loop is skipped and the empty list is still sent, telling the camera
    // that no checkpoint is set; this is then the one test that the list was created.
    return list != nullptr;
}

// One checkpoint: its texts and its lines, at most the record's ten.
void ReadCheckPoint(const XmlNode* item, TCheckPoint& point) {
    ReadText(item, "name", point.name);
    ReadText(item, "devnum", point.devnum);
    size_t k = 0;
    // The lines are counted as they are found and the attributes of userdeflist are not consulted.
    // Of twelve lines the first ten are kept and userdefcount becomes 10.
    for (const XmlNode* line = FindChild(FindChild(item, "userdeflist"), "userdef");
         line != nullptr && k < VYK_CHECKPOINT_LINES; line = NextNamed(line), ++k) {
        ReadText(line, "title", point.userdef[k].title);
        ReadText(line, "content", point.userdef[k].content);
    }
    point.userdefcount = static_cast<uint8_t>(k);
}

// The switches and curindex; the checkpoints when the list says how many it holds (an announced
// number beyond the record's ten reads ten); at most ten checkpoints are read.
void Analvze_CheckPointOsd(const XmlNode* root, void* record) {
    const auto* get = static_cast<const TOsdGet*>(record);
    TCheckPointOsdInfo* info = get->info;
    std::memset(info, 0, sizeof(*info));
    if (root == nullptr) {
        return;
    }
    // Read before the list, so the switches and curindex reach the caller even when the list is
    // missing or has no size.
    ReadFields(root, kOsdInfoRecord, info);
    if (const XmlNode* list = FindChild(root, "checkpointlist")) {
        const XmlAttr* first = list->first_attribute();
        const XmlAttr* second = first != nullptr ? first->next_attribute() : nullptr;
        // Such a list ends the parsing at once: count stays 0 and *infoLen is not written. A reply
        // without any checkpointlist skips this block instead and does store the length.
        if (second == nullptr) {
            return;
        }
        const auto n = static_cast<int32_t>(DecimalValue(
            std::string_view(second->value(), second->value_size()).substr(0, kStrLimit)));
        size_t i = 0;
        // The announced number only decides whether to read at all. A size of 3 with five
        // checkpoint elements reads all five, and a size of 0 reads none.
        if (n > 0) {
            for (const XmlNode* item = FindChild(list, "checkpoint");
                 item != nullptr && i < VYK_CHECKPOINTS; item = NextNamed(item), ++i) {
                ReadCheckPoint(item, info->checkpoint[i]);
            }
        }
        // The count is what was really read, so it matches the filled entries, unlike the count of
        // the snapshot plans. It is at most ten and fits the byte.
        info->count = static_cast<uint8_t>(i);
    }
    if (get->infoLen != nullptr) {
        *get->infoLen = static_cast<int32_t>(sizeof(TCheckPointOsdInfo));
    }
}

constexpr TFrameRow kGetCheckPointOsd = PathGetRow("Get Check Point Osd", 1, "checkpointosdinfo",
                                                   Path_GetCheckPointOsd, Analvze_CheckPointOsd);

// The largest buffers, so that ten checkpoints with ten full lines each fit.
constexpr TFrameRow kSetCheckPointOsd = [] {
    // Table and hook share the body: kOsdRecord supplies curindex and the switches, the hook adds
    // the checkpoint list.
    TFrameRow row = PathSetRow("Set Check Point Osd", 1, "checkpointosdinfo", &kOsdRecord,
                               Path_SetCheckPointOsd, Build_SetCheckPointOsd);
    row.send = FrameSend::kLength;
    return row;
}();

}  // namespace

extern "C" {

int VYK_GetEventManualSnap(int* handle, TEventManualSnapInfo* info, int32_t* infoLen,
                           int32_t* error) {
    // The record is local and holds just the caller's pointers, so the parse hook writes straight
    // into the caller's memory.
    TSnapGet get{info, infoLen};
    return RunFrameExport(kGetEventManualSnap, handle, &get, error);
}

int VYK_SetEventManualSnap(int* handle, const TEventManualSnapInfo* info, int /*reserved*/,
                           int32_t* error) {
    return RunFrameExport(kSetEventManualSnap, handle, info, error);
}

int VYK_GetUavTrack(int* handle, TUavTrackInfo* info, int32_t* error) {
    return RunFrameExport(kGetUavTrack, handle, info, error);
}

int VYK_SetUavTrack(int* handle, int enable, int32_t* error) {
    // Only the low byte of enable counts, and it is reduced to 0 or 1: 2 switches tracking on, 256
    // switches it off.
    const TUavTrackInfo info{static_cast<uint8_t>((enable & 0xFF) != 0 ? 1 : 0)};
    return RunFrameExport(kSetUavTrack, handle, &info, error);
}

int VYK_GetCheckPointOsd(int* handle, int channel, TCheckPointOsdInfo* info, int32_t* infoLen,
                         int32_t* error) {
    // The channel keeps its low 8 bits, so 257 addresses channel 1 and is not refused.
    TOsdGet get{static_cast<uint8_t>(channel & 0xFF), info, infoLen};
    return RunFrameExport(kGetCheckPointOsd, handle, &get, error);
}

int VYK_SetCheckPointOsd(int* handle, const TCheckPointOsdParam* param, int /*reserved*/,
                         int32_t* error) {
    // The caller's struct is itself the record for the path hook, the table and the build hook, so
    // no call record is needed.
    return RunFrameExport(kSetCheckPointOsd, handle, param, error);
}

}  // extern "C"
