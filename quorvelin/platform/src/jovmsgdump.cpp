// The text dump of a message, and the message trace that prints it: every message trace of the
// library uses this one dump and its one sequence.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "jov/jovlog.h"
#include "jov/jovmsg.h"
#include "jov/jovnode.h"
#include "src/jovmsgpost.h"

namespace {

constexpr uint32_t kShortDump = 160;
constexpr uint32_t kLongDump = 1136;
constexpr uint32_t kRow = 16;

std::atomic<uint32_t> g_dwDumpSeq{0};
std::atomic<uint32_t> g_dwLongDump{0};

// Appends formatted text to a bounded buffer; what does not fit is cut off.
class CDumpText {
public:
    CDumpText(char* buf, size_t size) : m_pBuf(buf), m_size(size) { m_pBuf[0] = '\0'; }
    void Add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (m_len + 1 >= m_size) {
            return;
        }
        va_list args;
        va_start(args, fmt);
        const int w = std::vsnprintf(m_pBuf + m_len, m_size - m_len, fmt, args);
        va_end(args);
        if (w > 0) {
            m_len = std::min(m_size - 1, m_len + static_cast<size_t>(w));
        }
    }
    size_t Len() const { return m_len; }

private:
    char* m_pBuf;
    size_t m_size;
    size_t m_len = 0;
};

void DumpRow(CDumpText& text, const uint8_t* bytes, uint32_t offset, uint32_t count) {
    text.Add("%4xh: ", offset);
    for (uint32_t i = 0; i < kRow; ++i) {
        if (i < count) {
            text.Add("%.2X ", static_cast<unsigned>(bytes[i]));
        } else {
            text.Add("   ");
        }
    }
    text.Add(";   ");
    for (uint32_t i = 0; i < count; ++i) {
        const int c = bytes[i];
        if (c >= 33 && c <= 126) {
            text.Add("%1c", c);
        } else {
            text.Add(".");
        }
    }
    text.Add("\n");
}

}  // namespace

void JovMsgTraceDump(BOOL toScreen, BOOL toFile, const char* title, const CMessage* msg) {
    char text[JOV_MSG_DUMP_MAX];
    const size_t titleLen = strnlen(title, sizeof(text) / 2);
    std::memcpy(text, title, titleLen);
    const int32_t dumped =
        MsgDump2Buf(text + titleLen, static_cast<int32_t>(sizeof(text) - titleLen), msg);
    JovMsgTrace(toScreen, toFile, text, static_cast<uint32_t>(titleLen + dumped));
}

extern "C" {

void JovMsgDumpSet(BOOL on) {
    g_dwLongDump.store(on != 0 ? 1 : 0);
}

int32_t MsgDump2Buf(char* buf, int32_t bufLen, const CMessage* msg) {
    if (buf == nullptr || msg == nullptr || bufLen <= 0) {
        return 0;
    }
    if (bufLen > JOV_MSG_DUMP_MAX) {
        JovLog(1, "Jov: MsgDump2Buf bufLen too long.\n");
        return 0;
    }
    CDumpText text(buf, static_cast<size_t>(bufLen));
    const int seq = static_cast<int>(++g_dwDumpSeq);
    if (msg->dstaliaslen > 0 && msg->dstalias != nullptr) {
        text.Add("Message Seq=%d dst: Node=%d App=%d InstAlias=0x", seq,
                 static_cast<int>(msg->dstnode), static_cast<int>(GETAPP(msg->dstid)));
        for (uint32_t i = 0; i < msg->dstaliaslen; ++i) {
            text.Add("%02x", static_cast<unsigned>(msg->dstalias[i]));
        }
        text.Add("\n");
    } else {
        text.Add("Message Seq=%d dst: Node=%d App=%d Ins=%d\n", seq, static_cast<int>(msg->dstnode),
                 static_cast<int>(GETAPP(msg->dstid)), static_cast<int>(GETINS(msg->dstid)));
    }
    const char* name = JovEventDesc(msg->event);
    text.Add("event: %s eventid=%d length=%d\n", name != nullptr ? name : "",
             static_cast<int>(msg->event), static_cast<int>(msg->length));
    text.Add("source: Node=%d App=%d Ins=%d\n", static_cast<int>(msg->srcnode),
             static_cast<int>(GETAPP(msg->srcid)), static_cast<int>(GETINS(msg->srcid)));
    if (msg->length != 0 && msg->content != nullptr) {
        const uint32_t limit = g_dwLongDump.load() != 0 ? kLongDump : kShortDump;
        const uint32_t shown = std::min<uint32_t>(msg->length, limit);
        for (uint32_t off = 0; off < shown; off += kRow) {
            DumpRow(text, msg->content + off, off, std::min(kRow, shown - off));
        }
        text.Add("\n\n");
    } else {
        text.Add("\n");
    }
    return static_cast<int32_t>(text.Len());
}

}  // extern "C"
