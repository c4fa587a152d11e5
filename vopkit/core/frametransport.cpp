// The login-free transport of a camera call.
#include "core/frametransport.h"

#include <span>

#include "core/cginormal.h"
#include "core/httpsession.h"
#include "core/memslot.h"
#include "core/xmlprinter.h"
#include "vopkit/osapi.h"

FrameSlots::FrameSlots(int slotClass) {
    // Both indexes start at -1, so a slot that was never taken is still marked as such when the
    // destructor hands the pair to unlock.
    lock_.sendIndex = -1;
    lock_.rcvIndex = -1;
    lock_.sendType = slotClass;
    lock_.rcvType = slotClass;
    size_ = CMemeryManager::SlotSize(slotClass);
    // A class the pools do not know takes nothing: its slots could not be given back.
    if (size_ > 0) {
        CMemeryManager::LockSlot(slotClass, &lock_.sendIndex);
        CMemeryManager::LockSlot(slotClass, &lock_.rcvIndex);
    }
    TraceInfo("CMemeryManager::lock memery sendIndex = %d, rcvIndex = %d  ", lock_.sendIndex,
              lock_.rcvIndex);
    send_ = CMemeryManager::GetSendMem(&lock_);
    rcv_ = CMemeryManager::GetRcvMem(&lock_);
}

FrameSlots::~FrameSlots() {
    // Runs for a half-taken pair too, so one slot obtained without the other is also handed back.
    CMemeryManager::unlock(&lock_);
}

void FrameSlots::TraceMissing() const {
    // When both slots are missing, only the send slot is traced.
    if (send_ == nullptr) {
        TraceError("CMemeryManager::GetSendMem() == NULL");
    } else if (rcv_ == nullptr) {
        TraceError("CMemeryManager::GetRcvMem() == NULL");
    }
}

bool FrameExchange(FrameSend kind, const char* request, uint32_t ip, uint16_t port, char* reply,
                   size_t replySize) {
    CHttpSession session;
    if (kind == FrameSend::kLength) {
        // The length 0 makes the session measure the request with strlen, so the text ends at its
        // first zero byte.
        return session.SendRequestLen(request, ip, port, 0, reply, replySize);
    }
    return session.SendRequest(request, ip, port, reply, replySize);
}

bool FrameComposePost(const char* method, const char* path, const cgixml::XmlDocument& doc,
                      const FrameSlots& slots) {
    if (!slots.ok()) {
        return false;
    }
    // The receive slot serves as scratch space here, so composing must finish before the exchange
    // writes the reply over it. A printed length equal to the slot size is refused too: a slot of
    // 100 bytes accepts at most 99.
    const size_t bodyLength = cgixml::PrintXml(std::span<char>(slots.rcv(), slots.size()), doc);
    if (bodyLength >= slots.size()) {
        return false;
    }
    return cginormal::Build_HttpHeaderBody(path, slots.rcv(), slots.send(), slots.size(), method,
                                           static_cast<int>(bodyLength));
}
