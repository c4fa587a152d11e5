/*
 * Builds ICMP and ICMPv6 echo requests in buffers of the caller and decides whether a received
 * datagram answers one of them. Identifier and sequence are written and read least significant
 * byte first by the same pair of helpers, so both directions agree on any machine. The IPv4
 * request leaves its fill function with its checksum in place, while the ICMPv6 one keeps the
 * checksum field at 0, as Icmp6Checksum requires. The match functions test the length before they
 * read a field.
 */
#include "icmp_echo.h"

#include <cstring>
#include <vector>

namespace {

constexpr uint8_t IPPROTO_ICMP_NUMBER = 1;
constexpr uint8_t ICMP6_NEXT_HEADER = 58;
constexpr size_t IPV4_MIN_HEADER = 20;

void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t GetLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t GetLe32(const uint8_t* p) {
    // Widened before shifting, so that a top byte of 0x80 or more does not reach the sign bit of
    // an int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Identifier, sequence and code of an echo reply message of at least 8 bytes.
bool EchoFieldsMatch(const uint8_t* icmp, uint8_t type, const EchoExpect& expect) {
    return icmp[ICMP_OFF_TYPE] == type && icmp[ICMP_OFF_CODE] == 0 &&
           GetLe16(icmp + ICMP_OFF_ID) == expect.id && GetLe16(icmp + ICMP_OFF_SEQ) == expect.seq;
}

}  // namespace

uint16_t IcmpChecksum(const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t sum = 0;
    size_t i = 0;
    for (; i + 1 < length; i += 2) {
        uint16_t word;
        // memcpy reads the word at any alignment.
        std::memcpy(&word, bytes + i, 2);
        sum += word;
    }
    if (i < length) {
        // The odd byte is the first byte of a word whose second byte is zero.
        const uint8_t last[2] = {bytes[i], 0};
        uint16_t word;
        std::memcpy(&word, last, 2);
        sum += word;
    }
    // Repeats until no carry is left: 0x2FFFF becomes 0x2 + 0xFFFF = 0x10001, then 0x1 + 0x0001 =
    // 0x2, and the result is 0xFFFD.
    while ((sum >> 16) != 0) {
        sum = (sum >> 16) + (sum & 0xFFFF);
    }
    return static_cast<uint16_t>(~sum);
}

void FillEchoRequest4(uint8_t request[ICMP4_REQUEST_SIZE], uint16_t id, uint16_t seq,
                      uint32_t sendTick) {
    // Also zeroes the checksum field, which must be 0 while the sum is taken.
    std::memset(request, 0, ICMP4_REQUEST_SIZE);
    request[ICMP_OFF_TYPE] = ICMP4_ECHO_REQUEST;
    PutLe16(request + ICMP_OFF_ID, id);
    PutLe16(request + ICMP_OFF_SEQ, seq);
    for (int b = 0; b < 4; ++b) {
        // Tick 0x11223344 is stored as 44 33 22 11, the order in which GetLe32 reads it back from
        // the reply.
        request[ICMP4_OFF_SEND_TIME + b] = static_cast<uint8_t>(sendTick >> (8 * b));
    }
    request[ICMP4_OFF_DATA] = 0x45;
    // Comes last, because a later change to any byte would make the checksum wrong.
    const uint16_t checksum = IcmpChecksum(request, ICMP4_REQUEST_SIZE);
    std::memcpy(request + ICMP_OFF_CHECKSUM, &checksum, 2);
}

void FillEchoRequest6(uint8_t request[ICMP6_REQUEST_SIZE], uint16_t id) {
    std::memset(request, 0, ICMP6_REQUEST_SIZE);
    request[ICMP_OFF_TYPE] = ICMP6_ECHO_REQUEST_TYPE;
    PutLe16(request + ICMP_OFF_ID, id);
    std::memset(request + ICMP6_OFF_DATA, 0x23, ICMP6_REQUEST_SIZE - ICMP6_OFF_DATA);
}

void SetEchoSequence(uint8_t* message, uint16_t seq) {
    // The checksum is not updated, so the sequence has to be set before a checksum is computed.
    PutLe16(message + ICMP_OFF_SEQ, seq);
}

uint16_t Icmp6Checksum(const uint8_t source[16], const uint8_t destination[16],
                       const uint8_t* message, size_t length) {
    // The 40 bytes in front are two addresses of 16, the length in 4, three zeros and the next
    // header; the zero fill supplies the three zeros.
    std::vector<uint8_t> buffer(40 + length, 0);
    std::memcpy(buffer.data(), source, 16);
    std::memcpy(buffer.data() + 16, destination, 16);
    const auto len32 = static_cast<uint32_t>(length);
    buffer[32] = static_cast<uint8_t>(len32 >> 24);
    buffer[33] = static_cast<uint8_t>(len32 >> 16);
    buffer[34] = static_cast<uint8_t>(len32 >> 8);
    buffer[35] = static_cast<uint8_t>(len32);
    buffer[39] = ICMP6_NEXT_HEADER;
    std::memcpy(buffer.data() + 40, message, length);
    return IcmpChecksum(buffer.data(), buffer.size());
}

bool MatchEchoReply4(const uint8_t* data, size_t length, const EchoExpect& expect,
                     uint32_t peerSource, uint32_t* sendTick) {
    size_t headerLength = 0;
    uint32_t source = peerSource;
    if (expect.withIpHeader) {
        if (length < IPV4_MIN_HEADER || (data[0] >> 4) != 4) {
            return false;
        }
        // The low half of the first byte counts 4-byte words: 0x45 gives 20 bytes, 0x46 gives 24
        // with options.
        headerLength = static_cast<size_t>(data[0] & 0x0F) * 4;
        if (headerLength < IPV4_MIN_HEADER || data[9] != IPPROTO_ICMP_NUMBER) {
            return false;
        }
        std::memcpy(&source, data + 12, 4);
    }
    // The reply carries back the identifier, sequence and send time of the request.
    if (length < headerLength + ICMP4_OFF_DATA) {
        // Behind a 20-byte header at least 32 bytes are needed, which covers every field read
        // below.
        return false;
    }
    uint32_t expectedSource;
    std::memcpy(&expectedSource, expect.source, 4);
    const uint8_t* icmp = data + headerLength;
    // Both addresses are raw network-order bytes, so they compare equal without conversion.
    if (source != expectedSource || !EchoFieldsMatch(icmp, ICMP4_ECHO_REPLY, expect)) {
        return false;
    }
    if (sendTick != nullptr) {
        *sendTick = GetLe32(icmp + ICMP4_OFF_SEND_TIME);
    }
    return true;
}

bool MatchEchoReply6(const uint8_t* data, size_t length, const EchoExpect& expect,
                     const uint8_t peerSource[16]) {
    if (length < ICMP6_OFF_DATA || std::memcmp(peerSource, expect.source, 16) != 0) {
        return false;
    }
    return EchoFieldsMatch(data, ICMP6_ECHO_REPLY_TYPE, expect);
}
