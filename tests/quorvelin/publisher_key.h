#pragma once
// A publisher's key pair made for one test: its public key as a PEM file, and detached
// signatures of files made with its private key (Ed25519, or RSA or ECDSA over SHA-256).
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/run_tool.h"

namespace testsupport {

class PublisherKey {
public:
    enum class Kind { Ed25519, Rsa, Ecdsa };

    explicit PublisherKey(Kind kind = Kind::Ed25519) : m_kind(kind) {
        switch (kind) {
            case Kind::Ed25519:
                m_key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
                break;
            case Kind::Rsa:
                m_key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048)));
                break;
            case Kind::Ecdsa:
                m_key.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
                break;
        }
    }

    bool Valid() const { return m_key != nullptr; }

    // Writes the public key as PEM to path.
    bool WritePublicKey(const std::string& path) const {
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr) {
            return false;
        }
        const bool ok = PEM_write_PUBKEY(file, m_key.get()) == 1;
        return std::fclose(file) == 0 && ok;
    }

    // The signature of the bytes of the file at path.
    std::string Sign(const std::string& path) const {
        const std::string data = ReadFileBytes(path);
        std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        const EVP_MD* md = m_kind == Kind::Ed25519 ? nullptr : EVP_sha256();
        size_t length = 0;
        if (ctx == nullptr ||
            EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, m_key.get()) != 1 ||
            EVP_DigestSign(ctx.get(), nullptr, &length,
                           reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
            return {};
        }
        std::string signature(length, '\0');
        if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                           reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1) {
            return {};
        }
        signature.resize(length);
        return signature;
    }

private:
    Kind m_kind;
    std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> m_key{nullptr, EVP_PKEY_free};
};

}  // namespace testsupport
