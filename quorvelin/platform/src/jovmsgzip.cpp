// Compressed messages (event JOV_COMPRESS_MSG): the content is replaced by the event and the
// length before compression (two little-endian 16-bit words) and the zlib stream of the
// original content; the alias follows unchanged.
#include <zlib.h>

#include <cstring>

#include "jov/jovmem.h"
#include "jov/jovmsg.h"
#include "jov/jovnode.h"
#include "src/jovblockptr.h"
#include "src/jovmsgzip.h"

namespace {

uint8_t* BodyOf(CMessage* msg) {
    return reinterpret_cast<uint8_t*>(msg) + sizeof(CMessage);
}

// Puts the new form of a message in the caller's place and frees the old block. The reply a
// handler attached, if any, went over with the copied header: only the block itself is freed.
void Replace(CMessage** pMsg, JovBlockPtr<CMessage> now) {
    const JovBlockPtr<CMessage> old(*pMsg);
    *pMsg = now.release();
}

void PutLe16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v & 0xFF);
    at[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t GetLe16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

// A zlib stream never takes less than 8 bytes (header, one block, checksum): with the 4-byte
// prefix no content of 12 bytes or less can shrink, so it is not tried.
constexpr uint32_t kNoGainLen = 12;

// One deflate state per thread and level, and one inflate state per thread, reset for each use:
// setting a state up costs far more than compressing a short message. The output is a zlib
// stream as zlib's compress writes it (at the default level, or at the fast level for nodes).
struct CDeflater {
    z_stream s{};
    bool ok;
    explicit CDeflater(int level) { ok = deflateInit(&s, level) == Z_OK; }
    ~CDeflater() {
        if (ok) {
            deflateEnd(&s);
        }
    }
    CDeflater(const CDeflater&) = delete;
    CDeflater& operator=(const CDeflater&) = delete;
};

struct CInflater {
    z_stream s{};
    bool ok;
    CInflater() { ok = inflateInit(&s) == Z_OK; }
    ~CInflater() {
        if (ok) {
            inflateEnd(&s);
        }
    }
    CInflater(const CInflater&) = delete;
    CInflater& operator=(const CInflater&) = delete;
};

CDeflater& ThreadDeflater(int level) {
    if (level == Z_BEST_SPEED) {
        thread_local CDeflater fast(Z_BEST_SPEED);
        return fast;
    }
    thread_local CDeflater standard(Z_DEFAULT_COMPRESSION);
    return standard;
}

BOOL Deflate(int level, uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen) {
    if (dst == nullptr || dstLen == nullptr || (src == nullptr && srcLen != 0)) {
        return 0;
    }
    CDeflater& zip = ThreadDeflater(level);
    if (!zip.ok || deflateReset(&zip.s) != Z_OK) {
        return 0;
    }
    static uint8_t none = 0;
    zip.s.next_in = src != nullptr ? const_cast<uint8_t*>(src) : &none;
    zip.s.avail_in = srcLen;
    zip.s.next_out = dst;
    zip.s.avail_out = *dstLen;
    if (deflate(&zip.s, Z_FINISH) != Z_STREAM_END) {
        return 0;
    }
    *dstLen = static_cast<uint32_t>(zip.s.total_out);
    return 1;
}

}  // namespace

bool JovZipPrefixValid(const uint8_t* content, uint32_t length) {
    return content != nullptr && length >= kJovZipPrefix && GetLe16(content + 2) <= JOV_MAX_MSG_LEN;
}

uint32_t JovZipRoom(uint32_t n) {
    return kJovZipPrefix + static_cast<uint32_t>(compressBound(n));
}

uint32_t JovZipContent(int level, uint16_t event, const uint8_t* content, uint32_t n,
                       uint8_t* out) {
    if (content == nullptr || out == nullptr || n <= kNoGainLen || n > JOV_MAX_MSG_LEN) {
        return 0;
    }
    uint32_t zipped = JovZipRoom(n) - kJovZipPrefix;
    if (!Deflate(level, out + kJovZipPrefix, &zipped, content, n) || zipped + kJovZipPrefix >= n) {
        return 0;
    }
    PutLe16(out, event);
    PutLe16(out + 2, static_cast<uint16_t>(n));
    return zipped + kJovZipPrefix;
}

extern "C" {

BOOL JovCompressData(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen) {
    return Deflate(Z_DEFAULT_COMPRESSION, dst, dstLen, src, srcLen);
}

BOOL JovUnCompressData(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen) {
    if (dst == nullptr || dstLen == nullptr || src == nullptr) {
        return 0;
    }
    thread_local CInflater unzip;
    if (!unzip.ok || inflateReset(&unzip.s) != Z_OK) {
        return 0;
    }
    unzip.s.next_in = const_cast<uint8_t*>(src);
    unzip.s.avail_in = srcLen;
    unzip.s.next_out = dst;
    unzip.s.avail_out = *dstLen;
    if (inflate(&unzip.s, Z_FINISH) != Z_STREAM_END) {
        return 0;
    }
    *dstLen = static_cast<uint32_t>(unzip.s.total_out);
    return 1;
}

uint32_t JovGetCompressLengthBound(uint32_t len) {
    return static_cast<uint32_t>(compressBound(len));
}

uint16_t JovGetOriginEvent(const CMessage* msg) {
    if (msg == nullptr) {
        return 0;
    }
    if (msg->event == JOV_COMPRESS_MSG && msg->content != nullptr && msg->length >= kJovZipPrefix) {
        return GetLe16(msg->content);
    }
    return msg->event;
}

BOOL JovCompressMessagePack(CMessage** pMsg, uint32_t* totalLen) {
    if (pMsg == nullptr || *pMsg == nullptr || totalLen == nullptr) {
        return 0;
    }
    CMessage* msg = *pMsg;
    const uint32_t aliasLen = msg->dstaliaslen;
    if (*totalLen < sizeof(CMessage) + aliasLen || msg->length == 0 || msg->content == nullptr) {
        return 0;
    }
    const uint32_t n = *totalLen - sizeof(CMessage) - aliasLen;
    if (n != msg->length || n <= kNoGainLen) {
        return 0;
    }
    JovBlockPtr<CMessage> packed =
        JovAllocBlock<CMessage>(sizeof(CMessage) + JovZipRoom(n) + aliasLen);
    if (!packed) {
        return 0;
    }
    uint8_t* content = BodyOf(packed.get());
    const uint32_t zipLen =
        JovZipContent(Z_DEFAULT_COMPRESSION, msg->event, msg->content, n, content);
    if (zipLen == 0) {
        return 0;
    }
    std::memcpy(packed.get(), msg, sizeof(CMessage));
    packed->event = JOV_COMPRESS_MSG;
    packed->length = static_cast<uint16_t>(zipLen);
    packed->content = content;
    packed->dstalias = nullptr;
    if (aliasLen > 0 && msg->dstalias != nullptr) {
        std::memcpy(content + zipLen, msg->dstalias, aliasLen);
        packed->dstalias = content + zipLen;
    }
    Replace(pMsg, std::move(packed));
    *totalLen = sizeof(CMessage) + zipLen + aliasLen;
    return 1;
}

BOOL JovUnCompressMessagePack(CMessage** pMsg, uint32_t* totalLen) {
    if (pMsg == nullptr || *pMsg == nullptr) {
        return 0;
    }
    CMessage* msg = *pMsg;
    if (msg->event != JOV_COMPRESS_MSG) {
        return 1;
    }
    if (!JovZipPrefixValid(msg->content, msg->length)) {
        return 0;
    }
    const uint16_t event = GetLe16(msg->content);
    const uint32_t origLen = GetLe16(msg->content + 2);
    const uint32_t aliasLen = msg->dstaliaslen;
    const uint32_t size = sizeof(CMessage) + origLen + aliasLen;
    JovBlockPtr<CMessage> plain = JovAllocBlock<CMessage>(size);
    if (!plain) {
        return 0;
    }
    uint8_t* content = BodyOf(plain.get());
    uint32_t got = origLen;
    // A zlib stream that expands to nothing still needs a place to write to.
    uint8_t none = 0;
    if (!JovUnCompressData(origLen > 0 ? content : &none, &got, msg->content + kJovZipPrefix,
                           msg->length - kJovZipPrefix) ||
        got != origLen) {
        return 0;
    }
    std::memcpy(plain.get(), msg, sizeof(CMessage));
    plain->event = event;
    plain->length = static_cast<uint16_t>(origLen);
    plain->content = origLen > 0 ? content : nullptr;
    plain->dstalias = nullptr;
    if (aliasLen > 0 && msg->dstalias != nullptr) {
        std::memcpy(content + origLen, msg->dstalias, aliasLen);
        plain->dstalias = content + origLen;
    }
    Replace(pMsg, std::move(plain));
    if (totalLen != nullptr) {
        *totalLen = size;
    }
    return 1;
}

}  // extern "C"

bool JovMsgExpand(JovMsgPtr& msg) {
    if (msg->event != JOV_COMPRESS_MSG) {
        return true;
    }
    CMessage* raw = msg.get();
    uint32_t total = sizeof(CMessage) + raw->length + raw->dstaliaslen;
    if (!JovUnCompressMessagePack(&raw, &total)) {
        return false;
    }
    // Expanded: the old block is already back in its pool, raw is the new one.
    (void)msg.release();
    msg.reset(raw);
    return true;
}
