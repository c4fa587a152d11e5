// Builders and reader of the upgrade requests.
#include "requests/management/upgrade_request.h"

#include <cstring>

#include "core/cginormal.h"
#include "core/cgixml.h"

bool Build_PrepareUpgrade(std::string_view checkData, const FrameSlots& slots,
                          std::string_view aucText, uint32_t packageLength) {
    cgixml::XmlTextDoc authDoc;
    if (!slots.ok() || !authDoc.Parse(aucText)) {
        return false;
    }
    cgixml::XmlDocument& doc = authDoc.doc();
    cgixml::XmlNode* root = cgixml::FindChild(&doc, "contentroot");
    if (root == nullptr) {
        return false;
    }
    cgixml::XmlNode* info = cgixml::AddNode_Text({}, doc, root, "prepareupgradeinfo");
    cgixml::AddNode_U32(packageLength, doc, info, "upgradefilelength");
    cgixml::AddNode_U32(kUpgradeSendLenMax, doc, info, "sendlenmax");
    cgixml::AddNode_Text(checkData, doc, info, "checkdata");
    return FrameComposePost("POST", kPrepareUpgradePath, doc, slots);
}

bool Build_UpgradeStateQuery(const std::string& aucText, const FrameSlots& slots) {
    return slots.ok() &&
           cginormal::Build_HttpHeaderBody(kUpgradeStateQueryPath, aucText.c_str(), slots.send(),
                                           slots.size(), "POST", static_cast<int>(aucText.size()));
}

bool ReadUpgradeStateInfo(char* reply, uint32_t* progress, char* state, size_t stateSize) {
    if (stateSize > 0) {
        state[0] = '\0';
    }
    cgixml::XmlDocument doc;
    if (reply == nullptr || !cgixml::ParseReplyBody(doc, reply)) {
        return false;
    }
    const cgixml::XmlNode* info = cgixml::FindChild(&doc, "upgradestateinfo");
    if (info != nullptr) {
        cgixml::Analvze_XmlStr(info, "state", state, stateSize);
        cgixml::Analvze_XmlU32(info, progress, "progress");
    }
    cgixml::Free_XmlDoc(doc);
    return true;
}

bool Analvze_GetUploadState(uint32_t* progress, char* state, size_t stateSize, char* reply) {
    return ReadUpgradeStateInfo(reply, progress, state, stateSize) && stateSize > 0 &&
           std::strcmp(state, kUpgradeUploadingState) == 0;
}
