// Mailboxes: an anonymous pipe that carries fixed-size messages (pointers to pool blocks).
// Sends and receives keep their time-outs; a receive without limit is a single read.
#include <unistd.h>

#include "compat/mailbox.h"
#include "jov/jovos.h"

namespace {

int64_t TimeoutOf(uint32_t timeout) {
    return timeout == JOV_WAIT_FOREVER ? -1 : static_cast<int64_t>(timeout);
}

}  // namespace

extern "C" {

BOOL JovCreateMailbox(const char* name, uint32_t depth, uint32_t msgSize, MAILBOXID* readEnd,
                      MAILBOXID* writeEnd) {
    (void)name;
    if (readEnd == nullptr || writeEnd == nullptr) {
        return 0;
    }
    int rd = -1;
    int wr = -1;
    if (!compat::CreateMessagePipe(depth, msgSize, &rd, &wr)) {
        return 0;
    }
    *readEnd = rd;
    *writeEnd = wr;
    return 1;
}

void JovCloseMailbox(MAILBOXID readEnd, MAILBOXID writeEnd) {
    if (writeEnd != 0) {
        close(static_cast<int>(writeEnd));
    }
    if (readEnd != 0) {
        close(static_cast<int>(readEnd));
    }
}

BOOL JovSndMsg(MAILBOXID writeEnd, const uint8_t* data, uint32_t len, uint32_t timeout) {
    if (writeEnd == 0 || data == nullptr) {
        return 0;
    }
    return compat::PipeSendAll(static_cast<int>(writeEnd), data, len, TimeoutOf(timeout)) ? 1 : 0;
}

BOOL JovRcvMsg(MAILBOXID readEnd, uint32_t timeout, uint8_t* buf, uint32_t len, uint32_t* got) {
    if (got != nullptr) {
        *got = 0;
    }
    if (readEnd == 0 || buf == nullptr) {
        return 0;
    }
    return compat::PipeReceive(static_cast<int>(readEnd), buf, len, TimeoutOf(timeout), got) ? 1
                                                                                             : 0;
}

uint32_t JovMBAvailMsgs(MAILBOXID readEnd, uint32_t msgSize) {
    if (readEnd == 0 || msgSize == 0) {
        return 0;
    }
    const int64_t bytes = compat::PipeBytesWaiting(static_cast<int>(readEnd));
    if (bytes < 0) {
        return 0;
    }
    // Counted by the message size: seven waiting messages are seven.
    return static_cast<uint32_t>(bytes) / msgSize;
}

}  // extern "C"
