// The datagram layer: building and parsing datagrams, and a command's way from the library's
// encoding to the device's decoding and proof check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "wire/ostrawick_wire.h"

namespace w = ostrawick::wire;

// Packed fields are compared through copies (size_t{...}), never bound by reference.

namespace {

const uint8_t kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// Searches raw bytes, so zero bytes in the datagram do not end the search as they would with a C
// string function.
bool Contains(const std::vector<uint8_t>& hay, const std::string& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Round trip of one small datagram. The size check proves that header and body are packed back to
// back, with nothing between or after them.
TEST(OstrawickWireDatagram, BuildThenParseGivesHeaderAndBody) {
    const w::TSearchBody search{1};
    std::vector<uint8_t> dg;
    w::BuildDatagram(w::kSearch, 0xA1B2C3D4, kMac, &search, sizeof(search), &dg);
    ASSERT_EQ(dg.size(), sizeof(w::THeader) + sizeof(search));
    // Little-endian magic spells "STWK".
    EXPECT_EQ(std::string(dg.begin(), dg.begin() + 4), "STWK");

    w::THeader head{};
    const uint8_t* body = nullptr;
    ASSERT_TRUE(w::ParseDatagram(dg.data(), dg.size(), &head, &body));
    EXPECT_EQ(head.byKind, w::kSearch);
    EXPECT_EQ(head.byVersion, w::kVersion);
    EXPECT_EQ(uint32_t{head.dwSeq}, 0xA1B2C3D4u);
    EXPECT_EQ(0, std::memcmp(head.abyMac, kMac, 6));
    EXPECT_EQ(size_t{head.wBodyLen}, sizeof(search));
    // The parser copies the header but returns the body as a pointer into the caller's buffer, so
    // the buffer must stay alive and unchanged while the body is in use.
    EXPECT_EQ(body, dg.data() + sizeof(w::THeader));
    EXPECT_EQ(body[0], 1);
}

// A null MAC is sent as six zero bytes, and a null body is accepted together with length 0. The
// parsed datagram is then valid with a body length of 0.
TEST(OstrawickWireDatagram, EmptyBodyAndNullMac) {
    std::vector<uint8_t> dg;
    w::BuildDatagram(w::kChallenge, 7, nullptr, nullptr, 0, &dg);
    w::THeader head{};
    const uint8_t* body = nullptr;
    ASSERT_TRUE(w::ParseDatagram(dg.data(), dg.size(), &head, &body));
    EXPECT_EQ(size_t{head.wBodyLen}, 0u);
    const uint8_t zero[6] = {};
    EXPECT_EQ(0, std::memcmp(head.abyMac, zero, 6));
}

// Each damaged datagram starts from a fresh copy of a good one and breaks one thing, so a refusal
// can be traced to that one check.
TEST(OstrawickWireDatagram, RefusesMalformed) {
    const w::TSearchBody search{0};
    std::vector<uint8_t> good;
    w::BuildDatagram(w::kSearch, 1, kMac, &search, sizeof(search), &good);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto bad = good;
    bad[0] ^= 0xFF;
    cases.push_back({"bad magic", bad});
    bad = good;
    bad[4] = w::kVersion + 1;
    cases.push_back({"other version", bad});
    bad = good;
    // The header still announces a one-byte body while two bytes follow it. Parsing demands an
    // exact match, so trailing bytes are refused just like missing ones.
    bad.push_back(0);
    cases.push_back({"longer than the header says", bad});
    bad = good;
    bad.pop_back();
    cases.push_back({"shorter than the header says", bad});
    cases.push_back(
        {"only part of a header", std::vector<uint8_t>(good.begin(), good.begin() + 10)});
    cases.push_back({"empty", {}});
    std::vector<uint8_t> huge;
    // The body alone already has the maximum datagram size, so adding the header exceeds the limit
    // by sizeof(THeader).
    std::vector<uint8_t> big(w::kMaxDatagram, 0);
    w::BuildDatagram(w::kFound, 1, kMac, big.data(), big.size(), &huge);
    cases.push_back({"longer than the largest datagram", huge});

    for (const auto& c : cases) {
        w::THeader head{};
        const uint8_t* body = nullptr;
        EXPECT_FALSE(w::ParseDatagram(c.bytes.data(), c.bytes.size(), &head, &body)) << c.what;
    }
}

// A size of 0 means a known command without payload, while -1 means an unknown code. Callers must
// keep the two apart, because 0 is a legal size.
TEST(OstrawickWireDatagram, PayloadSizesOfEveryCommand) {
    const std::pair<uint8_t, int> sizes[] = {
        {w::kCmdReboot, 0},
        {w::kCmdReset, 0},
        {w::kCmdBWList, 0},
        {w::kCmdSSH, 0},
        {w::kCmdActive, 128},
        {w::kCmdNewPwd, 64},
        {w::kCmdPwdRecover, 0},
        {w::kCmdNetPrm, 153},
        {w::kCmdFalmorSvrPrm, 70},
        {w::kCmdUpgrade, 415},
        {w::kCmdImportCfg, 415},
        {0, -1},
        {12, -1},
        {255, -1},
    };
    for (const auto& [cmd, size] : sizes) {
        EXPECT_EQ(w::CommandPayloadSize(cmd), size) << int(cmd);
    }
}

// Before Generate a key is not valid and its public part is null. Afterwards each side combines
// its own private key with the other's public key and gets the same 32 bytes, the basis for
// encrypting a command.
TEST(OstrawickWireKeys, BothSidesDeriveTheSameSecret) {
    w::X25519Key a;
    w::X25519Key b;
    EXPECT_FALSE(a.Valid());
    EXPECT_EQ(a.Public(), nullptr);
    ASSERT_TRUE(a.Generate());
    ASSERT_TRUE(b.Generate());
    uint8_t sa[32];
    uint8_t sb[32];
    ASSERT_TRUE(a.Derive(b.Public(), sa));
    ASSERT_TRUE(b.Derive(a.Public(), sb));
    EXPECT_EQ(0, std::memcmp(sa, sb, 32));

    // A moved key keeps working; the moved-from one is empty.
    w::X25519Key c(std::move(a));
    EXPECT_FALSE(a.Valid());  // NOLINT(bugprone-use-after-move)
    ASSERT_TRUE(c.Valid());
    uint8_t sc[32];
    ASSERT_TRUE(c.Derive(b.Public(), sc));
    EXPECT_EQ(0, std::memcmp(sa, sc, 32));
}

// Some peer keys force a shared secret that does not depend on the private key at all. Derive has
// to report failure for them instead of handing out a predictable secret.
TEST(OstrawickWireKeys, DegeneratePeerKeyRefused) {
    w::X25519Key a;
    ASSERT_TRUE(a.Generate());
    const uint8_t zero[32] = {};
    uint8_t shared[32];
    EXPECT_FALSE(a.Derive(zero, shared));
    // X25519 reads keys as little-endian numbers, so this is the value 1, one of the known
    // low-order points.
    uint8_t one[32] = {1};
    EXPECT_FALSE(a.Derive(one, shared));
}

// A device's challenge and the library's encoding of one command for it.
class OstrawickWireCommand : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so no test shares a key or nonce with another. A
    // failed assertion here keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(deviceKey.Generate());
        ASSERT_TRUE(w::RandomBytes(challenge.abyNonce, sizeof(challenge.abyNonce)));
        std::memcpy(challenge.abyDevicePub, deviceKey.Public(), 32);
    }

    // Encodes a NewPwd command and parses the datagram.
    void Encode(const char* user, const char* secret) {
        std::memset(&payload, 0, sizeof(payload));
        std::strcpy(payload.szNewPwd, "NextSecret#9");
        ASSERT_TRUE(w::EncodeCommand(42, kMac, w::kCmdNewPwd, user, secret, challenge, &payload,
                                     sizeof(payload), &dg));
        // The head, body and bodyLen members describe dg only after parsing, so every encoding is
        // followed by a parse.
        Reparse();
    }

    // Must be called after each change to dg: head is a copy that would keep the old values, and
    // body points into the vector's storage, which an assignment may replace.
    void Reparse() {
        ASSERT_TRUE(w::ParseDatagram(dg.data(), dg.size(), &head, &body));
        bodyLen = head.wBodyLen;
    }

    // Overwrites cmdHead and plain, which the proof check and the later comparisons read, so call
    // it before using them.
    bool Decode(const w::X25519Key& key) {
        return w::DecodeCommand(head, body, bodyLen, key, &cmdHead, &plain);
    }

    w::X25519Key deviceKey;
    w::TChallengeBody challenge{};
    w::TCmdNewPwd payload{};
    std::vector<uint8_t> dg;
    w::THeader head{};
    const uint8_t* body = nullptr;
    size_t bodyLen = 0;
    w::TCommandHead cmdHead{};
    std::vector<uint8_t> plain;
};

TEST_F(OstrawickWireCommand, DeviceDecodesAndAcceptsTheRightPassword) {
    Encode("admin", "Curr3nt!pw");
    EXPECT_EQ(head.byKind, w::kCommand);
    EXPECT_EQ(uint32_t{head.dwSeq}, 42u);
    EXPECT_EQ(0, std::memcmp(head.abyMac, kMac, 6));
    // The encrypted part is exactly as long as the plain text, 32 bytes of user name plus 64 of
    // payload, because the authentication tag travels in the command head.
    EXPECT_EQ(bodyLen, sizeof(w::TCommandHead) + sizeof(w::TCmdUser) + sizeof(w::TCmdNewPwd));

    ASSERT_TRUE(Decode(deviceKey));
    EXPECT_EQ(cmdHead.byCmd, w::kCmdNewPwd);
    EXPECT_EQ(0, std::memcmp(cmdHead.abyNonce, challenge.abyNonce, 16));
    ASSERT_EQ(plain.size(), sizeof(w::TCmdUser) + sizeof(w::TCmdNewPwd));
    w::TCmdUser user{};
    std::memcpy(&user, plain.data(), sizeof(user));
    EXPECT_STREQ(user.szUser, "admin");
    w::TCmdNewPwd got{};
    std::memcpy(&got, plain.data() + sizeof(user), sizeof(got));
    EXPECT_STREQ(got.szNewPwd, "NextSecret#9");

    // Decoding needed just the device's key and no password. Whether the sender knows the password
    // is a separate question, answered here.
    EXPECT_TRUE(w::CheckCommandProof(head, cmdHead, body, bodyLen, "admin", "Curr3nt!pw"));
}

TEST_F(OstrawickWireCommand, ProofFailsForAnotherPasswordOrUser) {
    Encode("admin", "Curr3nt!pw");
    ASSERT_TRUE(Decode(deviceKey));
    // The pairs cover a change of letter case, an empty and a null secret, an empty user and one
    // extra character. The user name counts in the proof as much as the password does.
    const std::pair<const char*, const char*> wrong[] = {
        {"admin", "curr3nt!pw"}, {"admin", ""},      {"admin", nullptr},
        {"Admin", "Curr3nt!pw"}, {"", "Curr3nt!pw"}, {"admin", "Curr3nt!pwX"},
    };
    for (const auto& [user, secret] : wrong) {
        EXPECT_FALSE(w::CheckCommandProof(head, cmdHead, body, bodyLen, user, secret))
            << user << " / " << (secret ? secret : "(null)");
    }
}

TEST_F(OstrawickWireCommand, EmptySecretProvesWithEmptySecret) {
    // An activation has no current password: null and "" prove the same.
    Encode("admin", nullptr);
    ASSERT_TRUE(Decode(deviceKey));
    EXPECT_TRUE(w::CheckCommandProof(head, cmdHead, body, bodyLen, "admin", ""));
    // An empty secret is an ordinary value and not a wildcard: it does not match a device that has
    // a password.
    EXPECT_FALSE(w::CheckCommandProof(head, cmdHead, body, bodyLen, "admin", "x"));
}

// Flips one bit at a time and expects decoding itself to fail, before any proof is checked. The
// nonce, command code and header MAC are sent unencrypted, yet changing them must be noticed too.
TEST_F(OstrawickWireCommand, TamperedDatagramsRefused) {
    Encode("admin", "Curr3nt!pw");
    const auto original = dg;
    const size_t h = sizeof(w::THeader);
    struct Case {
        const char* what;
        size_t offset;
    };
    const Case cases[] = {
        {"first ciphertext byte", h + sizeof(w::TCommandHead)},
        {"last ciphertext byte", original.size() - 1},
        {"tag", h + offsetof(w::TCommandHead, abyTag)},
        {"iv", h + offsetof(w::TCommandHead, abyIv)},
        {"nonce", h + offsetof(w::TCommandHead, abyNonce)},
        {"client key", h + offsetof(w::TCommandHead, abyClientPub) + 5},
        {"command code", h + offsetof(w::TCommandHead, byCmd)},
        {"header MAC", offsetof(w::THeader, abyMac) + 2},
    };
    for (const auto& c : cases) {
        // Restores the intact datagram first, since otherwise the flips of earlier cases would add
        // up.
        dg = original;
        dg[c.offset] ^= 0x01;
        Reparse();
        EXPECT_FALSE(Decode(deviceKey)) << c.what;
    }
}

// Decoding does not cover the proof, so a datagram with a damaged proof still decodes. A device
// must therefore never take a successful decode as permission to run the command.
TEST_F(OstrawickWireCommand, TamperedProofFailsTheCheck) {
    Encode("admin", "Curr3nt!pw");
    dg[sizeof(w::THeader) + offsetof(w::TCommandHead, abyProof)] ^= 0x80;
    Reparse();
    ASSERT_TRUE(Decode(deviceKey));
    EXPECT_FALSE(w::CheckCommandProof(head, cmdHead, body, bodyLen, "admin", "Curr3nt!pw"));
}

TEST_F(OstrawickWireCommand, KeyOfAnotherChallengeCannotDecode) {
    Encode("admin", "Curr3nt!pw");
    w::X25519Key other;
    ASSERT_TRUE(other.Generate());
    EXPECT_FALSE(Decode(other));
    // A failed decode leaves no partly decrypted or unverified text behind in the output.
    EXPECT_TRUE(plain.empty());
    // A key that was never generated must give a plain refusal as well.
    w::X25519Key none;
    EXPECT_FALSE(Decode(none));
}

TEST_F(OstrawickWireCommand, MalformedBodiesRefused) {
    Encode("admin", "Curr3nt!pw");
    // Shorter than a command head.
    EXPECT_FALSE(
        w::DecodeCommand(head, body, sizeof(w::TCommandHead) - 1, deviceKey, &cmdHead, &plain));
    // Ciphertext shorter than the head says.
    EXPECT_FALSE(w::DecodeCommand(head, body, bodyLen - 1, deviceKey, &cmdHead, &plain));
    // Not a Command datagram.
    w::THeader other = head;
    // The body bytes stay valid; the kind in the header alone is reason enough to refuse.
    other.byKind = w::kAnswer;
    EXPECT_FALSE(w::DecodeCommand(other, body, bodyLen, deviceKey, &cmdHead, &plain));
    // A plain length that does not fit the command code.
    auto copy = dg;
    // The datagram keeps its size and its header, so ParseDatagram still accepts it, and the wrong
    // length has to be caught one layer further in.
    copy[sizeof(w::THeader) + offsetof(w::TCommandHead, wPlainLen)] ^= 0x01;
    w::THeader h2{};
    const uint8_t* b2 = nullptr;
    ASSERT_TRUE(w::ParseDatagram(copy.data(), copy.size(), &h2, &b2));
    EXPECT_FALSE(w::DecodeCommand(h2, b2, h2.wBodyLen, deviceKey, &cmdHead, &plain));
    EXPECT_FALSE(w::CheckCommandProof(h2, cmdHead, b2, h2.wBodyLen, "admin", "Curr3nt!pw"));
}

TEST(OstrawickWireEncode, RefusesWrongSizesAndCodes) {
    w::X25519Key dev;
    ASSERT_TRUE(dev.Generate());
    w::TChallengeBody ch{};
    std::memcpy(ch.abyDevicePub, dev.Public(), 32);
    std::vector<uint8_t> out;
    w::TCmdNewPwd p{};
    // One byte short of the fixed payload size. The next calls pass a payload to a command that
    // takes none, an unknown code, and a null payload with a nonzero size.
    EXPECT_FALSE(w::EncodeCommand(1, kMac, w::kCmdNewPwd, "u", "p", ch, &p, sizeof(p) - 1, &out));
    EXPECT_FALSE(w::EncodeCommand(1, kMac, w::kCmdReboot, "u", "p", ch, &p, sizeof(p), &out));
    EXPECT_FALSE(w::EncodeCommand(1, kMac, 99, "u", "p", ch, nullptr, 0, &out));
    EXPECT_FALSE(w::EncodeCommand(1, kMac, w::kCmdNewPwd, "u", "p", ch, nullptr, sizeof(p), &out));
    // A user name that does not fit its 32-byte field.
    const std::string longUser(32, 'u');
    EXPECT_FALSE(
        w::EncodeCommand(1, kMac, w::kCmdReboot, longUser.c_str(), "p", ch, nullptr, 0, &out));
    // A degenerate device key.
    w::TChallengeBody zeroKey{};
    EXPECT_FALSE(w::EncodeCommand(1, kMac, w::kCmdReboot, "u", "p", zeroKey, nullptr, 0, &out));
    // The same kind of call with proper arguments succeeds, which shows that the refusals above
    // come from the one argument changed in each.
    EXPECT_TRUE(w::EncodeCommand(1, kMac, w::kCmdReboot, "u", "p", ch, nullptr, 0, &out));
}

TEST(OstrawickWireEncode, NoSecretOrPayloadTextInClear) {
    w::X25519Key dev;
    ASSERT_TRUE(dev.Generate());
    w::TChallengeBody ch{};
    ASSERT_TRUE(w::RandomBytes(ch.abyNonce, 16));
    std::memcpy(ch.abyDevicePub, dev.Public(), 32);

    const std::string current = "Curr3nt!pw";
    w::TCmdActive active{};
    std::strcpy(active.szMail, "owner@example.test");
    std::strcpy(active.szNewPwd, "NextSecret#9");
    std::vector<uint8_t> out;
    ASSERT_TRUE(w::EncodeCommand(3, kMac, w::kCmdActive, "operator", current.c_str(), ch, &active,
                                 sizeof(active), &out));
    // The search covers the whole datagram, headers and proof included. The current password is
    // not part of the encrypted text either; it enters the proof alone, while user name, mail and
    // new password are encrypted.
    for (const std::string& text : {current, std::string("NextSecret#9"),
                                    std::string("owner@example.test"), std::string("operator")}) {
        EXPECT_FALSE(Contains(out, text)) << text;
    }

    // Two encodings of the same command differ (fresh key and IV each time).
    std::vector<uint8_t> again;
    ASSERT_TRUE(w::EncodeCommand(3, kMac, w::kCmdActive, "operator", current.c_str(), ch, &active,
                                 sizeof(active), &again));
    EXPECT_NE(out, again);
}

TEST(OstrawickWireProof, ConstantTimeCompare) {
    uint8_t a[32] = {};
    uint8_t b[32] = {};
    EXPECT_TRUE(w::ProofEquals(a, b));
    // The difference is in the last byte, so a comparison that stopped early would wrongly report
    // a match. The test checks the result, not the timing.
    b[31] = 1;
    EXPECT_FALSE(w::ProofEquals(a, b));
}

}  // namespace
