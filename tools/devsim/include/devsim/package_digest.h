#pragma once
// The digest by which the simulated camera records a firmware package it received, so that a
// test compares a package of any size without the camera keeping its bytes.
#include <memory>
#include <string>
#include <string_view>

namespace devsim {

// SHA-256 over bytes given piece by piece.
class PackageHasher {
public:
    PackageHasher();
    ~PackageHasher();
    PackageHasher(const PackageHasher&) = delete;
    PackageHasher& operator=(const PackageHasher&) = delete;

    void Add(std::string_view bytes);
    // The digest of everything added, as 64 lowercase hexadecimal digits; the hasher then starts
    // again from nothing.
    std::string Hex();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// The digest of the bytes, as the camera records it.
std::string PackageDigest(std::string_view bytes);

}  // namespace devsim
