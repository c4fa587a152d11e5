// Builders and reader of the upgrade requests.
#include "requests/management/upgrade_request.h"

#include <cstring>

#include "core/cginormal.h"
#include "core/cgixml.h"
#include "core/xmlrecord.h"

namespace {

// The package announced by the prepare request.
struct TPrepareUpgradeInfo {
    uint32_t upgradefilelength;
    uint32_t sendlenmax;
    // For 192 bytes this is (192 + 2) / 3 * 4 + 1 = 257: 256 Base64 characters and the terminator.
    char checkdata[(kUpgradeCheckBytes + 2) / 3 * 4 + 1];  // Base64 of the first bytes
};
constexpr cgixml::XmlField kPrepareUpgradeFields[] = {
    cgixml::U32("upgradefilelength", XML_AT(TPrepareUpgradeInfo, upgradefilelength)),
    cgixml::U32("sendlenmax", XML_AT(TPrepareUpgradeInfo, sendlenmax)),
    cgixml::Text("checkdata", XML_AT(TPrepareUpgradeInfo, checkdata)),
};
constexpr cgixml::XmlRecord kPrepareUpgradeRecord{
    "prepareupgradeinfo", false, sizeof(TPrepareUpgradeInfo), kPrepareUpgradeFields};
static_assert(cgixml::XmlRecordFits(kPrepareUpgradeRecord));

constexpr cgixml::XmlField kUploadStateFields[] = {
    cgixml::Text("state", XML_AT(TUploadStateInfo, state)),
    cgixml::U32("progress", XML_AT(TUploadStateInfo, progress)),
};
constexpr cgixml::XmlRecord kUploadStateRecord{"upgradestateinfo", false, sizeof(TUploadStateInfo),
                                               kUploadStateFields};
static_assert(cgixml::XmlRecordFits(kUploadStateRecord));

}  // namespace

bool Build_PrepareUpgrade(std::string_view checkData, const FrameSlots& slots,
                          std::string_view aucText, uint32_t packageLength) {
    // Zeroed so that checkdata ends in a terminator; the copy below brings none.
    TPrepareUpgradeInfo info{};
    // 256 characters still fit; 257 would leave no room for the terminator and are refused.
    if (checkData.size() >= sizeof(info.checkdata)) {
        return false;
    }
    info.upgradefilelength = packageLength;
    info.sendlenmax = kUpgradeSendLenMax;
    std::memcpy(info.checkdata, checkData.data(), checkData.size());

    cgixml::XmlTextDoc authDoc;
    if (!slots.ok() || !authDoc.Parse(aucText)) {
        return false;
    }
    cgixml::XmlDocument& doc = authDoc.doc();
    // The root is not tested here: a login text without "contentroot" fails in WriteRecord, whose
    // null result becomes false.
    cgixml::XmlNode* root = cgixml::FindChild(&doc, "contentroot");
    if (cgixml::WriteRecord(doc, root, kPrepareUpgradeRecord, &info) == nullptr) {
        return false;
    }
    return FrameComposePost("POST", kPrepareUpgradePath, doc, slots);
}

// The login text goes out as it is, without being parsed; its size without the terminator is the
// body length.
bool Build_UpgradeStateQuery(const std::string& aucText, const FrameSlots& slots) {
    return slots.ok() &&
           cginormal::Build_HttpHeaderBody(kUpgradeStateQueryPath, aucText.c_str(), slots.send(),
                                           slots.size(), "POST", static_cast<int>(aucText.size()));
}

// The parse changes the reply buffer, so a caller that needs the text afterwards must copy it
// first.
bool ReadUpgradeStateInfo(char* reply, TUploadStateInfo* out) {
    std::memset(out, 0, sizeof(*out));
    cgixml::XmlDocument doc;
    if (reply == nullptr || !cgixml::ParseReplyBody(doc, reply)) {
        return false;
    }
    // A well-formed body that names no state still gives true, with the cleared values left in
    // *out.
    cgixml::ReadFields(cgixml::FindChild(&doc, kUploadStateRecord.element), kUploadStateRecord,
                       out);
    cgixml::Free_XmlDoc(doc);
    return true;
}

// The comparison sees the cut text: "uploading" has 9 characters, so a stateSize below 10 can
// never give true.
bool Analvze_GetUploadState(uint32_t* progress, char* state, size_t stateSize, char* reply) {
    // Needs no initial value, since ReadUpgradeStateInfo clears it before anything can fail.
    TUploadStateInfo info;
    const bool read = ReadUpgradeStateInfo(reply, &info);
    // Copied even after a failed read, which leaves state empty; *progress keeps its old value
    // then.
    cgixml::CopyField(state, stateSize, cgixml::FieldText(info.state));
    if (read && progress != nullptr) {
        *progress = info.progress;
    }
    return read && stateSize > 0 && std::strcmp(state, kUpgradeUploadingState) == 0;
}
