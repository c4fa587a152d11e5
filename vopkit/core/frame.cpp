// The per-call frame engine.
#include "core/frame.h"

#include <cstring>
#include <optional>

#include "core/cginormal.h"
#include "core/interfacenormal.h"
#include "core/loginmgr.h"
#include "core/memslot.h"
#include "vopkit/osapi.h"
#include "vopkit/vykerror.h"

namespace {

// The document a body starts from: the login's, or for kNewRoot a new one.
constexpr std::string_view kNewRootText = "<contentroot/>";

// One send slot of a class taken for a while and given back on destruction.
class ScratchSlot {
public:
    explicit ScratchSlot(int slotClass) {
        m_lock.sendIndex = -1;
        m_lock.rcvIndex = -1;
        m_lock.sendType = slotClass;
        m_lock.rcvType = slotClass;
        if (CMemeryManager::SlotSize(slotClass) > 0) {
            CMemeryManager::LockSlot(slotClass, &m_lock.sendIndex);
        }
        m_buffer = CMemeryManager::GetSendMem(&m_lock);
    }
    ~ScratchSlot() { CMemeryManager::unlock(&m_lock); }
    ScratchSlot(const ScratchSlot&) = delete;
    ScratchSlot& operator=(const ScratchSlot&) = delete;
    char* buffer() const { return m_buffer; }

private:
    TMemLockInfo m_lock{};
    char* m_buffer = nullptr;
};

// Builds the row's request for the record into the send slot, on the given path.
bool BuildRequestOn(const TFrameRow& row, const char* path, void* record, const std::string& auth,
                    const FrameSlots& slots) {
    if (row.body == FrameBody::kNone) {
        return cginormal::Build_HttpHeader(path, slots.send(), slots.size(), row.method, 0);
    }
    cgixml::XmlTextDoc authDoc;
    if (!authDoc.Parse(row.body == FrameBody::kNewRoot ? kNewRootText : auth)) {
        return false;
    }
    cgixml::XmlDocument& doc = authDoc.doc();
    // Every other body starts from the login's document; after a failed login the stored text
    // has no "contentroot" and nothing can be built.
    cgixml::XmlNode* root = cgixml::FindChild(&doc, "contentroot");
    if (row.body == FrameBody::kAuthAny) {
        if (doc.first_node() == nullptr) {
            return cginormal::Build_HttpHeader(path, slots.send(), slots.size(), row.method, 0);
        }
        return FrameComposePost(row.method, path, doc, slots);
    }
    if (root == nullptr) {
        return false;
    }
    cgixml::XmlNode* feature = nullptr;
    switch (row.body) {
        case FrameBody::kFeature:
            feature = cgixml::AddNode_First(doc, row.feature);
            break;
        case FrameBody::kOwnFeature:
            feature = cgixml::AddNode_Text({}, doc, root, row.feature);
            if (feature != nullptr) {
                cgixml::AddAttr_Text(doc, feature, "xmlns", cgixml::kLoginNamespace);
                cgixml::AddAttr_Text(doc, feature, "version", "1.0");
            }
            break;
        case FrameBody::kBare:
        case FrameBody::kNewRoot:
            feature = cgixml::AddNode_Text({}, doc, root, row.feature);
            break;
        case FrameBody::kNone:
        case FrameBody::kAuthOnly:
        case FrameBody::kAuthAny:
            break;
    }
    if (row.body != FrameBody::kAuthOnly && feature == nullptr) {
        return false;
    }
    if (row.request != nullptr && feature != nullptr) {
        cgixml::WriteFields(doc, feature, *row.request, record);
    }
    TTempStrPool pool;
    if (row.build != nullptr && !row.build(doc, feature, record, pool)) {
        return false;
    }
    return FrameComposePost(row.method, path, doc, slots);
}

// Builds the row's request for the record into the send slot.
bool BuildRequest(const TFrameRow& row, void* record, const std::string& auth,
                  const FrameSlots& slots) {
    if (row.needsRecord && record == nullptr) {
        return false;
    }
    // A count beyond its array (where the table refuses one) is not cut but refused.
    if (row.request != nullptr && !cgixml::CountsFit(*row.request, record)) {
        return false;
    }
    if (row.makePath == nullptr) {
        return BuildRequestOn(row, row.path, record, auth, slots);
    }
    const ScratchSlot scratch(slots.slotClass());
    if (scratch.buffer() == nullptr ||
        !row.makePath(record, scratch.buffer(), CMemeryManager::SlotSize(slots.slotClass()))) {
        return false;
    }
    return BuildRequestOn(row, scratch.buffer(), record, auth, slots);
}

bool ReadsReply(const TFrameRow& row) {
    return row.reply != nullptr || row.parse != nullptr;
}

// Fills the caller's record from a reply whose status is 1: the row's bytes cleared, then the
// reply table's fields and the parser hook. False when the body is not well-formed.
bool ParseReply(const TFrameRow& row, char* reply, void* record) {
    if (record != nullptr) {
        const size_t whole = row.reply != nullptr ? row.reply->size : 0;
        std::memset(record, 0, row.clearBytes == kClearReplyRecord ? whole : row.clearBytes);
    }
    cgixml::XmlDocument doc;
    char* body = cgixml::ReplyBody(reply);
    if (body == nullptr || !cgixml::ParseXml(doc, body)) {
        return false;
    }
    const cgixml::XmlNode* root = cgixml::FindChild(&doc, row.replyRoot);
    if (row.reply != nullptr) {
        cgixml::ReadFields(root, *row.reply, record);
    }
    if (row.parse != nullptr) {
        row.parse(root, record);
    }
    cgixml::Free_XmlDoc(doc);
    return true;
}

// The reply's status. Judging a reply other than "200 OK" parses its body in place; when the
// body is still to be read by a parser, it is put back afterwards.
uint32_t JudgeStatus(char* reply, bool keepBody) {
    static constexpr std::string_view kOk = "HTTP/1.1 200 OK";
    // Only the status line's first bytes are compared, not the whole reply measured.
    if (!keepBody || std::strncmp(reply, kOk.data(), kOk.size()) == 0) {
        return cgixml::Analvze_ResponseStatus(reply);
    }
    char* body = cgixml::ReplyBody(reply);
    const std::string saved = body != nullptr ? std::string(body) : std::string();
    const uint32_t status = cgixml::Analvze_ResponseStatus(reply);
    if (body != nullptr) {
        std::memcpy(body, saved.c_str(), saved.size() + 1);
    }
    return status;
}

// Steps from the build on, once the slot pair and the login's text are at hand: build, exchange,
// judge the status, fill the caller's record.
int BuildAndExchange(const TFrameRow& row, const FrameSlots& slots, const std::string& auth,
                     uint32_t ip, uint16_t port, void* record, int* error) {
    if (!BuildRequest(row, record, auth, slots)) {
        TraceError("CAucManager::Build %s failed", row.traceName);
        FrameSetError(error, VYK_ERR_BUILD);
        return 0;
    }
    if (!FrameExchange(row.send, slots.send(), ip, port, slots.rcv(), slots.size())) {
        TraceError("CAucManager::Analvze_AucId failed");
        FrameSetError(error, VYK_ERR_SEND);
        return 0;
    }
    const uint32_t status = JudgeStatus(slots.rcv(), ReadsReply(row));
    if (status != 1) {
        TraceError("CAucManager::Analyze %s failed", row.traceName);
        FrameSetError(error, static_cast<int>(status));
        return 0;
    }
    if (ReadsReply(row) && !ParseReply(row, slots.rcv(), record)) {
        // A reply that claims success but cannot be read is not reported as a success.
        TraceError("CAucManager::Analyze %s failed", row.traceName);
        FrameSetError(error, VYK_ERR_SEND);
        return 0;
    }
    return VYK_OK;
}

}  // namespace

FrameCall::FrameCall(FrameLookup lookup, int slotClass, const int* handle, int* error) {
    CAucManager* manager = CAucManager::Instance();
    TDevHandleInfo device{};
    if (handle == nullptr || manager == nullptr || !manager->GetInfoFromHandle(*handle, &device)) {
        return;
    }
    m_ip = RecordIp(device);
    m_port = RecordPort(device);
    if (lookup == FrameLookup::kLoginFirst && !manager->GetAucInfo(m_ip, m_port, &m_auth)) {
        FrameSetError(error, VYK_ERR_NOT_LOGIN);
        return;
    }
    m_slots.emplace(slotClass);
    if (!m_slots->ok()) {
        m_slots->TraceMissing();
        FrameSetError(error, VYK_ERR_NO_BUFFER);
        return;
    }
    if (lookup == FrameLookup::kSlotsFirst && !manager->GetAucInfo(m_ip, m_port, &m_auth)) {
        FrameSetError(error, VYK_ERR_NOT_LOGIN);
        return;
    }
    m_ok = true;
}

int RunFrameStep(const TFrameRow& row, const FrameCall& call, void* record, int* error) {
    return BuildAndExchange(row, call.slots(), call.auth(), call.ip(), call.port(), record, error);
}

int RunFrame(const TFrameRow& row, int* handle, void* record, int* error) {
    const FrameCall call(row.lookup, row.slotClass, handle, error);
    if (!call.ok()) {
        return 0;
    }
    return RunFrameStep(row, call, record, error);
}

int RunFrameTo(const TFrameRow& row, uint32_t ip, uint16_t port, void* record, int* error) {
    const FrameSlots slots(row.slotClass);
    if (!slots.ok()) {
        slots.TraceMissing();
        FrameSetError(error, VYK_ERR_NO_BUFFER);
        return 0;
    }
    if (row.body != FrameBody::kNone && row.body != FrameBody::kNewRoot) {
        TraceError("CAucManager::Build %s failed", row.traceName);
        FrameSetError(error, VYK_ERR_BUILD);
        return 0;
    }
    return BuildAndExchange(row, slots, std::string(), ip, port, record, error);
}

int RunFrameExport(const TFrameRow& row, int* handle, void* record, int* error) {
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    return RunFrame(row, handle, record, error);
}

int RunFrameExport(const TFrameRow& row, int* handle, const void* record, int* error) {
    if (row.reply != nullptr || row.parse != nullptr) {
        // A row that reads a reply writes into the record.
        return RunFrameExport(row, handle, static_cast<void*>(nullptr), error);
    }
    return RunFrameExport(row, handle, const_cast<void*>(record), error);
}
