// Downloads from servers on 127.0.0.1: Python's http.server for real files and missing ones,
// a tiny in-test server for replies that break the rules, and a namespace of the test's own
// for a server that drops ICMP but answers HTTP.
#include "http_download.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "python_http_server.h"
#include "silent_netns.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "tiny_http_server.h"

using testsupport::PythonHttpServer;
using testsupport::ReadFileBytes;
using testsupport::TempDir;
using testsupport::TinyHttpServer;
using testsupport::WriteFileBytes;

namespace {

// Checks HttpDownloadFile by two things: the code it returns and what it leaves in the local file.
// Arguments are refused first, then come failures to connect, to get a valid reply, to get a good
// status, and to receive and store a body. The local file is replaced only once body bytes arrive,
// so earlier failures leave old contents alone. The random content uses a fixed seed and is the
// same on every run.
std::string RandomBytes(size_t n) {
    std::mt19937 gen(1234);
    std::string bytes(n, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(gen() & 0xFF);
    }
    return bytes;
}

class HttpDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever proxy the environment names, the test servers are reached directly.
        setenv("no_proxy", "*", 1);
        // Programs differ in which spelling they read, so both are set.
        setenv("NO_PROXY", "*", 1);
    }
    TempDir m_dir;
};

}  // namespace

// The URL is judged before the path: with both empty the result is HTTP_DL_EMPTY_URL. An address
// without a scheme or with one other than http is refused, and so are blanks and control
// characters; a line break in the address could otherwise add a header line to the request.
TEST_F(HttpDownload, ArgumentsAndAddressesThatAreRefusedBeforeAnyTraffic) {
    const std::string local = m_dir.Add("out.ini");
    struct Case {
        std::string url;
        std::string path;
        int expected;
    };
    const std::vector<Case> cases = {
        {"", local, HTTP_DL_EMPTY_URL},
        {"", "", HTTP_DL_EMPTY_URL},
        {"http://127.0.0.1/update.ini", "", HTTP_DL_EMPTY_PATH},
        {"not a url", local, HTTP_DL_BAD_URL},
        {"127.0.0.1/update.ini", local, HTTP_DL_BAD_URL},
        {"ftp://127.0.0.1/update.ini", local, HTTP_DL_BAD_URL},
        {"file:///etc/hostname", local, HTTP_DL_BAD_URL},
        {"http://127.0.0.1/up date.ini", local, HTTP_DL_BAD_URL},
        {"http://127.0.0.1/a.ini\r\nX-Injected: 1", local, HTTP_DL_BAD_URL},
        {"http://127.0.0.1/a.ini\tb", local, HTTP_DL_BAD_URL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, HttpDownloadFile(c.url, c.path)) << c.url;
    }
    EXPECT_FALSE(std::filesystem::exists(local));
}

TEST_F(HttpDownload, FileFromARealServerArrivesByteForByte) {
    TempDir served;
    // 307207 bytes, so the last block is a partial one for any usual buffer size.
    const std::string content = RandomBytes(300 * 1024 + 7);
    WriteFileBytes(served.Add("update.ini"), content);
    PythonHttpServer server(served.Path());
    if (server.Port() == 0) {
        GTEST_SKIP() << "python3 -m http.server could not be started";
    }
    const std::string local = m_dir.Add("update.ini");
    // The old file has 512000 bytes; writing over it without truncating would leave 204793 of them
    // behind the new content.
    WriteFileBytes(local, std::string(500 * 1024, 'x'));  // a longer old file is replaced whole
    ASSERT_EQ(HTTP_DL_OK, HttpDownloadFile(server.Url("/update.ini"), local));
    // A plain comparison keeps the binary content out of the failure message.
    EXPECT_TRUE(ReadFileBytes(local) == content);
}

TEST_F(HttpDownload, MissingFileGivesStatusErrorAndLeavesTheLocalFile) {
    TempDir served;
    PythonHttpServer server(served.Path());
    if (server.Port() == 0) {
        GTEST_SKIP() << "python3 -m http.server could not be started";
    }
    const std::string local = m_dir.Add("update.ini");
    WriteFileBytes(local, "old contents");
    // The old contents survive a 404, so the status is looked at before the local file is opened
    // for writing.
    EXPECT_EQ(HTTP_DL_HTTP_STATUS, HttpDownloadFile(server.Url("/missing.ini"), local));
    EXPECT_EQ("old contents", ReadFileBytes(local));
}

TEST_F(HttpDownload, ConnectionRefusedGivesNoConnection) {
    // A bound socket that does not listen: the port stays ours and every connect is refused.
    const int holder = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The port in the address is still 0, so the system picks a free one, and getsockname then
    // reads back which.
    ASSERT_EQ(0, bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof(address)));
    ASSERT_EQ(0, getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length));
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/a";
    const std::string local = m_dir.Add("a");
    EXPECT_EQ(HTTP_DL_NO_CONNECTION, HttpDownloadFile(url, local));
    EXPECT_FALSE(std::filesystem::exists(local));
    // Closed only after the download, so no other program can take the port and answer in the
    // meantime.
    close(holder);
}

TEST_F(HttpDownload, RequestIsAGetThatBypassesCaches) {
    TinyHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    const std::string local = m_dir.Add("a.ini");
    ASSERT_EQ(HTTP_DL_OK, HttpDownloadFile(server.Url("/cn/r/a.ini"), local));
    EXPECT_EQ("hello", ReadFileBytes(local));
    const std::string request = server.LastRequest();
    // Position 0 ties the match to the start of the request, and the line breaks around the header
    // names below make them match whole lines.
    EXPECT_EQ(0u, request.rfind("GET /cn/r/a.ini HTTP/1.1\r\n", 0)) << request;
    EXPECT_NE(std::string::npos, request.find("\r\nCache-Control: no-cache\r\n")) << request;
    EXPECT_NE(std::string::npos, request.find("\r\nPragma: no-cache\r\n")) << request;
}

// Each reply breaks off at a different point. With 10 of 100 promised bytes the file holds those
// 10, yet the call fails. A status of 200 without any body also fails, and leaves the old file as
// it was.
TEST_F(HttpDownload, RepliesThatBreakOffFail) {
    struct Case {
        const char* name;
        std::string reply;
        int expected;
        std::string fileAfter;  // "old" when the local file must stay untouched
    };
    const std::vector<Case> cases = {
        // What was written stays, but the download is not reported as done.
        {"body shorter than its length", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789",
         HTTP_DL_FILE_OR_BODY, "0123456789"},
        {"chunked body cut off",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\n",
         HTTP_DL_FILE_OR_BODY, "abcde"},
        {"no body at all", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", HTTP_DL_FILE_OR_BODY,
         "old"},
        {"headers only, then closed", "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n",
         HTTP_DL_FILE_OR_BODY, "old"},
        {"closed without a reply", "", HTTP_DL_SEND_FAILED, "old"},
        {"not HTTP", "SSH-2.0-OpenSSH\r\n", HTTP_DL_SEND_FAILED, "old"},
        {"server error", "HTTP/1.1 500 Oops\r\nContent-Length: 4\r\n\r\nfail", HTTP_DL_HTTP_STATUS,
         "old"},
    };
    for (const Case& c : cases) {
        TinyHttpServer server(c.reply);
        const std::string local = m_dir.Add("update.ini");
        // Written again for each case, since the first two replace it.
        WriteFileBytes(local, "old");
        EXPECT_EQ(c.expected, HttpDownloadFile(server.Url("/update.ini"), local)) << c.name;
        EXPECT_EQ(c.fileAfter, ReadFileBytes(local)) << c.name;
    }
}

// The server's reply is complete and valid, so the failure can come only from the missing folder.
TEST_F(HttpDownload, LocalFileThatCannotBeCreatedFails) {
    TinyHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello");
    EXPECT_EQ(HTTP_DL_FILE_OR_BODY,
              HttpDownloadFile(server.Url("/a.ini"), m_dir.Add("no-such-folder/a.ini")));
}

TEST_F(HttpDownload, ServerThatDropsPingButAnswersHttpIsStillReached) {
    // The function makes no checks of its own: it joins both results and the file's contents into
    // one text, which is compared outside the namespace. The failed second download uses the same
    // local file, so finding "silent" there also shows that it left the file alone.
    const testsupport::NetnsOutcome outcome = testsupport::RunInSilentNetns([] {
        TinyHttpServer server("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsilent");
        TempDir dir;
        const std::string local = dir.Add("a.ini");
        const int result = HttpDownloadFile(server.Url("/a.ini"), local);
        // A name that does not resolve: the namespace has no way out, so nothing leaves it.
        const int unresolved = HttpDownloadFile("http://no-such-host.invalid/a.ini", local);
        return std::make_pair(0, std::to_string(result) + "|" + std::to_string(unresolved) + "|" +
                                     ReadFileBytes(local));
    });
    if (!outcome.ran) {
        GTEST_SKIP() << "needs a network namespace of its own: " << outcome.skipReason;
    }
    EXPECT_EQ(std::to_string(HTTP_DL_OK) + "|" + std::to_string(HTTP_DL_NO_CONNECTION) + "|silent",
              outcome.text);
}
