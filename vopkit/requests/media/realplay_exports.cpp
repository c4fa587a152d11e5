// Live play and the RTSP address of a stream: relays to the caller's ports (video, metadata),
// the camera's own RTP sending started and stopped over HTTP, and the address request.
#include <arpa/inet.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "core/cgiversion.h"
#include "core/frame.h"
#include "core/handletable.h"
#include "core/interfacenormal.h"
#include "core/loginmgr.h"
#include "core/releasehooks.h"
#include "requests/management/row_forms.h"
#include "requests/media/realplay_rtspinfo.h"
#include "requests/media/realplay_sources.h"
#include "rtsp/rtsp_relay.h"
#include "vopkit/osapi.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykrealplay.h"

namespace {

using namespace cgixml;

// Starts and stops live play in two ways and asks the camera for a stream's RTSP address. In mode
// 0 a start is two HTTP exchanges on one slot pair, first the audio inputs, then the start request
// that uses their ids. In mode 1, and for metadata, the work goes to the RTSP relay classes, which
// get the device address and the caller's ports. The number a start returns is the camera's play
// id in mode 0 and a relay id otherwise, so a stop must be given the same mode as its start.
constexpr int kModeHttp = 0;
constexpr int kModeRelay = 1;

void Pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The handle's device address (host byte order); false when the handle has no record.
bool DeviceOf(const int* handle, uint32_t* ip) {
    CAucManager* manager = CAucManager::Instance();
    TDevHandleInfo device{};
    // The order of the tests matters: *handle is read only after handle and manager are known not
    // to be null. *ip is left alone on failure, so callers start it at 0.
    if (handle == nullptr || manager == nullptr || !manager->GetInfoFromHandle(*handle, &device)) {
        return false;
    }
    *ip = RecordIp(device);
    return true;
}

// Starts a video (or, with meta, a metadata) relay from the device with the param's values.
bool StartRelayOf(bool meta, uint32_t ip, const TRealPlayParam* param, uint8_t flag,
                  uint32_t* relay) {
    // The exports pass the caller's param on unchecked, so null is stopped here before its fields
    // are read.
    if (param == nullptr) {
        return false;
    }
    // The library's release ends every relay before the RTSP stack goes.
    if (!ReleaseHooks_Add(RtspRelay_StopAll)) {
        TraceError("RTSP relay: no release hook");
        return false;
    }
    TRelayPorts ports;
    ports.localAddress = param->localip;
    ports.audioRtp = param->rtpaudioport;
    ports.audioRtcp = param->rtcpaudioport;
    ports.thirdRtp = param->rtpthirdport;
    ports.thirdRtcp = param->rtcpthirdport;
    ports.videoRtp = param->rtpvideoport;
    ports.videoRtcp = param->rtcpvideoport;
    // The fields need not end in a zero: bounded copies. A URL the stack cannot send (too long,
    // blanks, line breaks) fails the start instead of being cut.
    const std::string user(FieldText(param->user));
    const std::string password(FieldText(param->password));
    const std::string url(FieldText(param->url));
    // Only a metadata relay takes the flag; the video start has no such argument.
    if (meta) {
        return CRtspWrapperMeta::Start(ip, param->rtspport, ports, user.c_str(), password.c_str(),
                                       url.c_str(), flag, relay);
    }
    return CRtspWrapper::Start(ip, param->rtspport, ports, user.c_str(), password.c_str(),
                               url.c_str(), relay);
}

// ---------------------------------------------------------------------------------------------
// Mode 0: the camera sends RTP itself.

struct TStartPlayCall {
    // Build_StartRealPlay reads through this without a test, so StartHttpPlay has to refuse null
    // before it runs the frame.
    const TRealPlayParam* param;
    // Must be filled by FetchAudioSources before the request is built. The parser uses its count
    // again to limit how many reply channels it reads.
    TAudioIds ids;
    TRealPlayResult* result;
    int32_t* resultLen;
    // Stays 0 until the reply names a play, and becomes the return value of the start.
    uint32_t playId;
};

bool Build_StartRealPlay(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto* call = static_cast<const TStartPlayCall*>(record);
    const TRealPlayParam& p = *call->param;
    AddNode_U32(p.videosouce, doc, feature, "videosouce");
    AddNode_U32(p.videostreamchn, doc, feature, "videostreamchn");
    // inet_ntop takes the bytes in memory order, so localip has to be in network byte order,
    // unlike the device address from DeviceOf.
    const uint32_t local = p.localip;
    char dotted[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &local, dotted, sizeof(dotted));
    // XML nodes keep pointers to their text, and dotted is on the stack, so the text is copied
    // into the document. The trastype and streamtype texts lie in the caller's param, which
    // outlives the request.
    AddNode_Text(CopyToDoc(doc, dotted), doc, feature, "localip");
    AddNode_U32(p.rtpvideoport, doc, feature, "rtpvideoport");
    AddNode_U32(p.rtcpvideoport, doc, feature, "rtcpvideoport");
    AddNode_Text(FieldText(p.trastype), doc, feature, "trastype");
    AddNode_Text("auto", doc, feature, "audiostreamtype");
    // With no audio channel the list is still written, with size 0, and streamtype below becomes
    // "video" whatever the caller asked for.
    const int count = call->ids.Count();
    XmlNode* list = AddNode_Text({}, doc, feature, "audioportlist");
    AddAttr_Int(doc, list, "size", count);
    for (int i = 0; i < count; ++i) {
        // The second channel takes the ports after the first one's.
        const auto step = static_cast<uint16_t>(2 * i);
        XmlNode* chn = AddNode_Text({}, doc, list, "chn");
        AddAttr_Text(doc, chn, "id", CopyToDoc(doc, DecimalText(call->ids.Channel(i)).view()));
        // With rtpaudioport 5004 and rtcpaudioport 5005, the first channel gets 5004 and 5005 and
        // the second 5006 and 5007.
        AddNode_U32(static_cast<uint16_t>(p.rtpaudioport + step), doc, chn, "rtpaudioport");
        AddNode_U32(static_cast<uint16_t>(p.rtcpaudioport + step), doc, chn, "rtcpaudioport");
    }
    AddNode_Text(count > 0 ? FieldText(p.streamtype) : std::string_view("video"), doc, feature,
                 "streamtype");
    return true;
}

// Collects the values in a local result and copies it out whole at the end, so nothing from an
// earlier call survives in the caller's struct. Without the reply element the caller gets zeros
// and the play id is 0.
void Analvze_StartRealPlay(const XmlNode* root, void* record) {
    auto* call = static_cast<TStartPlayCall*>(record);
    TRealPlayResult result{};
    call->playId = 0;
    if (root != nullptr) {
        Analvze_XmlU32(root, &call->playId, "playid");
        Analvze_XmlU16(root, &result.rtcpvideoport, "rtcpvideoport");
        const XmlNode* chn = FindChild(FindChild(root, "audioportlist"), "chn");
        // The result has room for one audio RTCP port, so the last channel that gives one wins:
        // two channels answering 6001 and 6003 leave 6003. Channels beyond the number requested
        // are not read.
        for (int i = 0; i < call->ids.Count() && chn != nullptr;
             ++i, chn = chn->next_sibling("chn")) {
            uint16_t port = 0;
            if (Analvze_XmlU16(chn, &port, "rtcpaudioport")) {
                result.rtcpaudioport = port;
            }
        }
    }
    if (call->result != nullptr) {
        std::memcpy(call->result, &result, sizeof(result));
    }
    // The length is written only when the reply element was there, while the result itself is
    // overwritten either way.
    if (root != nullptr && call->resultLen != nullptr) {
        *call->resultLen = static_cast<int32_t>(sizeof(TRealPlayResult));
    }
}

constexpr TFrameRow kStartPlay = [] {
    // No field table is given (nullptr), because Build_StartRealPlay writes the nodes itself.
    TFrameRow row =
        SetRow("Start Real Play", "//zuvapi//video//startplay", 1, "videoplayparam", nullptr);
    row.lookup = FrameLookup::kLoginFirst;
    row.replyRoot = "videoplayresult";
    row.build = Build_StartRealPlay;
    row.parse = Analvze_StartRealPlay;
    row.clearBytes = 0;
    return row;
}();

bool Build_StopRealPlay(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    // The record is the id that VYK_StopRealPlay received. 0 is what a start returns when it has
    // no play, so it is refused before a request is sent.
    const uint32_t playId = *static_cast<const uint32_t*>(record);
    if (playId == 0) {
        return false;
    }
    AddNode_U32(playId, doc, feature, "playid");
    return true;
}

constexpr TFrameRow kStopPlay = [] {
    TFrameRow row =
        SetRow("Stop Real Play", "//zuvapi//video//stopplay", 3, "videostopparam", nullptr);
    row.lookup = FrameLookup::kLoginFirst;
    row.build = Build_StopRealPlay;
    return row;
}();

int StartHttpPlay(int* handle, const TRealPlayParam* param, TRealPlayResult* result,
                  int32_t* resultLen, int* error) {
    // Both exchanges below share this call and its slot pair, so it is opened with the slot class
    // of the start row. A call that cannot be opened ends the start before param is looked at.
    const FrameCall call(FrameLookup::kLoginFirst, kStartPlay.slotClass, handle, error);
    if (!call.ok()) {
        return 0;
    }
    if (param == nullptr) {
        TraceError("CAucManager::Build %s failed", kStartPlay.traceName);
        FrameSetError(error, VYK_ERR_BUILD);
        return 0;
    }
    TStartPlayCall play{param, {}, result, resultLen, 0};
    // This has to come before RunFrameStep, since the builder takes the channel count and ids from
    // play.ids.
    if (!FetchAudioSources(call, &play.ids, error)) {
        return 0;
    }
    if (RunFrameStep(kStartPlay, call, &play, error) != VYK_OK) {
        return 0;
    }
    Pause(300);
    // This is also 0 when the camera accepted the start but its reply had no play id.
    return static_cast<int>(play.playId);
}

}  // namespace

extern "C" {

int VYK_StartRealPlay(int* handle, int mode, const TRealPlayParam* param, int /*reserved*/,
                      TRealPlayResult* result, int32_t* resultLen, int32_t* error) {
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    uint32_t ip = 0;
    // The handle must have a device record in both modes. Without one the start returns 0 and does
    // not write *error.
    if (!DeviceOf(handle, &ip)) {
        return 0;
    }
    if (mode == kModeHttp) {
        return StartHttpPlay(handle, param, result, resultLen, error);
    }
    if (mode != kModeRelay) {
        return 0;
    }
    uint32_t relay = 0;
    if (!StartRelayOf(false, ip, param, 0, &relay)) {
        // A relay failure shows in the return value alone; *error is set to 0.
        FrameSetError(error, 0);
        return 0;
    }
    // The handshake goes on in the background; its first replies are usually in by then.
    Pause(200);
    return static_cast<int>(relay);
}

int VYK_StopRealPlay(int* handle, int mode, uint32_t id, int32_t* error) {
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    uint32_t ip = 0;
    // The lookup guards both modes, although stopping a relay needs only its id.
    if (!DeviceOf(handle, &ip)) {
        return 0;
    }
    if (mode == kModeRelay) {
        Pause(100);
        CRtspWrapper::Stop(id);
        return VYK_OK;
    }
    if (mode == kModeHttp) {
        return RunFrame(kStopPlay, handle, &id, error);
    }
    // Any other mode stops nothing and still returns VYK_OK.
    return VYK_OK;
}

int VYK_SetRtspMetaPort(int* handle, int /*reserved1*/, int flag, const TRealPlayParam* param,
                        int /*reserved2*/, int /*reserved3*/, int /*reserved4*/, int32_t* error) {
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    uint32_t ip = 0;
    if (!DeviceOf(handle, &ip)) {
        return 0;
    }
    uint32_t relay = 0;
    // Only the low byte of flag is passed on, so 0x101 arrives as 1. A failed start returns -1
    // here, whereas an unknown device returns 0.
    if (!StartRelayOf(true, ip, param, static_cast<uint8_t>(flag & 0xFF), &relay)) {
        FrameSetError(error, 0);
        return -1;
    }
    Pause(200);
    return static_cast<int>(relay);
}

int VYK_RemoveRtspMetaPort(int /*reserved*/, uint32_t id) {
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    Pause(100);
    // No handle is involved: the id returned by VYK_SetRtspMetaPort is enough to find the relay.
    CRtspWrapperMeta::Stop(id);
    return VYK_OK;
}

int VYK_GetRtspUrl(int* handle, int /*reserved1*/, const TRtspStreamSel* sel, int /*reserved2*/,
                   TRtspInfo* info, int32_t* infoLen, int32_t* error, int form) {
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    const FrameCall call(FrameLookup::kLoginFirst, 3, handle, error);
    if (!call.ok()) {
        return 0;
    }
    TRtspInfoAsk ask;
    ask.traceName = "Get Rtsp Url";
    ask.send = FrameSend::kLength;
    // Has to run before the request, because it fills the audio ids, the stream and the CGI
    // version in ask. It refuses a null sel even when form selects the metadata address.
    if (!PrepareRtspInfo(call, handle, sel, &ask, error)) {
        return 0;
    }
    ask.metadata = form != 0;
    // Sends cgi_metadata with the metadata address and with streams of newer cameras. An older
    // camera's stream request has no such body, so the flag has no effect there.
    ask.cgiMetadata = true;
    return RunRtspInfo(ask, call, 0, info, infoLen, error);
}

}  // extern "C"
