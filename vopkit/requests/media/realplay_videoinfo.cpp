// VYK_GetVideoInfo: the RTSP address of one encoder stream, with the audio flag telling whether
// the camera has a second audio channel.
#include "core/frame.h"
#include "core/interfacenormal.h"
#include "requests/media/realplay_rtspinfo.h"
#include "vopkit/osapi.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykrealplay.h"

extern "C" {

int VYK_GetVideoInfo(int* handle, int mode, const TRtspStreamSel* sel, int /*reserved*/,
                     TRtspInfo* info, int32_t* infoLen, int32_t* error) {
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    const FrameCall call(FrameLookup::kLoginFirst, 3, handle, error);
    if (!call.ok()) {
        return 0;
    }
    TRtspInfoAsk ask;
    ask.traceName = "Get Video Info";
    // Only mode 1 names a request; another mode is refused before anything goes out.
    if (mode != 1) {
        TraceError("CAucManager::Build %s failed: mode %d", ask.traceName, mode);
        FrameSetError(error, VYK_ERR_BUILD);
        return 0;
    }
    if (!PrepareRtspInfo(call, handle, sel, &ask, error)) {
        return 0;
    }
    const uint8_t audio = ask.newerCgi && ask.ids.id2 != 0 ? 1 : 0;
    return RunRtspInfo(ask, call, audio, info, infoLen, error);
}

}  // extern "C"
