// The discovery library binding against a stand-in libOstrawick.so: loading by name from a
// folder, calls by name with their arguments, missing entries, the answer callback, exit and
// unload, and a missing library.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ostrawick_binding.h"
#include "public.h"

namespace {

const std::string kFakeDir = OSTRAWICK_FAKE_DIR;

// The stand-in's test helpers, looked up through the loaded handle.
std::string LastCall() {
    using Fn = const char* (*)();
    void* entry = FindOstrawickEntry("FakeOstrawickLastCall");
    return entry != nullptr ? reinterpret_cast<Fn>(entry)() : "(no library)";
}

int CallCount() {
    using Fn = int (*)();
    void* entry = FindOstrawickEntry("FakeOstrawickCallCount");
    return entry != nullptr ? reinterpret_cast<Fn>(entry)() : -1;
}

void SetExitResult(int32_t result) {
    using Fn = void (*)(int32_t);
    void* entry = FindOstrawickEntry("FakeOstrawickSetExitResult");
    ASSERT_NE(entry, nullptr);
    reinterpret_cast<Fn>(entry)(result);
}

int32_t FireAck(uint32_t type, const void* payload, size_t size) {
    using Fn = int32_t (*)(uint32_t, const void*, size_t);
    void* entry = FindOstrawickEntry("FakeOstrawickFireAck");
    return entry != nullptr ? reinterpret_cast<Fn>(entry)(type, payload, size) : -1;
}

// Whether the stand-in is still mapped into the process.
bool FakeStillMapped() {
    const std::string path = kFakeDir + "/libOstrawick.so";
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return false;
    }
    dlclose(handle);
    return true;
}

TDevItem DeviceWithMac() {
    TDevItem item{};
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(item.tMac.abyMac, mac, sizeof(mac));
    return item;
}

class OstrawickBindingTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (g_hOstrawick.load() != nullptr) {
            SetExitResult(1);
            EXPECT_TRUE(UnloadOstrawick());
        }
    }
};

TEST(OstrawickFileNameTest, LogicalNameMapsToSharedObject) {
    struct Case {
        const char* logical;
        const char* file;
    };
    const Case cases[] = {
        {"Ostrawick", "libOstrawick.so"},
        {"Ostrawick.dll", "libOstrawick.so"},
        {"glintavo.dll", "libglintavo.so"},
        {".dll", "lib.so"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OstrawickFileName(c.logical), c.file) << c.logical;
    }
}

TEST_F(OstrawickBindingTest, LoadsByNameFromTheGivenFolder) {
    ASSERT_TRUE(LoadOstrawick(kFakeDir)) << LastOstrawickError();
    EXPECT_NE(g_hOstrawick.load(), nullptr);
    EXPECT_TRUE(LastOstrawickError().empty());
    EXPECT_TRUE(FakeStillMapped());
    EXPECT_EQ(ostrawick::InitOstrawick(), 1);
    EXPECT_EQ(LastCall(), "InitOstrawick");
}

TEST_F(OstrawickBindingTest, LoadsFromTheProgramFolderByDefault) {
    SetAppDirA(kFakeDir);
    ASSERT_TRUE(LoadOstrawick()) << LastOstrawickError();
    EXPECT_EQ(ostrawick::InitOstrawick(), 1);
}

TEST_F(OstrawickBindingTest, SecondLoadKeepsTheSameHandle) {
    ASSERT_TRUE(LoadOstrawick(kFakeDir));
    void* first = g_hOstrawick.load();
    ASSERT_TRUE(LoadOstrawick(kFakeDir + "/"));
    EXPECT_EQ(g_hOstrawick.load(), first);
}

TEST_F(OstrawickBindingTest, CallsReachTheEntryWithTheirArguments) {
    ASSERT_TRUE(LoadOstrawick(kFakeDir));
    const TDevItem dev = DeviceWithMac();
    const uint32_t words[4] = {0xfe800000, 0x00000000, 0x02112233, 0x44556677};
    struct Case {
        const char* what;
        int32_t (*call)(const TDevItem&, const uint32_t*);
        int32_t result;
        const char* recorded;
    };
    const Case cases[] = {
        {"detect start-up",
         [](const TDevItem&, const uint32_t*) { return ostrawick::SendDevDetectMsg(1); }, 1,
         "SendDevDetectMsg 1"},
        {"detect periodic",
         [](const TDevItem&, const uint32_t*) { return ostrawick::SendDevDetectMsg(0); }, 1,
         "SendDevDetectMsg 0"},
        {"detect one address",
         [](const TDevItem&, const uint32_t*) {
             return ostrawick::SendDevDetectUniMsg(0, 0x7F000005u, 0);
         },
         1, "SendDevDetectUniMsg 0 2130706437 0"},
        {"reboot",
         [](const TDevItem& d, const uint32_t*) {
             return ostrawick::SendRebootMsgS(&d, "admin", "pw1");
         },
         1, "SendRebootMsgS 00-1A-2B-3C-4D-5E:ipv4 admin pw1"},
        {"reset answers not sent",
         [](const TDevItem& d, const uint32_t*) {
             return ostrawick::SendResetMsgS(&d, "admin", "pw2");
         },
         0, "SendResetMsgS 00-1A-2B-3C-4D-5E:ipv4 admin pw2"},
        {"activate",
         [](const TDevItem& d, const uint32_t*) {
             return ostrawick::SendActiveMsgS(&d, "admin", "a@b.c", "New1");
         },
         1, "SendActiveMsgS 00-1A-2B-3C-4D-5E:ipv4 admin a@b.c New1"},
        {"network parameters with IPv6",
         [](const TDevItem& d, const uint32_t* w) {
             return ostrawick::SendNetPrmMsgS(&d, "admin", "pw3", nullptr, w);
         },
         1,
         "SendNetPrmMsgS 00-1A-2B-3C-4D-5E:ipv4 admin pw3 (null) "
         "fe800000:00000000:02112233:44556677"},
        {"network parameters without IPv6",
         [](const TDevItem& d, const uint32_t*) {
             return ostrawick::SendNetPrmMsgS(&d, "admin", "pw3", nullptr, nullptr);
         },
         1, "SendNetPrmMsgS 00-1A-2B-3C-4D-5E:ipv4 admin pw3 (null) (null)"},
    };
    for (const Case& c : cases) {
        const int before = CallCount();
        EXPECT_EQ(c.call(dev, words), c.result) << c.what;
        EXPECT_EQ(CallCount(), before + 1) << c.what;
        EXPECT_EQ(LastCall(), c.recorded) << c.what;
    }
}

TEST_F(OstrawickBindingTest, OutputArgumentsComeBack) {
    ASSERT_TRUE(LoadOstrawick(kFakeDir));
    uint32_t local = 0;
    EXPECT_EQ(ostrawick::GetLocalIP(&local, 0xC0A80117u, 0xFFFFFF00u), 1);
    EXPECT_EQ(local, 0xC0A80101u);
    EXPECT_EQ(LastCall(),
              "GetLocalIP " + std::to_string(0xC0A80117u) + " " + std::to_string(0xFFFFFF00u));
    char ipv6[46] = {};
    EXPECT_EQ(ostrawick::GetLocalIPV6(ipv6), 1);
    EXPECT_STREQ(ipv6, "fe80::1");
}

TEST_F(OstrawickBindingTest, MissingEntryFailsWithoutACall) {
    ASSERT_TRUE(LoadOstrawick(kFakeDir));
    const TDevItem dev = DeviceWithMac();
    struct Case {
        const char* what;
        int32_t (*call)(const TDevItem&);
    };
    const Case cases[] = {
        {"SendSSHMsgS", [](const TDevItem& d) { return ostrawick::SendSSHMsgS(&d, "admin", "p"); }},
        {"SendBWListMsgS",
         [](const TDevItem& d) { return ostrawick::SendBWListMsgS(&d, "admin", "p"); }},
        {"SendNewPwdMsgS",
         [](const TDevItem& d) { return ostrawick::SendNewPwdMsgS(&d, "admin", "p", "q"); }},
        {"SendPwdRecoverMsgS",
         [](const TDevItem& d) { return ostrawick::SendPwdRecoverMsgS(&d, "code"); }},
        {"SendFalmorSvrPrmMsgS",
         [](const TDevItem& d) {
             return ostrawick::SendFalmorSvrPrmMsgS(&d, "admin", "p", nullptr);
         }},
        {"SendUpgradeMsgS",
         [](const TDevItem& d) { return ostrawick::SendUpgradeMsgS(&d, "admin", "p", nullptr); }},
        {"SendImporCfgMsgS",
         [](const TDevItem& d) { return ostrawick::SendImporCfgMsgS(&d, "admin", "p", nullptr); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindOstrawickEntry(c.what), nullptr) << c.what;
        const int before = CallCount();
        EXPECT_EQ(c.call(dev), 0) << c.what;
        EXPECT_EQ(CallCount(), before) << c.what;
    }
    EXPECT_EQ(CallOstrawick<PFN_InitOstrawick>("NoSuchEntry"), 0);
}

struct AckSink {
    std::atomic<int> calls{0};
    uint32_t type = 0;
    std::vector<unsigned char> payload;
    std::thread::id thread;
};

void RecordAck(uint32_t type, const void* payload, void* user) {
    auto* sink = static_cast<AckSink*>(user);
    sink->type = type;
    // The payload lives only during the call, so it is copied here.
    const auto* bytes = static_cast<const unsigned char*>(payload);
    sink->payload.assign(bytes, bytes + sizeof(TDevAck));
    sink->thread = std::this_thread::get_id();
    ++sink->calls;
}

TEST_F(OstrawickBindingTest, CallbackReachesTheProgramWithItsUserPointer) {
    ASSERT_TRUE(LoadOstrawick(kFakeDir));
    AckSink sink;
    EXPECT_EQ(FireAck(DEV_ACK_REBOOT, "x", 1), 0);  // nothing registered yet
    ASSERT_EQ(ostrawick::SetMsgAckCB(&RecordAck, &sink), 1);
    EXPECT_EQ(LastCall(), "SetMsgAckCB");

    TDevAck ack{};
    ack.tMac = DeviceWithMac().tMac;
    ack.dwResult = 7;
    ASSERT_EQ(FireAck(DEV_ACK_REBOOT, &ack, sizeof(ack)), 1);
    EXPECT_EQ(sink.calls.load(), 1);
    EXPECT_EQ(sink.type, DEV_ACK_REBOOT);
    ASSERT_EQ(sink.payload.size(), sizeof(TDevAck));
    EXPECT_EQ(std::memcmp(sink.payload.data(), &ack, sizeof(ack)), 0);
    EXPECT_NE(sink.thread, std::this_thread::get_id());
}

TEST_F(OstrawickBindingTest, ExitSuccessUnloads) {
    ASSERT_TRUE(LoadOstrawick(kFakeDir));
    SetExitResult(1);
    EXPECT_TRUE(UnloadOstrawick());
    EXPECT_EQ(g_hOstrawick.load(), nullptr);
    EXPECT_FALSE(FakeStillMapped());
    // Every entry now fails, since nothing is loaded.
    EXPECT_EQ(ostrawick::InitOstrawick(), 0);
    EXPECT_EQ(ostrawick::ExitOstrawick(), 0);
    EXPECT_TRUE(UnloadOstrawick());
}

TEST_F(OstrawickBindingTest, ExitFailureKeepsTheLibraryLoaded) {
    ASSERT_TRUE(LoadOstrawick(kFakeDir));
    void* handle = g_hOstrawick.load();
    SetExitResult(0);
    const int before = CallCount();
    EXPECT_FALSE(UnloadOstrawick());
    EXPECT_EQ(CallCount(), before + 1);
    EXPECT_EQ(LastCall(), "ExitOstrawick");
    EXPECT_EQ(g_hOstrawick.load(), handle);
    EXPECT_TRUE(FakeStillMapped());
    EXPECT_EQ(ostrawick::InitOstrawick(), 1);
}

TEST_F(OstrawickBindingTest, CallsAfterReloadReachTheNewInstance) {
    ASSERT_TRUE(LoadOstrawick(kFakeDir));
    EXPECT_EQ(ostrawick::SendDevDetectMsg(1), 1);
    EXPECT_EQ(CallCount(), 1);
    ASSERT_TRUE(UnloadOstrawick());
    ASSERT_TRUE(LoadOstrawick(kFakeDir));
    // A fresh instance starts counting again; a remembered entry address would point into the
    // unmapped old copy.
    EXPECT_EQ(CallCount(), 0);
    EXPECT_EQ(ostrawick::SendDevDetectMsg(0), 1);
    EXPECT_EQ(LastCall(), "SendDevDetectMsg 0");
}

TEST_F(OstrawickBindingTest, MissingLibraryFailsCleanly) {
    const std::string empty = ::testing::TempDir();
    EXPECT_FALSE(LoadOstrawick(empty + "/no_ostrawick_here"));
    EXPECT_EQ(g_hOstrawick.load(), nullptr);
    EXPECT_FALSE(LastOstrawickError().empty());
    EXPECT_EQ(ostrawick::InitOstrawick(), 0);
    EXPECT_EQ(ostrawick::SetMsgAckCB(&RecordAck, nullptr), 0);
    uint32_t local = 0x12345678;
    EXPECT_EQ(ostrawick::GetLocalIP(&local, 1, 2), 0);
    EXPECT_EQ(local, 0x12345678u);
    EXPECT_EQ(FindOstrawickEntry("InitOstrawick"), nullptr);
    EXPECT_TRUE(UnloadOstrawick());
    // A later load from the right folder still works.
    EXPECT_TRUE(LoadOstrawick(kFakeDir));
}

}  // namespace
