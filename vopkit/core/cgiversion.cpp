// The CGI-version cache.
#include "core/cgiversion.h"

#include <cstdint>
#include <map>
#include <mutex>

#include "core/cgixml.h"
#include "core/frame.h"
#include "vopkit/vykerror.h"

namespace {

// The CGI version request: the authentication document alone as the body; the reply's
// "cgiversioninfo"/"version" is the version.
struct TCgiVersionInfo {
    // Room for the 63 characters a text reader lets through, plus the terminating NUL.
    char version[cgixml::kStrLimit + 1];
};
constexpr cgixml::XmlField kCgiVersionFields[] = {
    cgixml::Text("version", XML_AT(TCgiVersionInfo, version)),
};
constexpr cgixml::XmlRecord kCgiVersionRecord{nullptr, false, sizeof(TCgiVersionInfo),
                                              kCgiVersionFields};
static_assert(cgixml::XmlRecordFits(kCgiVersionRecord));

// The reply is described by kCgiVersionRecord, so the pointer passed to RunFrame with this row
// must be a TCgiVersionInfo or null.
constexpr TFrameRow kGetCgiVersionRow = {
    .traceName = "Get Cgi Version",
    .method = "POST",
    .path = "/zuvapi/getcgiversion",
    .slotClass = 1,
    .send = FrameSend::kLength,
    .lookup = FrameLookup::kLoginFirst,
    .body = FrameBody::kAuthOnly,
    .feature = nullptr,
    .request = nullptr,
    .replyRoot = "cgiversioninfo",
    .reply = &kCgiVersionRecord,
    .build = nullptr,
    .parse = nullptr,
    .needsRecord = true,
};

// Guards g_cgiVersions. It is released before any request, so a slow device does not block lookups
// for other handles.
std::mutex g_cgiLock;
// Keyed by handle value. An empty text means that the read is still running, failed or gave no
// version.
std::map<int32_t, std::string> g_cgiVersions;

}  // namespace

int GetCgiVersion(int* handle, std::string* version, int* error) {
    TCgiVersionInfo info{};
    if (version != nullptr) {
        version->clear();
    }
    // Without a destination the request still runs, and the result tells only whether it
    // succeeded.
    const int result =
        RunFrame(kGetCgiVersionRow, handle, version != nullptr ? &info : nullptr, error);
    if (result == VYK_OK && version != nullptr) {
        *version = cgixml::FieldText(info.version);
    }
    return result;
}

void CgiVersion_Fetch(int* handle) {
    if (handle == nullptr) {
        return;
    }
    const int32_t key = *handle;
    {
        std::lock_guard<std::mutex> guard(g_cgiLock);
        // Inserting the empty entry first claims the handle: of several threads arriving together
        // only one sends the request, and the others return at once.
        if (!g_cgiVersions.emplace(key, std::string()).second) {
            return;
        }
    }
    // No lock is held during the exchange.
    std::string version;
    int error = 0;
    // On failure the empty entry stays, so later calls send no new request until
    // CgiVersion_ClearAll removes it.
    if (GetCgiVersion(handle, &version, &error) != VYK_OK) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_cgiLock);
    // Looked up again because CgiVersion_ClearAll may have run during the exchange; an entry that
    // is gone is not put back.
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
    // An entry with an empty text compares as older than the floor, so it answers false without
    // another request.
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
        // The bound leaves room for one more digit up to 9. Past it the value sticks at UINT64_MAX
        // instead of wrapping to a small number.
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
