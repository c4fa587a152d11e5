// Mailboxes of the OS layer: an anonymous pipe whose buffer is asked for as depth × (message
// size + 24) bytes. Sends and receives wait without limit.
#include <unistd.h>

#include "compat/mailbox.h"
#include "vopkit/osapi.h"

namespace {

// Mailbox ends are descriptors numbered 3 or above; anything lower (0 is none) names no end of
// ours and is never touched.
bool IsEnd(OS_MAILBOX end) {
    return end >= 3 && end <= INT32_MAX;
}

}  // namespace

extern "C" {

VYK_API int OsApi_CreateMailbox(const char* name, uint32_t depth, uint32_t msgSize,
                                OS_MAILBOX* readEnd, OS_MAILBOX* writeEnd) {
    (void)name;
    int rd = -1;
    int wr = -1;
    if (readEnd == nullptr || writeEnd == nullptr ||
        !compat::CreateMessagePipe(depth, msgSize, &rd, &wr)) {
        return 0;
    }
    *readEnd = rd;
    *writeEnd = wr;
    return 1;
}

VYK_API int OsApi_CloseMailbox(OS_MAILBOX readEnd, OS_MAILBOX writeEnd) {
    if (IsEnd(writeEnd)) {
        close(static_cast<int>(writeEnd));
    }
    if (!IsEnd(readEnd)) {
        return 0;
    }
    return close(static_cast<int>(readEnd)) == 0 ? 1 : 0;
}

VYK_API int OsApi_SndMsg(OS_MAILBOX writeEnd, const uint8_t* data, uint32_t len) {
    if (!IsEnd(writeEnd) || data == nullptr) {
        return 0;
    }
    // A mailbox whose read end is closed fails the send; it raises no SIGPIPE in the caller
    // (PipeSendAll writes without it).
    return compat::PipeSendAll(static_cast<int>(writeEnd), data, len, -1) ? 1 : 0;
}

VYK_API int OsApi_RcvMsg(OS_MAILBOX readEnd, uint32_t unused, uint8_t* buf, uint32_t len,
                         uint32_t* got) {
    (void)unused;
    if (got != nullptr) {
        *got = 0;
    }
    if (!IsEnd(readEnd) || buf == nullptr) {
        return 0;
    }
    return compat::PipeReceive(static_cast<int>(readEnd), buf, len, -1, got) ? 1 : 0;
}

VYK_API uint32_t OsApi_MBAvailMsgs(OS_MAILBOX readEnd, uint32_t msgSize) {
    if (!IsEnd(readEnd) || msgSize == 0) {
        return 0;
    }
    const int64_t bytes = compat::PipeBytesWaiting(static_cast<int>(readEnd));
    if (bytes < 0) {
        return 0;
    }
    // Waiting messages are counted by the message size: two waiting messages are two. The
    // 24 bytes a message takes in the buffer's sizing are not in the pipe.
    return static_cast<uint32_t>(static_cast<uint64_t>(bytes) / msgSize);
}

}  // extern "C"
