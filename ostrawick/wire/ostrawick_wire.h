#pragma once
// The datagrams of the stand-in discovery protocol, shared by libOstrawick.so (the program's
// side) and the simulated devices. PROTOCOL.md next to this folder describes them for readers;
// this header is the authority on layouts. Every number is little-endian on the wire, as in the
// device records; every record is packed.
//
// A request goes from the library to the broadcast address (searches, challenges, commands) or
// to one device's address (a unicast search); a device answers to the source address and port
// of the request. Commands are addressed by the MAC in the header, so a device with an address
// outside the program's subnet can still be reached.
//
// Credentials never cross the wire in clear. Before a command the library asks the device for a
// challenge (a fresh 16-byte nonce and an X25519 public key made for that challenge only). The
// library makes its own X25519 key, derives a session key from the shared secret and the nonce,
// encrypts the command's payload with AES-256-GCM, and proves knowledge of the current secret
// (password, or the security code for a password recovery) with an HMAC-SHA256 over the
// encrypted command. A device accepts each nonce once and only for a short time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ostrawick::wire {

constexpr uint32_t kMagic = 0x4B575453;  // the bytes "STWK"
constexpr uint8_t kVersion = 1;
constexpr uint16_t kDefaultPort = 37810;
constexpr size_t kMaxDatagram = 2048;

// Time a device keeps an unused challenge.
constexpr unsigned kChallengeLifetimeMs = 10000;

enum Kind : uint8_t {
    kSearch = 1,        // library -> broadcast or one address; body TSearchBody; MAC zero
    kFound = 2,         // device -> library; body one TDevItem (576 bytes)
    kChallenge = 3,     // library -> broadcast; no body; MAC names the device
    kChallengeAck = 4,  // device -> library; body TChallengeBody; sequence echoed
    kCommand = 5,       // library -> broadcast; body TCommandHead + ciphertext; MAC names the device
    kAnswer = 6,        // device -> library; body TAnswerHead + payload
};

// Command codes (TCommandHead::byCmd) and their plain payloads after TCmdUser.
enum Command : uint8_t {
    kCmdReboot = 1,        // nothing more
    kCmdReset = 2,         // nothing more
    kCmdBWList = 3,        // nothing more
    kCmdSSH = 4,           // nothing more
    kCmdActive = 5,        // TCmdActive (the proof uses an empty secret)
    kCmdNewPwd = 6,        // TCmdNewPwd
    kCmdPwdRecover = 7,    // nothing more (the proof's secret is the security code)
    kCmdNetPrm = 8,        // TCmdNetPrm
    kCmdFalmorSvrPrm = 9,  // the 70-byte TFalmorSvrPrm
    kCmdUpgrade = 10,      // the 415-byte TFtpUpgradeInfo
    kCmdImportCfg = 11,    // the 415-byte TFtpUpgradeInfo
};

#pragma pack(push, 1)

struct THeader {
    uint32_t dwMagic;
    uint8_t byVersion;
    uint8_t byKind;
    uint16_t wReserved;
    uint32_t dwSeq;     // chosen by the library per request; echoed by the device's reply
    uint8_t abyMac[6];  // the addressed device, or the answering device; zero in a search
    uint16_t wBodyLen;  // bytes after the header
};

struct TSearchBody {
    uint32_t dwFlags;  // bit 0: search at start-up or on the Search button
};

struct TChallengeBody {
    uint8_t abyNonce[16];
    uint8_t abyDevicePub[32];
};

struct TCommandHead {
    uint8_t byCmd;
    uint8_t abyReserved[3];
    uint8_t abyNonce[16];      // the challenge's nonce
    uint8_t abyClientPub[32];  // the library's X25519 public key for this command
    uint8_t abyIv[12];
    uint8_t abyTag[16];    // AES-256-GCM tag over the ciphertext
    uint8_t abyProof[32];  // HMAC-SHA256, see CommandProof
    uint16_t wPlainLen;    // bytes of ciphertext after this head (same as the plain payload)
};

// Every plain payload starts with the user name.
struct TCmdUser {
    char szUser[32];
};

struct TCmdActive {
    char szMail[64];
    char szNewPwd[64];
};

struct TCmdNewPwd {
    char szNewPwd[64];
};

struct TCmdNetPrm {
    uint8_t abyNetPrm[136];  // TNetPrmInfo
    uint8_t byHasIpv6Words;  // 1 when the caller passed the device's current IPv6 address
    uint32_t adwIpv6Words[4];
};

struct TAnswerHead {
    uint32_t dwAckType;  // the callback's answer type: 4, 9, 17, 19, 21, 23, 24, 26, 28, 33, 37
};

#pragma pack(pop)

static_assert(sizeof(THeader) == 20);
static_assert(offsetof(THeader, byKind) == 5);
static_assert(offsetof(THeader, dwSeq) == 8);
static_assert(offsetof(THeader, abyMac) == 12);
static_assert(offsetof(THeader, wBodyLen) == 18);
static_assert(sizeof(TSearchBody) == 4);
static_assert(sizeof(TChallengeBody) == 48);
static_assert(sizeof(TCommandHead) == 114);
static_assert(offsetof(TCommandHead, abyNonce) == 4);
static_assert(offsetof(TCommandHead, abyClientPub) == 20);
static_assert(offsetof(TCommandHead, abyIv) == 52);
static_assert(offsetof(TCommandHead, abyTag) == 64);
static_assert(offsetof(TCommandHead, abyProof) == 80);
static_assert(offsetof(TCommandHead, wPlainLen) == 112);
static_assert(sizeof(TCmdUser) == 32);
static_assert(sizeof(TCmdActive) == 128);
static_assert(sizeof(TCmdNewPwd) == 64);
static_assert(sizeof(TCmdNetPrm) == 153);
static_assert(sizeof(TAnswerHead) == 4);

// The size of the plain payload after TCmdUser for a command, or -1 for an unknown code.
int CommandPayloadSize(uint8_t cmd);

// Appends a header and the body to out (out is cleared first).
void BuildDatagram(uint8_t kind, uint32_t seq, const uint8_t mac[6], const void* body,
                   size_t bodyLen, std::vector<uint8_t>* out);

// Checks magic, version and that wBodyLen matches the datagram's length; fills head and points
// body at the bytes after the header. False for anything else.
bool ParseDatagram(const uint8_t* data, size_t len, THeader* head, const uint8_t** body);

// An X25519 key pair made for one challenge or one command. Movable, not copyable.
class X25519Key {
public:
    X25519Key();
    ~X25519Key();
    X25519Key(X25519Key&& other) noexcept;
    X25519Key& operator=(X25519Key&& other) noexcept;
    X25519Key(const X25519Key&) = delete;
    X25519Key& operator=(const X25519Key&) = delete;

    // A fresh key pair; false when the random source or the library fails.
    bool Generate();
    bool Valid() const;
    const uint8_t* Public() const;  // 32 bytes
    // The shared secret with a peer's public key; false for a degenerate peer key.
    bool Derive(const uint8_t peerPub[32], uint8_t shared[32]) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Fills buf with bytes from the cryptographic random source; false on failure.
bool RandomBytes(uint8_t* buf, size_t len);

// Session key = SHA-256("ostrawick-session" || shared || nonce).
void SessionKey(const uint8_t shared[32], const uint8_t nonce[16], uint8_t key[32]);

// Proof = HMAC-SHA256(key = SHA-256(user ":" secret),
//                     data = MAC || byCmd || nonce || clientPub || iv || tag || ciphertext).
void CommandProof(const char* user, const char* secret, const uint8_t mac[6],
                  const TCommandHead& head, const uint8_t* cipher, size_t cipherLen,
                  uint8_t proof[32]);

// Constant-time comparison of two 32-byte proofs.
bool ProofEquals(const uint8_t a[32], const uint8_t b[32]);

// The library's side: builds a whole Command datagram for the device that sent the challenge.
// payload is the bytes after TCmdUser (CommandPayloadSize(cmd) of them). The plain payload is
// wiped after encryption. False when the command code or sizes are wrong or cryptography fails.
bool EncodeCommand(uint32_t seq, const uint8_t mac[6], uint8_t cmd, const char* user,
                   const char* secret, const TChallengeBody& challenge, const void* payload,
                   size_t payloadLen, std::vector<uint8_t>* out);

// The device's side, step one: reads the command head and decrypts the payload with the key of
// the challenge whose nonce the head names. plain receives TCmdUser followed by the command's
// payload. False when the body is malformed or the ciphertext does not authenticate.
bool DecodeCommand(const THeader& head, const uint8_t* body, size_t bodyLen,
                   const X25519Key& challengeKey, TCommandHead* cmdHead,
                   std::vector<uint8_t>* plain);

// The device's side, step two: checks the proof with the device's current secret.
bool CheckCommandProof(const THeader& head, const TCommandHead& cmdHead, const uint8_t* body,
                       size_t bodyLen, const char* user, const char* secret);

}  // namespace ostrawick::wire
