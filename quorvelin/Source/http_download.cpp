/*
 * Checks an address, pings its host and then runs one blocking libcurl transfer whose body goes
 * straight to a local file. The ping decides only the connect timeout, while a failed parse or
 * IPv4 lookup ends the download before libcurl connects. During curl_easy_perform, WriteBody and
 * ReportProgress are called back; WriteBody shares a BodySink with HttpDownloadFile, opens the
 * file late and records local file errors there. Afterwards the outcome is judged in a fixed
 * order: file errors first, then curl's code and the status, then the body length and the closing
 * of the file.
 */
#include "http_download.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstdio>
#include <memory>
#include <mutex>

#include "ping.h"

namespace {

constexpr int GATE_PING_COUNT = 3;
constexpr int GATE_PING_TIMEOUT_MS = 200;
constexpr long CONNECT_TIMEOUT_ANSWERED_MS = 10000;
constexpr long CONNECT_TIMEOUT_SILENT_MS = 2000;
// A transfer that moves no byte for this long is abandoned.
constexpr long STALL_SECONDS = 30;
constexpr long MAX_REDIRECTS = 5;

struct CurlUrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlEasyFree {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct CurlListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlTextFree {
    void operator()(char* text) const { curl_free(text); }
};
struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
using CurlText = std::unique_ptr<char, CurlTextFree>;

// Downloads may start on several threads at once; call_once makes the later ones wait until the
// first has finished the global initialisation.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Blanks and control characters would change the request line; such an address is refused.
bool HasUnsafeCharacters(const std::string& url) {
    // The unsigned type matters: as signed chars, bytes from 0x80 up would be negative, pass the
    // test against 0x20 and get UTF-8 addresses refused.
    for (const unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

// The host name of an HTTP or HTTPS address, empty when the address does not parse.
std::string ParseHttpHost(const std::string& url) {
    std::unique_ptr<CURLU, CurlUrlFree> parsed(curl_url());
    if (parsed == nullptr || HasUnsafeCharacters(url) ||
        curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return {};
    }
    char* rawScheme = nullptr;
    char* rawHost = nullptr;
    const bool gotScheme = curl_url_get(parsed.get(), CURLUPART_SCHEME, &rawScheme, 0) == CURLUE_OK;
    // Each raw pointer gets its owner before the results are tested, so one string is still freed
    // when fetching the other fails.
    CurlText scheme(rawScheme);
    const bool gotHost = curl_url_get(parsed.get(), CURLUPART_HOST, &rawHost, 0) == CURLUE_OK;
    CurlText host(rawHost);
    if (!gotScheme || !gotHost) {
        return {};
    }
    const std::string schemeText = scheme.get();
    if (schemeText != "http" && schemeText != "https") {
        return {};
    }
    return host.get();
}

// The first IPv4 address of the host as dotted text, empty when it does not resolve.
std::string FirstIpv4Address(const std::string& host) {
    addrinfo hints{};
    // Only IPv4 is looked up, so a host with nothing but IPv6 addresses ends as
    // HTTP_DL_NO_CONNECTION.
    hints.ai_family = AF_INET;
    addrinfo* list = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) {
        return {};
    }
    AddrInfoPtr owned(list);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(owned->ai_addr)->sin_addr, text,
              sizeof(text));
    return text;
}

// Receives the body. The local file is created with the first byte of a 200 reply, so any
// other reply leaves it untouched.
struct BodySink {
    CURL* easy = nullptr;
    const std::string* path = nullptr;
    std::unique_ptr<FILE, FileClose> file;
    bool fileFailed = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t length = size * count;
    if (sink->file == nullptr) {
        // The status line has been read by the time body bytes arrive, so the status can be asked
        // for here. Bodies of redirects that curl follows are not passed to this callback.
        long status = 0;
        curl_easy_getinfo(sink->easy, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) {
            // Makes curl_easy_perform end with a write error. fileFailed stays false, so a 404
            // page is later reported by its status and not as a file error.
            return CURL_WRITEFUNC_ERROR;
        }
        // "w" empties an existing file, which is why opening waits for a 200 reply; "e" keeps the
        // handle from being inherited by programs started with exec.
        sink->file.reset(std::fopen(sink->path->c_str(), "wbe"));
        if (sink->file == nullptr) {
            sink->fileFailed = true;
            return CURL_WRITEFUNC_ERROR;
        }
    }
    if (length > 0 && std::fwrite(data, 1, length, sink->file.get()) != length) {
        sink->fileFailed = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

// Curl also calls this while no data moves, so the same numbers can be reported repeatedly. A
// non-zero return ends the transfer with CURLE_ABORTED_BY_CALLBACK.
int ReportProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    const auto* progress = static_cast<const HttpProgressFn*>(user);
    const bool goOn = (*progress)(static_cast<uint64_t>(received > 0 ? received : 0),
                                  static_cast<uint64_t>(total > 0 ? total : 0));
    return goOn ? 0 : 1;
}

// The result of a transfer that ended without a 200 reply read to its end.
int FailedTransferResult(CURLcode rc, long status, CURL* easy) {
    // The status is tested before rc because a body refused by WriteBody shows up as a write
    // error: status 404 must give HTTP_DL_HTTP_STATUS. Status 0 means that no reply arrived, and
    // only then does rc decide.
    if (status != 0 && status != 200) {
        return HTTP_DL_HTTP_STATUS;
    }
    if (status == 200 || rc == CURLE_ABORTED_BY_CALLBACK) {
        return HTTP_DL_FILE_OR_BODY;  // the body broke off, ran short or was abandoned
    }
    curl_off_t connectTime = 0;
    curl_easy_getinfo(easy, CURLINFO_CONNECT_TIME_T, &connectTime);
    switch (rc) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return HTTP_DL_NO_CONNECTION;
        case CURLE_OPERATION_TIMEDOUT:
            // The connect time stays 0 until a connection is made, which separates a timeout while
            // connecting from one while waiting for the reply.
            return connectTime == 0 ? HTTP_DL_NO_CONNECTION : HTTP_DL_SEND_FAILED;
        default:
            return HTTP_DL_SEND_FAILED;
    }
}

}  // namespace

int HttpDownloadFile(const std::string& url, const std::string& localPath) {
    // An empty function tests as false, so no progress callback is installed.
    return HttpDownloadFile(url, localPath, HttpProgressFn());
}

int HttpDownloadFile(const std::string& url, const std::string& localPath,
                     const HttpProgressFn& progress) {
    if (url.empty()) {
        return HTTP_DL_EMPTY_URL;
    }
    if (localPath.empty()) {
        return HTTP_DL_EMPTY_PATH;
    }
    InitCurlOnce();
    const std::string host = ParseHttpHost(url);
    if (host.empty()) {
        return HTTP_DL_BAD_URL;
    }
    const std::string address = FirstIpv4Address(host);
    if (address.empty()) {
        return HTTP_DL_NO_CONNECTION;
    }
    CPing ping;
    // Any Ping result other than 1 counts as silence and shortens the connect timeout from 10 s to
    // 2 s.
    const bool answered =
        ping.Ping(address.c_str(), GATE_PING_COUNT, GATE_PING_TIMEOUT_MS, nullptr, 0) == 1;

    std::unique_ptr<CURL, CurlEasyFree> easy(curl_easy_init());
    if (easy == nullptr) {
        return HTTP_DL_NO_CONNECTION;
    }
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    std::unique_ptr<curl_slist, CurlListFree> headerList(headers);
    // Appending to a list returns its unchanged head, so headers stays valid; on failure the first
    // entry still belongs to headerList.
    if (headers == nullptr || curl_slist_append(headers, "Pragma: no-cache") == nullptr) {
        return HTTP_DL_NO_REQUEST;
    }
    BodySink sink;
    sink.easy = easy.get();
    sink.path = &localPath;
    CURL* e = easy.get();
    // The chain stops at the first option that curl refuses. Curl keeps only pointers to the
    // header list and the sink, so both must outlive the transfer. Numeric options are read as
    // long, hence the L suffixes and long constants.
    const bool configured =
        curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, MAX_REDIRECTS) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                         answered ? CONNECT_TIMEOUT_ANSWERED_MS : CONNECT_TIMEOUT_SILENT_MS) ==
            CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, STALL_SECONDS) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteBody) == CURLE_OK &&
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (!configured) {
        return HTTP_DL_NO_REQUEST;
    }
    if (progress && (curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &ReportProgress) != CURLE_OK ||
                     curl_easy_setopt(e, CURLOPT_XFERINFODATA, &progress) != CURLE_OK ||
                     curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L) != CURLE_OK)) {
        return HTTP_DL_NO_REQUEST;
    }
    const CURLcode rc = curl_easy_perform(e);
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    // Comes before the test of rc, since a failed open or write also ends the transfer with status
    // 200 and a curl error.
    if (sink.fileFailed) {
        return HTTP_DL_FILE_OR_BODY;
    }
    // A reply without a body, such as 204, never reaches WriteBody and ends with CURLE_OK, so its
    // status has to be tested here.
    if (rc != CURLE_OK || status != 200) {
        return rc != CURLE_OK ? FailedTransferResult(rc, status, e) : HTTP_DL_HTTP_STATUS;
    }
    if (sink.file == nullptr) {
        return HTTP_DL_FILE_OR_BODY;  // a 200 reply without a single body byte
    }
    // The body must be as long as the reply announced.
    curl_off_t announced = -1;
    // A length of -1 means that none was announced, as with a chunked reply, and the comparison is
    // skipped. With 1000 bytes announced and 990 received the download fails.
    curl_off_t received = 0;
    curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    curl_easy_getinfo(e, CURLINFO_SIZE_DOWNLOAD_T, &received);
    if (announced >= 0 && announced != received) {
        return HTTP_DL_FILE_OR_BODY;
    }
    // Buffered bytes may be written only now, so a full disk can first show here. The deleter
    // would drop that result; release() hands the file over so that it is closed just once.
    if (std::fclose(sink.file.release()) != 0) {
        return HTTP_DL_FILE_OR_BODY;
    }
    return HTTP_DL_OK;
}
