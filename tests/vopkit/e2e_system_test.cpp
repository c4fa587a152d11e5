// The system-information exports through the loaded library against the simulated camera: what
// is set is read back, and hostile replies end in an error code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "e2e_camera_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vyksystem.h"

using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using DeviceInfoFn = int (*)(int*, TDeviceInfo*, int, int*);

constexpr char kDeviceInfoPath[] = "/zuvapi/system/deviceinfo";

class E2eSystem : public e2etest::E2eCamera {
protected:
    void SetUp() override {
        E2eCamera::SetUp();
        getDeviceInfo = Sym<DeviceInfoFn>("VYK_GetDeviceInfo");
        setDeviceInfo = Sym<DeviceInfoFn>("VYK_SetDeviceInfo");
    }
    DeviceInfoFn getDeviceInfo = nullptr;
    DeviceInfoFn setDeviceInfo = nullptr;
};

// A record inside guard bytes that no call may touch.
struct Guarded {
    char before[32];
    TDeviceInfo info;
    char after[32];
};

void ExpectGuardsKept(const Guarded& g) {
    for (size_t i = 0; i < sizeof(g.before); ++i) {
        ASSERT_EQ(g.before[i], '#');
        ASSERT_EQ(g.after[i], '#');
    }
}

}  // namespace

TEST_F(E2eSystem, DeviceNamesSetAreReadBack) {
    TDeviceInfo info{};
    int error = kUntouched;
    ASSERT_EQ(getDeviceInfo(&handle, &info, 0, &error), 1);
    EXPECT_EQ(TextOf(info.devicename), "IPCamera");
    EXPECT_EQ(TextOf(info.devicetype), "IPC");
    EXPECT_EQ(TextOf(info.deviceserial), "ZV20261218A0001");
    EXPECT_EQ(TextOf(info.firmwareversion), "V7.1.3.1");
    EXPECT_EQ(TextOf(info.softversion), "7.1.3.1 build 261218");
    EXPECT_EQ(TextOf(info.seriesname), "ZV-S");
    EXPECT_EQ(info.videosourcenum, 1);
    EXPECT_EQ(info.cardnum, 0);
    EXPECT_EQ(info.slotnum, 1);
    EXPECT_EQ(info.casenum, 0);

    const std::string names[] = {"Gate 3", "a&b <c> \"d\"", "", std::string(63, 'n'),
                                 "\xe5\x8d\x97\xe9\x97\xa8"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TDeviceInfo set{};
        PutText(set.devicename, name);
        PutText(set.devicetype, "ignored");
        ASSERT_EQ(setDeviceInfo(&handle, &set, 0, &error), 1);
        EXPECT_EQ(camera->Model().Value("deviceinfo", "devicename"), name);
        TDeviceInfo got;
        std::memset(&got, 0x5A, sizeof(got));
        ASSERT_EQ(getDeviceInfo(&handle, &got, 0, &error), 1);
        EXPECT_EQ(TextOf(got.devicename), name);
        EXPECT_EQ(TextOf(got.devicetype), "IPC");
        EXPECT_EQ(TextOf(got.seriesname), "ZV-S");
        EXPECT_EQ(got.videosourcenum, 1);
        EXPECT_EQ(got.slotnum, 1);
    }
    EXPECT_EQ(error, kUntouched);

    // A name longer than the reader takes comes back cut to 63 characters.
    TDeviceInfo set{};
    PutText(set.devicename, std::string(64, 'm'));
    ASSERT_EQ(setDeviceInfo(&handle, &set, 0, &error), 1);
    ASSERT_EQ(getDeviceInfo(&handle, &info, 0, &error), 1);
    EXPECT_EQ(TextOf(info.devicename), std::string(63, 'm'));
}

TEST_F(E2eSystem, HostileDeviceInfoRepliesGiveAnErrorOrABoundedRecord) {
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;
        int error;
        std::string devicename;  // when the call succeeds
        uint8_t videosourcenum;
    } cases[] = {
        {"error status", {.errorStatus = 5}, 0, 5, "", 0},
        {"a missing text", {.omitElement = "devicename"}, 1, kUntouched, "", 1},
        {"a missing number", {.omitElement = "videosourcenum"}, 1, kUntouched, "IPCamera", 0},
        {"over-long texts", {.longTexts = 100}, 1, kUntouched, std::string(63, 'L'), 1},
        {"texts beyond the buffer", {.longTexts = 5000}, 0, VYK_ERR_SEND, "", 0},
        {"a word for a number", {.numberText = "abc"}, 1, kUntouched, "IPCamera", 0},
        {"a number beyond its byte", {.numberText = "300"}, 1, kUntouched, "IPCamera", 44},
        {"digits then a word", {.numberText = "12abc"}, 1, kUntouched, "IPCamera", 12},
        {"a truncated body", {.truncated = true}, 0, VYK_ERR_SEND, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults(kDeviceInfoPath, c.faults);
        Guarded g;
        std::memset(&g, '#', sizeof(g));
        int error = kUntouched;
        EXPECT_EQ(getDeviceInfo(&handle, &g.info, 0, &error), c.result);
        EXPECT_EQ(error, c.error);
        ExpectGuardsKept(g);
        if (c.result == 1) {
            EXPECT_EQ(TextOf(g.info.devicename), c.devicename);
            EXPECT_EQ(g.info.videosourcenum, c.videosourcenum);
            EXPECT_EQ(TextOf(g.info.devicetype).size(), c.faults.longTexts > 0 ? 63u : 3u);
        }
    }

    // A reply without the block clears the record's first four bytes and leaves the rest.
    camera->Model().SetFaults(kDeviceInfoPath, {.omitElement = "deviceinfo"});
    Guarded g;
    std::memset(&g, '#', sizeof(g));
    int error = kUntouched;
    EXPECT_EQ(getDeviceInfo(&handle, &g.info, 0, &error), 1);
    ExpectGuardsKept(g);
    EXPECT_EQ(std::memcmp(g.info.devicename, "\0\0\0\0####", 8), 0);
    EXPECT_EQ(g.info.casenum, '#');
}
