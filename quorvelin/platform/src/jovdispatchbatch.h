#pragma once
// The frames the dispatch task writes to one node socket in one go: their wire headers, their
// bodies (taken from the message blocks, or compressed into the batch's own buffer) and one
// gathered write for all of them.
#include <sys/uio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "jov/jovapi.h"
#include "jov/jovmsg.h"
#include "jov/jovnode.h"

class CFrameBatch {
public:
    // A batch is written once it holds this many frames or bytes.
    static constexpr size_t kMaxFrames = 64;
    static constexpr size_t kMaxBytes = 256 * 1024;

    CFrameBatch();

    size_t Frames() const { return m_frames; }
    size_t Bytes() const { return m_bytes; }
    bool Full() const { return m_frames >= kMaxFrames || m_bytes >= kMaxBytes; }

    // Adds msg as it is: its header and the content and alias that follow it in its block. The
    // block must stay until the batch is written.
    void AddPlain(const CMessage& msg);

    // Room for a compressed content of up to need bytes followed by an alias of aliasLen
    // bytes, or null when the batch's buffer has no such room left (write the batch first).
    uint8_t* ZipRoom(uint32_t need, uint32_t aliasLen);
    // Adds msg compressed: its header with event JOV_COMPRESS_MSG and length zipLen, and the
    // compressed content already written at the start of the last ZipRoom, followed by msg's
    // alias. Returns the header the frame travels with (for dumps).
    CMessage AddZipped(const CMessage& msg, uint32_t zipLen);

    // Writes every frame with gathered writes until all bytes are out, then empties the batch.
    // waited: the socket had no room for all of them at once. False on a send failure (errno
    // tells why).
    bool Write(SOCKHANDLE sock, bool* waited);
    // Forgets every frame without writing.
    void Clear();

private:
    void Add(const CMessage& head, const uint8_t* body, size_t bodyLen);

    std::array<TJovWireHead, kMaxFrames> m_heads{};
    std::array<iovec, 2 * kMaxFrames> m_iov{};
    size_t m_frames = 0;
    size_t m_bytes = 0;
    // Compressed contents; sized once, so that the frames may point into it.
    std::vector<uint8_t> m_zip;
    size_t m_zipUsed = 0;
};
