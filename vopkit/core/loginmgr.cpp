// The login manager.
#include "core/loginmgr.h"

#include <atomic>
#include <cstring>

#include "core/base64.h"
#include "core/cginormal.h"
#include "core/cgixml.h"
#include "core/frametransport.h"
#include "core/md5.h"
#include "core/xmlprinter.h"
#include "vopkit/osapi.h"
#include "vopkit/vykerror.h"

namespace {

// The manager's owner and the pointer the callers read; start and release run alone, callers
// only read the pointer.
std::mutex g_startLock;
// Keeps one manager that logs in to cameras and remembers, per address and port, the
// authentication text that results. A login runs as two exchanges: a GET fetches an authentication
// id, then a POST sends a proof computed from user, password and id, and the device's answer
// decides which text is stored. The caller's handle supplies the address and whichever credentials
// are null. Init must run before Instance yields a manager, and Release makes it null again. One
// lock serialises start and release, another inside the manager guards the text map.
std::unique_ptr<CAucManager> g_manager;
std::atomic<CAucManager*> g_instance{nullptr};

constexpr char kAucIdPath[] = "//zuvapi//link//authenticationid";
// The path ends in a blank: the request line carries two blanks before "HTTP/1.1".
constexpr char kLoginPath[] = "//zuvapi//security//login ";
// The longest authentication id taken from the device.
constexpr size_t kAucIdSize = 64;

// The authentication id of the device's reply: empty when the body is an HTML page (a device of
// another kind), or when the reply lacks it.
std::string Analvze_AuthenticationId(char* reply) {
    char* body = cgixml::ReplyBody(reply);
    if (body == nullptr) {
        return {};
    }
    const std::string_view text(body);
    // The search from index 1 finds "html" in "<html>", where it begins just past the bracket.
    // Such a page ends the lookup before any XML parsing.
    if (text.find("html", 1) != std::string_view::npos ||
        text.find("Tomcat", 1) != std::string_view::npos) {
        TraceCgiInfo("it's no v7 VYK device");
        return {};
    }
    cgixml::XmlDocument doc;
    if (!cgixml::ParseXml(doc, body)) {
        return {};
    }
    // Starts zeroed, so the id is empty when nothing is written into it; as a local array it
    // outlives the document freed below.
    char id[kAucIdSize] = {};
    cgixml::Analvze_XmlStr(cgixml::FindChild(&doc, "authenticationidinfo"), "authenticationid", id);
    cgixml::Free_XmlDoc(doc);
    return id;
}

// Builds the login request into the send slot and yields the authentication text of this
// attempt: the document with "authenticationinfo" printed alone. The request carries it with
// "loginparam" added.
bool CreateAucInfo(const std::string& user, const std::string& password, const std::string& id,
                   const FrameSlots& slots, std::string* aucText) {
    const std::string proof = LoginProof(user, password, id);
    cgixml::XmlDocument doc;
    cgixml::XmlNode* root = cgixml::AddNode_Text({}, doc, &doc, "contentroot");
    cgixml::XmlNode* info = cgixml::AddNode_Text({}, doc, root, "authenticationinfo");
    if (info == nullptr) {
        return false;
    }
    cgixml::AddAttr_Text(doc, info, "type", "7.0");
    cgixml::AddNode_Text(user, doc, info, "username");
    cgixml::AddNode_Text(proof, doc, info, "password");
    cgixml::AddNode_Text(id, doc, info, "authenticationid");
    aucText->clear();
    // Printed before "loginparam" joins the same tree: printing later would put that node into the
    // stored text, and so into later request bodies.
    cgixml::PrintXml(*aucText, doc);

    cgixml::XmlNode* param = cgixml::AddNode_Text({}, doc, root, "loginparam");
    if (param == nullptr) {
        return false;
    }
    cgixml::AddAttr_Text(doc, param, " version", "1.0");
    cgixml::AddAttr_Text(doc, param, "xmlns", cgixml::kLoginNamespace);
    return FrameComposePost("POST", kLoginPath, doc, slots);
}

}  // namespace

// --------------------------------------------------------------------------------------------
// Start and release

int CAucManager::Init() {
    std::lock_guard<std::mutex> guard(g_startLock);
    if (!g_manager) {
        TraceDebug("CAucManager Init!");
        g_manager = std::make_unique<CAucManager>();
        g_instance.store(g_manager.get());
    }
    // Runs on a repeated start as well: the existing manager and its handles stay, but the stored
    // texts are dropped.
    g_manager->Removeall();
    return 1;
}

void CAucManager::Release() {
    std::lock_guard<std::mutex> guard(g_startLock);
    if (g_manager) {
        g_manager->Removeall();
        // Cleared before the object is destroyed, so Instance does not hand out a deleted manager.
        // A pointer fetched earlier is invalid after the reset.
        g_instance.store(nullptr);
        g_manager.reset();
    }
    TraceDebug("CAucManager Release!");
}

CAucManager* CAucManager::Instance() {
    return g_instance.load();
}

CAucManager::CAucManager() {
    TraceDebug("CAucManager::CAucManage!");
}

CAucManager::~CAucManager() {
    TraceDebug("CAucManager::~CAucManage!");
}

int LoginMgrStart() {
    return CAucManager::Init();
}

void LoginMgrStop() {
    CAucManager::Release();
}

// --------------------------------------------------------------------------------------------
// Handles and authentication texts

void CAucManager::Removeall() {
    std::lock_guard<std::mutex> guard(aucLock_);
    auc_.clear();
    TraceDebug("CAucManager::Removeall!");
}

int CAucManager::CreateHandle(uint32_t ip, uint16_t port, const char* user, const char* password) {
    return handles_.Create(ip, port, user, password);
}

bool CAucManager::GetInfoFromHandle(int handle, TDevHandleInfo* out) const {
    return handles_.GetInfo(handle, out);
}

void CAucManager::EraseHandle(int handle) {
    handles_.Erase(handle);
}

void CAucManager::DestroyHandles() {
    handles_.Clear();
}

bool CAucManager::GetAucInfo(uint32_t ip, uint16_t port, std::string* out) const {
    std::lock_guard<std::mutex> guard(aucLock_);
    const auto it = auc_.find({ip, port});
    if (it == auc_.end()) {
        return false;
    }
    // A null out asks only whether a text is stored. The copy is made under the lock, so a
    // concurrent SetAucInfo cannot change the text midway.
    if (out != nullptr) {
        *out = it->second;
    }
    return true;
}

void CAucManager::SetAucInfo(uint32_t ip, uint16_t port, std::string text) {
    std::lock_guard<std::mutex> guard(aucLock_);
    auc_[{ip, port}] = std::move(text);
}

// --------------------------------------------------------------------------------------------
// Login

std::string LoginProof(std::string_view user, std::string_view password, std::string_view id) {
    std::string text;
    // The 2 counts the commas: user "admin", password "abc" and id "42" give "admin,abc,42", 5 + 3
    // + 2 + 2 = 12 characters.
    text.reserve(user.size() + password.size() + id.size() + 2);
    text.append(user).append(",").append(password).append(",").append(id);
    char hex[34] = {};
    Md5_HexString(text.c_str(), hex);
    // Base64 turns each started group of 3 bytes into 4 characters: 32 bytes make 11 groups, so 44
    // characters, and one more byte holds the terminating zero.
    char proof[45] = {};
    Base64_Encode(proof, reinterpret_cast<const uint8_t*>(hex), 32);
    return proof;
}

bool CAucManager::Login(int* handle, const char* user, const char* password, int* error) {
    return LoginExchange(handle, user, password, error, true);
}

bool CAucManager::ReLogin(int* handle, const char* user, const char* password, int* error) {
    return LoginExchange(handle, user, password, error, false);
}

// Works on a local copy of the handle's record, so the address stays usable after the handle is
// erased. Each failed step returns at once, and the stored text changes only after the device has
// answered the proof.
bool CAucManager::LoginExchange(int* handle, const char* user, const char* password, int* error,
                                bool dropUnreachable) {
    TDevHandleInfo device{};
    if (handle == nullptr || !GetInfoFromHandle(*handle, &device)) {
        return false;
    }
    // Only null falls back to the record; an empty string is used as given.
    const std::string userText =
        user != nullptr ? std::string(user) : std::string(cgixml::FieldText(device.user));
    const std::string passwordText = password != nullptr
                                         ? std::string(password)
                                         : std::string(cgixml::FieldText(device.password));
    TraceDebug("CAucManager::Login user = %s", userText.c_str());
    const uint32_t ip = RecordIp(device);
    const uint16_t port = RecordPort(device);

    FrameSlots slots(2);
    if (!slots.ok()) {
        TraceError("CMemeryManager::GetRcvMem() == NULL");
        FrameSetError(error, VYK_ERR_NO_BUFFER);
        return false;
    }

    // The authentication id.
    if (!cginormal::Build_HttpHeader(kAucIdPath, slots.send(), slots.size(), "GET", 0)) {
        TraceError("CAucManager::Build AucId failed");
        FrameSetError(error, VYK_ERR_BUILD);
        return false;
    }
    if (!FrameExchange(FrameSend::kOneShot, slots.send(), ip, port, slots.rcv(), slots.size())) {
        TraceError("CAucManager::Analvze_AucId failed");
        FrameSetError(error, VYK_ERR_SEND);
        // The one failure that can cost the caller the handle: a refused status or a failed second
        // exchange keeps it, even for Login.
        if (dropUnreachable) {
            EraseHandle(*handle);
        }
        return false;
    }
    uint32_t status = cgixml::Analvze_ResponseStatus(slots.rcv());
    // 1 is the success status; any other value goes to the caller as the error code.
    if (status != 1) {
        TraceError("CAucManager::analyze AucId failed");
        FrameSetError(error, static_cast<int>(status));
        return false;
    }
    // The id is copied out of the receive slot here, because the second exchange reuses both
    // slots.
    const std::string id = Analvze_AuthenticationId(slots.rcv());

    // The proof.
    std::string aucText;
    if (!CreateAucInfo(userText, passwordText, id, slots, &aucText)) {
        TraceError("CAucManager::CreateAucInfo failed");
        FrameSetError(error, VYK_ERR_BUILD);
        return false;
    }
    if (!FrameExchange(FrameSend::kLength, slots.send(), ip, port, slots.rcv(), slots.size())) {
        TraceError("CAucManager::Send Login failed");
        FrameSetError(error, VYK_ERR_SEND);
        return false;
    }
    status = cgixml::Analvze_ResponseStatus(slots.rcv());
    if (status != 1) {
        TraceError("CAucManager::Analyze Auc Info failed");
        FrameSetError(error, static_cast<int>(status));
        // A refused proof replaces even the text of an earlier successful login, whereas the
        // failures above leave the stored text as it was.
        SetAucInfo(ip, port, " ");
        return false;
    }
    SetAucInfo(ip, port, std::move(aucText));
    return true;
}
