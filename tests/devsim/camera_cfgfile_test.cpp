// The simulated camera's configuration file transfer on its own: each request it refuses, and
// the order of an upload's chunks.
#include <gtest/gtest.h>

#include <string>

#include "devsim/camera_cfgfile.h"

namespace {

using devsim::CameraConfigFile;

// Leaves contentroot open: whoever uses this appends the closing tag, so other elements can follow
// the login.
constexpr char kLogin[] =
    "<contentroot><authenticationinfo type=\"7.0\"><username>admin</username>"
    "<password>p</password><authenticationid>0123</authenticationid></authenticationinfo>";
constexpr char kUploadTag[] =
    "<uploadinfo xmlns=\"http://www.vopkit.org/security/ver10/XMLSchema\" version=\"1.0\">";
// The length of 1 matches none of the bodies sent with it, yet chunks are taken, so these tests
// depend on the header's presence and not on its value.
constexpr char kHead[] = "GET x HTTP/1.1\r\nContent-Length: 1\r\n";

// Both numbers are passed as text so that a case can send one that does not parse.
std::string Prepare(const std::string& length, const std::string& chunk) {
    return std::string(kLogin) + "<prepareuploadinfo><filelength>" + length +
           "</filelength><sendlenmax>" + chunk + "</sendlenmax></prepareuploadinfo></contentroot>";
}

// Start, length and data are independent so that they can contradict each other. The data is
// already Base64, while the length counts decoded bytes.
std::string Chunk(const std::string& start, const std::string& length, const std::string& data,
                  const std::string& tag = kUploadTag) {
    return std::string(kLogin) + tag + "<startpos>" + start + "</startpos><datalen>" + length +
           "</datalen><data>" + data + "</data></uploadinfo></contentroot>";
}

class CameraCfgFileTest : public ::testing::Test {
protected:
    CameraConfigFile::Reply Ask(const char* method, const char* path, const std::string& body,
                                bool loginAccepted = true, const char* head = kHead) {
        const auto reply =
            cfg.Answer(method, path, head, body, [&](std::string_view) { return loginAccepted; });
        EXPECT_TRUE(reply.has_value());
        // If the path was not answered, the expectation above has failed already, and an empty
        // reply keeps the test from reading an empty optional.
        return reply.value_or(CameraConfigFile::Reply{});
    }
    bool Refused(const CameraConfigFile::Reply& r) const {
        // The "<" after the 5 keeps a longer code such as 50 from matching.
        return r.status == "400 Bad Request" && r.body.find("<statuscode>5<") != std::string::npos;
    }

    CameraConfigFile cfg;
};

TEST_F(CameraCfgFileTest, AnUploadTakesItsChunksInOrderOnly) {
    cfg.SetFile("old");
    // Five bytes in chunks of at most 2 make three chunks: "he" at 0, "ll" at 2 and "o" at 4. It
    // is an ASSERT because the steps below depend on this prepare.
    ASSERT_EQ(Ask("POST", devsim::kConfigPrepareUploadPath, Prepare("5", "2")).status, "200 OK");
    // The steps share one upload, so their order matters. A refused chunk must leave the position
    // where it was: after five refusals the chunk at 0 is still taken, and repeating it fails
    // because 2 is expected next. Near the end, 4 + 2 gives 6, past the announced 5.
    const struct {
        const char* name;
        std::string body;
        bool taken;
    } steps[] = {
        {"a chunk that does not start at 0", Chunk("2", "2", "bGw="), false},
        {"datalen other than the data", Chunk("0", "1", "aGU="), false},
        {"a chunk over sendlenmax", Chunk("0", "3", "aGVs"), false},
        {"data that is no Base64", Chunk("0", "2", "aG*="), false},
        {"the login namespace missing", Chunk("0", "2", "aGU=", "<uploadinfo version=\"1.0\">"),
         false},
        {"the first chunk", Chunk("0", "2", "aGU="), true},
        {"the first chunk again", Chunk("0", "2", "aGU="), false},
        {"the second chunk", Chunk("2", "2", "bGw="), true},
        {"a chunk past the announced length", Chunk("4", "2", "bw=="), false},
        {"the last chunk", Chunk("4", "1", "bw=="), true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        const auto reply = Ask("POST", devsim::kConfigUploadPath, s.body);
        EXPECT_EQ(Refused(reply), !s.taken) << reply.body;
        // The upload stays invisible until it is complete: the old file is served up to and
        // including the second chunk, and "hello" appears with the last one.
        EXPECT_EQ(cfg.File(), s.name == std::string("the last chunk") ? "hello" : "old");
    }
    // Only accepted chunks count; the seven refused ones do not.
    EXPECT_EQ(cfg.UploadChunks(), 3u);
}

TEST_F(CameraCfgFileTest, MalformedRequestsAreRefused) {
    cfg.SetFile("abc");
    const std::string login = std::string(kLogin) + "</contentroot>";
    // Every case is refused, so no prepare succeeds and the chunk without a prepare really has
    // none before it. The size 67108865 is 64 * 1024 * 1024 + 1, the first value over the limit.
    const struct {
        const char* name;
        const char* method;
        const char* path;
        std::string body;
        bool loginAccepted;
        const char* head;
    } cases[] = {
        {"a prepare by GET", "GET", devsim::kConfigPrepareUploadPath, Prepare("3", "2"), true,
         kHead},
        {"a prepare without numbers", "POST", devsim::kConfigPrepareUploadPath,
         Prepare("three", "2"), true, kHead},
        {"a prepare with chunks of 0", "POST", devsim::kConfigPrepareUploadPath, Prepare("3", "0"),
         true, kHead},
        {"a prepare of a file over 64 MiB", "POST", devsim::kConfigPrepareUploadPath,
         Prepare("67108865", "2"), true, kHead},
        {"a chunk without a prepare", "POST", devsim::kConfigUploadPath, Chunk("0", "2", "aGU="),
         true, kHead},
        {"a proof the camera refuses", "POST", devsim::kConfigPrepareDownloadPath, login, false,
         kHead},
        {"a download prepare without login", "POST", devsim::kConfigPrepareDownloadPath, "", true,
         kHead},
        {"a download chunk by POST", "POST", devsim::kConfigDownloadPath, login, true, kHead},
        {"a download chunk without Content-Length", "GET", devsim::kConfigDownloadPath, login, true,
         "GET x HTTP/1.1\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(Refused(Ask(c.method, c.path, c.body, c.loginAccepted, c.head)));
        EXPECT_NE(cfg.LastRefusal(), "");
    }
    EXPECT_EQ(cfg.File(), "abc");
    // A path outside the transfer gives no reply at all, which lets a caller tell it from a
    // refusal. Ask cannot be used here, as it expects a reply.
    EXPECT_FALSE(
        cfg.Answer("GET", "/zuvapi/other", kHead, login, [](std::string_view) { return true; })
            .has_value());
}

}  // namespace
