// The message header on the wire, compressed messages and the message dump, against byte
// vectors written out by hand and against Python's zlib.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "jov/jovinit.h"
#include "jov/jovmem.h"
#include "jov/jovmsg.h"
#include "jov/jovnode.h"
#include "src/jovnodewire.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A message block as JovPostMsg builds it: header, content, alias.
CMessage* MakeMsg(const CMessage& head, const std::string& content, const std::string& alias) {
    // The block is one allocation: header, then content, then alias. Content must fit in 65535
    // bytes and the alias in 255, because the length fields set below are 16 and 8 bits wide.
    const auto size = static_cast<uint32_t>(sizeof(CMessage) + content.size() + alias.size());
    auto* msg = static_cast<CMessage*>(JovAllocMem(size));
    std::memcpy(msg, &head, sizeof(CMessage));
    auto* body = reinterpret_cast<uint8_t*>(msg) + sizeof(CMessage);
    std::memcpy(body, content.data(), content.size());
    std::memcpy(body + content.size(), alias.data(), alias.size());
    // Lengths and pointers are set after the header copy, which would otherwise overwrite them
    // with the values from head. They come from the strings, so a length already in head is
    // ignored.
    msg->length = static_cast<uint16_t>(content.size());
    msg->content = content.empty() ? nullptr : body;
    msg->dstaliaslen = static_cast<uint8_t>(alias.size());
    msg->dstalias = alias.empty() ? nullptr : body + content.size();
    return msg;
}

// Block size worked out from the header fields, so it holds for compressed and plain messages
// alike. The compress and expand calls take it by address and update it.
uint32_t TotalOf(const CMessage* msg) {
    return static_cast<uint32_t>(sizeof(CMessage) + msg->length + msg->dstaliaslen);
}

// The wire form of a message: header and body.
Bytes WireOf(const CMessage* msg) {
    TJovWireHead head{};
    // The encoded header goes into its own struct, so the message itself stays in host order and
    // can still be used afterwards.
    JovWireEncode(*msg, &head);
    Bytes out(sizeof(head));
    std::memcpy(out.data(), &head, sizeof(head));
    // Content and alias follow the header in the block.
    const size_t bodyLen = static_cast<size_t>(msg->length) + msg->dstaliaslen;
    out.resize(sizeof(head) + bodyLen);
    std::memcpy(out.data() + sizeof(head), reinterpret_cast<const uint8_t*>(msg) + sizeof(CMessage),
                bodyLen);
    return out;
}

// A received message block built from wire bytes, as the post daemon builds it.
CMessage* FromWire(const Bytes& wire) {
    TJovWireHead head{};
    // The wire bytes must hold at least one full header, since the copy does not check the size.
    std::memcpy(&head, wire.data(), sizeof(head));
    CMessage h{};
    JovWireDecode(head, &h);
    const std::string body(wire.begin() + sizeof(head), wire.end());
    // The decoded length splits the body: with length 5, "helloab" gives content "hello" and alias
    // "ab". The alias is whatever remains, not what the alias length byte says. A length beyond
    // the end of the body makes substr throw.
    return MakeMsg(h, body.substr(0, h.length), body.substr(h.length));
}

std::string ContentOf(const CMessage* msg) {
    // MakeMsg stores a null pointer for empty content, so null is read back as an empty string.
    return msg->content == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(msg->content), msg->length);
}

// Values such as 300 (0x012C) and 0x0102 have two different bytes, so a missed or doubled byte
// swap shows up in the vectors. Fields not set here stay zero.
CMessage SampleHead() {
    CMessage h{};
    h.srcnode = 1;
    h.dstnode = 2;
    h.dstid = MAKEIID(122, 1);
    h.srcid = MAKEIID(40, 3);
    h.type = JOV_MSG_GLOBAL_SEND;
    h.event = 300;
    h.outlen = 0x0102;
    h.reserved = 0xA5A5;
    return h;
}

class NodeWire : public ::testing::Test {
protected:
    // A failed assertion here makes gtest skip the test body, so no test allocates messages
    // without a successful JovInit.
    void SetUp() override { ASSERT_EQ(JovInit(0, 0, nullptr, 4, 16), 1); }
    void TearDown() override { JovQuit(); }
};

TEST_F(NodeWire, HeaderTravelsInNetworkOrderWithTheAddressFieldsZero) {
    // The header takes 39 bytes: 22 up to and including length, 8 for two addresses, 4 for outlen
    // and reserved, 4 for the alias address and 1 for the alias length. The 7 body bytes follow
    // without padding.
    const Bytes golden = {
        0x00, 0x00, 0x00, 0x01,  // srcnode
        0x00, 0x00, 0x00, 0x02,  // dstnode
        0x00, 0x7A, 0x00, 0x01,  // dstid 122:1
        0x00, 0x28, 0x00, 0x03,  // srcid 40:3
        0x00, 0x03,              // type
        0x01, 0x2C,              // event 300
        0x00, 0x05,              // length
        0x00, 0x00, 0x00, 0x00,  // content address
        0x00, 0x00, 0x00, 0x00,  // output address
        0x01, 0x02,              // outlen
        0xA5, 0xA5,              // reserved, as it is
        0x00, 0x00, 0x00, 0x00,  // alias address
        0x02,                    // alias length
        'h',  'e',  'l',  'l',  'o', 'a', 'b',
    };
    CMessage* msg = MakeMsg(SampleHead(), "hello", "ab");
    msg->output = reinterpret_cast<uint8_t*>(msg);  // a local address never leaves the process
    EXPECT_EQ(WireOf(msg), golden);
    JovFreeMem(msg);

    // Decoding starts from the handwritten bytes, not from WireOf output, so matching mistakes in
    // encoder and decoder cannot cancel out.
    CMessage* back = FromWire(golden);
    EXPECT_EQ(back->srcnode, 1u);
    EXPECT_EQ(back->dstnode, 2u);
    EXPECT_EQ(back->dstid, MAKEIID(122, 1));
    EXPECT_EQ(back->srcid, MAKEIID(40, 3));
    EXPECT_EQ(back->type, JOV_MSG_GLOBAL_SEND);
    EXPECT_EQ(back->event, 300);
    EXPECT_EQ(back->outlen, 0x0102);
    EXPECT_EQ(back->reserved, 0xA5A5);
    EXPECT_EQ(static_cast<void*>(back->output), nullptr);  // a copy of the unaligned field
    EXPECT_EQ(ContentOf(back), "hello");
    // This must stop the test on failure, because the next line reads two bytes through dstalias.
    ASSERT_EQ(back->dstaliaslen, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back->dstalias), 2), "ab");

    // The call puts the given node in srcnode and clears dstnode, so the earlier values 1 and 2
    // are both gone.
    MsgIdChange(back, 7);
    EXPECT_EQ(back->srcnode, 7u);
    EXPECT_EQ(back->dstnode, 0u);
    JovFreeMem(back);
}

TEST_F(NodeWire, HtonAndNtohConvertTheEightNumericFieldsInPlace) {
    CMessage h = SampleHead();
    h.length = 5;
    MsgHton(&h);
    const auto* raw = reinterpret_cast<const uint8_t*>(&h);
    // The first 22 bytes are four 4-byte and three 2-byte fields, srcnode to length. The eighth
    // converted field, outlen, lies behind pointers whose size depends on the platform, so it is
    // found with offsetof.
    const Bytes numeric(raw, raw + 22);
    const Bytes golden = {0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x7A, 0x00,
                          0x01, 0x00, 0x28, 0x00, 0x03, 0x00, 0x03, 0x01, 0x2C, 0x00, 0x05};
    EXPECT_EQ(numeric, golden);
    EXPECT_EQ(raw[offsetof(CMessage, outlen)], 0x01);
    EXPECT_EQ(raw[offsetof(CMessage, outlen) + 1], 0x02);
    EXPECT_EQ(h.reserved, 0xA5A5) << "not converted";
    MsgNtoh(&h);
    const CMessage want = SampleHead();
    EXPECT_EQ(h.srcid, want.srcid);
    EXPECT_EQ(h.event, want.event);
    EXPECT_EQ(h.length, 5);
    EXPECT_EQ(h.outlen, want.outlen);
}

// Content 'A' x 64 with event 300 and alias "ab", compressed. The zlib stream was produced by
//   python3 -c "import zlib; print(zlib.compress(b'A'*64).hex())"
TEST_F(NodeWire, CompressedFrameMatchesItsBytesBothWays) {
    const Bytes golden = {
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x7A, 0x00, 0x01,
        0x00, 0x28, 0x00, 0x03, 0x00, 0x03, 0x02, 0x23,  // event 547
        0x00, 0x10,                                      // length: 12 compressed bytes + 4
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0xA5, 0xA5,
        0x00, 0x00, 0x00, 0x00, 0x02, 0x2C, 0x01,  // event before compression, little-endian
        0x40, 0x00,                                // length before compression, little-endian
        0x78, 0x9C, 0x73, 0x74, 0xA4, 0x0C, 0x00, 0x00, 0x10, 0x7E, 0x10, 0x41,  // zlib
        'a',  'b',
    };
    CMessage* msg = MakeMsg(SampleHead(), std::string(64, 'A'), "ab");
    uint32_t total = TotalOf(msg);
    // Both arguments go by address. Afterwards use the updated msg and total, not copies made
    // before the call.
    ASSERT_EQ(JovCompressMessagePack(&msg, &total), 1);
    // The 64 content bytes became 16: a 4-byte prefix with the old event and length, plus 12 bytes
    // of zlib stream. The alias is not compressed and still counts 2.
    EXPECT_EQ(total, sizeof(CMessage) + 16 + 2);
    // The header event is now 547, so the original 300 has to be read from the prefix.
    EXPECT_EQ(JovGetOriginEvent(msg), 300);
    EXPECT_EQ(WireOf(msg), golden);
    JovFreeMem(msg);

    CMessage* back = FromWire(golden);
    total = TotalOf(back);
    ASSERT_EQ(JovUnCompressMessagePack(&back, &total), 1);
    EXPECT_EQ(back->event, 300);
    EXPECT_EQ(ContentOf(back), std::string(64, 'A'));
    EXPECT_EQ(total, sizeof(CMessage) + 64 + 2);
    ASSERT_EQ(back->dstaliaslen, 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back->dstalias), 2), "ab");
    EXPECT_EQ(back->reserved, 0xA5A5);
    JovFreeMem(back);
}

TEST_F(NodeWire, OnlyMessagesThatShrinkByFourBytesAreCompressed) {
    struct Case {
        std::string content;
        BOOL packed;
    };
    // A zlib stream carries a 2-byte header and a 4-byte checksum, and the message adds its own
    // 4-byte prefix, so "abc" can only grow. Refused content must come back untouched.
    const Case cases[] = {
        {std::string(1000, '\0'), 1},
        {"abc", 0},
        {"", 0},
        // Bytes zlib cannot shrink.
        {[] {
             std::string s;
             // A fixed seed gives the same 200 bytes on each run. The top byte of each state is
             // taken because the low bits of such a generator repeat after short periods.
             uint32_t x = 12345;
             for (int i = 0; i < 200; ++i) {
                 x = x * 1103515245 + 12345;
                 s += static_cast<char>(x >> 24);
             }
             return s;
         }(),
         0},
    };
    for (const Case& c : cases) {
        CMessage* msg = MakeMsg(SampleHead(), c.content, "");
        uint32_t total = TotalOf(msg);
        const uint32_t before = total;
        EXPECT_EQ(JovCompressMessagePack(&msg, &total), c.packed) << c.content.size();
        // Expanding the packed case again brings both outcomes to the same state, so the checks
        // below apply to either one.
        if (c.packed) {
            EXPECT_EQ(msg->event, JOV_COMPRESS_MSG);
            EXPECT_LT(msg->length, 40) << "1000 zeros take a few dozen bytes";
            ASSERT_EQ(JovUnCompressMessagePack(&msg, &total), 1);
        }
        EXPECT_EQ(total, before);
        EXPECT_EQ(msg->event, 300);
        EXPECT_EQ(ContentOf(msg), c.content);
        JovFreeMem(msg);
    }
}

TEST_F(NodeWire, DamagedCompressedMessagesAreRefused) {
    struct Case {
        const char* what;
        std::string content;
    };
    const std::string good = [] {
        uint8_t zipped[64];
        // In: the buffer's capacity. Out: the number of bytes written, used below to cut the
        // stream.
        uint32_t len = sizeof(zipped);
        const std::string plain(100, 'x');
        JovCompressData(zipped, &len, reinterpret_cast<const uint8_t*>(plain.data()), 100);
        // The prefix is event 300 and length 100, low byte first. The explicit count of 4 is
        // needed because the literal contains a zero byte.
        return std::string("\x2c\x01\x64\x00", 4) +
               std::string(reinterpret_cast<char*>(zipped), len);
    }();
    std::string wrongLen = good;
    wrongLen[2] = 0x65;  // claims 101 bytes
    std::string tooLong = good;
    tooLong[2] = 0x01;
    tooLong[3] = static_cast<char>(0x81);  // 33025 bytes
    std::string broken = good;
    // Index 6 is past the 4-byte prefix and the 2-byte zlib header, so the damage lands in the
    // compressed data itself.
    broken[6] = static_cast<char>(broken[6] ^ 0x55);
    const Case cases[] = {
        {"expanded length differs", wrongLen},
        {"expanded length above 32768", tooLong},
        {"stream damaged", broken},
        {"shorter than its prefix", "\x2c\x01\x64"},
    };
    for (const Case& c : cases) {
        CMessage head = SampleHead();
        // Without this event the call would not try to expand the content and would return 1, as
        // the plain message below shows.
        head.event = JOV_COMPRESS_MSG;
        CMessage* msg = MakeMsg(head, c.content, "");
        uint32_t total = TotalOf(msg);
        EXPECT_EQ(JovUnCompressMessagePack(&msg, &total), 0) << c.what;
        EXPECT_EQ(msg->event, JOV_COMPRESS_MSG) << c.what;
        // A refused message still belongs to the caller, with its event unchanged, and has to be
        // freed here.
        JovFreeMem(msg);
    }
    CMessage* plain = MakeMsg(SampleHead(), "plain", "");
    uint32_t total = TotalOf(plain);
    EXPECT_EQ(JovUnCompressMessagePack(&plain, &total), 1) << "other events pass unchanged";
    EXPECT_EQ(ContentOf(plain), "plain");
    JovFreeMem(plain);
}

TEST_F(NodeWire, CompressedDataMatchesPythonZlib) {
    testsupport::TempDir dir;
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text += "node " + std::to_string(i % 97) + (i % 5 == 0 ? "\n" : " ");
    }
    // The loop yields fewer than 32768 bytes, so the rest is filled with '#'. This is the largest
    // expanded length the limit allows.
    text.resize(32768, '#');
    testsupport::WriteFileBytes(dir.Add("in"), text);
    const int rc = testsupport::RunTool(
        {"python3", "-c",
         "import sys, zlib; sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read()))"},
        dir.Add("in"), dir.Add("out"));
    if (rc != 0) {
        GTEST_SKIP() << "python3 is not available";
    }
    const std::string python = testsupport::ReadFileBytes(dir.Add("out"));

    std::vector<uint8_t> ours(JovGetCompressLengthBound(static_cast<uint32_t>(text.size())));
    auto len = static_cast<uint32_t>(ours.size());
    ASSERT_EQ(JovCompressData(ours.data(), &len, reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<uint32_t>(text.size())),
              1);
    // Equal bytes, not just equal expanded text, require the same compression settings as Python's
    // default zlib.compress.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ours.data()), len), python);

    std::vector<uint8_t> back(text.size());
    auto backLen = static_cast<uint32_t>(back.size());
    // The input is Python's stream rather than ours, so expansion is checked independently of
    // JovCompressData.
    ASSERT_EQ(
        JovUnCompressData(back.data(), &backLen, reinterpret_cast<const uint8_t*>(python.data()),
                          static_cast<uint32_t>(python.size())),
        1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back.data()), backLen), text);
}

TEST_F(NodeWire, DumpShowsAliasHeaderAndContentRows) {
    CMessage head = SampleHead();
    head.dstnode = 0;
    // The alias bytes include 0x01, which must print as two digits, and values above 0x7F, which
    // must not be sign-extended.
    CMessage* aliased = MakeMsg(head, "", std::string("\x01\xab\x10\xff\x7f", 5));
    char buf[JOV_MSG_DUMP_MAX];
    std::string text(buf, MsgDump2Buf(buf, sizeof(buf), aliased));
    EXPECT_NE(text.find(" dst: Node=0 App=122 InstAlias=0x01ab10ff7f\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("event: "), std::string::npos);
    EXPECT_NE(text.find(" eventid=300 length=0\nsource: Node=1 App=40 Ins=3\n\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.rfind("\n\n"), text.size() - 2);
    JovFreeMem(aliased);

    // The 20 bytes fill one row of 16 and leave 4 for a second at offset 10h. The short row is
    // padded to keep the text column aligned, and the space prints as a dot.
    CMessage* rows = MakeMsg(head, "ABCDEFGHIJKLMNOPQR S", "");
    text.assign(buf, MsgDump2Buf(buf, sizeof(buf), rows));
    const std::string want =
        "source: Node=1 App=40 Ins=3\n"
        "   0h: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 ;   ABCDEFGHIJKLMNOP\n"
        "  10h: 51 52 20 53                                     ;   QR.S\n\n\n";
    // Guards the subtraction below, which would wrap around if the dump were shorter than the
    // expected tail.
    ASSERT_GE(text.size(), want.size());
    EXPECT_EQ(text.substr(text.size() - want.size()), want);
    EXPECT_EQ(text.rfind("Message Seq=", 0), 0u);
    JovFreeMem(rows);
}

TEST_F(NodeWire, DumpLengthLimitsAndTheLongDumpSwitch) {
    CMessage* msg = MakeMsg(SampleHead(), std::string(2000, 'z'), "");
    // One byte more than the limit, so the oversized call below still describes real memory.
    char buf[JOV_MSG_DUMP_MAX + 1];
    auto rowsOf = [&](int32_t len) {
        const std::string text(buf, static_cast<size_t>(len));
        size_t n = 0;
        // Each row has "h: " once, after its offset, and the content is all 'z', so the matches
        // count the rows.
        for (size_t at = text.find("h: "); at != std::string::npos; at = text.find("h: ", at + 1)) {
            ++n;
        }
        return n;
    };
    // All 2000 bytes would need 125 rows of 16. The limits stop the dump at 10 rows, or 71 with
    // the switch on.
    EXPECT_EQ(rowsOf(MsgDump2Buf(buf, JOV_MSG_DUMP_MAX, msg)), 10u) << "160 bytes";
    JovMsgDumpSet(1);
    EXPECT_EQ(rowsOf(MsgDump2Buf(buf, JOV_MSG_DUMP_MAX, msg)), 71u) << "1136 bytes";
    // Switched back so that the long dump does not stay on for later code.
    JovMsgDumpSet(0);

    EXPECT_EQ(MsgDump2Buf(buf, 0, msg), 0);
    EXPECT_EQ(MsgDump2Buf(buf, -5, msg), 0);
    EXPECT_EQ(MsgDump2Buf(buf, JOV_MSG_DUMP_MAX + 1, msg), 0);
    // A size of 30 leaves room for 29 characters and the terminator, and the return value does not
    // count the terminator.
    const int32_t cut = MsgDump2Buf(buf, 30, msg);
    EXPECT_EQ(cut, 29);
    EXPECT_EQ(buf[29], '\0');
    JovFreeMem(msg);
}

}  // namespace
