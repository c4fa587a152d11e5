/*
 * Checks a streamed multipart/form-data upload that must hold exactly one part, the package. The
 * constructor takes the boundary from the request head; Add gathers bytes until ReadFront has
 * accepted the whole part head, then hashes the package while holding back the last bytes, which
 * may be the closing line. Finish strips that line, hands the rest of the tail to the hash and
 * compares length and first bytes with the prepare record. The first problem stored in m_problem
 * stays and stops further checks. Finish belongs after the last Add and runs once, since it feeds
 * the hash itself.
 */
#include "devsim/upload_check.h"

#include <algorithm>
#include <utility>

#include "devsim/http_head.h"
#include "devsim/login_proof.h"

namespace devsim {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kEmptyLine = "\r\n\r\n";

}  // namespace

UploadCheck::UploadCheck(std::string_view head, size_t bodyLength,
                         std::optional<PrepareRecord> prepared)
    : m_prepared(std::move(prepared)), m_bodyLength(bodyLength) {
    // The head: a multipart form with its boundary.
    const auto type = HeaderValue(head, "content-type");
    if (!type || Lower(*type).rfind("multipart/form-data", 0) != 0) {
        m_problem = "the upload is not multipart/form-data";
        return;
    }
    const auto boundary = HeaderParam(*type, "boundary");
    if (!boundary || boundary->empty()) {
        m_problem = "the upload head names no boundary";
        return;
    }
    m_delimiter = "--" + *boundary;
    m_separator = std::string(kCrLf) + m_delimiter;
    // The searcher is built from iterators into m_separator, so that string must be complete here
    // and stay unchanged afterwards.
    m_searcher.emplace(m_separator.cbegin(), m_separator.cend());
}

void UploadCheck::Add(std::string_view bytes) {
    const size_t at = m_seen;
    // Bytes beyond the announced body length are dropped: with a length of 100 and 90 bytes seen,
    // a piece of 25 is cut to 10.
    bytes = bytes.substr(0, m_bodyLength - std::min(m_bodyLength, at));
    m_seen += bytes.size();
    if (!m_problem.empty()) {
        return;
    }
    if (m_inPackage) {
        AddBehindHead(bytes, at);
        return;
    }
    const size_t take = std::min(bytes.size(), kMaxPartHead - m_front.size());
    m_front.append(bytes.substr(0, take));
    if (!ReadFront()) {
        if (m_problem.empty() && m_front.size() >= kMaxPartHead) {
            m_problem = "the part head does not end";
        }
        return;
    }
    // Package bytes that came with the end of the part head, and those behind them.
    const std::string rest = m_front.substr(m_packageStart);
    // The package bytes were copied out first, because this cut removes them. m_front has gathered
    // the body from its first byte, so an index in it is also a body offset.
    m_front.resize(m_packageStart);
    AddBehindHead(rest, m_packageStart);
    AddBehindHead(bytes.substr(take), at + take);
}

// False means either that more bytes are needed or that the part is refused; only m_problem tells
// the two apart. Each call parses m_front again from its start.
bool UploadCheck::ReadFront() {
    // The part: its boundary line, its head and its empty line.
    const std::string line = m_delimiter + std::string(kCrLf);
    const size_t have = std::min(m_front.size(), line.size());
    if (m_front.compare(0, have, line, 0, have) != 0) {
        m_problem = "the body does not begin with the boundary line";
        return false;
    }
    if (m_front.size() < line.size()) {
        return false;
    }
    const size_t headStart = line.size();
    // The search starts at the CRLF that ends the boundary line, so a part without any header line
    // is found too; partHead is then empty.
    const size_t headEnd = m_front.find(kEmptyLine, headStart - kCrLf.size());
    if (headEnd == std::string::npos) {
        return false;
    }
    const std::string_view partHead =
        std::string_view(m_front).substr(headStart, headEnd - headStart + kCrLf.size());
    const auto disposition = HeaderValue(partHead, "content-disposition");
    if (!disposition || Lower(*disposition).rfind("form-data", 0) != 0) {
        m_problem = "the part is not form-data";
        return false;
    }
    m_fieldName = HeaderParam(*disposition, "name").value_or("");
    m_fileName = HeaderParam(*disposition, "filename").value_or("");
    if (m_fieldName != "file" || m_fileName.empty()) {
        m_problem = "the part is not the file field with a file name";
        return false;
    }
    const auto partType = HeaderValue(partHead, "content-type");
    if (!partType || Lower(*partType) != "application/octet-stream") {
        m_problem = "the part is not application/octet-stream";
        return false;
    }
    const auto encoding = HeaderValue(partHead, "content-transfer-encoding");
    if (encoding && Lower(*encoding) != "binary") {
        m_problem = "the part's transfer encoding is not binary";
        return false;
    }
    m_inPackage = true;
    m_packageStart = headEnd + kEmptyLine.size();
    // The longest closing line ("\r\n--boundary--\r\n") is held back until the body is whole.
    const size_t longestClosing = m_separator.size() + 4;
    m_tailStart = std::max(m_packageStart, m_bodyLength - std::min(m_bodyLength, longestClosing));
    return true;
}

void UploadCheck::AddBehindHead(std::string_view bytes, size_t at) {
    if (at < m_tailStart) {
        // A piece may straddle the tail start: 20 bytes at offset 950 with the tail at 957 give 7
        // to the package and 13 to the tail.
        const size_t sure = std::min(bytes.size(), m_tailStart - at);
        AddPackage(bytes.substr(0, sure));
        bytes.remove_prefix(sure);
    }
    m_tail.append(bytes);
}

void UploadCheck::AddPackage(std::string_view bytes) {
    if (bytes.empty()) {
        return;
    }
    m_packageBytes += bytes.size();
    m_hasher.Add(bytes);
    if (m_checkBytes.size() < kUpgradeCheckBytes) {
        m_checkBytes.append(bytes.substr(0, kUpgradeCheckBytes - m_checkBytes.size()));
    }
    if (m_twoParts) {
        return;
    }
    // A separator inside these bytes, or one that begins in the bytes before them.
    const size_t keep = m_separator.size() - 1;
    const std::string joint = m_carry + std::string(bytes.substr(0, keep));
    m_twoParts = joint.find(m_separator) != std::string::npos ||
                 std::search(bytes.begin(), bytes.end(), *m_searcher) != bytes.end();
    if (bytes.size() >= keep) {
        m_carry.assign(bytes.substr(bytes.size() - keep));
    } else {
        m_carry.append(bytes);
        // Pieces shorter than keep add up here: a carry of 38 bytes plus 5 new ones loses its 5
        // oldest.
        m_carry.erase(0, m_carry.size() - std::min(m_carry.size(), keep));
    }
}

void UploadCheck::Finish(UploadRecord* record) {
    record->fieldName = m_fieldName;
    record->fileName = m_fileName;
    // Each failing return below leaves the length at 0 and the digest empty.
    record->packageBytes = 0;
    record->packageDigest.clear();
    if (m_problem.empty() && !m_inPackage) {
        m_problem = m_front.size() < m_delimiter.size() + kCrLf.size()
                        ? "the body does not begin with the boundary line"
                        : "the part head does not end";
    }
    if (!m_problem.empty()) {
        record->problem = m_problem;
        return;
    }
    // The closing boundary line, with or without the final pair of hyphens.
    size_t closing = 0;
    for (const std::string& end :
         {m_separator + "\r\n", m_separator + "--\r\n", m_separator + "--"}) {
        if (m_tail.size() >= end.size() &&
            m_tail.compare(m_tail.size() - end.size(), end.size(), end) == 0) {
            closing = end.size();
            break;
        }
    }
    if (closing == 0) {
        record->problem = "the body does not end with the boundary line";
        return;
    }
    // Whatever precedes the closing line in the tail still belongs to the package, so it must be
    // added before the part, length and check text tests.
    AddPackage(std::string_view(m_tail).substr(0, m_tail.size() - closing));
    if (m_twoParts) {
        record->problem = "the upload holds more than one part";
        return;
    }
    // The package against its announcement.
    if (!m_prepared) {
        record->problem = "no prepare request announced the package";
        return;
    }
    if (m_packageBytes != m_prepared->fileLength) {
        record->problem = "the package has " + std::to_string(m_packageBytes) +
                          " bytes, the prepare request announced " +
                          std::to_string(m_prepared->fileLength);
        return;
    }
    if (Base64Encode(m_checkBytes) != m_prepared->checkData) {
        record->problem = "the package does not begin as the prepare request's check text says";
        return;
    }
    record->problem.clear();
    record->packageBytes = m_packageBytes;
    record->packageDigest = m_hasher.Hex();
}

}  // namespace devsim
