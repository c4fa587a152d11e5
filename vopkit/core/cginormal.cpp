// The request heads of the camera interface, written byte for byte as the cameras expect them.
#include "core/cginormal.h"

#include <cstring>
#include <mutex>

namespace cginormal {

// sizeof counts the terminating zero, hence the minus one. Content-Length is computed from this
// constant, so a boundary of another length must not compile unnoticed.
static_assert(sizeof(kUploadClosingLine) - 1 == kUploadClosingBytes);

namespace {

struct THostSetting {
    std::mutex lock;
    std::string value = "www.vopkit.org";
};

THostSetting& HostSetting() {
    // Built on first use, which the language makes thread-safe, so the host can be read even while
    // other static objects are being set up.
    static THostSetting setting;
    return setting;
}

constexpr std::string_view kCrlf = "\r\n";

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// A head that cannot be written leaves an empty text behind.
bool Refuse(char* out, size_t outSize) {
    if (outSize > 0) {
        out[0] = '\0';
    }
    return false;
}

// Copies the finished head into out when it fits with its terminating zero, so that a head is
// never sent half-written.
bool Emit(const std::string& head, char* out, size_t outSize) {
    if (head.size() + 1 > outSize) {
        return Refuse(out, outSize);
    }
    std::memcpy(out, head.data(), head.size());
    out[head.size()] = '\0';
    return true;
}

// The head of Build_HttpHeader as a text; false when the method or path cannot go on a
// request line.
bool ComposeHead(const char* path, const char* method, int contentLength, std::string& head) {
    if (path == nullptr || method == nullptr) {
        return false;
    }
    const std::string_view pathText(path);
    const std::string_view methodText(method);
    // The path is tested for line breaks only, since it may carry a blank. A blank in the method
    // would split the request line into extra fields.
    if (HasLineBreak(pathText) || !IsSafeHeadText(methodText) || methodText.empty()) {
        return false;
    }
    head.clear();
    head.append(methodText).append(" ").append(pathText).append(" HTTP/1.1").append(kCrlf);
    head.append("Host:").append(Host()).append(kCrlf);
    head.append("User-agent:Mozilla/4.0").append(kCrlf);
    head.append("Content-Type: application/x-www-form-urlencoded").append(kCrlf);
    if (contentLength > 0) {
        head.append("Content-Length: ").append(std::to_string(contentLength)).append(kCrlf);
    }
    head.append("Accept-language:zh-cn,cn").append(kCrlf);
    head.append("Referer: vopkit").append(kCrlf);
    head.append("Connecton:Keep-Alive").append(kCrlf);
    head.append(kCrlf);
    return true;
}

}  // namespace

std::string Host() {
    THostSetting& setting = HostSetting();
    std::lock_guard<std::mutex> lock(setting.lock);
    // Returns a copy made under the lock, so a later SetHost cannot change the text while a head
    // is being composed.
    return setting.value;
}

bool SetHost(std::string_view host) {
    if (host.empty() || !IsSafeHeadText(host)) {
        return false;
    }
    THostSetting& setting = HostSetting();
    std::lock_guard<std::mutex> lock(setting.lock);
    setting.value.assign(host);
    return true;
}

bool IsSafeHeadText(std::string_view text) {
    // An empty text passes, which is why SetHost and ComposeHead test for emptiness themselves.
    return text.find_first_of("\r\n ") == std::string_view::npos;
}

bool Build_HttpHeader(const char* path, char* out, size_t outSize, const char* method,
                      int contentLength) {
    if (out == nullptr) {
        return false;
    }
    std::string head;
    if (!ComposeHead(path, method, contentLength, head)) {
        return Refuse(out, outSize);
    }
    return Emit(head, out, outSize);
}

bool Build_HttpHeaderBody(const char* path, const char* body, char* out, size_t outSize,
                          const char* method, int contentLength) {
    if (out == nullptr) {
        return false;
    }
    std::string request;
    if (body == nullptr || !ComposeHead(path, method, contentLength, request)) {
        return Refuse(out, outSize);
    }
    // contentLength is not derived from the body: for "a=1" the caller has to pass 3. The body
    // ends at its first zero byte.
    request.append(body);
    return Emit(request, out, outSize);
}

bool Build_HttpHeader_Upload(char* out, size_t outSize, int64_t fileLength) {
    if (out == nullptr) {
        return false;
    }
    // 178 + 41 = 219, so the largest package is 2147483647 - 219 = 2147483428 bytes. Subtracting
    // from the limit keeps the comparison free of overflow for huge file lengths.
    constexpr int64_t kOverhead = kUploadPartHeadBytes + kUploadClosingBytes;
    // Content-Length travels as a signed 32-bit number.
    if (fileLength < 0 || fileLength > INT32_MAX - kOverhead) {
        return Refuse(out, outSize);
    }
    const std::string boundary(kUploadBoundary);
    std::string head;
    head.append("POST ").append(kUploadPath).append(" HTTP/1.1").append(kCrlf);
    head.append("Content-Type:multipart/form-data; boundary=").append(boundary).append(kCrlf);
    // Counts everything behind the first empty line, meaning part head, package and closing line:
    // a package of 1000 bytes is announced as 1219.
    head.append("Content-Length: ")
        .append(std::to_string(fileLength + kOverhead))
        .append(kCrlf)
        .append(kCrlf);
    // The part head: kUploadPartHeadBytes bytes.
    head.append("--").append(boundary).append(kCrlf);
    head.append("Content-Disposition:form-data;name=\"file\"; filename=\"")
        .append(kUploadFileName)
        .append("\"")
        .append(kCrlf);
    head.append("Content-Type:application/octet-stream").append(kCrlf);
    head.append("Content-Transfer-Encoding: binary").append(kCrlf).append(kCrlf);
    return Emit(head, out, outSize);
}

}  // namespace cginormal
