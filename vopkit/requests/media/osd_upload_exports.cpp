// The OSD picture upload exports of a video source: the announcement, one piece, and the state
// query, each a row of the frame. The library keeps no upload state between them; a piece's text
// is a hook (the record holds a pointer to it), bounded by the request buffer.
#include <cstring>
#include <string_view>

#include "core/frame.h"
#include "core/memslot.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"
#include "requests/media/video_source.h"
#include "vopkit/vykosd.h"

namespace {

using namespace cgixml;

constexpr XmlField kPrepareFields[] = {
    Text("picid", XML_AT(TOsdPrepareUploadInfo, picid)),
    Bool("isalarmin", XML_AT(TOsdPrepareUploadInfo, isalarmin)),
    U8("sn", XML_AT(TOsdPrepareUploadInfo, sn)),
    U16("filelength", XML_AT(TOsdPrepareUploadInfo, filelength)),
    U16("sendlenmax", XML_AT(TOsdPrepareUploadInfo, sendlenmax)),
};
constexpr XmlRecord kPrepareRecord{nullptr, false, sizeof(TOsdPrepareUploadInfo), kPrepareFields};
static_assert(XmlRecordFits(kPrepareRecord));

constexpr XmlField kUploadFields[] = {
    U16("startpos", XML_AT(TOsdUploadInfo, startpos)),
    U16("datalen", XML_AT(TOsdUploadInfo, datalen)),
};
constexpr XmlRecord kUploadRecord{nullptr, false, sizeof(TOsdUploadInfo), kUploadFields};
static_assert(XmlRecordFits(kUploadRecord));

constexpr XmlField kStateFields[] = {
    Text("state", XML_AT(TOsdUploadStateInfo, state)),
    U8("progress", XML_AT(TOsdUploadStateInfo, progress)),
};
constexpr XmlRecord kStateRecord{nullptr, false, sizeof(TOsdUploadStateInfo), kStateFields};
static_assert(XmlRecordFits(kStateRecord));

// The piece's text after startpos and datalen. Its length is measured only as far as one request
// buffer reaches: a longer text can never be sent, and a text without a terminator in reach is
// not read further.
bool Build_SetOsdUploadFile(XmlDocument& doc, XmlNode* feature, const void* record,
                            TTempStrPool& /*pool*/) {
    const char* data = nullptr;
    std::memcpy(&data, static_cast<const unsigned char*>(record) + offsetof(TOsdUploadInfo, data),
                sizeof(data));
    if (data == nullptr) {
        return false;
    }
    const size_t length = ::strnlen(data, CMemeryManager::kLargeSlotBytes);
    return length < CMemeryManager::kLargeSlotBytes &&
           AddNode_Text(std::string_view(data, length), doc, feature, "data") != nullptr;
}

void Analvze_OsdStateQuery(const XmlNode* root, void* record) {
    auto* info = mediaenc::ClearedInfo<TOsdUploadStateInfo>(root, record);
    if (info == nullptr) {
        return;
    }
    ReadFields(root, kStateRecord, info);
    const auto* get = static_cast<const mediaenc::TEncoderGet*>(record);
    mediasrc::PutStartTag(root, "state", get->capText, get->capTextLen);
    mediaenc::SetInfoLen(record, sizeof(TOsdUploadStateInfo));
}

bool Path_GetState(const void* record, char* out, size_t size) {
    return mediasrc::VideoGetPath("osd//upload//statequery", record, out, size);
}
// Both set records start with their video source.
bool Path_Prepare(const void* record, char* out, size_t size) {
    return mediasrc::VideoSourcePath(*static_cast<const uint8_t*>(record), "osd//upload//prepare",
                                     out, size);
}
bool Path_Upload(const void* record, char* out, size_t size) {
    return mediasrc::VideoSourcePath(*static_cast<const uint8_t*>(record),
                                     "osd//upload//uploadfile", out, size);
}

constexpr TFrameRow kGetState =
    PathGetRow("Get Osd State Query", 3, "uploadstateinfo", Path_GetState, Analvze_OsdStateQuery);

constexpr TFrameRow kPrepare =
    PathSetRow("Set Osd Prepare", 3, "prepareuploadinfo", &kPrepareRecord, Path_Prepare);
constexpr TFrameRow kUpload = PathSetRow("Set Osd Upload File", 1, "uploadinfo", &kUploadRecord,
                                         Path_Upload, Build_SetOsdUploadFile);

}  // namespace

extern "C" {

int VYK_GetOsdStateQuery(int* handle, int videoSource, TOsdUploadStateInfo* info, int32_t* infoLen,
                         char* capText, int32_t* capTextLen, int32_t* error) {
    mediaenc::TEncoderGet get =
        mediasrc::SourceGet(videoSource, info, infoLen, capText, capTextLen);
    return RunFrameExport(kGetState, handle, &get, error);
}

int VYK_SetOsdPrepare(int* handle, const TOsdPrepareUploadInfo* param, int /*reserved*/,
                      int32_t* error) {
    return RunFrameExport(kPrepare, handle, param, error);
}

int VYK_SetOsdUploadFile(int* handle, const TOsdUploadInfo* param, int /*reserved*/,
                         int32_t* error) {
    return RunFrameExport(kUpload, handle, param, error);
}

}  // extern "C"
