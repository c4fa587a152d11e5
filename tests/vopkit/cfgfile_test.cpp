// The configuration file transfer against the simulated camera: the exact requests, how a file
// is cut into chunks, what a camera that holds, cuts, repeats or announces a wrong length does to
// a transfer, and replies no camera should send.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "canned_server.h"
#include "devsim/xml_text.h"
#include "golden_fixture.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "vopkit/vykcfgfile.h"
#include "vopkit/vykerror.h"
#include "xml_wellformed.h"

using namespace logintest;
using namespace goldentest;

namespace {

// The tag is compared byte for byte as part of an upload body, so its leading tabs, the attribute
// order and the closing line end all matter. xmlns comes before version here.
constexpr char kUploadInfoTag[] =
    "\t<uploadinfo xmlns=\"http://www.vopkit.org/security/ver10/XMLSchema\" version=\"1.0\">\n";

// A file that is missing or cannot be opened reads as an empty string, the same as an empty file.
// Tests that must tell the two apart ask std::filesystem::exists as well.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stream is a temporary, so it is closed and its bytes are written out by the end of the
// statement. Truncation lets the loops below reuse one path with a shorter content.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Bytes that are not text: every value, in an order no chunk length repeats.
std::string Bytes(size_t n) {
    std::string out(n, '\0');
    // A fixed seed makes the sequence the same in every run and for every length, so Bytes(5) is
    // the start of Bytes(1000). The seed must not be 0, because the shifts and xors below would
    // then give zeros for ever.
    uint32_t x = 2463534242u;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return out;
}

// The body of a journaled request (after its empty line).
std::string BodyOf(const std::string& request) {
    const size_t at = request.find("\r\n\r\n");
    // The 4 is the length of the two line ends that close the head. A request without them gives
    // an empty body.
    return at == std::string::npos ? std::string() : request.substr(at + 4);
}

// The record's length is what gets announced and is independent of the real size of the file,
// which lets a test announce a wrong one. The downloads pass no lengths in most tests, so both
// default to 0.
TConfigFileInfo Info(const std::string& path, uint32_t length = 0, uint32_t chunk = 0) {
    TConfigFileInfo info{};
    info.filelength = length;
    info.sendlenmax = chunk;
    // The copy stops one byte before the end of the field. As the record was zeroed, the path
    // stays terminated; a longer path would be cut.
    path.copy(info.path, sizeof(info.path) - 1);
    return info;
}

// Common ground for the transfers: a logged-in handle, a simulated camera whose journal and stored
// file can be inspected, and a folder for local files. Both wrappers pass the same handle and
// return the library's result unchanged.
class CfgFileTest : public GoldenTest {
protected:
    void SetUp() override {
        GoldenTest::SetUp();
        LoggedIn();
    }

    int Upload(const TConfigFileInfo& info, int* error) {
        // Requests journaled during the login or by an earlier call are dropped first, so the
        // counts and positions in the journal belong to this transfer alone.
        camera->ClearJournal();
        return VYK_ConfigUpload(&handle, &info, 0, error);
    }
    int Download(const TConfigFileInfo& info, int* error) {
        camera->ClearJournal();
        return VYK_ConfigDownload(&handle, &info, 0, error);
    }

    // The journaled requests whose request line names the path.
    std::vector<std::string> Sent(const std::string& path) const {
        std::vector<std::string> out;
        for (const std::string& r : camera->Journal()) {
            // The blank before the path and the protocol after it tie the match to the whole
            // request target, so a longer target that merely contains the path is not counted.
            if (r.find(" " + path + " HTTP/1.1\r\n") != std::string::npos) {
                out.push_back(r);
            }
        }
        return out;
    }

    // Add gives a path inside the folder without making the file. The tests for missing files and
    // for downloads that create nothing depend on that.
    testsupport::TempDir dir;
};

// Five bytes in chunks of two make "he", "ll" and "o", sent at positions 0, 2 and 4. With the
// announcement in front that is four requests. A successful call leaves the caller's error value
// as it was.
TEST_F(CfgFileTest, UploadRequestsGoOutByteForByte) {
    const std::string path = dir.Add("hello.cfg");
    WriteFile(path, "hello");
    int error = kUntouched;
    ASSERT_EQ(Upload(Info(path, 5, 2), &error), 1);
    EXPECT_EQ(error, kUntouched);

    const std::vector<std::string> sent = camera->Journal();
    ASSERT_EQ(sent.size(), 4u);
    // The announcement carries both numbers from the caller's record: the whole length and the
    // chunk length.
    const std::string prepare = Document(
        "\t<prepareuploadinfo>\n\t\t<filelength>5</filelength>\n\t\t<sendlenmax>2</sendlenmax>\n"
        "\t</prepareuploadinfo>\n");
    EXPECT_EQ(sent[0], Head("POST", "//zuvapi//system//configfile//prepareupload", prepare.size()) +
                           prepare);
    const struct {
        const char* start;
        const char* length;
        const char* data;
    } chunks[] = {{"0", "2", "aGU="}, {"2", "2", "bGw="}, {"4", "1", "bw=="}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const std::string body =
            Document(std::string(kUploadInfoTag) + "\t\t<startpos>" + chunks[i].start +
                     "</startpos>\n\t\t<datalen>" + chunks[i].length + "</datalen>\n\t\t<data>" +
                     chunks[i].data + "</data>\n\t</uploadinfo>\n");
        EXPECT_EQ(sent[i + 1],
                  Head("POST", "//zuvapi//system//configfile//upload", body.size()) + body);
    }
    // The exact comparison would also pass if the expected text and the request were malformed in
    // the same way, so the bodies go through a separate check of their form.
    for (const std::string& request : sent) {
        EXPECT_TRUE(testsupport::XmlWellFormed(BodyOf(request)));
    }
    EXPECT_EQ(camera->ConfigFile().File(), "hello");
}

TEST_F(CfgFileTest, UploadCutsTheFileIntoChunks) {
    // The last start position shows where the cutting ended. For 1000 bytes in chunks of 240 there
    // are four full chunks up to 960 and a fifth with the remaining 40.
    const struct {
        size_t length;
        uint32_t chunk;
        size_t chunks;
        const char* lastStart;
    } cases[] = {
        {6, 3, 2, "3"},  // an exact multiple: no empty chunk after the last
        {5, 8, 1, "0"},  // shorter than a chunk
        {1, 1, 1, "0"},  // one byte
        {1000, 240, 5, "960"}, {0, 4, 0, nullptr},  // an empty file: the announcement alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << " bytes in chunks of " << c.chunk);
        // The camera starts with other contents, so the case of the empty file proves that the
        // announcement alone replaces them with nothing.
        camera->ConfigFile().SetFile("old contents");
        const std::string path = dir.Add("up.cfg");
        const std::string bytes = Bytes(c.length);
        WriteFile(path, bytes);
        int error = kUntouched;
        ASSERT_EQ(Upload(Info(path, static_cast<uint32_t>(c.length), c.chunk), &error), 1);
        EXPECT_EQ(error, kUntouched);
        const auto chunks = Sent("//zuvapi//system//configfile//upload");
        // This has to stop the test on a wrong count, because back() below must not be called on
        // an empty list.
        ASSERT_EQ(chunks.size(), c.chunks);
        // The empty file sends no chunk, so there is no last start position to compare.
        if (c.lastStart != nullptr) {
            EXPECT_EQ(Between(chunks.back(), "<startpos>", "</startpos>"), c.lastStart);
        }
        EXPECT_EQ(camera->ConfigFile().File(), bytes);
    }
}

// Ten bytes in chunks of four arrive as 4, 4 and 2, which makes three GET requests after the one
// POST. The local file starts longer than the camera's, so leftover bytes would show if the first
// chunk did not empty it.
TEST_F(CfgFileTest, DownloadRequestsCarryTheLoginDocument) {
    camera->ConfigFile().SetFile("0123456789");
    camera->ConfigFile().SetDownloadChunk(4);
    const std::string path = dir.Add("down.cfg");
    WriteFile(path, std::string(100, 'x'));  // emptied by the first chunk
    int error = kUntouched;
    ASSERT_EQ(Download(Info(path), &error), 1);
    EXPECT_EQ(error, kUntouched);
    EXPECT_EQ(ReadFile(path), "0123456789");

    const std::vector<std::string> sent = camera->Journal();
    ASSERT_EQ(sent.size(), 4u);
    // Document with no content is the login document by itself. The announcement request and the
    // chunk requests all carry this same body.
    const std::string body = Document("");
    EXPECT_EQ(sent[0],
              Head("POST", "//zuvapi//system//configfile/preparedownload", body.size()) + body);
    // The chunk requests are identical and name no position. The camera decides which chunk comes
    // next, and the position is found only in its reply.
    for (size_t i = 1; i < sent.size(); ++i) {
        // A GET with a Content-Length line and the login document as its body.
        EXPECT_EQ(sent[i],
                  Head("GET", "//zuvapi//system//configfile/download", body.size()) + body);
    }
    EXPECT_TRUE(testsupport::XmlWellFormed(body));
}

// With a length of 0 the transfer succeeds after the announcement. No chunk is asked for, and the
// local file is not opened, since opening it for writing would have created it.
TEST_F(CfgFileTest, AnEmptyCameraFileCreatesNoFile) {
    camera->ConfigFile().SetFile("");
    const std::string path = dir.Add("none.cfg");
    int error = kUntouched;
    EXPECT_EQ(Download(Info(path), &error), 1);
    EXPECT_EQ(error, kUntouched);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(camera->Journal().size(), 1u);
}

TEST_F(CfgFileTest, RequestsThatCannotBeBuiltAreNotSent) {
    const std::string path = dir.Add("up.cfg");
    WriteFile(path, Bytes(2000));
    // The first two chunk lengths are turned down before anything goes out. The third passes that
    // check and fails later: 1000 bytes become 334 groups of four Base64 characters, 1336 in all,
    // which is more than the 1024 bytes of the buffer.
    const struct {
        const char* name;
        uint32_t chunk;
        size_t sent;  // requests that went out before the call failed
    } cases[] = {
        {"no chunk length", 0, 0},
        {"a chunk beyond the chunk buffers", VYK_CONFIG_CHUNK_MAX + 1, 0},
        // Announced, but the first chunk does not fit its 1024-byte buffer.
        {"a chunk too long for its buffer", 1000, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int error = kUntouched;
        EXPECT_EQ(Upload(Info(path, 2000, c.chunk), &error), 0);
        EXPECT_EQ(error, VYK_ERR_BUILD);
        EXPECT_EQ(camera->Journal().size(), c.sent);
    }
    // No record, or a path that runs to the end of its field: nothing is sent.
    TConfigFileInfo unterminated = Info("", 4, 4);
    // The whole field is filled, its last byte included, so the path has no terminating zero.
    // Reading it as a plain string would run on past the field.
    std::memset(unterminated.path, 'a', sizeof(unterminated.path));
    // The casts give both list entries one type. A bare nullptr beside a pointer would leave the
    // loop without a type to deduce.
    for (const TConfigFileInfo* info : {static_cast<const TConfigFileInfo*>(nullptr),
                                        static_cast<const TConfigFileInfo*>(&unterminated)}) {
        for (const bool upload : {true, false}) {
            SCOPED_TRACE(upload ? "upload" : "download");
            camera->ClearJournal();
            int error = kUntouched;
            // The library is called directly because the wrappers take the record by reference and
            // so cannot pass a null one.
            EXPECT_EQ(upload ? VYK_ConfigUpload(&handle, info, 0, &error)
                             : VYK_ConfigDownload(&handle, info, 0, &error),
                      0);
            EXPECT_EQ(error, VYK_ERR_BUILD);
            EXPECT_TRUE(camera->Journal().empty());
        }
    }
}

// Trouble with the local file is reported by the result 0 alone. The error value is set once at
// the top and stays untouched through the failing calls, so a caller cannot rely on a code to
// explain such a failure.
TEST_F(CfgFileTest, LocalFilesThatCannotBeUsedFailWithoutACode) {
    int error = kUntouched;
    EXPECT_EQ(Upload(Info(dir.Add("missing.cfg"), 4, 4), &error), 0);
    EXPECT_EQ(error, kUntouched);
    // A folder opens but cannot be read: no chunk goes out.
    EXPECT_EQ(Upload(Info(dir.Path(), 4, 4), &error), 0);
    EXPECT_EQ(error, kUntouched);
    // Only chunk requests are looked for. The test leaves open whether the announcement went out
    // before the read failed.
    EXPECT_TRUE(Sent("//zuvapi//system//configfile//upload").empty());

    camera->ConfigFile().SetFile("abc");
    // The parent folders do not exist, so the local file cannot be created although the camera has
    // three bytes to give.
    EXPECT_EQ(Download(Info(dir.Add("no/such/folder/x.cfg")), &error), 0);
    EXPECT_EQ(error, kUntouched);

    // A file the caller may only read uploads all the same.
    const std::string path = dir.Add("readonly.cfg");
    WriteFile(path, "read only");
    // The permissions are replaced, not added to, so only reading by the owner is left. An upload
    // that opened its file for writing too would be refused here for an ordinary user.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    EXPECT_EQ(Upload(Info(path, 9, 4), &error), 1);
    EXPECT_EQ(camera->ConfigFile().File(), "read only");
}

// A camera that holds a chunk's reply until the test lets it go: the transfer waits and goes on,
// byte for byte.
TEST_F(CfgFileTest, AHeldChunkDelaysTheTransfer) {
    const std::string bytes = Bytes(3000);
    for (const bool upload : {true, false}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        devsim::CameraConfigFile& cfg = camera->ConfigFile();
        // The receiving side starts empty in both directions, so the bytes compared at the end can
        // only have come through the transfer.
        cfg.SetFile(upload ? std::string() : bytes);
        // Holding the second chunk leaves one chunk already transferred before the wait and others
        // still to come after it.
        cfg.SetFaults({.holdChunk = 2});
        const std::string path = dir.Add("held.cfg");
        WriteFile(path, upload ? bytes : std::string());
        int result = -1;
        int error = kUntouched;
        // The call blocks until the reply is let go, so it needs a thread of its own. Result and
        // error are written there and may be read here only after the join.
        std::thread call([&] {
            const TConfigFileInfo info = Info(path, static_cast<uint32_t>(bytes.size()), 200);
            result = upload ? Upload(info, &error) : Download(info, &error);
        });
        // This check must not leave the test early: the thread would still be joinable when
        // destroyed, and that ends the whole program.
        EXPECT_TRUE(testsupport::WaitFor([&] { return cfg.Holding(); }));
        {
            // The whole call holds one slot pair.
            const SlotHog hog(CMemeryManager::kSmallClass);
            // While the reply is held, the hog takes the slots of the small class that are still
            // free. Two fewer than the class has means that the waiting call owns exactly two. The
            // inner block returns the hog's slots before the transfer goes on.
            EXPECT_EQ(hog.Held(), CMemeryManager::SlotCount(CMemeryManager::kSmallClass) - 2);
        }
        // The release has to come before the join, or the test would wait for a call that is
        // itself waiting for the release.
        cfg.Release();
        call.join();
        EXPECT_EQ(result, 1);
        EXPECT_EQ(error, kUntouched);
        EXPECT_EQ(upload ? cfg.File() : ReadFile(path), bytes);
        cfg.SetFaults({});
    }
}

TEST_F(CfgFileTest, CameraFaultsFailTheDownloadAndKeepWhatCame) {
    const std::string bytes = Bytes(1000);  // chunks of 600 and 400 bytes
    // A chunk is written only after it is found good. With 700 announced, the second chunk would
    // end at 1000 and is dropped, leaving 600. With 1100 announced, both chunks fit and stay, and
    // the call fails for want of the last 100. A repeated first chunk starts at 0 where 600 is
    // due.
    const struct {
        const char* name;
        devsim::ConfigFaults faults;
        size_t kept;  // bytes of the file in the local file afterwards
    } cases[] = {
        {"the second chunk's body cut", {.cutChunk = 2}, 600},
        {"a length beyond the file", {.announcedTotal = 1100}, 1000},
        {"a length the second chunk overruns", {.announcedTotal = 700}, 600},
        {"the first chunk sent again", {.repeatFromChunk = 1}, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->ConfigFile().SetFile(bytes);
        camera->ConfigFile().SetFaults(c.faults);
        const std::string path = dir.Add("faulty.cfg");
        int error = kUntouched;
        EXPECT_EQ(Download(Info(path), &error), 0);
        EXPECT_EQ(error, VYK_ERR_SEND);
        // A failed download leaves its partial file in place, so the result and not the presence
        // of a file tells success. The cases share one path: the 1000 bytes of the second case are
        // gone again in the third because a first chunk empties the file.
        EXPECT_EQ(ReadFile(path), bytes.substr(0, c.kept));
    }
}

TEST_F(CfgFileTest, CameraFaultsFailTheUpload) {
    const std::string path = dir.Add("up.cfg");
    const std::string bytes = Bytes(1000);
    WriteFile(path, bytes);
    // The upload sends what the file holds, not what was announced. With 500 announced and chunks
    // of 200, the third chunk covers 400 to 600 and is refused. That failure hands on the camera's
    // own status, while a cut reply gives the general send error.
    const struct {
        const char* name;
        devsim::ConfigFaults faults;
        uint32_t announced;
        int error;
    } cases[] = {
        {"the second chunk's reply cut", {.cutChunk = 2}, 1000, VYK_ERR_SEND},
        // The camera refuses the chunk that runs past the announced length.
        {"a length shorter than the file", {}, 500, static_cast<int>(devsim::kConfigRefusedStatus)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->ConfigFile().SetFile("kept");
        camera->ConfigFile().SetFaults(c.faults);
        int error = kUntouched;
        EXPECT_EQ(Upload(Info(path, c.announced, 200), &error), 0);
        EXPECT_EQ(error, c.error);
    }
    // Chunks the camera had accepted before the refusal do not show in its stored file: the old
    // one stays until an upload is complete.
    EXPECT_EQ(camera->ConfigFile().File(), "kept");
}

// Replies no camera should send: each fails the download with its code, bounded.
TEST_F(CfgFileTest, HostileChunkRepliesFailTheDownload) {
    const auto ok = [](const std::string& body) {
        return testsupport::CannedReply("HTTP/1.1 200 OK", body);
    };
    // The announced 6 is the length of "abcdef", the text that the good chunk below carries as
    // YWJjZGVm. A single chunk therefore completes the transfer.
    const std::string prepare =
        ok("<preparedownloadinfo><upgradefilelength>6</upgradefilelength></preparedownloadinfo>");
    const auto chunk = [&](const std::string& start, const std::string& length,
                           const std::string& data) {
        return ok("<downloadinfo><startpos>" + start + "</startpos><datalen>" + length +
                  "</datalen><data>" + data + "</data></downloadinfo>");
    };
    const struct {
        const char* name;
        std::string reply;
        int result;
        int error;
        // The difference between no file and an empty one shows how far a reply got. One without a
        // usable downloadinfo element fails before the file is opened; one with bad numbers or bad
        // data fails after the file was created but before a byte was written.
        const char* file;  // the local file afterwards; nullptr: not created
    } cases[] = {
        {"whole", chunk("0", "6", "YWJjZGVm"), 1, kUntouched, "abcdef"},
        {"more data than datalen: only datalen bytes", chunk("0", "6", "YWJjZGVmZ2g="), 1,
         kUntouched, "abcdef"},
        {"no downloadinfo", ok("<otherinfo/>"), 0, VYK_ERR_SEND, nullptr},
        {"not Base64", chunk("0", "6", "YWJj*GVm"), 0, VYK_ERR_SEND, ""},
        {"Base64 cut short", chunk("0", "6", "YWJjZGV"), 0, VYK_ERR_SEND, ""},
        {"less data than datalen", chunk("0", "6", "YWJj"), 0, VYK_ERR_SEND, ""},
        {"no position, no length", ok("<downloadinfo><data>YWJj</data></downloadinfo>"), 0,
         VYK_ERR_SEND, ""},
        {"non-numeric length", chunk("0", "six", "YWJjZGVm"), 0, VYK_ERR_SEND, ""},
        {"a length beyond 32 bits", chunk("4294967295", "4294967295", "YWJjZGVm"), 0, VYK_ERR_SEND,
         ""},
        {"a reply too large for its buffer", chunk("0", "6", std::string(1200, 'A')), 0,
         VYK_ERR_SEND, nullptr},
        {"the camera's error status",
         testsupport::CannedReply("HTTP/1.1 400 Bad Request", devsim::StatusBody(23)), 0, 23,
         nullptr},
        {"a broken body", ok("<downloadinfo><startpos>0</downloadinfo>"), 0, VYK_ERR_SEND, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The canned peer has two replies, one for the announcement and one for the first chunk.
        // It listens on a loopback address of its own, and the handle made by the fixture is
        // replaced by one that points to it.
        testsupport::CannedServer peer(HostIp("127.0.0.3"), {prepare, c.reply});
        VYK_DestroyHandle();
        handle = VYK_CreateHandle(peer.Address(), peer.Port(), kUser, kPassword);
        // The login document is entered by hand for the peer's address and port. Both canned
        // replies belong to the download, so none is left for a login.
        CAucManager::Instance()->SetAucInfo(peer.Address(), peer.Port(), Document(""));
        const std::string path = dir.Add("hostile.cfg");
        // The cases share one path. A file left by the case before would make a reply that creates
        // no file look as if it had.
        std::filesystem::remove(path);
        const TConfigFileInfo info = Info(path);
        int error = kUntouched;
        EXPECT_EQ(VYK_ConfigDownload(&handle, &info, 0, &error), c.result);
        EXPECT_EQ(error, c.error);
        if (c.file == nullptr) {
            EXPECT_FALSE(std::filesystem::exists(path));
        } else {
            EXPECT_EQ(ReadFile(path), c.file);
        }
    }
}

// A length that is absent or not a number counts as 0, and the download then succeeds with nothing
// to do. Only an error status or a reply that does not fit makes it fail.
TEST_F(CfgFileTest, HostileAnnouncementsOfTheLength) {
    const struct {
        const char* name;
        std::string reply;
        int result;
        int error;
    } cases[] = {
        {"no length: nothing to fetch", testsupport::CannedReply("HTTP/1.1 200 OK", "<x/>"), 1,
         kUntouched},
        {"non-numeric length",
         testsupport::CannedReply("HTTP/1.1 200 OK",
                                  "<preparedownloadinfo><upgradefilelength>many"
                                  "</upgradefilelength></preparedownloadinfo>"),
         1, kUntouched},
        {"the camera's error status",
         testsupport::CannedReply("HTTP/1.1 400 Bad Request", devsim::StatusBody(31)), 0, 31},
        {"a body over the buffer",
         testsupport::CannedReply("HTTP/1.1 200 OK", std::string(2000, ' ')), 0, VYK_ERR_SEND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::CannedServer peer(HostIp("127.0.0.3"), {c.reply});
        VYK_DestroyHandle();
        handle = VYK_CreateHandle(peer.Address(), peer.Port(), kUser, kPassword);
        CAucManager::Instance()->SetAucInfo(peer.Address(), peer.Port(), Document(""));
        const std::string path = dir.Add("announced.cfg");
        const TConfigFileInfo info = Info(path);
        int error = kUntouched;
        EXPECT_EQ(VYK_ConfigDownload(&handle, &info, 0, &error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(std::filesystem::exists(path));
        // The peer saw the announcement request and nothing more, so even the successful cases ask
        // for no chunk.
        EXPECT_EQ(peer.Requests().size(), 1u);
    }
}

}  // namespace
