// Echo requests: the request bytes and checksums, which received datagrams count as the reply,
// the statistics text, and real pings over loopback (answered) and inside a namespace of the
// test's own whose loopback answers no echo request (time-outs).
#include "ping.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "compat/msg_target.h"
#include "silent_netns.h"

namespace {

// The numbers of a statistics text.
struct Stats {
    // A value of -1 marks a number that was not read. ParseStats assigns all the fields or none of
    // them, so a test must check its return value before it compares any field.
    int sent = -1, received = -1, lost = -1, minMs = -1, maxMs = -1, avgMs = -1;
    std::string lostPercent;
};

// The whole text has to match, up to and including the last line end, so a missing line or extra
// text after the statistics makes this return false with *stats unchanged. The numbers are copied
// out, so callers may pass a temporary such as a substr result.
bool ParseStats(const std::string& text, Stats* stats) {
    // Built once and shared by later calls, since compiling a std::regex is slow. The three times
    // accept a minus sign while the counts do not: a negative time still parses and is then left
    // to the range checks in the tests.
    static const std::regex pattern(
        "Ping statistics for [^\n]+:\n"
        "   Packets: Sent=(\\d+), Received=(\\d+), Lost=(\\d+) \\(([0-9.]+)% lost\\),\n"
        "Approximate round trip times in milli-seconds:\n"
        "   Minimum = (-?\\d+)ms, Maximum = (-?\\d+)ms, Average = (-?\\d+)ms\n");
    std::smatch m;
    if (!std::regex_match(text, m, pattern)) {
        return false;
    }
    stats->sent = std::stoi(m[1]);
    stats->received = std::stoi(m[2]);
    stats->lost = std::stoi(m[3]);
    stats->lostPercent = m[4];
    stats->minMs = std::stoi(m[5]);
    stats->maxMs = std::stoi(m[6]);
    stats->avgMs = std::stoi(m[7]);
    return true;
}

// An IPv4 echo reply as a raw socket delivers it: IPv4 header (with optional option bytes)
// followed by the request's ICMP message turned into a reply.
std::vector<uint8_t> RawReply(uint16_t id, uint16_t seq, const char* source, int optionWords,
                              uint32_t sendTick) {
    // The fixed IPv4 header has 20 bytes and each option word adds four, so two option words give
    // 28. The ICMP message starts at this offset.
    const size_t header = 20 + 4 * static_cast<size_t>(optionWords);
    std::vector<uint8_t> packet(header + ICMP4_REQUEST_SIZE, 0);
    // The high half of the byte is version 4, the low half the header length in 32-bit words: 0x45
    // without options, 0x47 with two option words. The low half ends at 15, so optionWords must
    // stay between 0 and 10.
    packet[0] = static_cast<uint8_t>(0x40 | (5 + optionWords));
    packet[9] = 1;  // ICMP
    inet_pton(AF_INET, source, packet.data() + 12);
    inet_pton(AF_INET, "127.0.0.1", packet.data() + 16);
    // The message is first filled as a request, and then only its type byte is changed. The
    // checksum field therefore keeps the value computed for the request, and the matches expected
    // below do not depend on it.
    FillEchoRequest4(packet.data() + header, id, seq, sendTick);
    packet[header] = ICMP4_ECHO_REPLY;
    return packet;
}

// Gives the address in network byte order, as it lies in a packet and as MatchEchoReply4 takes the
// sender. Text that inet_pton refuses gives 0.
uint32_t Addr4(const char* text) {
    uint32_t a = 0;
    inet_pton(AF_INET, text, &a);
    return a;
}

}  // namespace

TEST(IcmpEcho, ChecksumOfTheRfcExampleAndOddLengths) {
    // RFC 1071's example words 0001 f203 f4f5 f6f7 sum to ddf2 (folded); the checksum is 220d.
    const uint8_t example[8] = {0x00, 0x01, 0xf2, 0x03, 0xf4, 0xf5, 0xf6, 0xf7};
    // The result is compared byte by byte in memory, not as a number, because it is stored into a
    // packet as it stands. The complement of ddf2 is 220d, so the bytes have to be 22 and then 0d
    // on a host of either byte order.
    uint16_t sum = IcmpChecksum(example, sizeof(example));
    uint8_t bytes[2];
    std::memcpy(bytes, &sum, 2);
    EXPECT_EQ(0x22, bytes[0]);
    EXPECT_EQ(0x0d, bytes[1]);
    // An odd trailing byte is the first byte of a zero-padded word.
    const uint8_t odd[3] = {0x12, 0x34, 0x56};
    // Both forms add 1234 and 5600 to 6834, whose complement is 97cb. Dropping the odd byte, or
    // adding it as 0056, would give another result.
    const uint8_t padded[4] = {0x12, 0x34, 0x56, 0x00};
    EXPECT_EQ(IcmpChecksum(padded, 4), IcmpChecksum(odd, 3));
    EXPECT_EQ(IcmpChecksum(odd, 3), CPing::Checksum(3, odd));
}

TEST(IcmpEcho, Ipv4RequestLayout) {
    uint8_t request[ICMP4_REQUEST_SIZE];
    // The identifier, sequence and send time have different bytes throughout, so swapped bytes or
    // fields show up. The low byte is expected first: 0xBEEF lies in the message as EF BE, and
    // 0xA1B2C3D4 starts with D4 at offset 8 and ends with A1 at offset 11.
    FillEchoRequest4(request, 0xBEEF, 0x0102, 0xA1B2C3D4);
    EXPECT_EQ(8, request[0]);
    EXPECT_EQ(0, request[1]);
    EXPECT_EQ(0xEF, request[4]);
    EXPECT_EQ(0xBE, request[5]);
    EXPECT_EQ(0x02, request[6]);
    EXPECT_EQ(0x01, request[7]);
    EXPECT_EQ(0xD4, request[8]);
    EXPECT_EQ(0xA1, request[11]);
    EXPECT_EQ(0x45, request[12]);
    for (size_t i = 13; i < ICMP4_REQUEST_SIZE; ++i) {
        EXPECT_EQ(0, request[i]) << i;
    }
    // A message with its checksum in place sums to zero.
    EXPECT_EQ(0, IcmpChecksum(request, sizeof(request)));
}

TEST(IcmpEcho, Ipv6RequestLayoutAndPseudoHeaderChecksum) {
    uint8_t request[ICMP6_REQUEST_SIZE];
    CPing::FillEchoRequest(request);
    EXPECT_EQ(128, request[0]);
    EXPECT_EQ(0, request[1]);
    // The checksum field stays zero at this stage because an ICMPv6 checksum also covers the
    // source and destination addresses, which FillEchoRequest is not given.
    EXPECT_EQ(0, request[2]);
    EXPECT_EQ(0, request[3]);
    // The identifier is the low 16 bits of the process id, low byte first. A process id of 70000
    // is 0x11170, which leaves 0x1170 and so the bytes 70 and 11.
    EXPECT_EQ(getpid() & 0xFF, request[4]);
    EXPECT_EQ((getpid() >> 8) & 0xFF, request[5]);
    EXPECT_EQ(0, request[6]);
    EXPECT_EQ(0, request[7]);
    for (size_t i = 8; i < ICMP6_REQUEST_SIZE; ++i) {
        EXPECT_EQ(0x23, request[i]) << i;
    }
    uint8_t source[16];
    uint8_t destination[16];
    inet_pton(AF_INET6, "fe80::1", source);
    inet_pton(AF_INET6, "fe80::2", destination);
    // The sequence has to be set before the checksum is computed, since the checksum covers it.
    // The checksum field must still be zero during the calculation, and only then is the result
    // copied to offset 2.
    SetEchoSequence(request, 0x1234);
    const uint16_t checksum = Icmp6Checksum(source, destination, request, sizeof(request));
    std::memcpy(request + 2, &checksum, 2);
    // Over the pseudo-header and the message with the checksum in place, the sum is zero.
    std::vector<uint8_t> whole(40 + sizeof(request), 0);
    // Lays out the pseudo-header by hand: source at 0, destination at 16, message length in bytes
    // 32 to 35 and the next header number in byte 39. The length fits in its lowest byte, so the
    // 40 written there must follow any change of ICMP6_REQUEST_SIZE; 58 is ICMPv6.
    std::memcpy(whole.data(), source, 16);
    std::memcpy(whole.data() + 16, destination, 16);
    whole[35] = 40;
    whole[39] = 58;
    std::memcpy(whole.data() + 40, request, sizeof(request));
    EXPECT_EQ(0, IcmpChecksum(whole.data(), whole.size()));

    // With the system's source address for ::1 (itself) the same holds.
    sockaddr_in6 loop{};
    loop.sin6_family = AF_INET6;
    loop.sin6_addr = in6addr_loopback;
    // Clears the checksum left by the first part, so that both calculations start from a message
    // like a freshly filled one. The sequence number 0x1234 stays in place for both.
    request[2] = request[3] = 0;
    EXPECT_EQ(Icmp6Checksum(loop.sin6_addr.s6_addr, loop.sin6_addr.s6_addr, request, 40),
              CPing::Icmp6Checksum(-1, request, loop));
}

TEST(IcmpEcho, OnlyTheReplyToTheRequestJustSentCounts) {
    const uint16_t id = 0x4321;
    const uint16_t seq = 2;
    // Both expectations below hold a pointer to this variable and not a copy of the address, so it
    // has to live as long as they are used. They differ only in the last field, which says whether
    // the received bytes begin with an IP header.
    const uint32_t expectedSource = Addr4("127.0.0.9");
    const EchoExpect raw{id, seq, reinterpret_cast<const uint8_t*>(&expectedSource), true};
    const EchoExpect datagram{id, seq, reinterpret_cast<const uint8_t*>(&expectedSource), false};

    // Each altered packet differs from the good one in a single byte, so a wrong verdict points to
    // one check. Without options the ICMP type is at offset 20 and the code at 21.
    auto requestLoopedBack = RawReply(id, seq, "127.0.0.9", 0, 7);
    requestLoopedBack[20] = ICMP4_ECHO_REQUEST;
    auto unreachable = RawReply(id, seq, "127.0.0.9", 0, 7);
    unreachable[20] = 3;
    auto nonzeroCode = RawReply(id, seq, "127.0.0.9", 0, 7);
    nonzeroCode[21] = 1;
    auto notIcmp = RawReply(id, seq, "127.0.0.9", 0, 7);
    notIcmp[9] = 17;
    auto shortHeaderLength = RawReply(id, seq, "127.0.0.9", 0, 7);
    // A length field of 4 words claims a header of 16 bytes, less than the fixed 20. The next
    // packet keeps the valid length 5 and changes only the version to 6.
    shortHeaderLength[0] = 0x44;
    auto ipv6Version = RawReply(id, seq, "127.0.0.9", 0, 7);
    ipv6Version[0] = 0x65;
    const auto good = RawReply(id, seq, "127.0.0.9", 0, 7);
    // Cut just before the end of the send time.
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + 31);

    struct Case {
        const char* name;
        std::vector<uint8_t> packet;
        bool match;
    };
    const std::vector<Case> cases = {
        {"reply", good, true},
        {"reply after IP options (header length 28)", RawReply(id, seq, "127.0.0.9", 2, 7), true},
        {"own request seen on loopback", requestLoopedBack, false},
        {"other process's identifier", RawReply(0x4322, seq, "127.0.0.9", 0, 7), false},
        {"reply to an earlier request", RawReply(id, seq - 1, "127.0.0.9", 0, 7), false},
        {"reply from another address", RawReply(id, seq, "127.0.0.8", 0, 7), false},
        {"destination unreachable", unreachable, false},
        {"nonzero code", nonzeroCode, false},
        {"not ICMP", notIcmp, false},
        {"header length below 20", shortHeaderLength, false},
        {"not IPv4", ipv6Version, false},
        {"truncated", truncated, false},
        {"empty", {}, false},
    };
    for (const Case& c : cases) {
        // Reset for each case, so that a 7 left by an earlier match cannot pass for the send time
        // of this one. The sender argument is 0 because with an IP header the source address is
        // taken from the packet itself.
        uint32_t sendTick = 0;
        EXPECT_EQ(c.match, MatchEchoReply4(c.packet.data(), c.packet.size(), raw, 0, &sendTick))
            << c.name;
        if (c.match) {
            EXPECT_EQ(7u, sendTick) << c.name;
        }
    }

    // A datagram socket delivers the message without the IP header; the sender comes from
    // the socket.
    const std::vector<uint8_t> message(good.begin() + 20, good.end());
    EXPECT_TRUE(MatchEchoReply4(message.data(), message.size(), datagram, expectedSource, nullptr));
    EXPECT_FALSE(
        MatchEchoReply4(message.data(), message.size(), datagram, Addr4("127.0.0.1"), nullptr));
    // The send time occupies bytes 8 to 11 of the message, so 12 bytes are the least that can
    // match and 11 must be refused. The truncated raw packet tests the same limit: 31 bytes less
    // the 20-byte header leave 11.
    EXPECT_FALSE(MatchEchoReply4(message.data(), 11, datagram, expectedSource, nullptr));
}

TEST(IcmpEcho, OnlyTheIpv6ReplyToTheRequestJustSentCounts) {
    uint8_t expected[16];
    uint8_t other[16];
    inet_pton(AF_INET6, "::1", expected);
    inet_pton(AF_INET6, "fe80::5", other);
    const EchoExpect expect{0x1111, 0x2222, expected, false};
    // Builds a message the way a request is built and then overwrites the type, so type 128 stands
    // for the request itself and 129 for its reply. Identifier and sequence can be varied one at a
    // time.
    auto reply = [](uint8_t type, uint16_t id, uint16_t seq) {
        std::vector<uint8_t> m(ICMP6_REQUEST_SIZE);
        FillEchoRequest6(m.data(), id);
        SetEchoSequence(m.data(), seq);
        m[0] = type;
        return m;
    };
    struct Case {
        const char* name;
        std::vector<uint8_t> message;
        const uint8_t* from;
        bool match;
    };
    // The sender is passed separately, because no IPv6 header precedes the message. The four-byte
    // case ends before the identifier and sequence at offsets 4 to 7, so it must be refused by its
    // length before those are read.
    const std::vector<Case> cases = {
        {"reply", reply(129, 0x1111, 0x2222), expected, true},
        {"own request", reply(128, 0x1111, 0x2222), expected, false},
        {"other identifier", reply(129, 0x1112, 0x2222), expected, false},
        {"other sequence", reply(129, 0x1111, 0x2221), expected, false},
        {"other sender", reply(129, 0x1111, 0x2222), other, false},
        {"neighbour solicitation", reply(135, 0x1111, 0x2222), expected, false},
        {"four bytes", std::vector<uint8_t>{129, 0, 0, 0}, expected, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.match, MatchEchoReply6(c.message.data(), c.message.size(), expect, c.from))
            << c.name;
    }
}

// The total of 9 ms over 3 requests gives 3, so the average may lie below the minimum when
// requests are lost. Two lost of three is 66.67 percent, rounded to one decimal as 66.7.
TEST(PingStatistics, AverageIsDividedByTheRequestsAskedFor) {
    // Only the second of three requests answered, after 9 ms.
    EXPECT_EQ(
        "Ping statistics for 127.0.0.1:\n"
        "   Packets: Sent=3, Received=1, Lost=2 (66.7% lost),\n"
        "Approximate round trip times in milli-seconds:\n"
        "   Minimum = 9ms, Maximum = 9ms, Average = 3ms\n",
        CPing::StatisticsText("127.0.0.1", 3, 1, 2, 9, 9, 9, 3));
}

TEST(Ping, Ipv4LoopbackAnswersEveryRequest) {
    CPing ping;
    // Without an owner the call returns only when the run is over, so Result can be read directly.
    // The return value is 1 here because replies came in; a run in which every request times out
    // returns 0.
    ASSERT_EQ(1, ping.Ping("127.0.0.1", 3, 1000, nullptr, 0)) << ping.Result();
    Stats s;
    ASSERT_TRUE(ParseStats(ping.Result(), &s)) << ping.Result();
    EXPECT_EQ(3, s.sent);
    EXPECT_EQ(3, s.received);
    EXPECT_EQ(0, s.lost);
    EXPECT_EQ("0.0", s.lostPercent);
    EXPECT_LE(0, s.minMs);
    EXPECT_LE(s.minMs, s.maxMs);
    // The average lies between the extremes only because all three requests were answered; with a
    // lost one it could drop below the minimum.
    EXPECT_LE(s.minMs, s.avgMs);
    EXPECT_LE(s.avgMs, s.maxMs);
    EXPECT_NE(std::string::npos, ping.Result().find("for 127.0.0.1:"));
}

TEST(Ping, Ipv6LoopbackAnswersEveryRequest) {
    CPing ping;
    ASSERT_EQ(1, ping.Ping("::1", 2, 1000, nullptr, 1)) << ping.Result();
    Stats s;
    ASSERT_TRUE(ParseStats(ping.Result(), &s)) << ping.Result();
    EXPECT_EQ(2, s.sent);
    EXPECT_EQ(2, s.received);
    EXPECT_EQ(0, s.lost);
    // IPv6 requests are filled with 0x23 and carry no send time, and MatchEchoReply6 hands none
    // back. All three times are therefore expected to be exactly 0, unlike in the IPv4 test.
    EXPECT_EQ(0, s.minMs);
    EXPECT_EQ(0, s.maxMs);
    EXPECT_EQ(0, s.avgMs);
}

TEST(Ping, AddressesThatCannotBePingedFailWithoutStatistics) {
    struct Case {
        const char* address;
        int ipv6;
    };
    // IPv4 takes dotted addresses only (no lookup); IPv6 refuses an address of another family.
    for (const Case& c : {Case{"localhost", 0}, Case{"127.1", 0}, Case{"::1", 0}, Case{"", 0},
                          Case{"127.0.0.1", 1}}) {
        // A new object for each address, so an empty Result cannot be confused with what an
        // earlier call left. The form 127.1 is one that inet_aton would read, but it is not four
        // dotted numbers.
        CPing ping;
        EXPECT_EQ(0, ping.Ping(c.address, 1, 100, nullptr, c.ipv6)) << c.address;
        EXPECT_EQ("", ping.Result()) << c.address;
    }
}

TEST(Ping, UnansweredRequestsTimeOutAndTheRunCompletes) {
    const testsupport::NetnsOutcome outcome = testsupport::RunInSilentNetns([] {
        CPing v4;
        const int r4 = v4.Ping("127.0.0.1", 3, 200, nullptr, 0);
        CPing v6;
        const int r6 = v6.Ping("::1", 2, 200, nullptr, 1);
        // Packs both return values into one number, IPv4 as the tens and IPv6 as the ones: 11
        // means both were answered, 10 only IPv4, 0 neither. The bar does not occur in the
        // statistics, so it can separate the two texts.
        return std::make_pair(r4 * 10 + r6, v4.Result() + "|" + v6.Result());
    });
    if (!outcome.ran) {
        GTEST_SKIP() << "needs a network namespace of its own: " << outcome.skipReason;
    }
    // Both calls return 0 as they do for a refused address, but here the statistics exist. The
    // texts parsed below are what tells a run of time-outs from a run that never began.
    EXPECT_EQ(0, outcome.code) << outcome.text;
    const size_t bar = outcome.text.find('|');
    ASSERT_NE(std::string::npos, bar) << outcome.text;
    Stats s4;
    ASSERT_TRUE(ParseStats(outcome.text.substr(0, bar), &s4)) << outcome.text;
    EXPECT_EQ(3, s4.sent);
    EXPECT_EQ(0, s4.received);
    EXPECT_EQ(3, s4.lost);
    EXPECT_EQ("100.0", s4.lostPercent);
    Stats s6;
    ASSERT_TRUE(ParseStats(outcome.text.substr(bar + 1), &s6)) << outcome.text;
    EXPECT_EQ(2, s6.sent);
    EXPECT_EQ(0, s6.received);
    EXPECT_EQ(2, s6.lost);
}

namespace {

// Lets every group open ICMP datagram sockets in the current namespace, then drops CAP_NET_RAW
// from this process so that raw sockets are refused. False when either step fails.
bool UseDatagramEchoSocketsOnly() {
    // Linux allows ICMP datagram sockets only to groups inside this range, and the setting belongs
    // to the network namespace. The range given here starts at group 0 and covers the largest
    // group number the kernel accepts.
    if (!testsupport::netns_detail::WriteSysctl("/proc/sys/net/ipv4/ping_group_range",
                                                "0 2147483647")) {
        return false;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    // The current sets are read first so that only one capability changes. Version 3 of the
    // interface uses two data elements of 32 bits each, and CAP_NET_RAW lies in the first.
    if (syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    data[0].effective &= ~(1u << CAP_NET_RAW);
    // The permitted set has to lose the capability too, otherwise it could be raised into the
    // effective set again.
    data[0].permitted &= ~(1u << CAP_NET_RAW);
    if (syscall(SYS_capset, &header, data) != 0) {
        return false;
    }
    // Tries out that raw sockets are really refused. If one still opened, the pings could succeed
    // through it and the test would show nothing about datagram sockets.
    const int probe = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (probe >= 0) {
        close(probe);
        return false;
    }
    return true;
}

}  // namespace

TEST(Ping, WithoutRawSocketsDatagramEchoSocketsAreUsed) {
    const testsupport::NetnsOutcome outcome =
        testsupport::RunInOwnNetns(false, UseDatagramEchoSocketsOnly, [] {
            CPing v4;
            const int r4 = v4.Ping("127.0.0.1", 2, 1000, nullptr, 0);
            CPing v6;
            const int r6 = v6.Ping("::1", 2, 1000, nullptr, 1);
            return std::make_pair(r4 * 10 + r6, v4.Result() + "|" + v6.Result());
        });
    if (!outcome.ran) {
        GTEST_SKIP() << "needs a network namespace without raw sockets: " << outcome.skipReason;
    }
    EXPECT_EQ(11, outcome.code) << outcome.text;
    const size_t bar = outcome.text.find('|');
    ASSERT_NE(std::string::npos, bar) << outcome.text;
    Stats s4;
    ASSERT_TRUE(ParseStats(outcome.text.substr(0, bar), &s4)) << outcome.text;
    EXPECT_EQ(2, s4.received);
    EXPECT_LE(s4.minMs, s4.maxMs);
    Stats s6;
    ASSERT_TRUE(ParseStats(outcome.text.substr(bar + 1), &s6)) << outcome.text;
    EXPECT_EQ(2, s6.received);
}

namespace {

// Records the ping messages it receives and ends the event loop on the final one.
class PingOwner : public compat::CMsgTarget {
public:
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        if (msg == WM_PING_RESULT) {
            states.push_back(static_cast<int>(wParam));
            lParams.push_back(lParam);
            // The new state is already counted here, so finalAfter set to 3 would end the loop on
            // the third time-out. A state other than PING_TIMEOUT ends it at once; other messages
            // are ignored.
            if (wParam != PING_TIMEOUT || states.size() >= finalAfter) {
                loop.quit();
            }
        }
        return 0;
    }
    // Runs the event loop until a final message (or a generous guard against a hang).
    void WaitForFinal() {
        // Returns the same way after a final message and after the 30 second guard, so callers
        // tell the two apart by the recorded states. A quit before exec has no effect, so this
        // relies on messages being delivered by the running loop.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(30000);
        loop.exec();
    }
    std::vector<int> states;
    std::vector<intptr_t> lParams;
    size_t finalAfter = 1000;
    QEventLoop loop;
};

class PingAsync : public ::testing::Test {
protected:
    void SetUp() override {
        // A process can have only one QCoreApplication, so an existing one is used. The
        // application keeps references to argc and argv, which is why they are static like the
        // application itself.
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "ping_test";
            static char* argv[] = {name, nullptr};
            static QCoreApplication app(argc, argv);
        }
    }
};

}  // namespace

TEST_F(PingAsync, ResolvesTheNameAndReportsAnAnswerToTheOwner) {
    // The owner is declared before the CPing, so it is destroyed after it. The ping's destructor
    // joins its thread while the message target still exists; the other tests with an owner keep
    // the same order.
    PingOwner owner;
    CPing ping;
    ASSERT_EQ(1, ping.Ping("localhost", 1, 1000, &owner, 1));
    owner.WaitForFinal();
    // Compares the whole list, so an additional message would fail the test as well as a wrong
    // state. With an owner the return value 1 above only says that the run was started.
    ASSERT_EQ(std::vector<int>{2}, owner.states);
    EXPECT_EQ(std::vector<intptr_t>{0}, owner.lParams);
    Stats s;
    ASSERT_TRUE(ParseStats(ping.Result(), &s)) << ping.Result();
    EXPECT_EQ(1, s.received);
}

TEST_F(PingAsync, FailedLookupReportsFailureAndTheObjectCanBeUsedAgain) {
    PingOwner owner;
    CPing ping;
    // An empty name fails in the resolver itself, without asking a name server.
    ASSERT_EQ(1, ping.Ping("", 1, 200, &owner, 0));
    owner.WaitForFinal();
    EXPECT_EQ(std::vector<int>{0}, owner.states);
    // Without this the second comparison would also see the 0 of the failed run. The next call has
    // to return 1, so a finished run must no longer count as going on once its final message has
    // arrived.
    owner.states.clear();
    ASSERT_EQ(1, ping.Ping("127.0.0.1", 1, 1000, &owner, 0));
    owner.WaitForFinal();
    EXPECT_EQ(std::vector<int>{2}, owner.states);
}

TEST_F(PingAsync, SecondCallWhileARunIsGoingOnIsRefused) {
    PingOwner owner;
    CPing ping;
    // 20 answered requests take at least 10 s; the destructor ends the run early.
    ASSERT_EQ(1, ping.Ping("127.0.0.1", 20, 1000, &owner, 0));
    EXPECT_EQ(0, ping.Ping("127.0.0.1", 1, 1000, &owner, 0));
}

TEST_F(PingAsync, HostNameOf256CharactersIsRefused) {
    PingOwner owner;
    CPing ping;
    // The refusal comes straight from the return value, so no event loop is run and no message is
    // awaited.
    EXPECT_EQ(0, ping.Ping(std::string(256, 'a').c_str(), 1, 200, &owner, 0));
}

TEST_F(PingAsync, ObjectDestroyedDuringARunStopsIt) {
    PingOwner owner;
    {
        CPing ping;
        // The scope ends right after the start, long before 50 requests could be answered. No
        // event loop has run by then, so messages already sent are still waiting when the object
        // is gone.
        ASSERT_EQ(1, ping.Ping("127.0.0.1", 50, 1000, &owner, 0));
    }
    // The destructor ended the run at its next step and joined the thread; late messages only
    // reach the queue of a target that still exists.
    QCoreApplication::processEvents();
    // An empty list passes too: how far the run got before the destructor is a matter of timing,
    // so only a report of an answer is ruled out.
    for (int state : owner.states) {
        EXPECT_NE(PING_ANSWERED, static_cast<uintptr_t>(state));
    }
}
