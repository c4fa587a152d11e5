/*
 * Downloads an update file and puts it at its target only after the requested checks have passed.
 * FetchUpdateFile works in a temporary folder beside the target: it downloads, compares the
 * SHA-256 if one is given, verifies a detached signature if one is demanded, sets the mode and
 * finally renames. Any failure returns a code before the rename, so a file already at the target
 * stays as it was. The file, key and OpenSSL handles are held by owners that release them on every
 * return path.
 */
#include "update_fetch.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <cstdint>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

namespace {

struct MdCtxFree {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose,
// which must not be given null.
struct FileClose {
    void operator()(FILE* file) const { std::fclose(file); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

// Longest signature file read; a signature of any of the accepted kinds is far shorter.
constexpr size_t kMaxSignatureBytes = 16 * 1024;

// The whole file, or nothing when it cannot be read or is longer than max.
std::optional<std::vector<unsigned char>> ReadWholeFile(const std::string& path, size_t max) {
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "rbe"));
    if (file == nullptr) {
        return std::nullopt;
    }
    std::vector<unsigned char> bytes;
    std::vector<unsigned char> buffer(64 * 1024);
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        // Checked before the block is added, so the result never exceeds max. A file of exactly
        // max bytes is accepted; with SIZE_MAX there is no practical limit.
        if (bytes.size() + n > max) {
            return std::nullopt;
        }
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(n));
    }
    // fread returns 0 both at the end of the file and on an error; without this test a partly read
    // file would pass as whole.
    if (std::ferror(file.get()) != 0) {
        return std::nullopt;
    }
    return bytes;
}

// A folder of this process's own (mode 0700) beside a path, removed with what it holds.
class PrivateFolder {
public:
    explicit PrivateFolder(const std::string& besidePath) {
        const std::filesystem::path parent = std::filesystem::path(besidePath).parent_path();
        std::string pattern =
            (parent.empty() ? std::string(".") : parent.string()) + "/.quorvelin-download-XXXXXX";
        // mkdtemp replaces the six X characters in place, so pattern then holds the real name. On
        // failure m_path stays empty, which is how the caller recognises it.
        if (mkdtemp(pattern.data()) != nullptr) {
            m_path = pattern;
        }
    }
    ~PrivateFolder() {
        if (!m_path.empty()) {
            std::error_code ec;
            // The overload with an error code reports a failed removal without throwing, which a
            // destructor must not do.
            std::filesystem::remove_all(m_path, ec);
        }
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

bool IsHexDigest(const std::string& text) {
    if (text.size() != 64) {
        return false;
    }
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c)) == 0) {
            return false;
        }
    }
    return true;
}

bool SameDigest(const std::string& expected, const std::string& actual) {
    // An actual digest left empty by a failed FileSha256Hex differs in length from the 64 digits
    // required and so counts as a mismatch.
    if (!IsHexDigest(expected) || actual.size() != expected.size()) {
        return false;
    }
    for (size_t i = 0; i < expected.size(); ++i) {
        // Only the expected digit is lowered, because FileSha256Hex writes lower case: an expected
        // "A7" matches "a7".
        if (std::tolower(static_cast<unsigned char>(expected[i])) != actual[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string FileSha256Hex(const std::string& path) {
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "rbe"));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (file == nullptr || ctx == nullptr ||
        EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        return {};
    }
    std::vector<unsigned char> buffer(64 * 1024);
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        if (EVP_DigestUpdate(ctx.get(), buffer.data(), n) != 1) {
            return {};
        }
    }
    if (std::ferror(file.get()) != 0) {
        return {};
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest.data(), &length) != 1) {
        return {};
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xA7 gives "a" and then "7". The 32 bytes of a SHA-256 become
        // 64 digits.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0F];
    }
    return hex;
}

bool VerifyFileSignature(const std::string& file, const std::string& signature,
                         const std::string& publicKey) {
    std::unique_ptr<FILE, FileClose> keyFile(std::fopen(publicKey.c_str(), "rbe"));
    if (keyFile == nullptr) {
        return false;
    }
    std::unique_ptr<EVP_PKEY, PkeyFree> key(
        PEM_read_PUBKEY(keyFile.get(), nullptr, nullptr, nullptr));
    const auto sig = ReadWholeFile(signature, kMaxSignatureBytes);
    // The whole file is held in memory because EVP_DigestVerify takes the data in one call, the
    // only form Ed25519 and Ed448 support.
    const auto data = ReadWholeFile(file, SIZE_MAX);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    if (key == nullptr || !sig || sig->empty() || !data || ctx == nullptr) {
        return false;
    }
    // Ed25519 and Ed448 hash inside the signature scheme; the others sign a SHA-256.
    const int type = EVP_PKEY_get_base_id(key.get());
    const EVP_MD* md = type == EVP_PKEY_ED25519 || type == EVP_PKEY_ED448 ? nullptr : EVP_sha256();
    // Both calls can return 0 or a negative number on failure, so only exactly 1 is taken as
    // success.
    return EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), sig->data(), sig->size(), data->data(), data->size()) == 1;
}

int FetchUpdateFile(const TUpdateFetch& fetch) {
    if (fetch.url.empty()) {
        return HTTP_DL_EMPTY_URL;
    }
    if (fetch.target.empty()) {
        return HTTP_DL_EMPTY_PATH;
    }
    // Lying beside the target keeps the folder on the same file system in the usual case, which
    // rename needs. It is removed on every return, with the signature or a rejected download in
    // it.
    const PrivateFolder folder(fetch.target);
    if (folder.Path().empty()) {
        return UPD_FETCH_NO_FOLDER;
    }
    const std::string part =
        folder.Path() + "/" + std::filesystem::path(fetch.target).filename().string();
    const int rc = HttpDownloadFile(fetch.url, part, fetch.progress);
    // Codes from HttpDownloadFile are passed on unchanged, so a caller must expect them beside the
    // UPD_FETCH ones.
    if (rc != HTTP_DL_OK) {
        return rc;
    }
    // An empty sha256 skips this comparison; a malformed one does not, and ends as a mismatch.
    if (!fetch.sha256.empty() && !SameDigest(fetch.sha256, FileSha256Hex(part))) {
        return UPD_FETCH_HASH_MISMATCH;
    }
    if (fetch.bSigned) {
        const std::string signature = folder.Path() + "/signature";
        // The tests run left to right: without a publisher key nothing more is downloaded, and
        // verification starts only once the signature has arrived.
        if (fetch.publisherKey.empty() ||
            HttpDownloadFile(fetch.signatureUrl, signature) != HTTP_DL_OK ||
            !VerifyFileSignature(part, signature, fetch.publisherKey)) {
            return UPD_FETCH_BAD_SIGNATURE;
        }
    }
    // Done before the rename, so the file already has its final mode when it appears under the
    // target name.
    if (fetch.bExecutable && chmod(part.c_str(), 0700) != 0) {
        return UPD_FETCH_NOT_PLACED;
    }
    // rename replaces an existing target in one step, so other processes see either the old file
    // or the complete new one.
    if (std::rename(part.c_str(), fetch.target.c_str()) != 0) {
        return UPD_FETCH_NOT_PLACED;
    }
    return HTTP_DL_OK;
}
