/*
 * Builds and parses the protocol's datagrams and carries commands encrypted under a key made for
 * one exchange. EncodeCommand checks sizes, makes a key pair, derives the session key from the
 * challenge, encrypts, adds the proof and hands the body to BuildDatagram. The receiver runs
 * ParseDatagram, then DecodeCommand, and passes the resulting head with the same body to
 * CheckCommandProof. Both directions go through SessionKey, AdditionalData, CommandProof and
 * CommandPayloadSize, so a change to one of these must reach both ends together. No state is kept
 * between calls.
 */
#include "wire/ostrawick_wire.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>

namespace ostrawick::wire {
namespace {

constexpr char kSessionLabel[] = "ostrawick-session";
constexpr size_t kKeyLen = 32;
constexpr size_t kPubLen = 32;

void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Shifting instead of copying memory gives the same bytes on any host: kMagic, 0x4B575453, is
// stored as 53 54 57 4B.
void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

uint16_t GetLe16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Starts at the highest byte and shifts it up as lower ones arrive, so 53 54 57 4B gives back
// 0x4B575453. Reading bytes also means p needs no alignment.
uint32_t GetLe32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// Owners of OpenSSL objects.
struct PkeyFree {
    // unique_ptr calls its deleter only for a non-null pointer, so each early return below can
    // leave without releasing anything by hand.
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

// Borrows its bytes; they must outlive the Sha256 call that reads them.
struct Piece {
    const void* data;
    size_t len;
};

// SHA-256 over the concatenated pieces. On a failure of the library the digest is all zeros,
// which derives keys that match nothing the other side computes.
template <size_t N>
void Sha256(const Piece (&pieces)[N], uint8_t out[32]) {
    MdCtxPtr ctx(EVP_MD_CTX_new());
    // ok carries the first failure forward: the loop stops and the digest is not finalised.
    bool ok = ctx && EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) == 1;
    for (size_t i = 0; ok && i < N; ++i) {
        ok = EVP_DigestUpdate(ctx.get(), pieces[i].data, pieces[i].len) == 1;
    }
    unsigned int len = 32;
    if (!ok || EVP_DigestFinal_ex(ctx.get(), out, &len) != 1) {
        std::memset(out, 0, 32);
    }
}

// The bytes the GCM tag also covers: the addressed device and what the command is, so a
// ciphertext cannot be replayed under another MAC or command code.
void AdditionalData(const uint8_t mac[6], const TCommandHead& head, uint8_t out[6 + 1 + 16 + 32]) {
    std::memcpy(out, mac, 6);
    out[6] = head.byCmd;
    std::memcpy(out + 7, head.abyNonce, 16);
    std::memcpy(out + 23, head.abyClientPub, 32);
}

// Writes len bytes to cipher, as GCM does not pad, and the tag separately. In EncodeCommand tag
// points into head itself; that works because head is read for the key setup and additional data
// before the tag is written, and abyTag is not among the fields read.
bool GcmEncrypt(const uint8_t key[32], const TCommandHead& head, const uint8_t mac[6],
                const uint8_t* plain, size_t len, uint8_t* cipher, uint8_t tag[16]) {
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        return false;
    }
    uint8_t aad[55];
    AdditionalData(mac, head, aad);
    int outLen = 0;
    // The order matters: choose the cipher, set the IV length, and only then give key and IV, so
    // that the IV is read with the right length. The update with a null output feeds the
    // additional data and must come before any plaintext.
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key, head.abyIv) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &outLen, aad, sizeof(aad)) != 1) {
        return false;
    }
    if (len > 0 &&
        EVP_EncryptUpdate(ctx.get(), cipher, &outLen, plain, static_cast<int>(len)) != 1) {
        return false;
    }
    // GCM has no bytes left to flush here, but the tag can be fetched only after the final call.
    int finalLen = 0;
    if (EVP_EncryptFinal_ex(ctx.get(), cipher + outLen, &finalLen) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag) != 1) {
        return false;
    }
    return true;
}

// Mirrors GcmEncrypt. The bytes in plain are unverified until the final call succeeds, so on false
// the caller must discard them, as DecodeCommand does by wiping its buffer.
bool GcmDecrypt(const uint8_t key[32], const TCommandHead& head, const uint8_t mac[6],
                const uint8_t* cipher, size_t len, uint8_t* plain) {
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    if (!ctx) {
        return false;
    }
    uint8_t aad[55];
    AdditionalData(mac, head, aad);
    // OpenSSL's control call takes a non-const pointer, hence the copy out of the const head.
    uint8_t tag[16];
    std::memcpy(tag, head.abyTag, sizeof(tag));
    int outLen = 0;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key, head.abyIv) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &outLen, aad, sizeof(aad)) != 1) {
        return false;
    }
    if (len > 0 &&
        EVP_DecryptUpdate(ctx.get(), plain, &outLen, cipher, static_cast<int>(len)) != 1) {
        return false;
    }
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, tag) != 1) {
        return false;
    }
    // This is where the tag is compared; a changed ciphertext, MAC, command code, nonce or client
    // key makes it fail.
    int finalLen = 0;
    return EVP_DecryptFinal_ex(ctx.get(), plain + outLen, &finalLen) == 1;
}

// Reads the command head of a Command body and checks its sizes; cipher points after the head.
bool ReadCommandHead(const uint8_t* body, size_t bodyLen, TCommandHead* head,
                     const uint8_t** cipher) {
    // The length check comes first so that the copy below stays inside the body and the later
    // subtraction cannot wrap.
    if (body == nullptr || bodyLen < sizeof(TCommandHead)) {
        return false;
    }
    std::memcpy(head, body, sizeof(TCommandHead));
    // The copied field holds wire byte order, so it is replaced by the host value. The rest of the
    // head is single bytes and needs no conversion.
    head->wPlainLen = GetLe16(body + offsetof(TCommandHead, wPlainLen));
    const int payload = CommandPayloadSize(head->byCmd);
    if (payload < 0) {
        return false;
    }
    // The command code fixes the length, and both the declared and the actual size must equal it.
    // A reboot needs 32 + 0 = 32 bytes after the 114-byte head, a body of 146; an activation needs
    // 32 + 128 = 160, a body of 274.
    const size_t plainLen = sizeof(TCmdUser) + static_cast<size_t>(payload);
    if (head->wPlainLen != plainLen || bodyLen - sizeof(TCommandHead) != plainLen) {
        return false;
    }
    *cipher = body + sizeof(TCommandHead);
    return true;
}

}  // namespace

// EncodeCommand checks the caller's payload against this and ReadCommandHead the received body, so
// a new command must be added here before either accepts it. Zero means a known command with only
// the user name, which is why unknown codes need a negative value.
int CommandPayloadSize(uint8_t cmd) {
    switch (cmd) {
        case kCmdReboot:
        case kCmdReset:
        case kCmdBWList:
        case kCmdSSH:
        case kCmdPwdRecover:
            return 0;
        case kCmdActive:
            return sizeof(TCmdActive);
        case kCmdNewPwd:
            return sizeof(TCmdNewPwd);
        case kCmdNetPrm:
            return sizeof(TCmdNetPrm);
        case kCmdFalmorSvrPrm:
            return 70;
        case kCmdUpgrade:
        case kCmdImportCfg:
            return 415;
        default:
            return -1;
    }
}

void BuildDatagram(uint8_t kind, uint32_t seq, const uint8_t mac[6], const void* body,
                   size_t bodyLen, std::vector<uint8_t>* out) {
    // Zero filling settles what is not written later: wReserved, the MAC when mac is null, and the
    // body when bodyLen is positive but body is null.
    out->assign(sizeof(THeader) + bodyLen, 0);
    uint8_t* p = out->data();
    PutLe32(p + offsetof(THeader, dwMagic), kMagic);
    p[offsetof(THeader, byVersion)] = kVersion;
    p[offsetof(THeader, byKind)] = kind;
    PutLe32(p + offsetof(THeader, dwSeq), seq);
    if (mac != nullptr) {
        std::memcpy(p + offsetof(THeader, abyMac), mac, 6);
    }
    PutLe16(p + offsetof(THeader, wBodyLen), static_cast<uint16_t>(bodyLen));
    if (bodyLen > 0 && body != nullptr) {
        std::memcpy(p + sizeof(THeader), body, bodyLen);
    }
}

bool ParseDatagram(const uint8_t* data, size_t len, THeader* head, const uint8_t** body) {
    // The minimum of 20 bytes must be checked before the header is read and before its size is
    // subtracted from len.
    if (data == nullptr || len < sizeof(THeader) || len > kMaxDatagram) {
        return false;
    }
    // Filled locally so that the caller's head and body stay untouched when the datagram is
    // rejected. The kind is not judged here; DecodeCommand checks it for commands.
    THeader h{};
    h.dwMagic = GetLe32(data + offsetof(THeader, dwMagic));
    h.byVersion = data[offsetof(THeader, byVersion)];
    h.byKind = data[offsetof(THeader, byKind)];
    h.wReserved = GetLe16(data + offsetof(THeader, wReserved));
    h.dwSeq = GetLe32(data + offsetof(THeader, dwSeq));
    std::memcpy(h.abyMac, data + offsetof(THeader, abyMac), 6);
    h.wBodyLen = GetLe16(data + offsetof(THeader, wBodyLen));
    if (h.dwMagic != kMagic || h.byVersion != kVersion ||
        static_cast<size_t>(h.wBodyLen) != len - sizeof(THeader)) {
        return false;
    }
    *head = h;
    if (body != nullptr) {
        *body = data + sizeof(THeader);
    }
    return true;
}

// Keeps OpenSSL types out of the header. The public half is stored as raw bytes so that Public can
// return a pointer, which lasts until the key is regenerated, assigned to, moved away and
// destroyed, or destroyed.
struct X25519Key::Impl {
    PkeyPtr key;
    uint8_t pub[kPubLen] = {};
};

// These are defaulted here, not in the header, because destroying the unique_ptr needs the
// complete Impl. A moved-from key has no Impl, so Valid returns false for it.
X25519Key::X25519Key() = default;
X25519Key::~X25519Key() = default;
X25519Key::X25519Key(X25519Key&& other) noexcept = default;
X25519Key& X25519Key::operator=(X25519Key&& other) noexcept = default;

bool X25519Key::Generate() {
    // Works on a new Impl and installs it only at the end, so a failed call leaves an earlier key
    // pair in place.
    auto impl = std::make_unique<Impl>();
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr));
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1) {
        return false;
    }
    EVP_PKEY* raw = nullptr;
    if (EVP_PKEY_keygen(ctx.get(), &raw) != 1) {
        return false;
    }
    // Takes ownership before the next call can fail, so the raw key is freed on that return too.
    impl->key.reset(raw);
    size_t pubLen = kPubLen;
    if (EVP_PKEY_get_raw_public_key(raw, impl->pub, &pubLen) != 1 || pubLen != kPubLen) {
        return false;
    }
    impl_ = std::move(impl);
    return true;
}

bool X25519Key::Valid() const {
    return impl_ != nullptr && impl_->key != nullptr;
}

const uint8_t* X25519Key::Public() const {
    return Valid() ? impl_->pub : nullptr;
}

// Does not change the key, so it can be called again with another peer. It needs a successful
// Generate first and returns false without one.
bool X25519Key::Derive(const uint8_t peerPub[32], uint8_t shared[32]) const {
    if (!Valid() || peerPub == nullptr) {
        return false;
    }
    PkeyPtr peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPub, kPubLen));
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new(impl_->key.get(), nullptr));
    if (!peer || !ctx || EVP_PKEY_derive_init(ctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1) {
        return false;
    }
    size_t len = kKeyLen;
    // OpenSSL refuses a result of all zeros, which is what a low-order peer key gives.
    if (EVP_PKEY_derive(ctx.get(), shared, &len) != 1 || len != kKeyLen) {
        // Clears whatever a failed derivation may have left in the caller's buffer. The earlier
        // failure returns have not written to it.
        OPENSSL_cleanse(shared, kKeyLen);
        return false;
    }
    return true;
}

bool RandomBytes(uint8_t* buf, size_t len) {
    // An empty request succeeds even with a null buffer.
    if (len == 0) {
        return true;
    }
    return buf != nullptr && RAND_bytes(buf, static_cast<int>(len)) == 1;
}

void SessionKey(const uint8_t shared[32], const uint8_t nonce[16], uint8_t key[32]) {
    // The minus one leaves out the label's terminating zero, so the digest covers 17 + 32 + 16 =
    // 65 bytes. Including it would change every session key.
    const Piece pieces[] = {{kSessionLabel, sizeof(kSessionLabel) - 1}, {shared, 32}, {nonce, 16}};
    Sha256(pieces, key);
}

// The head's tag must already be filled in, because the proof covers it. Writing the result into
// head.abyProof, as EncodeCommand does, is fine since that field is not part of the data.
void CommandProof(const char* user, const char* secret, const uint8_t mac[6],
                  const TCommandHead& head, const uint8_t* cipher, size_t cipherLen,
                  uint8_t proof[32]) {
    const char* u = user != nullptr ? user : "";
    const char* s = secret != nullptr ? secret : "";
    uint8_t key[32];
    // User "ann" with secret "x1" hashes the six bytes ann:x1. Null strings count as empty, and no
    // terminator is included.
    const Piece pieces[] = {{u, std::strlen(u)}, {":", 1}, {s, std::strlen(s)}};
    Sha256(pieces, key);

    std::vector<uint8_t> data;
    // The fixed fields take 83 bytes, so a reboot with its 32 bytes of ciphertext authenticates
    // 115. Their order must be the same on both ends.
    data.reserve(6 + 1 + 16 + 32 + 12 + 16 + cipherLen);
    data.insert(data.end(), mac, mac + 6);
    data.push_back(head.byCmd);
    data.insert(data.end(), head.abyNonce, head.abyNonce + 16);
    data.insert(data.end(), head.abyClientPub, head.abyClientPub + 32);
    data.insert(data.end(), head.abyIv, head.abyIv + 12);
    data.insert(data.end(), head.abyTag, head.abyTag + 16);
    if (cipherLen > 0) {
        data.insert(data.end(), cipher, cipher + cipherLen);
    }
    unsigned int outLen = 32;
    if (HMAC(EVP_sha256(), key, sizeof(key), data.data(), data.size(), proof, &outLen) == nullptr) {
        // A failed HMAC leaves a proof that matches nothing a device computes.
        std::memset(proof, 0, 32);
    }
    OPENSSL_cleanse(key, sizeof(key));
}

// An ordinary memcmp may stop at the first difference, and its duration would then show how much
// of a proof matched.
bool ProofEquals(const uint8_t a[32], const uint8_t b[32]) {
    return CRYPTO_memcmp(a, b, 32) == 0;
}

bool EncodeCommand(uint32_t seq, const uint8_t mac[6], uint8_t cmd, const char* user,
                   const char* secret, const TChallengeBody& challenge, const void* payload,
                   size_t payloadLen, std::vector<uint8_t>* out) {
    const int expected = CommandPayloadSize(cmd);
    if (mac == nullptr || out == nullptr || expected < 0 ||
        payloadLen != static_cast<size_t>(expected) || (payloadLen > 0 && payload == nullptr)) {
        return false;
    }
    const char* u = user != nullptr ? user : "";
    // At most 31 bytes, so the zero-filled 32-byte field keeps its terminator.
    if (std::strlen(u) >= sizeof(TCmdUser::szUser)) {
        return false;
    }
    const size_t plainLen = sizeof(TCmdUser) + payloadLen;

    X25519Key mine;
    if (!mine.Generate()) {
        return false;
    }
    // GcmEncrypt authenticates the command code, nonce and client key and reads the IV, so these
    // must be set before it runs. The tag and the proof are filled in afterwards, in that order.
    TCommandHead head{};
    head.byCmd = cmd;
    std::memcpy(head.abyNonce, challenge.abyNonce, sizeof(head.abyNonce));
    std::memcpy(head.abyClientPub, mine.Public(), sizeof(head.abyClientPub));
    if (!RandomBytes(head.abyIv, sizeof(head.abyIv))) {
        return false;
    }
    head.wPlainLen = static_cast<uint16_t>(plainLen);

    uint8_t shared[32];
    if (!mine.Derive(challenge.abyDevicePub, shared)) {
        return false;
    }
    uint8_t key[32];
    // The shared secret is wiped as soon as the session key exists, as nothing later needs it.
    SessionKey(shared, challenge.abyNonce, key);
    OPENSSL_cleanse(shared, sizeof(shared));

    std::vector<uint8_t> plain(plainLen, 0);
    std::memcpy(plain.data(), u, std::strlen(u));
    if (payloadLen > 0) {
        std::memcpy(plain.data() + sizeof(TCmdUser), payload, payloadLen);
    }
    // The ciphertext is written straight into its final place behind the head, whose own bytes are
    // copied in later.
    std::vector<uint8_t> body(sizeof(TCommandHead) + plainLen, 0);
    uint8_t* cipher = body.data() + sizeof(TCommandHead);
    const bool sealed = GcmEncrypt(key, head, mac, plain.data(), plainLen, cipher, head.abyTag);
    // Wiping comes before the check of sealed so that a failed encryption does not leave the
    // plaintext or key behind.
    OPENSSL_cleanse(plain.data(), plain.size());
    OPENSSL_cleanse(key, sizeof(key));
    if (!sealed) {
        return false;
    }
    CommandProof(u, secret, mac, head, cipher, plainLen, head.abyProof);

    // The copy waits until tag and proof are in head; an earlier one would send zeros for them.
    // The length is then rewritten in wire byte order.
    std::memcpy(body.data(), &head, sizeof(head));
    PutLe16(body.data() + offsetof(TCommandHead, wPlainLen), head.wPlainLen);
    BuildDatagram(kCommand, seq, mac, body.data(), body.size(), out);
    return true;
}

// The outputs change only on success. A key belonging to another challenge gives a different
// session key, so the tag check fails.
bool DecodeCommand(const THeader& head, const uint8_t* body, size_t bodyLen,
                   const X25519Key& challengeKey, TCommandHead* cmdHead,
                   std::vector<uint8_t>* plain) {
    if (cmdHead == nullptr || plain == nullptr || head.byKind != kCommand) {
        return false;
    }
    TCommandHead h{};
    const uint8_t* cipher = nullptr;
    if (!ReadCommandHead(body, bodyLen, &h, &cipher)) {
        return false;
    }
    uint8_t shared[32];
    if (!challengeKey.Derive(h.abyClientPub, shared)) {
        return false;
    }
    uint8_t key[32];
    SessionKey(shared, h.abyNonce, key);
    OPENSSL_cleanse(shared, sizeof(shared));
    std::vector<uint8_t> out(h.wPlainLen, 0);
    const bool opened = GcmDecrypt(key, h, head.abyMac, cipher, h.wPlainLen, out.data());
    OPENSSL_cleanse(key, sizeof(key));
    if (!opened) {
        OPENSSL_cleanse(out.data(), out.size());
        return false;
    }
    // Wipes the caller's earlier plaintext, because the move below would free that memory with its
    // contents intact.
    if (!plain->empty()) {
        OPENSSL_cleanse(plain->data(), plain->size());
    }
    *plain = std::move(out);
    *cmdHead = h;
    return true;
}

bool CheckCommandProof(const THeader& head, const TCommandHead& cmdHead, const uint8_t* body,
                       size_t bodyLen, const char* user, const char* secret) {
    TCommandHead h{};
    const uint8_t* cipher = nullptr;
    if (!ReadCommandHead(body, bodyLen, &h, &cipher)) {
        return false;
    }
    // The body is the authority; a head that differs from it is the caller's mistake.
    if (std::memcmp(&h, &cmdHead, sizeof(h)) != 0) {
        // The records can be compared bytewise because they are packed and DecodeCommand read its
        // head through the same ReadCommandHead, with the length in host order.
        return false;
    }
    uint8_t proof[32];
    CommandProof(user, secret, head.abyMac, h, cipher, h.wPlainLen, proof);
    // The result is held so that the computed proof can be wiped before returning.
    const bool ok = ProofEquals(proof, h.abyProof);
    OPENSSL_cleanse(proof, sizeof(proof));
    return ok;
}

}  // namespace ostrawick::wire
