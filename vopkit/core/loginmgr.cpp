// The login manager and the CGI-version cache.
#include "core/loginmgr.h"

#include <atomic>
#include <cstring>

#include "core/base64.h"
#include "core/cginormal.h"
#include "core/cgixml.h"
#include "core/frame.h"
#include "core/md5.h"
#include "core/xmlprinter.h"
#include "vopkit/osapi.h"
#include "vopkit/vykerror.h"

namespace {

// The manager's owner and the pointer the callers read; start and release run alone, callers
// only read the pointer.
std::mutex g_startLock;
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
    if (text.find("html", 1) != std::string_view::npos ||
        text.find("Tomcat", 1) != std::string_view::npos) {
        TraceCgiInfo("it's no v7 VYK device");
        return {};
    }
    cgixml::XmlDocument doc;
    if (!cgixml::ParseXml(doc, body)) {
        return {};
    }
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
    cgixml::PrintXml(*aucText, doc);

    cgixml::XmlNode* param = cgixml::AddNode_Text({}, doc, root, "loginparam");
    if (param == nullptr) {
        return false;
    }
    cgixml::AddAttr_Text(doc, param, " version", "1.0");
    cgixml::AddAttr_Text(doc, param, "xmlns", cgixml::kLoginNamespace);
    return FrameComposePost("POST", kLoginPath, doc, slots);
}

// The CGI version request: the authentication document alone as the body; the reply's
// "cgiversioninfo"/"version" is the version.
void Analvze_CgiVersion(const cgixml::XmlNode* root, void* record) {
    auto* version = static_cast<std::string*>(record);
    char text[cgixml::kStrLimit + 1] = {};
    cgixml::Analvze_XmlStr(root, "version", text);
    *version = text;
}

const TFrameRow kGetCgiVersionRow = {
    "Get Cgi Version",       "POST",
    "/zuvapi/getcgiversion", 1,
    FrameSend::kLength,      FrameLookup::kLoginFirst,
    FrameBody::kAuthOnly,    nullptr,
    "cgiversioninfo",        nullptr,
    Analvze_CgiVersion,      true,
};

// The CGI-version cache.
std::mutex g_cgiLock;
std::map<int32_t, std::string> g_cgiVersions;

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
    g_manager->Removeall();
    return 1;
}

void CAucManager::Release() {
    std::lock_guard<std::mutex> guard(g_startLock);
    if (g_manager) {
        g_manager->Removeall();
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
    text.reserve(user.size() + password.size() + id.size() + 2);
    text.append(user).append(",").append(password).append(",").append(id);
    char hex[34] = {};
    Md5_HexString(text.c_str(), hex);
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

bool CAucManager::LoginExchange(int* handle, const char* user, const char* password, int* error,
                                bool dropUnreachable) {
    TDevHandleInfo device{};
    if (handle == nullptr || !GetInfoFromHandle(*handle, &device)) {
        return false;
    }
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
        if (dropUnreachable) {
            EraseHandle(*handle);
        }
        return false;
    }
    uint32_t status = cgixml::Analvze_ResponseStatus(slots.rcv());
    if (status != 1) {
        TraceError("CAucManager::analyze AucId failed");
        FrameSetError(error, static_cast<int>(status));
        return false;
    }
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
        SetAucInfo(ip, port, " ");
        return false;
    }
    SetAucInfo(ip, port, std::move(aucText));
    return true;
}

// --------------------------------------------------------------------------------------------
// CGI version

int GetCgiVersion(int* handle, std::string* version, int* error) {
    if (version != nullptr) {
        version->clear();
    }
    return RunFrame(kGetCgiVersionRow, handle, version, error);
}

void CgiVersion_Fetch(int* handle) {
    if (handle == nullptr) {
        return;
    }
    const int32_t key = *handle;
    {
        std::lock_guard<std::mutex> guard(g_cgiLock);
        if (!g_cgiVersions.emplace(key, std::string()).second) {
            return;
        }
    }
    // No lock is held during the exchange.
    std::string version;
    int error = 0;
    if (GetCgiVersion(handle, &version, &error) != VYK_OK) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_cgiLock);
    const auto it = g_cgiVersions.find(key);
    if (it != g_cgiVersions.end()) {
        it->second = version.substr(0, kCgiVersionSize - 1);
    }
}

bool CgiVersion_Find(int handle, std::string* out) {
    std::lock_guard<std::mutex> guard(g_cgiLock);
    const auto it = g_cgiVersions.find(handle);
    if (it == g_cgiVersions.end()) {
        return false;
    }
    if (out != nullptr) {
        *out = it->second;
    }
    return true;
}

bool CgiVersion_Check(int* handle) {
    if (handle == nullptr) {
        return false;
    }
    std::string version;
    if (!CgiVersion_Find(*handle, &version)) {
        CgiVersion_Fetch(handle);
        return false;
    }
    return CgiVersionAtLeast(version, kCgiVersionFloor);
}

void CgiVersion_ClearAll() {
    std::lock_guard<std::mutex> guard(g_cgiLock);
    g_cgiVersions.clear();
}

namespace {
// The numeric value of the field at pos (its leading digits, saturated) and the position after
// the field's dot.
uint64_t NextVersionField(std::string_view text, size_t* pos) {
    uint64_t value = 0;
    size_t i = *pos;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value > (UINT64_MAX - 9) / 10 ? UINT64_MAX : value * 10 + (text[i] - '0');
        ++i;
    }
    const size_t dot = text.find('.', i);
    *pos = dot == std::string_view::npos ? text.size() : dot + 1;
    return value;
}
}  // namespace

bool CgiVersionAtLeast(std::string_view version, std::string_view floor) {
    if (version.empty()) {
        return floor.empty();
    }
    size_t vi = 0;
    size_t fi = 0;
    while (vi < version.size() || fi < floor.size()) {
        const uint64_t v = vi < version.size() ? NextVersionField(version, &vi) : 0;
        const uint64_t f = fi < floor.size() ? NextVersionField(floor, &fi) : 0;
        if (v != f) {
            return v > f;
        }
    }
    return true;
}
