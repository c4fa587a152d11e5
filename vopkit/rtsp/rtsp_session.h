#pragma once
// The session table of the RTSP stack and the state shared by its files.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "rtsp/rtsp_codec.h"
#include "rtsp/rtsp_media.h"
#include "rtsp/rtsp_stack.h"
#include "rtsp/rtsp_types.h"

#define RTSP_RECV_AREA 262144  // a session's receive area: pending input not yet handled
#define RTSP_SEND_AREA 1460    // a session's send area: one assembled request

// One session. Its lock guards every field; the stack thread holds it while it handles the
// session's input (and so while the callback runs), request functions and open, close and
// release take it too. It is recursive so that the callback can send on its own session.
struct TRsSession {
    uint32_t remoteAddress = 0;  // network byte order
    compat::UniqueFd msgSock;    // the TCP connection; none when closed
    uint32_t state = RTSP_STATE_FREE;
    char tSessionID[RTSP_TEXT_LEN] = {};  // the last reply's Session value
    uint16_t handle = 0;
    uint16_t lastCSeq = 0;             // CSeq of the last request; the first request carries 1
    char url[RTSP_TEXT_LEN] = {};      // the URL of the last DESCRIBE
    std::unique_ptr<char[]> recvArea;  // RTSP_RECV_AREA bytes, allocated by rtsp_init
    uint32_t recvCount = 0;            // bytes in the receive area not yet handled
    char sendArea[RTSP_SEND_AREA] = {};
    uint16_t lastSentLen = 0;
    uint16_t rtspPort = 0;
    char user[RTSP_TEXT_LEN] = {};
    char password[RTSP_TEXT_LEN] = {};
    char nonce[RTSP_TEXT_LEN] = {};
    char realm[RTSP_TEXT_LEN] = {};
    uint8_t byAuthType = 0;   // 1 Basic, 2 Digest, 0 none
    uint32_t authNeeded = 0;  // 1 once a challenge has been stored
    uint32_t m_dwMediaTotalNum = 0;
    std::unique_ptr<TRsReq> req;  // the request being built or last sent
    std::array<TRsMediaSock, RTSP_MEDIA_MAX> media;
    bool rtpErrReported = false;  // event 9 already raised for the current run of stray bytes
    uint32_t repliesRead = 0;     // complete replies read since the open
    uint64_t bytesRead = 0;       // bytes read from the connection since the open
    uint32_t generation = 0;      // changes at each open and close
    std::recursive_mutex lock;
};

// The process-wide state of the stack.
struct TRsStack {
    std::array<TRsSession, RTSP_MAX_SESSION> sessions;
    std::atomic<RsEventCallback> callback{nullptr};
    std::atomic<int> stop{0};
    std::atomic<bool> started{false};
    std::atomic<uint32_t> traceLevel{4};
    std::atomic<uint32_t> traceType{2};
    compat::UniqueFd wakeRead;  // the stack thread's wake pipe
    compat::UniqueFd wakeWrite;
    TRsSettings settings;
};

TRsStack& RsStack();

// Wakes the stack thread so that it rebuilds its wait set (or sees the stop flag).
void RsWake();

// Closes the session's message socket and forgets its pending input.
void RsCloseMsgSock(TRsSession& s);

// Handles the readable message socket of session s on the stack thread, under its lock:
// reads what is there and dispatches every complete reply.
void RsHandleInput(TRsSession& s);

// The stack thread's entry.
void* rtsp_stack_task(void* param);
