// Compressed messages (event JOV_COMPRESS_MSG): the content is replaced by the event and the
// length before compression (two little-endian 16-bit words) and the zlib stream of the
// original content; the alias follows unchanged.
#include <zlib.h>

#include <cstring>

#include "jov/jovmem.h"
#include "jov/jovmsg.h"
#include "jov/jovnode.h"

namespace {

constexpr uint32_t kZipPrefix = 4;

uint8_t* BodyOf(CMessage* msg) {
    return reinterpret_cast<uint8_t*>(msg) + sizeof(CMessage);
}

void PutLe16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v & 0xFF);
    at[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t GetLe16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

}  // namespace

extern "C" {

BOOL JovCompressData(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen) {
    if (dst == nullptr || dstLen == nullptr || (src == nullptr && srcLen != 0)) {
        return 0;
    }
    uLongf out = *dstLen;
    if (compress(dst, &out, src, srcLen) != Z_OK) {
        return 0;
    }
    *dstLen = static_cast<uint32_t>(out);
    return 1;
}

BOOL JovUnCompressData(uint8_t* dst, uint32_t* dstLen, const uint8_t* src, uint32_t srcLen) {
    if (dst == nullptr || dstLen == nullptr || src == nullptr) {
        return 0;
    }
    uLongf out = *dstLen;
    if (uncompress(dst, &out, src, srcLen) != Z_OK) {
        return 0;
    }
    *dstLen = static_cast<uint32_t>(out);
    return 1;
}

uint32_t JovGetCompressLengthBound(uint32_t len) {
    return static_cast<uint32_t>(compressBound(len));
}

uint16_t JovGetOriginEvent(const CMessage* msg) {
    if (msg == nullptr) {
        return 0;
    }
    if (msg->event == JOV_COMPRESS_MSG && msg->content != nullptr && msg->length >= kZipPrefix) {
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
    if (n != msg->length) {
        return 0;
    }
    const uint32_t bound = JovGetCompressLengthBound(n);
    const uint32_t size = sizeof(CMessage) + kZipPrefix + bound + aliasLen;
    auto* packed = static_cast<CMessage*>(JovAllocMem(size));
    if (packed == nullptr) {
        return 0;
    }
    std::memset(packed, 0, size);
    uint8_t* content = BodyOf(packed);
    uint32_t zipped = bound;
    if (!JovCompressData(content + kZipPrefix, &zipped, msg->content, n) ||
        zipped + kZipPrefix >= n) {
        JovFreeMem(packed);
        return 0;
    }
    std::memcpy(packed, msg, sizeof(CMessage));
    packed->event = JOV_COMPRESS_MSG;
    packed->length = static_cast<uint16_t>(zipped + kZipPrefix);
    packed->content = content;
    PutLe16(content, msg->event);
    PutLe16(content + 2, static_cast<uint16_t>(n));
    packed->dstalias = nullptr;
    if (aliasLen > 0 && msg->dstalias != nullptr) {
        std::memcpy(content + packed->length, msg->dstalias, aliasLen);
        packed->dstalias = content + packed->length;
    }
    JovFreeMem(msg);
    *pMsg = packed;
    *totalLen = sizeof(CMessage) + packed->length + aliasLen;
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
    if (msg->content == nullptr || msg->length < kZipPrefix) {
        return 0;
    }
    const uint16_t event = GetLe16(msg->content);
    const uint32_t origLen = GetLe16(msg->content + 2);
    if (origLen > JOV_MAX_MSG_LEN) {
        return 0;
    }
    const uint32_t aliasLen = msg->dstaliaslen;
    const uint32_t size = sizeof(CMessage) + origLen + aliasLen;
    auto* plain = static_cast<CMessage*>(JovAllocMem(size));
    if (plain == nullptr) {
        return 0;
    }
    std::memset(plain, 0, size);
    uint8_t* content = BodyOf(plain);
    uint32_t got = origLen;
    // A zlib stream that expands to nothing still needs a place to write to.
    uint8_t none = 0;
    if (!JovUnCompressData(origLen > 0 ? content : &none, &got, msg->content + kZipPrefix,
                           msg->length - kZipPrefix) ||
        got != origLen) {
        JovFreeMem(plain);
        return 0;
    }
    std::memcpy(plain, msg, sizeof(CMessage));
    plain->event = event;
    plain->length = static_cast<uint16_t>(origLen);
    plain->content = origLen > 0 ? content : nullptr;
    plain->dstalias = nullptr;
    if (aliasLen > 0 && msg->dstalias != nullptr) {
        std::memcpy(content + origLen, msg->dstalias, aliasLen);
        plain->dstalias = content + origLen;
    }
    JovFreeMem(msg);
    *pMsg = plain;
    if (totalLen != nullptr) {
        *totalLen = size;
    }
    return 1;
}

}  // extern "C"
