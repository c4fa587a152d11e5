#pragma once
// Fetches one file over HTTP (or HTTPS) into a local file, bypassing any cache.
#include <cstdint>
#include <functional>
#include <string>

// Results of HttpDownloadFile.
constexpr int HTTP_DL_OK = 0;
constexpr int HTTP_DL_BAD_URL = -1;        // the address could not be parsed
constexpr int HTTP_DL_NO_CONNECTION = -2;  // no resolution, or no connection to the server
constexpr int HTTP_DL_NO_REQUEST = -3;     // the GET request could not be prepared
constexpr int HTTP_DL_HTTP_STATUS = -4;    // the server answered with a status other than 200
constexpr int HTTP_DL_EMPTY_URL = -5;
constexpr int HTTP_DL_EMPTY_PATH = -6;
constexpr int HTTP_DL_FILE_OR_BODY = -7;  // local file not written, or the body not read whole
constexpr int HTTP_DL_SEND_FAILED = -8;   // connected, but no reply to the request

// Downloads url into localPath. The server's IPv4 address is pinged first: when it answers,
// the connection may take up to 10 s; when it does not (a host that drops ICMP, or a process
// that may not ping), the connection is still tried, but only for 2 s, so a dead host fails
// fast as before while a server that only answers HTTP is still reached. The local file is
// created once a 200 reply brings its first byte and keeps what was written when the transfer
// breaks off; a body shorter than its Content-Length, or one with no bytes at all, fails with
// -7. Redirects are followed (HTTP and HTTPS only). Proxy settings come from the usual
// environment variables (http_proxy, no_proxy, ...). HTTPS peers must present a certificate
// the system trusts for the host name. Blocks the calling thread.
int HttpDownloadFile(const std::string& url, const std::string& localPath);

// Told, from the downloading thread, how many body bytes have arrived and how many the reply
// announced (0 while no Content-Length is known). Returning false abandons the transfer, which
// then fails with -7.
using HttpProgressFn = std::function<bool(uint64_t received, uint64_t total)>;

// The same download, reporting its progress.
int HttpDownloadFile(const std::string& url, const std::string& localPath,
                     const HttpProgressFn& progress);
