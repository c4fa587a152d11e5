#pragma once
// The bytes of ICMP and ICMPv6 echo requests, their checksums, and the test that tells a
// received datagram apart as the answer to one request.
#include <cstddef>
#include <cstdint>

// Message sizes of the requests this program sends.
constexpr size_t ICMP4_REQUEST_SIZE = 44;
constexpr size_t ICMP6_REQUEST_SIZE = 40;

// Message types.
constexpr uint8_t ICMP4_ECHO_REQUEST = 8;
constexpr uint8_t ICMP4_ECHO_REPLY = 0;
constexpr uint8_t ICMP6_ECHO_REQUEST_TYPE = 128;
constexpr uint8_t ICMP6_ECHO_REPLY_TYPE = 129;

// Offsets inside an echo message (after any IP header).
constexpr size_t ICMP_OFF_TYPE = 0;
constexpr size_t ICMP_OFF_CODE = 1;
constexpr size_t ICMP_OFF_CHECKSUM = 2;
constexpr size_t ICMP_OFF_ID = 4;
constexpr size_t ICMP_OFF_SEQ = 6;
constexpr size_t ICMP4_OFF_SEND_TIME = 8;  // IPv4 requests only
constexpr size_t ICMP4_OFF_DATA = 12;
constexpr size_t ICMP6_OFF_DATA = 8;

// The Internet checksum (RFC 1071): 16-bit words summed as they lie in memory, a trailing odd
// byte added as it is, the carries folded back twice, the sum complemented. The result is in
// the same byte order as the words, so it is stored back with memcpy.
uint16_t IcmpChecksum(const void* data, size_t length);

// Fills the 44-byte IPv4 echo request: type 8, identifier and sequence least significant byte
// first, the send tick, the byte 0x45 and 31 zero bytes, and the checksum over it all.
void FillEchoRequest4(uint8_t request[ICMP4_REQUEST_SIZE], uint16_t id, uint16_t seq,
                      uint32_t sendTick);

// Fills the 40-byte ICMPv6 echo request: type 128, identifier least significant byte first,
// sequence 0, checksum 0 and 32 bytes 0x23.
void FillEchoRequest6(uint8_t request[ICMP6_REQUEST_SIZE], uint16_t id);

// Writes the sequence field, least significant byte first.
void SetEchoSequence(uint8_t* message, uint16_t seq);

// The ICMPv6 checksum (RFC 4443) of a message between two addresses: the pseudo-header (source,
// destination, the 32-bit length, three zero bytes and next header 58) followed by the message,
// whose checksum field must be 0.
uint16_t Icmp6Checksum(const uint8_t source[16], const uint8_t destination[16],
                       const uint8_t* message, size_t length);

// What the answer to one request must show.
struct EchoExpect {
    uint16_t id = 0;        // identifier, as written into the request
    uint16_t seq = 0;       // sequence, as written into the request
    const uint8_t* source;  // the address the request went to (4 or 16 bytes, network order)
    bool withIpHeader;      // IPv4 only: the datagram starts with the IPv4 header (raw socket)
};

// An IPv4 datagram that is the echo reply to the expected request: (optional) IPv4 header of
// the length it states itself, protocol ICMP, from the expected source; then type 0, code 0,
// the expected identifier and sequence and the send time. peerSource is the sender address the
// socket reported (network order), used when there is no IP header. On a match sendTick gets
// the send time carried back in the reply.
bool MatchEchoReply4(const uint8_t* data, size_t length, const EchoExpect& expect,
                     uint32_t peerSource, uint32_t* sendTick);

// An ICMPv6 message (the kernel strips the IPv6 header) that is the echo reply to the expected
// request: type 129, code 0, identifier and sequence, sent from the expected source
// (peerSource, 16 bytes, as the socket reported it).
bool MatchEchoReply6(const uint8_t* data, size_t length, const EchoExpect& expect,
                     const uint8_t peerSource[16]);
