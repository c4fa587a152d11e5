/*
 * Computes SHA-256 digests as lower-case hex text, either over pieces added one after another or
 * in one call for bytes already in memory. The hasher keeps its OpenSSL context behind a private
 * struct and restarts it whenever the digest is read, so the next input can follow at once.
 */
#include "devsim/package_digest.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace devsim {

struct PackageHasher::Context {
    Context() : md(EVP_MD_CTX_new()) {
        if (md == nullptr || EVP_DigestInit_ex(md, EVP_sha256(), nullptr) != 1) {
            // A throwing constructor gets no destructor call, so the context is freed here.
            // EVP_MD_CTX_free accepts null.
            EVP_MD_CTX_free(md);
            throw std::runtime_error("devsim: SHA-256 is not available");
        }
    }
    ~Context() { EVP_MD_CTX_free(md); }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    EVP_MD_CTX* md;
};

PackageHasher::PackageHasher() : m_context(std::make_unique<Context>()) {}

PackageHasher::~PackageHasher() = default;

void PackageHasher::Add(std::string_view bytes) {
    EVP_DigestUpdate(m_context->md, bytes.data(), bytes.size());
}

std::string PackageHasher::Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->md, digest, &length);
    EVP_DigestInit_ex(m_context->md, EVP_sha256(), nullptr);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xAF becomes "af".
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

std::string PackageDigest(std::string_view bytes) {
    PackageHasher hasher;
    hasher.Add(bytes);
    return hasher.Hex();
}

}  // namespace devsim
