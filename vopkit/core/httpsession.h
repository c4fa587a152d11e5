#pragma once
// One camera request over HTTP: a new TCP connection per request (non-blocking connect with
// retries), the send, and a receive loop that knows the reply is complete once its head and
// Content-Length bytes of body are in. Also the multipart upload of a firmware package and the
// download of a reply body into a file.
//
// Every exchange closes a socket still open from an earlier one, opens a new one, and leaves it
// closed when it returns true. After a failure the caller closes it (Close, or the destructor).
#include <cstddef>
#include <cstdint>

#include "compat/unique_fd.h"

// Process-wide start of the socket layer: a started flag set once. POSIX sockets need no start,
// so this only keeps the flag the library's start and release expect.
class CHttpPro {
public:
    CHttpPro() = delete;
    // Sets the started flag; always true.
    static bool Init();
    // Clears the started flag, so that the next CHttpSession starts the layer again.
    static void Release();
    static bool IsStarted();
};

// Time limits of the exchanges. The defaults are the library's; tests shorten them.
struct HttpTimings {
    uint32_t connectWindowMs = 3000;     // one connect attempt
    uint32_t connectPauseMs = 100;       // between a refused attempt and the next
    uint32_t writeWaitMs = 2000;         // one-shot exchange and download: socket writable
    uint32_t readWaitMs = 2000;          // one-shot exchange: socket readable
    uint32_t lenReadWaitMs = 6000;       // length exchange: socket readable
    uint32_t budgetMs = 10000;           // whole exchange, and the download loop
    uint32_t uploadWaitMs = 1000;        // upload: socket writable
    uint32_t downloadReadWaitMs = 1000;  // download: socket readable
};

// Current limits (a copy), and their replacement; ResetHttpTimings restores the defaults.
HttpTimings GetHttpTimings();
void SetHttpTimings(const HttpTimings& timings);
void ResetHttpTimings();

class CHttpSession {
public:
    // Connect attempts before giving up on refused connections.
    static constexpr int kConnectAttempts = 4;
    // Largest receive per call of the request exchanges, and of the download.
    static constexpr size_t kRecvChunk = 4096;
    static constexpr size_t kDownloadChunk = 40960;
    // Most package bytes handed to the kernel per step of the upload.
    static constexpr long long kSendFileStep = 1 << 30;
    // Longest file path the download accepts.
    static constexpr size_t kMaxFilePath = 260;

    // Buffer sizes 4096 and 4096, no socket; starts the socket layer when not started.
    CHttpSession();
    ~CHttpSession();  // closes the socket
    CHttpSession(const CHttpSession&) = delete;
    CHttpSession& operator=(const CHttpSession&) = delete;

    // Closes the socket when one is open.
    void Close();

    // True when a socket is open; otherwise opens a TCP/IPv4 socket with the send and receive
    // buffer sizes (the kernel's own for the upload) and lingering off. False when no socket can
    // be opened.
    bool CreateSocket();

    // Connects the open socket to address:port (both in host byte order): each attempt waits up
    // to the connect window; a refused or failed attempt is repeated after a short pause, at
    // most kConnectAttempts attempts; an attempt whose window runs out ends the connect. The
    // socket is left in blocking mode. True when connected.
    bool ConnectServer(uint32_t address, uint16_t port);

    // The one-shot exchange: sends the request text and receives the reply into reply
    // (replySize bytes, normally the receive slot's size; the reply and its terminating zero
    // must fit). A null request writes "ERR_SENDBUFNULL" into reply (when it has room). A null
    // reply returns true right after the send, with the socket still open. Fails when the
    // connect, a wait or a send fails, the device closes early, the budget runs out, or the
    // reply does not fit. Markers left in reply on failure: a spent budget clears the first
    // byte; an expired read wait leaves "WSAGetLastError".
    bool SendRequest(const char* request, uint32_t address, uint16_t port, char* reply,
                     size_t replySize);

    // The length exchange: sends length bytes of the request (0: its text length), then as
    // SendRequest, with the budget counted from after the connect and longer read waits.
    // Markers on failure: a spent budget leaves "ERR_TIMEOUT"; a closed connection or a receive
    // error clears the first byte.
    bool SendRequestLen(const char* request, uint32_t address, uint16_t port, int length,
                        char* reply, size_t replySize);

    // The multipart upload: sends the head (headLength bytes; 0: its text length), the package
    // file and the closing line, on a socket whose buffers the kernel sizes. The device's reply
    // is not read. False when the connect or a send fails, the file cannot be read, or the
    // device takes nothing for the budget.
    bool SendUpgradeFile(uint32_t address, uint16_t port, const char* head, int headLength,
                         const char* filePath);

    // The download: sends the request text and writes the reply body into a new file at
    // filePath (an existing file is replaced), using buffer (bufferSize bytes) for the received
    // bytes; the reply head must fit it. True only when the whole body (Content-Length bytes)
    // was written. False when the connect or send fails, the path is longer than kMaxFilePath,
    // the file cannot be created or written, or the body stays short of its Content-Length.
    bool RcvResponse(const char* request, uint32_t address, uint16_t port, char* buffer,
                     size_t bufferSize, const char* filePath);

    // The download into an open descriptor: as RcvResponse, the body written to fd from its
    // current position, and only after a reply whose status is 200 (any other fails).
    bool RcvResponseTo(const char* request, uint32_t address, uint16_t port, char* buffer,
                       size_t bufferSize, int fd);

    // The open socket, -1 when none.
    int Socket() const { return socket_.Get(); }

private:
    // Connects and sends the request of a download.
    bool SendForDownload(const char* request, uint32_t address, uint16_t port);
    // Receives a download's reply and writes its body to fd (named filePath in traces); with
    // needOk only after a status of 200. True when the whole body was written.
    bool ReceiveBody(int fd, char* buffer, size_t bufferSize, const char* filePath, bool needOk);
    // Sends size bytes of the open file fd to the connected socket.
    bool SendFileBody(int fd, long long size, const char* filePath, const HttpTimings& t);

    int16_t sendBufSize_ = 4096;
    int16_t rcvBufSize_ = 4096;
    bool kernelBuffers_ = false;  // CreateSocket leaves the buffer sizes to the kernel
    compat::UniqueFd socket_;
};
