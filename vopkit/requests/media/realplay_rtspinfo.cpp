// The RTSP-address request shared by VYK_GetRtspUrl and VYK_GetVideoInfo.
#include "requests/media/realplay_rtspinfo.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/cgiversion.h"
#include "vopkit/osapi.h"
#include "vopkit/vykerror.h"

namespace {

using namespace cgixml;

// Builds the RTSP-address request in the form the camera understands, sends it and picks the port
// and address out of the reply. PrepareRtspInfo must run first, since it fills the request
// description with audio ids, stream and CGI version. RunRtspInfo then turns that description into
// a frame row and runs it on the same call. The reply is read straight from the call's receive
// slot, so it must be used before another exchange on that call.
constexpr char kMetadataPath[] = "//zuvapi//video//rtspinfo";
constexpr char kRtspInfo[] = "videortspparam";

bool Path_Stream(const void* record, char* out, size_t outSize) {
    const auto* ask = static_cast<const TRtspInfoAsk*>(record);
    if (ask->sel == nullptr) {
        return false;
    }
    // Videosource 1 and streamid 2 give "//zuvapi//video//1//rtspinfo//2".
    const int n = std::snprintf(out, outSize, "//zuvapi//video//%d//rtspinfo//%d",
                                static_cast<int>(ask->sel->videosource),
                                static_cast<int>(ask->sel->streamid));
    // snprintf returns the length the whole text needs, so a value of outSize or more means the
    // path was cut, and it is refused.
    return n > 0 && static_cast<size_t>(n) < outSize;
}

// The audio list (for cameras with channels), then cgi_metadata when asked for.
bool Build_RtspInfo(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto* ask = static_cast<const TRtspInfoAsk*>(record);
    const int count = ask->ids.Count();
    // The metadata address belongs to no stream, so its request leaves the audio list out even
    // when the camera has channels.
    if (!ask->metadata && count > 0) {
        XmlNode* list = AddNode_Text({}, doc, feature, "audioportlist");
        AddAttr_Int(doc, list, "size", count);
        for (int i = 0; i < count; ++i) {
            AddNode_U32(ask->ids.Channel(i), doc, list, "chnid");
        }
    }
    if (ask->cgiMetadata) {
        AddNode_Bool(doc, "cgi_metadata", feature, 1);
    }
    return true;
}

TFrameRow RowFor(const TRtspInfoAsk& ask) {
    TFrameRow row{};
    row.traceName = ask.traceName;
    row.method = "POST";
    row.path = kMetadataPath;
    row.slotClass = 3;
    row.send = ask.send;
    row.lookup = FrameLookup::kLoginFirst;
    row.needsRecord = true;
    // A stream's path holds its numbers and is made per request; the metadata address keeps the
    // fixed path set above.
    if (!ask.metadata) {
        row.makePath = Path_Stream;
    }
    // A metadata request has the XML body whatever the CGI version; a stream request has it only
    // for newer cameras.
    if (ask.metadata || ask.newerCgi) {
        row.body = FrameBody::kBare;
        row.feature = kRtspInfo;
        row.build = Build_RtspInfo;
    } else {
        // Older cameras take the login document alone.
        row.body = FrameBody::kAuthOnly;
    }
    return row;
}

}  // namespace

bool Analvze_RtspInfo(const char* reply, uint8_t audio, TRtspInfo* info, int32_t* infoLen,
                      bool* readable) {
    std::memset(info, 0, sizeof(*info));
    *readable = true;
    // The XML starts after the blank line that ends the HTTP headers. A reply without one returns
    // false but still counts as readable.
    const char* body = reply != nullptr ? std::strstr(reply, "\r\n\r\n") : nullptr;
    if (body == nullptr) {
        return false;
    }
    body += 4;
    // The parser works in place: on a copy, so that the address is read from the text as sent.
    std::vector<char> copy(body, body + std::strlen(body) + 1);
    XmlDocument doc;
    if (!ParseXml(doc, copy.data())) {
        *readable = false;
        return false;
    }
    const XmlNode* root = FindChild(&doc, "videortspinfo");
    if (root == nullptr) {
        Free_XmlDoc(doc);
        return false;
    }
    // The port has to be read before the document is freed. It and the audio flag stay in *info
    // even when no address is found below.
    uint16_t port = 0;
    Analvze_XmlU16(root, &port, "port");
    Free_XmlDoc(doc);
    info->port = port;
    info->audio = audio;

    // The search runs over the untouched body, so entities stay as sent: an "&amp;" in the address
    // is not turned into "&".
    const std::string_view text(body);
    const size_t open = text.find("<url>");
    if (open == std::string_view::npos) {
        return false;
    }
    // 5 is the length of "<url>".
    const size_t start = open + 5;
    const size_t close = text.find("</url>", start);
    if (close == std::string_view::npos || close == start) {
        return false;
    }
    CopyField(info->url, sizeof(info->url), text.substr(start, close - start));
    if (infoLen != nullptr) {
        *infoLen = static_cast<int32_t>(sizeof(TRtspInfo));
    }
    return true;
}

int RunRtspInfo(const TRtspInfoAsk& ask, const FrameCall& call, uint8_t audio, TRtspInfo* info,
                int32_t* infoLen, int* error) {
    const TFrameRow row = RowFor(ask);
    // The cast only satisfies the parameter type: RowFor sets no parse function, so the row itself
    // has nothing that writes to ask.
    if (RunFrameStep(row, call, const_cast<TRtspInfoAsk*>(&ask), error) != VYK_OK) {
        return 0;
    }
    // A caller without an info struct still gets the exchange and its success, but nothing is
    // read.
    if (info == nullptr) {
        return VYK_OK;
    }
    bool readable = true;
    if (!Analvze_RtspInfo(call.slots().rcv(), audio, info, infoLen, &readable)) {
        TraceError("CAucManager::Analvze_RtspInfo failed");
        if (!readable) {
            // A reply that claims success but cannot be read is not reported as a success.
            FrameSetError(error, VYK_ERR_SEND);
            return 0;
        }
    }
    // A well-formed reply without an address also ends here, with an empty url and *infoLen
    // unchanged.
    return VYK_OK;
}

bool PrepareRtspInfo(const FrameCall& call, int* handle, const TRtspStreamSel* sel,
                     TRtspInfoAsk* ask, int* error) {
    // The camera is asked before sel is checked, so a failed exchange is reported ahead of a
    // missing stream.
    if (!FetchAudioSources(call, &ask->ids, error)) {
        return false;
    }
    if (sel == nullptr) {
        TraceError("CAucManager::Build %s failed", ask->traceName);
        FrameSetError(error, VYK_ERR_BUILD);
        return false;
    }
    // Only the pointer is kept, so the caller's sel must stay valid until RunRtspInfo has
    // returned.
    ask->sel = sel;
    ask->newerCgi = CgiVersion_Check(handle);
    return true;
}
