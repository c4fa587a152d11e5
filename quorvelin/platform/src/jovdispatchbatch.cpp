#include "src/jovdispatchbatch.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "src/jovmsgzip.h"
#include "src/jovnodewire.h"

namespace {

// Room for a batch's worth of compressed contents and one more of the longest kind.
size_t ZipBufferSize() {
    return CFrameBatch::kMaxBytes + JovZipRoom(JOV_MAX_MSG_LEN) + 255;
}

}  // namespace

CFrameBatch::CFrameBatch() : m_zip(ZipBufferSize()) {}

void CFrameBatch::Add(const CMessage& head, const uint8_t* body, size_t bodyLen) {
    TJovWireHead& wire = m_heads[m_frames];
    JovWireEncode(head, &wire);
    m_iov[2 * m_frames] = {&wire, sizeof(wire)};
    m_iov[2 * m_frames + 1] = {const_cast<uint8_t*>(body), bodyLen};
    ++m_frames;
    m_bytes += sizeof(wire) + bodyLen;
}

void CFrameBatch::AddPlain(const CMessage& msg) {
    // Content and alias follow the header in the block (the posting and the compression build
    // them that way).
    const auto* body = reinterpret_cast<const uint8_t*>(&msg) + sizeof(CMessage);
    Add(msg, body, static_cast<size_t>(msg.length) + msg.dstaliaslen);
}

uint8_t* CFrameBatch::ZipRoom(uint32_t need, uint32_t aliasLen) {
    if (m_zipUsed + need + aliasLen > m_zip.size()) {
        return nullptr;
    }
    return m_zip.data() + m_zipUsed;
}

CMessage CFrameBatch::AddZipped(const CMessage& msg, uint32_t zipLen) {
    uint8_t* content = m_zip.data() + m_zipUsed;
    uint8_t* alias = content + zipLen;
    if (msg.dstaliaslen > 0 && msg.dstalias != nullptr) {
        std::memcpy(alias, msg.dstalias, msg.dstaliaslen);
    }
    CMessage head = msg;
    head.event = JOV_COMPRESS_MSG;
    head.length = static_cast<uint16_t>(zipLen);
    head.content = content;
    head.dstalias = msg.dstaliaslen > 0 ? alias : nullptr;
    const size_t bodyLen = static_cast<size_t>(zipLen) + msg.dstaliaslen;
    m_zipUsed += bodyLen;
    Add(head, content, bodyLen);
    return head;
}

bool CFrameBatch::Write(SOCKHANDLE sock, bool* waited) {
    size_t first = 0;  // first iovec not yet out
    const size_t count = 2 * m_frames;
    bool ok = true;
    // The first write does not wait: whether it takes everything tells whether the link keeps
    // up. The rest waits for room.
    int flags = MSG_NOSIGNAL | MSG_DONTWAIT;
    *waited = false;
    while (first < count) {
        msghdr mh{};
        mh.msg_iov = &m_iov[first];
        mh.msg_iovlen = count - first;
        const ssize_t n = sendmsg(sock, &mh, flags);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        const bool full = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        if (n <= 0 && !(full && flags != MSG_NOSIGNAL)) {
            ok = false;
            break;
        }
        if (flags != MSG_NOSIGNAL) {
            flags = MSG_NOSIGNAL;
            *waited = full;
        }
        if (full) {
            continue;
        }
        // Step over what went out; a partly written iovec keeps its rest.
        auto left = static_cast<size_t>(n);
        while (first < count && left >= m_iov[first].iov_len) {
            left -= m_iov[first].iov_len;
            ++first;
        }
        if (left > 0) {
            m_iov[first].iov_base = static_cast<uint8_t*>(m_iov[first].iov_base) + left;
            m_iov[first].iov_len -= left;
        }
        if (first < count) {
            *waited = true;  // the socket took part only
        }
    }
    const int err = errno;
    Clear();
    errno = err;
    return ok;
}

void CFrameBatch::Clear() {
    m_frames = 0;
    m_bytes = 0;
    m_zipUsed = 0;
}
