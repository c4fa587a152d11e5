#pragma once
// The login-free transport of a camera call: the slot pair, composing a request into the send
// slot and exchanging it with the device over a fresh connection. The login (loginmgr.h) and the
// row runner (frame.h) are built on it; it knows neither.
#include <cstddef>
#include <cstdint>

#include "core/cgixml.h"
#include "vopkit/vykmemslot.h"

// How a request travels (see CHttpSession): the one-shot send or the length send.
enum class FrameSend { kOneShot, kLength };

// The slot pair of one call: a send slot and then a receive slot of one class, taken on
// construction (with the lock trace) and given back on destruction.
class FrameSlots {
public:
    explicit FrameSlots(int slotClass);
    ~FrameSlots();
    FrameSlots(const FrameSlots&) = delete;
    FrameSlots& operator=(const FrameSlots&) = delete;

    // Both slots obtained.
    bool ok() const { return send_ != nullptr && rcv_ != nullptr; }
    // Traces which slot is missing at the error level (nothing when both were obtained).
    void TraceMissing() const;
    char* send() const { return send_; }
    char* rcv() const { return rcv_; }
    // Bytes of each slot.
    size_t size() const { return size_; }
    int slotClass() const { return lock_.sendType; }

private:
    TMemLockInfo lock_{};
    char* send_ = nullptr;
    char* rcv_ = nullptr;
    size_t size_ = 0;
};

// Exchanges the NUL-terminated request with the device over a new connection, the reply going
// into reply (replySize bytes). The connection is closed on every path.
bool FrameExchange(FrameSend kind, const char* request, uint32_t ip, uint16_t port, char* reply,
                   size_t replySize);

// Prints the document into the receive slot (free until the exchange) and writes head and body
// into the send slot. False when either does not fit its slot.
bool FrameComposePost(const char* method, const char* path, const cgixml::XmlDocument& doc,
                      const FrameSlots& slots);

// Writes the caller's error variable (when given).
inline void FrameSetError(int* error, int code) {
    if (error != nullptr) {
        *error = code;
    }
}
