// The voice call and snapshot exports. The state, the stop and the snapshot address are rows of
// the frame; the call's start (prepare, then start) and the snapshot into a file (address, then
// picture) make two exchanges on one slot pair.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "compat/send_all.h"
#include "compat/unique_fd.h"
#include "core/cginormal.h"
#include "core/frame.h"
#include "core/httpsession.h"
#include "core/interfacenormal.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"
#include "requests/media/snap_url.h"
#include "vopkit/osapi.h"
#include "vopkit/vykcall.h"
#include "vopkit/vykerror.h"

namespace {

using namespace cgixml;

constexpr int kCallSlotClass = 3;
constexpr int kSnapSlotClass = 1;
constexpr char kPreparePath[] = "//zuvapi//video//call//prepare";

// The names of the transports, by their number.
constexpr std::array<const char*, 4> kTransports = {"rtp_udp", "rtp_tcp", "rtsp_tcp", "rtsp_udp"};

constexpr XmlField kStateFields[] = {
    Bool("enable", XML_AT(TCallStateInfo, enable)),
};
constexpr XmlRecord kStateRecord{nullptr, false, sizeof(TCallStateInfo), kStateFields};
static_assert(XmlRecordFits(kStateRecord));

constexpr XmlField kPortFields[] = {
    U32("id", XML_AT(TCallPortInfo, id)),
    U16("rtp", XML_AT(TCallPortInfo, rtp)),
    U16("rtcp", XML_AT(TCallPortInfo, rtcp)),
    Text("streamtype", XML_AT(TCallPortInfo, streamtype)),
};
constexpr XmlRecord kPortRecord{nullptr, false, sizeof(TCallPortInfo), kPortFields};
static_assert(XmlRecordFits(kPortRecord));

// What the start request carries.
struct TCallStart {
    uint32_t id;
    const char* streamtype;
};

// A call id; 0 is no call and refuses the request.
bool Build_StopVoiceCall(XmlDocument& doc, XmlNode* feature, const void* record,
                         TTempStrPool& /*pool*/) {
    const uint32_t callId = *static_cast<const uint32_t*>(record);
    return callId != 0 && AddNode_U32(callId, doc, feature, "id") != nullptr;
}

bool Build_StartVoiceCall(XmlDocument& doc, XmlNode* feature, const void* record,
                          TTempStrPool& /*pool*/) {
    const auto* start = static_cast<const TCallStart*>(record);
    return AddNode_U32(start->id, doc, feature, "id") != nullptr &&
           AddNode_Text(start->streamtype, doc, feature, "streamtype") != nullptr;
}

// The call of a snapshot request: the path's number, where the address goes (may be null) and
// whether the camera's address fitted the record whole.
struct TSnapCall {
    uint8_t channel;
    TSnapInfo* url;
    bool whole = true;
};

bool Path_Snapshot(const void* record, char* out, size_t outSize) {
    const int n =
        std::snprintf(out, outSize, "//zuvapi//storage//1//snappic//%u",
                      static_cast<unsigned>(static_cast<const TSnapCall*>(record)->channel));
    return n > 0 && static_cast<size_t>(n) < outSize;
}

// The address cleared, then read as far as the record holds it (empty when the reply holds
// none).
void Analvze_SnapInfo(const XmlNode* root, void* record) {
    auto* snap = static_cast<TSnapCall*>(record);
    if (snap->url == nullptr) {
        return;
    }
    std::memset(snap->url, 0, sizeof(*snap->url));
    if (const XmlNode* picurl = FindChild(root, "picurl")) {
        const std::string_view text(picurl->value(), picurl->value_size());
        CopyField(snap->url->picurl, sizeof(snap->url->picurl), text);
        snap->whole = text.size() < sizeof(snap->url->picurl);
    }
}

constexpr TFrameRow kCallState = GetRow("Voice Call State", "//zuvapi//video//call//state",
                                        kCallSlotClass, "callstateinfo", &kStateRecord);

constexpr TFrameRow kStartCall =
    LengthSetRow("Start Voice Call", "//zuvapi//video//call//start", kCallSlotClass,
                 "callstartinfo", nullptr, Build_StartVoiceCall);

constexpr TFrameRow kStopCall = [] {
    TFrameRow row = SetRow("Stop Voice Call", "//zuvapi//video//call//stop", kCallSlotClass,
                           "callstopinfo", nullptr);
    row.build = Build_StopVoiceCall;
    return row;
}();

constexpr TFrameRow kSnapshot =
    PathGetRow("Get Pu Snap Shot", kSnapSlotClass, "snapinfo", Path_Snapshot, Analvze_SnapInfo,
               FrameLookup::kSlotsFirst);

// Fails the call with code.
int Fail(int32_t* error, int code, const char* what) {
    TraceError("%s failed", what);
    FrameSetError(error, code);
    return 0;
}

// The prepare exchange and its ports: the reply's status is not judged, its callportinfo is
// what counts. 9 when the exchange fails, 8 without ports or with call id 0, else 1.
int PrepareCall(const FrameCall& call, TCallPortInfo* port, int32_t* portLen, int32_t* error) {
    const FrameSlots& slots = call.slots();
    if (!cginormal::Build_HttpHeader(kPreparePath, slots.send(), slots.size(), "GET", 0)) {
        return Fail(error, VYK_ERR_BUILD, "CAucManager::Build Voice Call Prepare");
    }
    if (!FrameExchange(FrameSend::kOneShot, slots.send(), call.ip(), call.port(), slots.rcv(),
                       slots.size())) {
        return Fail(error, VYK_ERR_SEND, "CAucManager::Analvze_AucId");
    }
    XmlDocument doc;
    const XmlNode* ports =
        ParseReplyBody(doc, slots.rcv()) ? FindChild(&doc, "callportinfo") : nullptr;
    if (ports != nullptr) {
        std::memset(port, 0, sizeof(*port));
        ReadFields(ports, kPortRecord, port);
        if (portLen != nullptr) {
            *portLen = static_cast<int32_t>(sizeof(TCallPortInfo));
        }
    }
    Free_XmlDoc(doc);
    if (ports == nullptr || port->id == 0) {
        return Fail(error, VYK_ERR_BUILD, "CAucManager::Build Start Voice Call");
    }
    return VYK_OK;
}

int StartVoiceCall(int* handle, int transport, TCallPortInfo* port, int32_t* portLen,
                   int32_t* error) {
    const FrameCall call(kStartCall.lookup, kCallSlotClass, handle, error);
    if (!call.ok()) {
        return 0;
    }
    // A transport without a name has no request to make.
    if (port == nullptr || transport < 0 || transport >= static_cast<int>(kTransports.size())) {
        return Fail(error, VYK_ERR_BUILD, "CAucManager::Build Start Voice Call");
    }
    if (PrepareCall(call, port, portLen, error) != VYK_OK) {
        return 0;
    }
    TCallStart start{port->id, kTransports[static_cast<size_t>(transport)]};
    return RunFrameStep(kStartCall, call, &start, error);
}

// Copies the whole content of from into a new file at path (an existing one is replaced). A
// file that cannot be written to its end is removed.
bool SaveInto(int from, const char* path) {
    compat::UniqueFd file(::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file) {
        TraceError("VYK_PuSnapShot: cannot create %s", path);
        return false;
    }
    char chunk[16384];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(from, chunk, sizeof(chunk), at);
        if (n == 0) {
            return true;
        }
        if (n < 0 || !compat::WriteAll(file.Get(), chunk, static_cast<size_t>(n)).Complete()) {
            TraceError("VYK_PuSnapShot: cannot write %s", path);
            file = compat::UniqueFd();
            ::unlink(path);
            return false;
        }
        at += n;
    }
}

int PuSnapShot(int* handle, int channel, const char* filePath, int32_t* error) {
    const FrameCall call(kSnapshot.lookup, kSnapSlotClass, handle, error);
    if (!call.ok()) {
        return 0;
    }
    if (filePath == nullptr || filePath[0] == '\0' ||
        ::strnlen(filePath, CHttpSession::kMaxFilePath + 1) > CHttpSession::kMaxFilePath) {
        return Fail(error, VYK_ERR_BUILD, "CAucManager::Build Get Pu Snap Shot");
    }
    TSnapInfo url{};
    TSnapCall snap{static_cast<uint8_t>(channel & 0xFF), &url};
    if (RunFrameStep(kSnapshot, call, &snap, error) != VYK_OK) {
        return 0;
    }
    std::string path;
    const FrameSlots& slots = call.slots();
    // A cut address would name another picture.
    if (!snap.whole || !snapurl::PicturePath(FieldText(url.picurl), call.ip(), &path) ||
        !cginormal::Build_HttpHeader(path.c_str(), slots.send(), slots.size(), "GET", 0)) {
        return Fail(error, VYK_ERR_BUILD, "CAucManager::Build_GetPuPicData");
    }
    // The picture is held apart until it is whole, so that the caller's file is written only
    // with a complete picture.
    const compat::UniqueFd picture(::memfd_create("snapshot", MFD_CLOEXEC));
    CHttpSession session;
    if (!picture ||
        !session.RcvResponseTo(slots.send(), call.ip(), call.port(), slots.rcv(), slots.size(),
                               picture.Get()) ||
        !SaveInto(picture.Get(), filePath)) {
        return Fail(error, VYK_ERR_SEND, "CHttpSession::RcvResponse");
    }
    return VYK_OK;
}

}  // namespace

extern "C" {

int VYK_VoiceCallState(int* handle, TCallStateInfo* state, int /*reserved*/, int32_t* error) {
    return RunFrameExport(kCallState, handle, state, error);
}

int VYK_StartVoiceCall(int* handle, int transport, TCallPortInfo* port, int32_t* portLen,
                       int32_t* error) {
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    return StartVoiceCall(handle, transport, port, portLen, error);
}

int VYK_StopVoiceCall(int* handle, uint32_t callId, int32_t* error) {
    return RunFrameExport(kStopCall, handle, &callId, error);
}

int VYK_GetPuSnapShotUrl(int* handle, int channel, TSnapInfo* url, int32_t* error) {
    TSnapCall snap{static_cast<uint8_t>(channel & 0xFF), url};
    return RunFrameExport(kSnapshot, handle, &snap, error);
}

int VYK_PuSnapShot(int* handle, int channel, const char* filePath, int32_t* error) {
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    return PuSnapShot(handle, channel, filePath, error);
}

}  // extern "C"
