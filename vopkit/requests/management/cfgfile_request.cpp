// Rows and records of the configuration file transfer.
#include "requests/management/cfgfile_request.h"

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "core/base64.h"

namespace {

constexpr cgixml::XmlField kPrepareUploadFields[] = {
    cgixml::U32("filelength", XML_AT(TConfigPrepareUpload, filelength)),
    cgixml::U32("sendlenmax", XML_AT(TConfigPrepareUpload, sendlenmax)),
};
// The record has no element name of its own; the row's feature, "prepareuploadinfo", supplies it.
constexpr cgixml::XmlRecord kPrepareUploadRecord{nullptr, false, sizeof(TConfigPrepareUpload),
                                                 kPrepareUploadFields};
static_assert(cgixml::XmlRecordFits(kPrepareUploadRecord));

// Only the numbers are in the table. The data text is added by AddChunkData, so a change to what a
// chunk sends may touch both places.
constexpr cgixml::XmlField kUploadChunkFields[] = {
    cgixml::U32("startpos", XML_AT(TConfigUploadChunk, startpos)),
    cgixml::U32("datalen", XML_AT(TConfigUploadChunk, datalen)),
};
constexpr cgixml::XmlRecord kUploadChunkRecord{nullptr, false, sizeof(TConfigUploadChunk),
                                               kUploadChunkFields};
static_assert(cgixml::XmlRecordFits(kUploadChunkRecord));

// This number becomes the total that ConfigDownload counts towards and checks every chunk against.
constexpr cgixml::XmlField kPrepareDownloadFields[] = {
    cgixml::U32("upgradefilelength", XML_AT(TConfigPrepareDownload, upgradefilelength)),
};
constexpr cgixml::XmlRecord kPrepareDownloadRecord{nullptr, false, sizeof(TConfigPrepareDownload),
                                                   kPrepareDownloadFields};
static_assert(cgixml::XmlRecordFits(kPrepareDownloadRecord));

// Neither data nor found is listed: ReadChunkData sets both, the first from the element's text and
// the second from whether the element came at all.
constexpr cgixml::XmlField kDownloadChunkFields[] = {
    cgixml::U32("startpos", XML_AT(TConfigDownloadChunk, startpos)),
    cgixml::U32("datalen", XML_AT(TConfigDownloadChunk, datalen)),
};
constexpr cgixml::XmlRecord kDownloadChunkRecord{nullptr, false, sizeof(TConfigDownloadChunk),
                                                 kDownloadChunkFields};
static_assert(cgixml::XmlRecordFits(kDownloadChunkRecord));

// The chunk's Base64 text after its position and length; the text is the caller's, which stays
// alive until the request is printed.
bool AddChunkData(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void* record,
                  TTempStrPool& /*pool*/) {
    // A null text fails the build, so no chunk goes out with numbers but no data.
    const auto* chunk = static_cast<const TConfigUploadChunk*>(record);
    return chunk->data != nullptr &&
           cgixml::AddNode_Text(chunk->data, doc, feature, "data") != nullptr;
}

// Whether the reply held downloadinfo, and the whole text of its data.
void ReadChunkData(const cgixml::XmlNode* root, void* record) {
    // One record serves all chunks of a download, so found is set on both outcomes; a 1 left from
    // the previous reply would pass a missing downloadinfo as a chunk. Without a root the data
    // text is not touched, and ConfigDownload stops on found before it decodes.
    auto* chunk = static_cast<TConfigDownloadChunk*>(record);
    chunk->found = root != nullptr ? 1 : 0;
    if (root != nullptr) {
        cgixml::Analvze_XmlData(root, chunk->data);
    }
}

}  // namespace

// No reply table or parse hook is given, so ConfigUpload learns nothing from the answer beyond the
// result of RunFrameStep.
const TFrameRow kConfigPrepareUploadRow{
    .traceName = "Config Prepare Upload",
    .method = "POST",
    .path = "//zuvapi//system//configfile//prepareupload",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kBare,
    .feature = "prepareuploadinfo",
    .request = &kPrepareUploadRecord,
    .replyRoot = nullptr,
    .reply = nullptr,
    .build = nullptr,
    .parse = nullptr,
    .needsRecord = true,
};

// The request table supplies startpos and datalen and the build hook the Base64 text; both read
// the same TConfigUploadChunk.
const TFrameRow kConfigUploadRow{
    .traceName = "Config Upload",
    .method = "POST",
    .path = "//zuvapi//system//configfile//upload",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kOwnFeature,
    .feature = "uploadinfo",
    .request = &kUploadChunkRecord,
    .replyRoot = nullptr,
    .reply = nullptr,
    .build = AddChunkData,
    .parse = nullptr,
    .needsRecord = true,
};

// Sends no fields of its own; the record passed in serves only to receive upgradefilelength.
const TFrameRow kConfigPrepareDownloadRow{
    .traceName = "Config Prepare Download",
    .method = "POST",
    .path = "//zuvapi//system//configfile/preparedownload",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kAuthOnly,
    .feature = nullptr,
    .request = nullptr,
    .replyRoot = "preparedownloadinfo",
    .reply = &kPrepareDownloadRecord,
    .build = nullptr,
    .parse = nullptr,
    .needsRecord = true,
};

// The row is run unchanged for every chunk. The reply table reads the two numbers and the parse
// hook the text, both into one TConfigDownloadChunk.
const TFrameRow kConfigDownloadRow{
    .traceName = "Config Download",
    .method = "GET",
    .path = "//zuvapi//system//configfile/download",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kSlotsFirst,
    .body = FrameBody::kAuthOnly,
    .feature = nullptr,
    .request = nullptr,
    .replyRoot = "downloadinfo",
    .reply = &kDownloadChunkRecord,
    .build = nullptr,
    .parse = ReadChunkData,
    .needsRecord = true,
    // The hook empties the data text itself: only the numbers before it are cleared.
    .clearBytes = offsetof(TConfigDownloadChunk, data),
};

// Turns a chunk's text into bytes. The output is emptied first, so a refused text leaves no bytes
// of the previous chunk behind.
bool DecodeConfigChunk(std::string_view text, std::vector<uint8_t>* out) {
    out->clear();
    if (text.size() >= kConfigChunkBuffer) {
        return false;
    }
    // The decoder takes the length as 16 bits. The size test above keeps the cast from cutting it
    // as long as kConfigChunkBuffer is no more than 65536. The decoder's buffer is released with
    // free, not delete.
    const std::unique_ptr<uint8_t, decltype(&std::free)> bytes(
        Base64_Decode(static_cast<uint16_t>(text.size()), text.data()), &std::free);
    if (!bytes) {
        return false;
    }
    // The decoder reports no length, so it is worked out from the text: four characters give three
    // bytes, less one for each "=" at the end. "QUJD" gives 3, "QUI=" 2 and "QQ==" 1. Dividing
    // first drops an incomplete last group, so 7 characters count as 3 bytes. The test on length
    // stops a text made only of "=" from taking it below zero.
    size_t length = text.size() / 4 * 3;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '=' && length > 0; --i) {
        --length;
    }
    out->assign(bytes.get(), bytes.get() + length);
    return true;
}
