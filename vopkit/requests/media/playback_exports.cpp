// The record playback exports: the start (the playback's preparation, then its stream) as two
// exchanges on one slot pair; the controls, the state and the download speed as rows of the
// frame.
#include <array>
#include <cstdio>
#include <cstring>

#include "core/frame.h"
#include "core/interfacenormal.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"
#include "vopkit/osapi.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykplayback.h"

namespace {

using namespace cgixml;

// The start's FrameCall and the rows it runs must agree on this class, since both exchanges use
// the same slot pair.
constexpr int kSlotClass = 3;
// All control requests go to this one path; the ctrltype element in the body tells them apart.
constexpr char kCtrlPath[] = "//zuvapi//rec//1//recplayctrl";

// The fixed time the pause, resume and rate requests carry, whatever the playback's position.
constexpr char kFixedTime[] = "2014-08-08T09:51:12";

// The texts of the playback speeds, by their number.
constexpr std::array<const char*, 8> kRates = {"rate1",  "rate2",   "rate4",   "rate8",
                                               "rate16", "rate1_2", "rate1_4", "rate1_8"};

constexpr XmlField kStartInfoFields[] = {
    U32("playid", XML_AT(TRecPlayInfo, playid)),
    U16("rtcpvideoport", XML_AT(TRecPlayInfo, rtcpvideoport)),
    U16("rtcpaudioport", XML_AT(TRecPlayInfo, rtcpaudioport)),
};
constexpr XmlRecord kStartInfoRecord{nullptr, false, sizeof(TRecPlayInfo), kStartInfoFields};
static_assert(XmlRecordFits(kStartInfoRecord));

// state and time are copied as text, and only timestamp is converted to a number.
constexpr XmlField kStateFields[] = {
    Text("state", XML_AT(TRecPlayStateInfo, state)),
    Text("time", XML_AT(TRecPlayStateInfo, time)),
    U32("timestamp", XML_AT(TRecPlayStateInfo, timestamp)),
};
constexpr XmlRecord kStateRecord{nullptr, false, sizeof(TRecPlayStateInfo), kStateFields};
static_assert(XmlRecordFits(kStateRecord));

// The call of the start: the caller's request and answer, and the play id the answer named.
struct TStartCall {
    // param and info are the caller's own structures, borrowed for the duration of the call.
    // playId starts at 0 and is written by the first exchange's reader, then read by the second
    // exchange's builder.
    const TRecPlayParam* param;
    uint8_t startStream;
    TRecPlayInfo* info;
    uint32_t playId;
};

// The receiver's address: its four bytes in memory order, as dotted text.
bool AddDottedIp(XmlDocument& doc, XmlNode* feature, uint32_t networkOrder) {
    unsigned char b[4];
    // Copying the bytes keeps their memory order on any host, with no byte swapping. Bytes 1, 2, 3
    // and 4 in memory are printed in just that order.
    std::memcpy(b, &networkOrder, sizeof(b));
    // Sixteen characters are exactly enough: four numbers of up to three digits, three dots and
    // the terminator make 12 + 3 + 1.
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    // The text sits in a local array that is gone after the return, so the node is given a copy
    // held by the document.
    return AddNode_Text(CopyToDoc(doc, text), doc, feature, "desip") != nullptr;
}

bool Build_StartRecordPlay(XmlDocument& doc, XmlNode* feature, const void* record,
                           TTempStrPool& /*pool*/) {
    const auto* call = static_cast<const TStartCall*>(record);
    const TRecPlayParam& p = *call->param;
    // The operands are evaluated from left to right, so their order is the order of the elements
    // in the request. The first one that fails ends the chain, and the whole build is reported as
    // failed.
    return AddDottedIp(doc, feature, p.desip) &&
           AddNode_U32(p.rtpvideoport, doc, feature, "rtpvideoport") != nullptr &&
           AddNode_U32(p.rtcpvideoport, doc, feature, "rtcpvideoport") != nullptr &&
           AddNode_U32(p.rtpaudioport, doc, feature, "rtpaudioport") != nullptr &&
           AddNode_U32(p.rtcpaudioport, doc, feature, "rtcpaudioport") != nullptr &&
           AddNode_Text(FieldText(p.starttime), doc, feature, "starttime") != nullptr &&
           AddNode_Text(FieldText(p.endtime), doc, feature, "endtime") != nullptr &&
           AddNode_Text(FieldText(p.playtime), doc, feature, "playtime") != nullptr &&
           AddNode_U32(p.id, doc, feature, "id") != nullptr &&
           AddNode_Bool(doc, "isstartstream", feature, call->startStream) != nullptr;
}

// The answer cleared (its two spare bytes included), then read; the play id kept for the stream.
void Analvze_StartRecordPlay(const XmlNode* root, void* record) {
    auto* call = static_cast<TStartCall*>(record);
    // Clearing has to come before ReadFields, or it would wipe the values just read. info needs no
    // null check because StartRecordPlay refuses a null one before any exchange.
    std::memset(call->info, 0, sizeof(*call->info));
    ReadFields(root, kStartInfoRecord, call->info);
    call->playId = call->info->playid;
}

bool Build_StartStream(XmlDocument& doc, XmlNode* feature, const void* record,
                       TTempStrPool& /*pool*/) {
    // This is valid only after Analvze_StartRecordPlay has stored the play id in the same
    // TStartCall; run earlier, it would send the initial 0.
    const auto* call = static_cast<const TStartCall*>(record);
    return AddNode_U32(call->playId, doc, feature, "playid") != nullptr;
}

// A control request: the play id, the kind of control, and the speed and time where given.
struct TCtrl {
    // The texts are borrowed, not owned. Most are literals, but the time of a move is the caller's
    // pointer and must stay valid until the export returns.
    uint32_t playId;
    const char* ctrltype;
    const char* rate;  // null: none sent
    const char* time;  // null: none sent
};

bool Build_RecPlayCtrl(XmlDocument& doc, XmlNode* feature, const void* record,
                       TTempStrPool& /*pool*/) {
    const auto* c = static_cast<const TCtrl*>(record);
    // Each caller passes a literal as ctrltype, so only rate and time are tested for null.
    if (AddNode_U32(c->playId, doc, feature, "playid") == nullptr ||
        AddNode_Text(c->ctrltype, doc, feature, "ctrltype") == nullptr) {
        return false;
    }
    // A null rate is skipped and is not an error, unlike a node that cannot be added. A stop, for
    // example, sends playid, ctrltype and rate but no time element.
    if (c->rate != nullptr && AddNode_Text(c->rate, doc, feature, "rate") == nullptr) {
        return false;
    }
    return c->time == nullptr || AddNode_Text(c->time, doc, feature, "time") != nullptr;
}

// The call of the state get: the play id sent, the caller's outputs.
struct TStateCall {
    // This structure serves both directions: the builder takes playId from it, and the reader
    // writes through the two pointers.
    uint32_t playId;
    TRecPlayStateInfo* info;
    int32_t* infoLen;
};

bool Build_GetRecPlayState(XmlDocument& doc, XmlNode* feature, const void* record,
                           TTempStrPool& /*pool*/) {
    const auto* call = static_cast<const TStateCall*>(record);
    return AddNode_U32(call->playId, doc, feature, "playid") != nullptr;
}

void Analvze_RecPlayState(const XmlNode* root, void* record) {
    const auto* call = static_cast<const TStateCall*>(record);
    // info is not null here, because VYK_Getrecplaystate passes no record at all when the caller
    // gave none. infoLen has no such guard there, hence the test below.
    std::memset(call->info, 0, sizeof(*call->info));
    ReadFields(root, kStateRecord, call->info);
    if (call->infoLen != nullptr) {
        *call->infoLen = static_cast<int32_t>(sizeof(TRecPlayStateInfo));
    }
}

constexpr TFrameRow kStartRecordPlay =
    PostedGetRow("Start Record Play", "//zuvapi//rec//1//recstartplay", kSlotClass, "recplayparam",
                 "recplayinfo", Build_StartRecordPlay, Analvze_StartRecordPlay);

// The row is patched inside a lambda that is called at once, so it can still be a compile-time
// constant. SetRow gets no field table, and the build hook supplies the body.
constexpr TFrameRow kStartStream = [] {
    TFrameRow row = SetRow("Start Stream", "//zuvapi//rec//startstream", kSlotClass,
                           "startstreamparam", nullptr);
    row.build = Build_StartStream;
    return row;
}();

// The rows made here differ in nothing but their trace text. The kind of control comes from the
// TCtrl that each export fills in.
constexpr TFrameRow CtrlRow(const char* trace) {
    TFrameRow row = SetRow(trace, kCtrlPath, kSlotClass, "recplayctrlparam", nullptr);
    row.build = Build_RecPlayCtrl;
    return row;
}
constexpr TFrameRow kStopRecordPlay = CtrlRow("Stop Record Play");
constexpr TFrameRow kPauseRecordPlay = CtrlRow("Pause Record Play");
constexpr TFrameRow kResumeRecordPlay = CtrlRow("Resume Record Play");
constexpr TFrameRow kMoveRecordPlay = CtrlRow("Move Record Play");
constexpr TFrameRow kSetRecordPlayRate = CtrlRow("Set Record Play Rate");

constexpr TFrameRow kGetRecPlayState = PostedGetRow(
    "Get Rec Play State", "//zuvapi//rec//1//recplaystate", kSlotClass, "recplaystateparam",
    "recplaystateinfo", Build_GetRecPlayState, Analvze_RecPlayState);

constexpr TFrameRow kSetRecDownloadSpeed = [] {
    TFrameRow row = SetRow("Set Rec Download Speed", "//zuvapi//rec//1//downloadspeed", kSlotClass,
                           nullptr, nullptr);
    // This request has no root name, no field table and no build hook. needsRecord is turned off
    // because the export passes a null record.
    row.body = FrameBody::kAuthOnly;
    row.needsRecord = false;
    return row;
}();

// Returns the play id, or 0 on failure. It runs the two steps itself because they must share one
// FrameCall, which the exports that send a single row have no need of.
int StartRecordPlay(int* handle, const TRecPlayParam* param, TRecPlayInfo* info, int isStartStream,
                    int32_t* error) {
    const FrameCall call(kStartRecordPlay.lookup, kSlotClass, handle, error);
    if (!call.ok()) {
        return 0;
    }
    // Both pointers are checked before the first step, since the build hook dereferences param and
    // the reader writes to info. The handle is checked earlier still, so a call with a bad handle
    // and a null pointer ends at the handle.
    if (param == nullptr || info == nullptr) {
        TraceError("CAucManager::Build Start Record Play failed");
        FrameSetError(error, VYK_ERR_BUILD);
        return 0;
    }
    // Only the low byte of the flag counts, and it is reduced to 0 or 1: 2 gives 1, while 256
    // gives 0.
    TStartCall start{param, static_cast<uint8_t>((isStartStream & 0xFF) != 0), info, 0};
    // The stream request is sent only if the first exchange succeeded, as it needs the play id
    // from that answer. If the second one fails, info is already filled although the return value
    // is 0.
    if (RunFrameStep(kStartRecordPlay, call, &start, error) != VYK_OK ||
        RunFrameStep(kStartStream, call, &start, error) != VYK_OK) {
        return 0;
    }
    // The id is unsigned, so one above 2147483647 comes back as a negative number; info->playid
    // holds the unsigned value.
    return static_cast<int>(start.playId);
}

// The cast only drops const to suit the call; Build_RecPlayCtrl takes the record as const and does
// not change it. The exports pass a temporary TCtrl, which lives until this call has returned.
int Ctrl(const TFrameRow& row, int* handle, const TCtrl& ctrl, int32_t* error) {
    return RunFrameExport(row, handle, const_cast<TCtrl*>(&ctrl), error);
}

}  // namespace

extern "C" {

int VYK_StartRecordPlay(int* handle, const TRecPlayParam* param, int /*reserved1*/,
                        TRecPlayInfo* info, int /*reserved2*/, int isStartStream, int32_t* error) {
    // The return value has two meanings here: VYK_ERR_NO_INSTANCE when there is no instance,
    // otherwise the play id or 0 from StartRecordPlay. error is not written on this early return.
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    return StartRecordPlay(handle, param, info, isStartStream, error);
}

// A stop is the one control request here that carries no time.
int VYK_StopRecordPlay(int* handle, uint32_t playId, int32_t* error) {
    return Ctrl(kStopRecordPlay, handle, {playId, "stop", "rate1", nullptr}, error);
}

int VYK_PauseRecordPlay(int* handle, uint32_t playId, int32_t* error) {
    return Ctrl(kPauseRecordPlay, handle, {playId, "pause", "rate_1", kFixedTime}, error);
}

int VYK_ResumeRecordPlay(int* handle, uint32_t playId, int32_t* error) {
    return Ctrl(kResumeRecordPlay, handle, {playId, "continue", "rate_1", kFixedTime}, error);
}

int VYK_MoveRecordPlay(int* handle, uint32_t playId, const char* time, int /*reserved*/,
                       int32_t* error) {
    if (time == nullptr) {
        // Without a time there is no position to move to: the request cannot be built (8).
        return RunFrameExport(kMoveRecordPlay, handle, static_cast<void*>(nullptr), error);
    }
    return Ctrl(kMoveRecordPlay, handle, {playId, "pos", "rate1", time}, error);
}

int VYK_SetRecordPlayRate(int* handle, uint32_t playId, int rate, int32_t* error) {
    // The index is checked before use, so 5 gives "rate1_2", while -1 or 8 gives null. A null text
    // does not stop the request: it is sent without a rate element.
    const char* text = rate >= 0 && rate < static_cast<int>(kRates.size())
                           ? kRates[static_cast<size_t>(rate)]
                           : nullptr;
    return Ctrl(kSetRecordPlayRate, handle, {playId, "rate", text, kFixedTime}, error);
}

int VYK_Getrecplaystate(int* handle, uint32_t playId, TRecPlayStateInfo* info, int32_t* infoLen,
                        int32_t* error) {
    TStateCall call{playId, info, infoLen};
    // A null info is turned into a null record, so the reader never gets a TStateCall without a
    // place to write. A null infoLen is accepted.
    return RunFrameExport(kGetRecPlayState, handle, info != nullptr ? &call : nullptr, error);
}

int VYK_Setrecdownloadspeed(int* handle, int32_t* error) {
    // The cast gives the null pointer a type, since a bare nullptr would not tell which kind of
    // record is meant.
    return RunFrameExport(kSetRecDownloadSpeed, handle, static_cast<void*>(nullptr), error);
}

}  // extern "C"
