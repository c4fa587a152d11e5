#pragma once
// The RTSP-address request that VYK_GetRtspUrl and VYK_GetVideoInfo share: POST to a stream's
// "rtspinfo" path (or to the metadata address's path), the camera's audio channels in
// "videortspparam" for cameras of the newer CGI versions, and the reading of the reply's
// "videortspinfo".
#include <cstdint>

#include "core/frame.h"
#include "requests/media/realplay_sources.h"
#include "vopkit/vykrealplay.h"

// What one RTSP-address request is built from.
struct TRtspInfoAsk {
    const char* traceName = "Get Video Info";
    const TRtspStreamSel* sel = nullptr;  // the stream (its numbers form the path)
    TAudioIds ids;                        // the camera's audio channels
    bool newerCgi = false;                // CGI version 7.1.3.1 or newer: the audio list is sent
    bool metadata = false;                // the metadata address: cgi_metadata alone, own path
    bool cgiMetadata = false;             // cgi_metadata "true" after the audio list
    FrameSend send = FrameSend::kOneShot;
};

// Fills what every stream's request takes from the camera and the caller: the camera's audio
// channels (asked on the call), the stream and whether the camera speaks the newer CGI versions.
// False, with *error set, when the audio channels cannot be read or no stream is given.
bool PrepareRtspInfo(const FrameCall& call, int* handle, const TRtspStreamSel* sel,
                     TRtspInfoAsk* ask, int* error);

// Reads a reply into *info (263 bytes, cleared first): "port" of the element "videortspinfo",
// the audio flag, and the text between the body's first "<url>" and the next "</url>" as it
// stands, cut to 259 characters. True, with *infoLen = 263 (when given), when the element and a
// non-empty address were found. *readable becomes false when the body is not well-formed XML.
bool Analvze_RtspInfo(const char* reply, uint8_t audio, TRtspInfo* info, int32_t* infoLen,
                      bool* readable);

// Runs the request on the call's slot pair and reads a reply of status 1 into *info. 1, whatever
// the reply held; otherwise 0 with *error as the frame writes it, or 9 for a reply that cannot
// be read.
int RunRtspInfo(const TRtspInfoAsk& ask, const FrameCall& call, uint8_t audio, TRtspInfo* info,
                int32_t* infoLen, int* error);
