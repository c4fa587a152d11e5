#pragma once
// The check of a multipart firmware upload while its body streams in: the boundary line, the
// part head, the closing boundary line, a single part, and the package against the prepare
// request's announcement. The camera keeps a few kilobytes of the body, never the package: the
// package is counted and hashed as it passes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "devsim/package_digest.h"

namespace devsim {

// Bytes at the start of the package that the prepare request's check text covers.
inline constexpr size_t kUpgradeCheckBytes = 192;
// The longest boundary line and part head the camera reads before the package.
inline constexpr size_t kMaxPartHead = 64 * 1024;

// The last accepted prepare request.
struct PrepareRecord {
    uint64_t fileLength = 0;
    uint32_t sendLenMax = 0;
    std::string checkData;
};

// The last upload, as the camera read it.
struct UploadRecord {
    bool complete = false;      // the package arrived whole and passed every check
    std::string problem;        // what was wrong; empty when complete
    std::string head;           // the request head, its empty line included
    std::string fieldName;      // the part's form field name
    std::string fileName;       // the part's file name
    uint64_t packageBytes = 0;  // the length of a complete upload's package
    std::string packageDigest;  // PackageDigest of a complete upload's package
};

class UploadCheck {
public:
    // head: the request head; bodyLength: the body's length (its Content-Length); prepared: the
    // last accepted prepare request, if any.
    UploadCheck(std::string_view head, size_t bodyLength, std::optional<PrepareRecord> prepared);
    UploadCheck(const UploadCheck&) = delete;
    UploadCheck& operator=(const UploadCheck&) = delete;

    // The next bytes of the body, in order; bytes beyond its length are not looked at.
    void Add(std::string_view bytes);

    // After the whole body: fills the record's problem (the first one found, "" when the
    // upload is sound), its field and file names and, for a sound upload, the package's length
    // and digest.
    void Finish(UploadRecord* record);

private:
    // Reads the boundary line and the part head from m_front; true once the part head is
    // complete and sound.
    bool ReadFront();
    // Body bytes at body offset `at`, behind the part head.
    void AddBehindHead(std::string_view bytes, size_t at);
    // Bytes that are surely package bytes.
    void AddPackage(std::string_view bytes);

    std::optional<PrepareRecord> m_prepared;
    size_t m_bodyLength;
    size_t m_seen = 0;        // body bytes given so far
    std::string m_problem;    // the first problem found
    std::string m_delimiter;  // "--" and the boundary
    std::string m_separator;  // CR LF and the delimiter: never part of a package
    std::optional<std::boyer_moore_horspool_searcher<std::string::const_iterator>> m_searcher;
    std::string m_front;  // the body up to the package: boundary line and part head
    bool m_inPackage = false;
    size_t m_packageStart = 0;  // body offset of the package
    size_t m_tailStart = 0;     // body offset from which bytes wait for the closing line's check
    std::string m_tail;
    std::string m_carry;  // the last package bytes, for a separator across two pieces
    bool m_twoParts = false;
    std::string m_checkBytes;  // the package's first kUpgradeCheckBytes
    uint64_t m_packageBytes = 0;
    PackageHasher m_hasher;
    std::string m_fieldName;
    std::string m_fileName;
};

}  // namespace devsim
