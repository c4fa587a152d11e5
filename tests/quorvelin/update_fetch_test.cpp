// Files of the self-update fetched from Python's http.server on 127.0.0.1: a checked file is
// renamed into place; a short body, a wrong SHA-256, a missing file or a missing or wrong
// publisher's signature is refused, deleted and leaves the target as it was; nothing of the
// private download folder stays behind.
#include "update_fetch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "publisher_key.h"
#include "python_http_server.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::WriteFileBytes;

namespace {

// SHA-256 of "setup program body".
constexpr char kBodySha256[] = "8cf58aaa83c0daf48919ed8e57b95f8075284c439eec5d3f1d219e00eae13cb4";

// The order of directory_iterator is unspecified, so callers compare the result only with an empty
// list or a single name.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Each test gets two fresh folders: m_site is what the server hands out, m_program is where the
// fetched file lands. Listing m_program afterwards shows whether anything but the target was left
// there.
class UpdateFetch : public ::testing::Test {
protected:
    void SetUp() override {
        // Set in both spellings so that a proxy configured in the environment does not take over
        // requests to 127.0.0.1.
        setenv("no_proxy", "*", 1);
        setenv("NO_PROXY", "*", 1);
        WriteFileBytes(m_site.Add("setup.bin"), m_body);
        WriteFileBytes(m_site.Add("setup.bin.truncated"), std::string(64 * 1024, 's'));
        m_server = std::make_unique<testsupport::PythonHttpServer>(m_site.Path(),
                                                                   UPDATE_HTTP_SERVER_SCRIPT);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // server.
        ASSERT_NE(m_server->Port(), 0) << "the test's http.server did not start";
        m_sha256 = FileSha256Hex(m_site.Add("setup.bin"));
    }

    // Sets only the address and the target. A test that wants a hash, a signature or a progress
    // callback adds it to the returned value.
    TUpdateFetch Fetch(const std::string& file) const {
        TUpdateFetch fetch;
        fetch.url = m_server->Url("/" + file);
        fetch.target = m_program.Add("Quorvelin3.0Setup.exe");
        return fetch;
    }

    const std::string m_body = "setup program body";
    TempDir m_site;
    TempDir m_program;
    // Declared after m_site, so it is destroyed before the folder it serves.
    std::unique_ptr<testsupport::PythonHttpServer> m_server;
    std::string m_sha256;
};

// The hash from SetUp comes from FileSha256Hex itself, so it is compared here with a fixed digest
// before other tests lean on it. An empty file has a digest of its own, while a missing file gives
// an empty text.
TEST_F(UpdateFetch, Sha256OfAFile) {
    EXPECT_EQ(m_sha256, kBodySha256);
    EXPECT_EQ(FileSha256Hex(m_program.Write("empty", "")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(FileSha256Hex(m_program.Add("missing")), "");
}

TEST_F(UpdateFetch, CheckedFileIsRenamedIntoPlace) {
    // The second pass writes the digest in upper case, which must match as well. The target of the
    // first pass is still there, so this pass also covers replacing an existing file.
    for (const bool upperCase : {false, true}) {
        TUpdateFetch fetch = Fetch("setup.bin");
        fetch.sha256 = m_sha256;
        if (upperCase) {
            for (char& c : fetch.sha256) {
                // toupper is undefined for negative values other than EOF, hence the cast to
                // unsigned char first.
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        fetch.bExecutable = true;
        uint64_t lastReceived = 0;
        uint64_t lastTotal = 0;
        // Returning true lets the transfer go on; the last call must report the full body size
        // both as received and as total.
        fetch.progress = [&](uint64_t received, uint64_t total) {
            lastReceived = received;
            lastTotal = total;
            return true;
        };
        ASSERT_EQ(FetchUpdateFile(fetch), HTTP_DL_OK);
        EXPECT_EQ(ReadFileBytes(fetch.target), m_body);
        EXPECT_EQ(lastReceived, m_body.size());
        EXPECT_EQ(lastTotal, m_body.size());
        struct stat st {};
        ASSERT_EQ(stat(fetch.target.c_str(), &st), 0);
        // The mask drops the file type bits. An executable target is open to its owner alone.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(Entries(m_program.Path()), std::vector<std::string>{"Quorvelin3.0Setup.exe"});
    }
}

TEST_F(UpdateFetch, FailedChecksLeaveNothingAndKeepTheOldTarget) {
    // The first and last cases give no hash, so their results come from the transfer itself. A
    // digest with a "sha256:" prefix counts as a mismatch even though its digits are right; it
    // does not switch the check off.
    const struct {
        const char* name;
        const char* file;
        std::string sha256;
        int result;
    } cases[] = {
        {"truncated", "setup.bin.truncated", "", HTTP_DL_FILE_OR_BODY},
        {"wrong hash", "setup.bin", std::string(64, '0'), UPD_FETCH_HASH_MISMATCH},
        {"malformed hash", "setup.bin", "sha256:" + m_sha256, UPD_FETCH_HASH_MISMATCH},
        {"missing file", "nothing.bin", "", HTTP_DL_HTTP_STATUS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each failure runs without and with an earlier target, since keeping an old file and not
        // creating a new one are separate promises.
        for (const bool oldTarget : {false, true}) {
            TUpdateFetch fetch = Fetch(c.file);
            fetch.sha256 = c.sha256;
            if (oldTarget) {
                WriteFileBytes(fetch.target, "old setup");
            }
            EXPECT_EQ(FetchUpdateFile(fetch), c.result);
            if (oldTarget) {
                EXPECT_EQ(ReadFileBytes(fetch.target), "old setup");
                EXPECT_EQ(Entries(m_program.Path()),
                          std::vector<std::string>{"Quorvelin3.0Setup.exe"});
                // Clears the folder for the next case, whose first pass expects it to be empty.
                std::filesystem::remove(fetch.target);
            } else {
                EXPECT_TRUE(Entries(m_program.Path()).empty());
            }
        }
    }
}

// A callback that returns false ends the download with the same code as a short body, so the
// caller cannot tell the two apart by the result.
TEST_F(UpdateFetch, AbandonedDownloadLeavesNothing) {
    TUpdateFetch fetch = Fetch("setup.bin");
    fetch.progress = [](uint64_t, uint64_t) { return false; };
    EXPECT_EQ(FetchUpdateFile(fetch), HTTP_DL_FILE_OR_BODY);
    EXPECT_TRUE(Entries(m_program.Path()).empty());
}

}  // namespace

namespace {

// The same fetch must accept Ed25519, RSA and ECDSA keys without being told the kind. The
// signature is a file of its own beside the setup program, and the public key is read from a
// folder the server does not serve.
TEST_F(UpdateFetch, SignedByThePublisher) {
    using Kind = testsupport::PublisherKey::Kind;
    for (const Kind kind : {Kind::Ed25519, Kind::Rsa, Kind::Ecdsa}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const testsupport::PublisherKey publisher(kind);
        ASSERT_TRUE(publisher.Valid());
        TempDir keys;
        ASSERT_TRUE(publisher.WritePublicKey(keys.Add("publisher.pem")));
        // Overwrites the signature of the previous kind, which would not verify under the new key.
        WriteFileBytes(m_site.Add("setup.bin.sig"), publisher.Sign(m_site.Add("setup.bin")));
        TUpdateFetch fetch = Fetch("setup.bin");
        fetch.bSigned = true;
        fetch.signatureUrl = m_server->Url("/setup.bin.sig");
        fetch.publisherKey = keys.Add("publisher.pem");
        ASSERT_EQ(FetchUpdateFile(fetch), HTTP_DL_OK);
        EXPECT_EQ(ReadFileBytes(fetch.target), m_body);
        std::filesystem::remove(fetch.target);
    }
}

// Each case changes one thing about a fetch that would otherwise succeed, and all of them end in
// the same result. A signature the server does not have is reported as a bad signature, not as the
// HTTP status a missing setup file gives.
TEST_F(UpdateFetch, UnsignedOrWronglySignedFilesAreRefused) {
    const testsupport::PublisherKey publisher;
    const testsupport::PublisherKey stranger;
    TempDir keys;
    ASSERT_TRUE(publisher.WritePublicKey(keys.Add("publisher.pem")));
    WriteFileBytes(keys.Add("garbage.pem"), "-----BEGIN PUBLIC KEY-----\nAAAA\n");
    WriteFileBytes(m_site.Add("by-stranger.sig"), stranger.Sign(m_site.Add("setup.bin")));
    WriteFileBytes(m_site.Add("other-file.sig"), publisher.Sign(m_site.Add("setup.bin.truncated")));
    WriteFileBytes(m_site.Add("good.sig"), publisher.Sign(m_site.Add("setup.bin")));
    // The first three cases use the matching signature, so only the key can be the cause. With
    // bSigned set, an empty key path is a refusal and does not skip the check. The last case is a
    // real signature by the publisher, but over other bytes.
    const struct {
        const char* name;
        const char* signature;
        std::string key;
    } cases[] = {
        {"no key configured", "good.sig", ""},
        {"key file missing", "good.sig", keys.Add("missing.pem")},
        {"key file not a key", "good.sig", keys.Add("garbage.pem")},
        {"no signature served", "missing.sig", keys.Add("publisher.pem")},
        {"signed by another key", "by-stranger.sig", keys.Add("publisher.pem")},
        {"signature of another file", "other-file.sig", keys.Add("publisher.pem")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TUpdateFetch fetch = Fetch("setup.bin");
        fetch.bSigned = true;
        fetch.signatureUrl = m_server->Url(std::string("/") + c.signature);
        fetch.publisherKey = c.key;
        EXPECT_EQ(FetchUpdateFile(fetch), UPD_FETCH_BAD_SIGNATURE);
        EXPECT_TRUE(Entries(m_program.Path()).empty());
    }
}

}  // namespace

namespace {

TEST_F(UpdateFetch, HttpsPeerWithAnUntrustedCertificateIsRefused) {
    TempDir tls;
    const std::string cert = tls.Add("cert.pem");
    const std::string key = tls.Add("key.pem");
    ASSERT_EQ(testsupport::RunTool(
                  {"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                   "ec_paramgen_curve:P-256", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert},
                  "/dev/null", tls.Add("openssl.out")),
              0);
    const testsupport::PythonHttpServer https(m_site.Path(), UPDATE_HTTP_SERVER_SCRIPT,
                                              {cert, key});
    // Needed because a server that never started would also make the fetch fail, and the test
    // would pass for the wrong reason.
    ASSERT_NE(https.Port(), 0);
    TUpdateFetch fetch = Fetch("setup.bin");
    fetch.url = https.HttpsUrl("/setup.bin");
    // Only success is ruled out; the exact error code is left open.
    EXPECT_NE(FetchUpdateFile(fetch), HTTP_DL_OK);
    EXPECT_TRUE(Entries(m_program.Path()).empty());
}

}  // namespace
