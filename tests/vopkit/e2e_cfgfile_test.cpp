// Configuration files, capabilities and pass-through data through the loaded library, as a
// caller runs them, against the simulated camera: uploads and downloads of 1 byte, 1 MiB and
// 20 MiB, byte for byte, and the capability and pass-through answers of the camera's model.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_camera_fixture.h"
#include "support/temp_dir.h"
#include "vopkit/vykcap.h"
#include "vopkit/vykcfgfile.h"

using namespace e2etest;

namespace {

using ConfigFn = int (*)(int*, const TConfigFileInfo*, int, int*);
using GetCapFn = int (*)(int*, int, const char**, int32_t*, int*);
using SendTransDataFn = int (*)(int*, char*, const char*, int, char**, int*, int*);

// A chunk whose upload request fits the library's 1024-byte buffer.
constexpr uint32_t kChunk = 240;

// A file that cannot be opened reads as an empty string, which no size under test could match,
// since the smallest is one byte.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Bytes of every value, in an order no chunk length repeats.
std::string Bytes(size_t n, uint32_t seed) {
    // A zero seed would stay zero through every shift and give nothing but zero bytes, so callers
    // must pass a nonzero one. The same seed gives the same bytes, so a failure repeats.
    std::string out(n, '\0');
    uint32_t x = seed;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 7);
    }
    return out;
}

// A length of 0 is what the download passes, since the size is then the camera's to tell.
TConfigFileInfo Info(const std::string& path, size_t length) {
    TConfigFileInfo info{};
    info.filelength = static_cast<uint32_t>(length);
    info.sendlenmax = kChunk;
    // copy() adds no terminator; the zeroed record supplies it because the last byte is left out.
    // A longer path would be cut without notice.
    path.copy(info.path, sizeof(info.path) - 1);
    return info;
}

class E2eCfgFile : public E2eCamera, public ::testing::WithParamInterface<size_t> {
protected:
    // The refusal has to be read before the base TearDown, which destroys the camera. The camera
    // is null when SetUp stopped before creating it.
    void TearDown() override {
        if (camera) {
            EXPECT_EQ(camera->ConfigFile().LastRefusal(), "");
        }
        E2eCamera::TearDown();
    }
    testsupport::TempDir dir;
};

TEST_P(E2eCfgFile, UploadByteForByte) {
    const auto upload = Sym<ConfigFn>("VYK_ConfigUpload");
    ASSERT_TRUE(upload);
    const size_t size = GetParam();
    const std::string bytes = Bytes(size, 0x9E3779B9u ^ static_cast<uint32_t>(size));
    const std::string source = dir.Add("source.cfg");
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the upload opens it.
    std::ofstream(source, std::ios::binary) << bytes;

    int error = kUntouched;
    const TConfigFileInfo up = Info(source, size);
    ASSERT_EQ(upload(&handle, &up, 0, &error), 1);
    EXPECT_EQ(error, kUntouched);
    // Rounded up, as the last chunk may be short: 1 byte takes 1 chunk, and 1 MiB takes 4370, the
    // last holding 16 bytes.
    EXPECT_EQ(camera->ConfigFile().UploadChunks(), (size + kChunk - 1) / kChunk);
    // Compared as a bool so that a mismatch does not print up to 20 MiB of binary data.
    EXPECT_TRUE(camera->ConfigFile().File() == bytes) << "the camera's file differs";
}

TEST_P(E2eCfgFile, DownloadByteForByte) {
    const auto download = Sym<ConfigFn>("VYK_ConfigDownload");
    ASSERT_TRUE(download);
    const size_t size = GetParam();
    const std::string bytes = Bytes(size, 0x7F4A7C15u ^ static_cast<uint32_t>(size));
    camera->ConfigFile().SetFile(bytes);

    // Into a file that held something else.
    const std::string target = dir.Add("target.cfg");
    // These 35 bytes are longer than the smallest download, so a target that was overwritten but
    // not cut to length would fail the 1-byte case.
    std::ofstream(target, std::ios::binary) << "previous contents of the local file";
    int error = kUntouched;
    const TConfigFileInfo down = Info(target, 0);
    ASSERT_EQ(download(&handle, &down, 0, &error), 1);
    EXPECT_EQ(error, kUntouched);
    // The expected count follows the camera's own chunk size, not the kChunk that Info puts in the
    // record.
    EXPECT_EQ(camera->ConfigFile().DownloadChunks(),
              (size + devsim::kDefaultConfigChunk - 1) / devsim::kDefaultConfigChunk);
    EXPECT_TRUE(ReadFile(target) == bytes) << "the downloaded file differs";
}

// The size in the suffix keeps the test names unique, for example 1048576Bytes.
INSTANTIATE_TEST_SUITE_P(Sizes, E2eCfgFile,
                         ::testing::Values(size_t{1}, size_t{1} << 20, size_t{20} << 20),
                         [](const auto& info) { return std::to_string(info.param) + "Bytes"; });

using E2eCap = E2eCamera;

// Capabilities set on the camera come back as the numbers their texts stand for.
TEST_F(E2eCap, CapabilitiesRoundTrip) {
    const auto getCap = Sym<GetCapFn>("VYK_GetCap");
    ASSERT_TRUE(getCap);
    // A null text marks a capability the camera is never given; it must still succeed and read as
    // 0.
    const struct {
        const char* name;
        const char* text;
        int32_t value;
    } caps[] = {{"audio", "true", 1},     {"ptz", "TRUE", 1},   {"wifi", "false", 0},
                {"alarmin", "4", 4},      {"alarmout", "0", 0}, {"streamnum", "2", 2},
                {"nosuchcap", nullptr, 0}};
    std::vector<const char*> names;
    for (const auto& c : caps) {
        if (c.text != nullptr) {
            camera->Model().SetValue("capinfo", c.name, c.text);
        }
        names.push_back(c.name);
    }
    // No row expects 99, so an entry the library leaves unwritten fails, even where 0 is expected.
    std::vector<int32_t> values(names.size(), 99);
    int error = kUntouched;
    ASSERT_EQ(getCap(&handle, static_cast<int>(names.size()), names.data(), values.data(), &error),
              1);
    EXPECT_EQ(error, kUntouched);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(values[i], caps[i].value) << caps[i].name;
    }
}

// Event types and bodies reach the camera as given and come back as it answers them.
TEST_F(E2eCap, PassThroughRoundTrip) {
    const auto send = Sym<SendTransDataFn>("VYK_SendTransData");
    ASSERT_TRUE(send);
    // The json body holds markup characters and a ready-made entity, so escaping it once too often
    // or too seldom would change it.
    const struct {
        const char* eventtype;
        const char* body;
    } cases[] = {
        {"doorbell", "ring"},
        {"json", "{\"a\":[1,2],\"b\":\"<x>&amp;\"}"},
        {"empty", ""},
        {"utf8", "K\xC3\xA4mera \xE6\x91\x84\xE5\x83\x8F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eventtype);
        char eventtype[VYK_TRANSDATA_EVENTTYPE_BYTES] = {};
        std::strcpy(eventtype, c.eventtype);
        char answer[VYK_TRANSDATA_ANSWER_BYTES] = {};
        char* answerBuffer = answer;
        int length = kUntouched;
        int error = kUntouched;
        ASSERT_EQ(send(&handle, eventtype, c.body, 0, &answerBuffer, &length, &error), 1);
        EXPECT_EQ(error, kUntouched);
        EXPECT_EQ(camera->Model().Value("transparentinfo", "eventtype"), c.eventtype);
        EXPECT_EQ(camera->Model().Value("transparentinfo", "body"), c.body);
        EXPECT_STREQ(eventtype, c.eventtype);
        // Checks the caller's own array rather than answerBuffer, so an answer placed elsewhere
        // would not pass.
        EXPECT_STREQ(answer, c.body);
        // The length counts bytes, not characters: the utf8 body has 9 characters and gives 14.
        // For the empty body it must be written as 0, not left at its preset.
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.body)));
    }
}

}  // namespace
