#pragma once
// cginormal: the head of a camera request. Every request is an HTTP/1.1 head of fixed lines
// (method and path, Host, user agent, content type, optional length, language, referer and
// connection) followed by an optional body; the firmware upload has a multipart head of its own.
// Heads are written into a memory slot; a head that would not fit its slot is not written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cginormal {

// The multipart upload of a firmware package.
inline constexpr char kUploadBoundary[] = "ZnGpDtePMx0KrHh_G0X99Yef9r8JZsRJSXC";
inline constexpr char kUploadFileName[] = "vyk.pkg";
inline constexpr char kUploadPath[] = "//zuvapi//system//upgrade//uploadfromfile";
// The line that closes the package part: CRLF, two hyphens, the boundary, CRLF.
inline constexpr char kUploadClosingLine[] = "\r\n--ZnGpDtePMx0KrHh_G0X99Yef9r8JZsRJSXC\r\n";
inline constexpr int kUploadClosingBytes = 41;
// Bytes of the part head (boundary line, disposition, type and transfer encoding lines).
inline constexpr int kUploadPartHeadBytes = 178;

// The Host value of every request head. The default is "www.vopkit.org".
std::string Host();
// Replaces the Host value; false (value unchanged) when it is empty or holds CR, LF or a blank.
bool SetHost(std::string_view host);

// Whether a caller-supplied text may be put into a request line or a header: it must not hold
// CR, LF or a blank. Builders that splice a caller's text into a path check it with this.
bool IsSafeHeadText(std::string_view text);

// Writes the request head into out (outSize bytes, the terminating zero included):
//   <method> <path> HTTP/1.1, Host:<host>, User-agent:Mozilla/4.0,
//   Content-Type: application/x-www-form-urlencoded, Content-Length: <n> (only when n > 0),
//   Accept-language:zh-cn,cn, Referer: vopkit, Connecton:Keep-Alive, empty line.
// The path goes out exactly as given (doubled slashes, a trailing blank). False, with out
// holding an empty text when it has room, when out, path or method is null, the path holds CR
// or LF, the method holds CR, LF or a blank, or the head does not fit.
bool Build_HttpHeader(const char* path, char* out, size_t outSize, const char* method,
                      int contentLength);

// The same head, then the body text appended. False as Build_HttpHeader, and when the body is
// null or head and body do not fit together.
bool Build_HttpHeaderBody(const char* path, const char* body, char* out, size_t outSize,
                          const char* method, int contentLength);

// Writes the multipart upload head for a package of fileLength bytes: the POST request line to
// kUploadPath, the multipart content type, Content-Length (fileLength + 219) and the part head,
// ending with its empty line. The package bytes and kUploadClosingLine follow it on the wire.
// False only when out is null, fileLength is negative or too large, or the head does not fit.
bool Build_HttpHeader_Upload(char* out, size_t outSize, int64_t fileLength);

}  // namespace cginormal
