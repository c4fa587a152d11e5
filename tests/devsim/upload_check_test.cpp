// The simulated camera's check of a firmware upload as it streams in: every refusal, the
// closing line's three forms, and the same verdict however the body is cut into pieces.
#include "devsim/upload_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "devsim/login_proof.h"
#include "devsim/package_digest.h"

namespace {

using devsim::PrepareRecord;
using devsim::UploadCheck;
using devsim::UploadRecord;

// The bare boundary, without the two leading hyphens; the code below puts "--" in front wherever
// it stands in a body, as multipart requires.
const std::string kBoundary = "ZnGpDtePMx0KrHh_G0X99Yef9r8JZsRJSXC";
// The Content-Length of 0 is no guide to the body: Check passes body.size() to UploadCheck
// separately, and the sound cases expect success with this very head.
const std::string kHead =
    "POST //zuvapi//system//upgrade//uploadfromfile HTTP/1.1\r\n"
    "Content-Type:multipart/form-data; boundary=" +
    kBoundary + "\r\nContent-Length: 0\r\n\r\n";
// Stops after the line end of its last header. Body adds the second CR LF, the blank line that
// ends the part head, so a body that stops here has a part head without an end.
const std::string kPartHead =
    "Content-Disposition:form-data;name=\"file\"; filename=\"vyk.pkg\"\r\n"
    "Content-Type:application/octet-stream\r\nContent-Transfer-Encoding: binary\r\n";

// Package bytes with CR, LF, hyphens and pieces of the separator, never the whole of it.
std::string Package(size_t size) {
    // The separator with only its last character changed from C to x. A search has to match 38 of
    // its 39 bytes before it can reject the copy, and must then treat those bytes as package data.
    const std::string near = "\r\n--" + kBoundary.substr(0, kBoundary.size() - 1) + "x";
    std::string bytes;
    // A xorshift generator with a fixed seed, so each run tests the same bytes. The seed must not
    // be 0, because the shifts would then yield 0 for ever.
    uint32_t x = 0x2545F491u;
    while (bytes.size() < size) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        if (x % 97 == 0) {
            bytes += near;
        } else {
            // One value in five becomes CR, LF or a hyphen: x = 10 is divisible by 5 and 10 % 3 is
            // 1, so it gives LF. The others give the low byte of x >> 8.
            bytes += static_cast<char>(x % 5 == 0 ? "\r\n-"[x % 3] : x >> 8);
        }
    }
    // An appended near copy can overshoot the wanted size, so the end is cut to the exact length,
    // perhaps in the middle of that copy.
    bytes.resize(size);
    return bytes;
}

// The CR LF that opens the closing line belongs to the separator and not to the package; counting
// it in would make the length and the digest wrong.
std::string Body(const std::string& partHead, const std::string& package,
                 const std::string& closing = "\r\n--" + kBoundary + "\r\n") {
    return "--" + kBoundary + "\r\n" + partHead + "\r\n" + package + closing;
}

// The check text covers the first 192 bytes, 256 characters in Base64. substr takes what there is
// when the package is shorter, as with the 10-byte one.
PrepareRecord Announce(const std::string& package) {
    return {package.size(), 41984, devsim::Base64Encode(package.substr(0, 192))};
}

// The record of the body given in pieces of `piece` bytes (0: at once).
UploadRecord Check(const std::string& head, const std::string& body,
                   const std::optional<PrepareRecord>& prepared, size_t piece) {
    UploadCheck check(head, body.size(), prepared);
    // An empty body given at once makes the step 0, but the loop then does not run at all, so it
    // cannot hang and Finish alone has to give the verdict.
    const size_t step = piece == 0 ? body.size() : piece;
    for (size_t at = 0; at < body.size(); at += step) {
        // substr shortens the last piece by itself: 10 bytes in pieces of 7 arrive as 7 and 3.
        check.Add(std::string_view(body).substr(at, step));
    }
    UploadRecord record;
    check.Finish(&record);
    return record;
}

TEST(UploadCheck, EveryVerdictIsTheSameForAnyCutOfTheBody) {
    const std::string package = Package(100000);
    // The closing line has 41 bytes and this package 10, so a check that holds back a possible
    // closing line meets one that is longer than the whole package.
    const std::string small = Package(10);
    // A whole separator with another part head behind it. Spliced in after 5000 package bytes it
    // must count as a second part, unlike the near copies that Package scatters.
    const std::string second = "\r\n--" + kBoundary + "\r\n" + kPartHead + "\r\nx";
    const std::string plainHead =
        "POST /u HTTP/1.1\r\nContent-Type: application/octet-stream\r\n\r\n";
    const std::string noBoundaryHead =
        "POST /u HTTP/1.1\r\nContent-Type: multipart/form-data\r\n\r\n";
    // The padding alone is as long as the limit, so the part head exceeds it whatever other
    // headers it holds.
    const std::string longPartHead = "X-Pad: " + std::string(devsim::kMaxPartHead, 'p') + "\r\n";
    PrepareRecord longer = Announce(package);
    // Only the length is off by one, 100001 against 100000; the check text still fits, so the
    // refusal has to come from the length comparison.
    ++longer.fileLength;
    PrepareRecord otherStart = Announce(package);
    // The announced length stays right here, so the refusal has to come from comparing the first
    // 192 bytes.
    otherStart.checkData = devsim::Base64Encode(std::string(192, 'x'));
    struct Case {
        const char* name;
        std::string head;
        std::string body;
        std::optional<PrepareRecord> prepared;
        std::string problem;
        // Null for a refused upload. Otherwise it points at package or small, which outlive the
        // table.
        const std::string* arrived;  // the package of a sound upload
    };
    // After the boundary, the closing line may have a line end, two hyphens and a line end, or two
    // hyphens alone. The bare boundary with nothing behind it is refused.
    const std::vector<Case> cases = {
        {"sound", kHead, Body(kPartHead, package), Announce(package), "", &package},
        {"closing line with hyphens", kHead,
         Body(kPartHead, package, "\r\n--" + kBoundary + "--\r\n"), Announce(package), "",
         &package},
        {"closing line with hyphens, no line end", kHead,
         Body(kPartHead, package, "\r\n--" + kBoundary + "--"), Announce(package), "", &package},
        {"package shorter than the closing line", kHead, Body(kPartHead, small), Announce(small),
         "", &small},
        {"not multipart", plainHead, Body(kPartHead, package), Announce(package),
         "the upload is not multipart/form-data", nullptr},
        {"no boundary", noBoundaryHead, Body(kPartHead, package), Announce(package),
         "the upload head names no boundary", nullptr},
        {"empty body", kHead, "", Announce(package),
         "the body does not begin with the boundary line", nullptr},
        {"body cut inside the boundary line", kHead, "--" + kBoundary.substr(0, 5),
         Announce(package), "the body does not begin with the boundary line", nullptr},
        {"other first line", kHead, "--other\r\n" + kPartHead + "\r\n" + package, Announce(package),
         "the body does not begin with the boundary line", nullptr},
        {"part head without its end", kHead, "--" + kBoundary + "\r\n" + kPartHead,
         Announce(package), "the part head does not end", nullptr},
        {"part head too long", kHead, Body(kPartHead + longPartHead, package), Announce(package),
         "the part head does not end", nullptr},
        {"not form-data", kHead,
         Body("Content-Disposition:attachment; name=\"file\"; filename=\"a\"\r\n", package),
         Announce(package), "the part is not form-data", nullptr},
        {"other field", kHead,
         Body("Content-Disposition:form-data;name=\"pkg\"; filename=\"a\"\r\n"
              "Content-Type:application/octet-stream\r\n",
              package),
         Announce(package), "the part is not the file field with a file name", nullptr},
        {"text part", kHead,
         Body("Content-Disposition:form-data;name=\"file\"; filename=\"a\"\r\n"
              "Content-Type:text/plain\r\n",
              package),
         Announce(package), "the part is not application/octet-stream", nullptr},
        {"base64 part", kHead,
         Body("Content-Disposition:form-data;name=\"file\"; filename=\"a\"\r\n"
              "Content-Type:application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n",
              package),
         Announce(package), "the part's transfer encoding is not binary", nullptr},
        {"no closing line", kHead, Body(kPartHead, package, "\r\n--" + kBoundary),
         Announce(package), "the body does not end with the boundary line", nullptr},
        {"second part", kHead, Body(kPartHead, package.substr(0, 5000) + second + package),
         Announce(package), "the upload holds more than one part", nullptr},
        {"nothing announced", kHead, Body(kPartHead, package), std::nullopt,
         "no prepare request announced the package", nullptr},
        {"other length announced", kHead, Body(kPartHead, package), longer,
         "the package has 100000 bytes, the prepare request announced 100001", nullptr},
        {"other start announced", kHead, Body(kPartHead, package), otherStart,
         "the package does not begin as the prepare request's check text says", nullptr},
    };
    for (const Case& c : cases) {
        // Pieces of 1 cut between all neighbouring bytes, pieces of 7 spread the 39-byte separator
        // over several calls, and 4096 gives large pieces with a shorter last one.
        for (const size_t piece : {size_t{0}, size_t{1}, size_t{7}, size_t{4096}}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
            const UploadRecord record = Check(c.head, c.body, c.prepared, piece);
            EXPECT_EQ(record.problem, c.problem);
            if (c.arrived != nullptr) {
                EXPECT_EQ(record.fieldName, "file");
                EXPECT_EQ(record.fileName, "vyk.pkg");
                EXPECT_EQ(record.packageBytes, c.arrived->size());
                EXPECT_EQ(record.packageDigest, devsim::PackageDigest(*c.arrived));
            } else {
                // A refused upload must report no package, even when many package bytes had
                // streamed in before the fault showed.
                EXPECT_EQ(record.packageBytes, 0u);
                EXPECT_EQ(record.packageDigest, "");
            }
        }
    }
}

// The expected texts are the known SHA-256 results for the empty input and for "abc", in
// lower-case hex.
TEST(UploadCheck, DigestIsSha256) {
    EXPECT_EQ(devsim::PackageDigest(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(devsim::PackageDigest("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Uploads are hashed piece by piece, so input split over two calls must give the digest of the
    // whole.
    devsim::PackageHasher hasher;
    hasher.Add("a");
    hasher.Add("bc");
    EXPECT_EQ(hasher.Hex(), devsim::PackageDigest("abc"));
}

}  // namespace
