// The program's exported loaders and forwarders: the real client library and a stub media library
// loaded from a folder, lookup order and results, release while other threads call forwarders,
// the discovery forwarders over a stand-in discovery library, the exported names and the shell's
// call by name.
#include <dlfcn.h>
#include <limits.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "devitem.h"
#include "forwarders/forwarders.h"
#include "public.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"

namespace {

// Exercises the loaders and forwarders against a temporary program folder into which each test
// links the libraries it needs. VYK_InitDll fills g_hVopkit or g_hGlintavo; a forwarder then asks
// the client library first and the media library second, and answers 3 when neither has the name.
// The discovery forwarders go through g_hOstrawick instead and answer 0 without it. The stub media
// library writes its calls to a log that the tests read back. The library handles are global to
// the process, so every fixture test ends by releasing them.
constexpr int kNoFunction = 3;

// Here rfind with position 0 is a starts-with test. MED_FreeMedia has a forwarder's prefix but is
// a loader, so it gives false; SendDevDetectMsg has neither prefix and gives false too.
bool IsForwarder(const std::string& name) {
    static const std::set<std::string> kLoaders = {"VYK_InitDll", "VYK_ReleaseDll", "MED_FreeMedia",
                                                   "QUORVELIN_InitDll", "QUORVELIN_ReleaseDll"};
    return (name.rfind("VYK_", 0) == 0 || name.rfind("MED_", 0) == 0) && !kLoaders.count(name);
}

// A program folder holding the libraries the test names, and the stub's call log.
class ForwarderTest : public ::testing::Test {
protected:
    // The log path is in the environment before a test can load the stub, and the overwrite flag
    // replaces the path left by the previous test.
    void SetUp() override {
        m_log = m_dir.Add("stub.log");
        setenv("GLINTAVO_STUB_LOG", m_log.c_str(), 1);
        SetAppDirA(m_dir.Path() + "/");
    }
    // Runs even when an assertion ended the test early. Both releases also succeed with nothing
    // loaded, so it does not matter how far the test got, and they come before m_dir goes away
    // with the fixture.
    void TearDown() override {
        VYK_ReleaseDll(nullptr);
        QUORVELIN_ReleaseDll();
        SetAppDirA(std::string());
    }

    // Links a built library into the program folder under the file name the loader looks for:
    // "vopkit.dll" is found as libvopkit.so. A name can be provided once per test, since
    // create_symlink throws when it exists.
    void Provide(const char* file, const char* target) {
        std::filesystem::create_symlink(target, m_dir.Add(file));
    }
    // Only puts the files in place; nothing is loaded until a test calls VYK_InitDll.
    void ProvideBoth() {
        Provide("libvopkit.so", VOPKIT_SO);
        Provide("libglintavo.so", GLINTAVO_SO);
    }

    // Reads the file afresh on each call, so lines written meanwhile by other threads show up. A
    // log that does not exist yet gives an empty list, which is how a test sees that the stub was
    // never called.
    std::vector<std::string> LogLines() const {
        std::vector<std::string> lines;
        std::ifstream in(m_log);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // Compares whole lines, arguments included: "VYK_PuSnapData 1 2 3 4" does not match a call
    // with other words.
    bool Logged(const std::string& line) const {
        for (const std::string& l : LogLines()) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }

    testsupport::TempDir m_dir;
    std::string m_log;
};

// Walks the export table with nothing loaded. The loaders and the two forwarders without a table
// call have an underscore in their names, so both branches pass them by; the two are called
// directly further down.
TEST_F(ForwarderTest, EveryForwarderReturnsNoFunctionWhileNothingIsLoaded) {
    size_t count = 0;
    const compat::ThunkEntry* table = QuorvelinExportTable(&count);
    const compat::ThunkWord zeros[compat::kThunkArgs] = {};
    size_t called = 0;
    size_t discovery = 0;
    for (size_t i = 0; i < count; ++i) {
        const std::string name = table[i].name;
        if (IsForwarder(name) && table[i].call != nullptr) {
            EXPECT_EQ(table[i].call(zeros), kNoFunction) << name;
            ++called;
        } else if (name.find('_') == std::string::npos) {
            // A discovery forwarder without its library fails without further effect.
            EXPECT_EQ(table[i].call(zeros), 0) << name;
            ++discovery;
        }
    }
    // 290 forwarders less the two whose call is null leaves 288.
    EXPECT_EQ(called, 290u - 2u) << "all but the two of eleven words";
    EXPECT_EQ(discovery, 28u);
    EXPECT_EQ(VYK_GetGB28181(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), kNoFunction);
    EXPECT_EQ(MED_LocalPlay(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), kNoFunction);
    EXPECT_EQ(MED_FreeMedia(), 1);
    EXPECT_EQ(MED_FreeMedia(), 1);
}

// An unknown name is not an error: the loader returns 1 and leaves the error variable as it was.
// Both files are present, so a looser comparison, for instance one ignoring case, would load one
// and show in the handles.
TEST_F(ForwarderTest, InitDllLoadsOnlyTheTwoExactNames) {
    ProvideBoth();
    for (const char* name : {"VOPKIT.DLL", "Vopkit.dll", "other.dll", "vopkit", ""}) {
        int error = 1;
        EXPECT_EQ(VYK_InitDll(name, 0, 0, &error), 1) << name;
        EXPECT_EQ(error, 1) << name;
    }
    EXPECT_EQ(VYK_InitDll(nullptr, 0, 0, nullptr), 1);
    EXPECT_EQ(g_hVopkit.load(), nullptr);
    EXPECT_EQ(g_hGlintavo.load(), nullptr);
    EXPECT_TRUE(LogLines().empty()) << "nothing called";
}

// A failed load returns 0 and reports VYK_ERR_LOAD through the error pointer, which may be null.
TEST_F(ForwarderTest, MissingFileFailsWithLoadErrorAndForwardersStayUnanswered) {
    for (const char* name : {"vopkit.dll", "glintavo.dll"}) {
        int error = 1;
        EXPECT_EQ(VYK_InitDll(name, 0, 0, &error), 0) << name;
        EXPECT_EQ(error, VYK_ERR_LOAD) << name;
    }
    EXPECT_EQ(VYK_InitDll("vopkit.dll", 0, 0, nullptr), 0) << "no error variable, no crash";
    // A folder whose path does not fit a path buffer, even with the library present in a
    // shorter spelling of it.
    ProvideBoth();
    std::string longFolder = m_dir.Path();
    // Each "/." adds two characters but still names the same folder. With a PATH_MAX of 4096, a
    // 20-character path takes 2038 rounds to reach the limit, so the load can fail only because of
    // the length, not because the file is absent.
    while (longFolder.size() < PATH_MAX) {
        longFolder += "/.";
    }
    SetAppDirA(longFolder + "/");
    int error = 1;
    EXPECT_EQ(VYK_InitDll("vopkit.dll", 0, 0, &error), 0);
    EXPECT_EQ(error, VYK_ERR_LOAD);
    char buffer[32] = {};
    EXPECT_EQ(VYK_GetVersion(reinterpret_cast<intptr_t>(buffer), sizeof(buffer)), kNoFunction);
}

// Follows the client library from load to release with no media library present, so each 3 here
// means that the client library lacks the name or is gone.
TEST_F(ForwarderTest, ClientLibraryAnswersThroughTheForwarders) {
    Provide("libvopkit.so", VOPKIT_SO);
    int error = 1;
    ASSERT_EQ(VYK_InitDll("vopkit.dll", 0, 0, &error), 1);
    ASSERT_NE(g_hVopkit.load(), nullptr);
    EXPECT_EQ(VYK_InitDll("vopkit.dll", 0, 0, &error), 1) << "loaded again, started once";

    char version[32] = {};
    EXPECT_EQ(VYK_GetVersion(reinterpret_cast<intptr_t>(version), sizeof(version)), 1);
    EXPECT_STREQ(version, "7.1(2015-07-3)");
    EXPECT_EQ(VYK_GetVersion(reinterpret_cast<intptr_t>(version), 3), 8) << "the library's code";

    // Handles pass through whole: the 300th is 300, not its low byte.
    int handle = 0;
    // Each call hands out the next number, starting at 1. A forwarder that kept only the low byte
    // would return 300 - 256 = 44 at the end.
    for (uint32_t i = 1; i <= 300; ++i) {
        handle = static_cast<int>(VYK_CreateHandle(0x7F000000 + i, 80,
                                                   reinterpret_cast<intptr_t>("admin"),
                                                   reinterpret_cast<intptr_t>("pw")));
    }
    EXPECT_EQ(handle, 300);
    // The handle and the error variable are passed by address, as words. The -5 is a marker: it
    // would change if the call wrote an error code.
    int unknown = 9999;
    int loginError = -5;
    EXPECT_EQ(
        VYK_Logout(reinterpret_cast<intptr_t>(&unknown), reinterpret_cast<intptr_t>(&loginError)),
        0);
    EXPECT_EQ(loginError, -5) << "an unknown handle leaves the error variable alone";
    EXPECT_EQ(VYK_DestroyHandle(), 1);

    // Names the client library lacks and no media library answers.
    EXPECT_EQ(VYK_PuSnapData(0, 0, 0, 0), kNoFunction);
    // A forwarder whose name the loaded library lacks, found at run time, answers the same.
    size_t count = 0;
    const compat::ThunkEntry* table = QuorvelinExportTable(&count);
    const compat::ThunkWord zeros[compat::kThunkArgs] = {};
    const compat::ThunkEntry* lacking = nullptr;
    // Picks the first callable VYK_ forwarder that dlsym cannot find in the loaded library, so the
    // check does not depend on one fixed name. Zero words are enough, since no library function
    // receives them.
    for (size_t i = 0; i < count && lacking == nullptr; ++i) {
        const std::string name = table[i].name;
        if (name.rfind("VYK_", 0) == 0 && IsForwarder(name) && table[i].call != nullptr &&
            dlsym(g_hVopkit.load(), name.c_str()) == nullptr) {
            lacking = &table[i];
        }
    }
    ASSERT_NE(lacking, nullptr);
    EXPECT_EQ(lacking->call(zeros), kNoFunction) << lacking->name;
    EXPECT_EQ(MED_IsLocalPlay(1), kNoFunction);

    EXPECT_EQ(VYK_ReleaseDll(nullptr), 1);
    EXPECT_EQ(g_hVopkit.load(), nullptr);
    // The same call that returned 1 above now gives 3: forwarders look at the current handle, not
    // at an address kept from earlier.
    EXPECT_EQ(VYK_GetVersion(reinterpret_cast<intptr_t>(version), sizeof(version)), kNoFunction);
    EXPECT_EQ(VYK_ReleaseDll(nullptr), 1) << "again, with nothing loaded";
}

// Covers the fallback to the media library, the width of the results and the order of release. The
// media library is loaded first so that starting the client library can be seen to start it as
// well.
TEST_F(ForwarderTest, MediaLibraryAnswersWhatTheClientLibraryLacks) {
    ProvideBoth();
    int error = 1;
    ASSERT_EQ(VYK_InitDll("glintavo.dll", 77, 1, &error), 1);
    EXPECT_TRUE(Logged("MED_InitMedia 77 1 1"));
    error = 1;
    ASSERT_EQ(VYK_InitDll("vopkit.dll", 0, 1, &error), 1);
    EXPECT_TRUE(Logged("VYK_InitDll 0 1 1")) << "the media library is started as well";

    // The client library is asked first.
    char version[32] = {};
    EXPECT_EQ(VYK_GetVersion(reinterpret_cast<intptr_t>(version), sizeof(version)), 1);
    EXPECT_STREQ(version, "7.1(2015-07-3)");

    // The result is a plain value, so the calls run while the array is being built, in the order
    // listed. By the time the loop checks the log, all their lines are in it.
    struct Case {
        const char* what;
        intptr_t result;
        intptr_t expected;
        const char* logLine;
    };
    // Some forwarders keep only the low byte of the library's result and others pass it whole.
    // MED_IsLocalPlay gets its argument back from the stub, so 0x1234 becomes 0x34, while
    // MED_LocalPlay keeps all of 0x12345678. The word 0x100000000 does not fit 32 bits, so its
    // appearance in the log as 4294967296 shows that arguments are not cut.
    const Case cases[] = {
        {"low byte", VYK_PuSnapData(1, 2, 3, 4), 0xA7, "VYK_PuSnapData 1 2 3 4"},
        {"eight words unchanged", MED_DownloadPuRec(-1, INTPTR_MAX, 0x100000000LL, 4, 5, 6, 7, 8),
         0x01, "MED_DownloadPuRec -1 9223372036854775807 4294967296 4 5 6 7 8"},
        {"whole value of eleven words", MED_LocalPlay(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11),
         0x12345678, "MED_LocalPlay 1 2 3 4 5 6 7 8 9 10 11"},
        {"media library only, whole value", MED_SetYuvCallBack(9, 8, 7), 0x7654321,
         "MED_SetYuvCallBack 9 8 7"},
        {"word back, low byte", MED_IsLocalPlay(0x1234), 0x34, nullptr},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.what;
        // A null logLine marks a case that checks the result alone.
        if (c.logLine != nullptr) {
            EXPECT_TRUE(Logged(c.logLine)) << c.what;
        }
    }

    // The lower-case forwarder looks up the upper-case name, which the client library has: it
    // answers (0 for a handle it does not know, the error variable left alone) and the media
    // library is not asked.
    int unknown = 9999;
    int ircutError = -5;
    int capLen = -1;
    char capText[1536] = {};
    unsigned char info[349] = {};
    EXPECT_EQ(VYK_GetIrcutfilter(
                  reinterpret_cast<intptr_t>(&unknown), 1, reinterpret_cast<intptr_t>(info), 0,
                  reinterpret_cast<intptr_t>(capText), reinterpret_cast<intptr_t>(&capLen),
                  reinterpret_cast<intptr_t>(&ircutError)),
              0);
    EXPECT_EQ(ircutError, -5);
    // Compares only the start of each line, so a call with any arguments would be noticed.
    for (const std::string& line : LogLines()) {
        EXPECT_NE(line.rfind("VYK_GetIrcutFilter", 0), 0u) << line;
    }
    EXPECT_EQ(MED_GetVolume(0, 0), kNoFunction) << "a name neither library has";

    const std::string stubPath = m_dir.Add("libglintavo.so");
    // The release frees the media library before it would pass 42 on to it, so the log holds
    // MED_FreeMedia but no VYK_ReleaseDll line.
    EXPECT_EQ(VYK_ReleaseDll(reinterpret_cast<void*>(42)), 1);
    EXPECT_TRUE(Logged("MED_FreeMedia"));
    EXPECT_FALSE(Logged("VYK_ReleaseDll 42")) << "the media library was gone already";
    EXPECT_EQ(g_hGlintavo.load(), nullptr);
    EXPECT_EQ(g_hVopkit.load(), nullptr);
    // RTLD_NOLOAD loads nothing and returns a handle only if the library is still in memory. Null
    // therefore shows that the last reference was closed, which a cleared g_hGlintavo alone would
    // not.
    EXPECT_EQ(dlopen(stubPath.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "unloaded";
    EXPECT_EQ(MED_LocalPlay(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11), kNoFunction);
}

// After MED_FreeMedia a name that only the media library has answers 3 again, while the client
// library goes on answering.
TEST_F(ForwarderTest, FreeMediaUnloadsOnlyTheMediaLibrary) {
    ProvideBoth();
    int error = 1;
    ASSERT_EQ(VYK_InitDll("vopkit.dll", 0, 0, &error), 1);
    ASSERT_EQ(VYK_InitDll("glintavo.dll", 0, 0, &error), 1);
    EXPECT_EQ(MED_FreeMedia(), 1);
    EXPECT_TRUE(Logged("MED_FreeMedia"));
    EXPECT_EQ(g_hGlintavo.load(), nullptr);
    EXPECT_NE(g_hVopkit.load(), nullptr);
    EXPECT_EQ(MED_FreeMedia(), 1);
    EXPECT_EQ(VYK_PuSnapData(0, 0, 0, 0), kNoFunction);
    char version[32] = {};
    EXPECT_EQ(VYK_GetVersion(reinterpret_cast<intptr_t>(version), sizeof(version)), 1);
}

// A call running inside the media library holds its release back until it returns: the library
// is closed only afterwards, so the call returns into mapped code with its own result.
TEST_F(ForwarderTest, ReleaseWaitsForACallRunningInsideTheLibrary) {
    ProvideBoth();
    int error = 1;
    ASSERT_EQ(VYK_InitDll("glintavo.dll", 0, 0, &error), 1);
    std::atomic<intptr_t> slowResult{-1};
    std::thread slow([&] { slowResult = MED_StopDownloadPuRec(300); });
    // Waits until the call is inside the library. Without this the release could come first, and
    // the call would return 3 without testing anything.
    while (!Logged("MED_StopDownloadPuRec-start 300")) {
        std::this_thread::yield();
    }
    EXPECT_EQ(MED_FreeMedia(), 1);
    // Has to be checked before the join: once the thread has ended the line is there in any case,
    // and would no longer show that MED_FreeMedia waited.
    EXPECT_TRUE(Logged("MED_StopDownloadPuRec-end 300")) << "unloaded only after the call ended";
    slow.join();
    EXPECT_EQ(slowResult.load(), 7);
    EXPECT_EQ(g_hGlintavo.load(), nullptr);
}

// Four threads call forwarders without pause while this one loads and unloads: 3 rounds of 20
// media cycles, each round ending with a release of both libraries. A caller may get the library's
// answer or 3, nothing else.
TEST_F(ForwarderTest, LoadAndUnloadWhileOtherThreadsCallForwarders) {
    ProvideBoth();
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&] {
            // Declared inside the thread's function, so each caller has its own buffer for the
            // version text.
            char version[32];
            while (!stop.load()) {
                // The stub returns the word it was given and the forwarder keeps the low byte:
                // 0x305 gives 5, which cannot be confused with the 3 for no function.
                const intptr_t media = MED_IsLocalPlay(0x305);
                const intptr_t client =
                    VYK_GetVersion(reinterpret_cast<intptr_t>(version), sizeof(version));
                if ((media != 5 && media != kNoFunction) ||
                    (client != 1 && client != kNoFunction)) {
                    ++wrong;
                }
                if (media == 5) {
                    ++answered;
                }
            }
        });
    }
    int error = 1;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(VYK_InitDll("vopkit.dll", 0, 0, &error), 1);
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(VYK_InitDll("glintavo.dll", 0, 0, &error), 1);
            const int before = answered.load();
            // Holds the release until the count of media answers has risen, so that the cycles do
            // not run by without the callers reaching the library.
            while (answered.load() == before) {
                std::this_thread::yield();
            }
            EXPECT_EQ(MED_FreeMedia(), 1);
        }
        // Loads the media library once more, so that VYK_ReleaseDll has both to take down while
        // the callers are running.
        ASSERT_EQ(VYK_InitDll("glintavo.dll", 0, 0, &error), 1);
        EXPECT_EQ(VYK_ReleaseDll(nullptr), 1);
    }
    stop = true;
    for (std::thread& t : callers) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

// The discovery forwarders over a stand-in discovery library.
TEST_F(ForwarderTest, DiscoveryForwardersReachTheLoadedLibrary) {
    TDevItem dev{};
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(dev.tMac.abyMac, mac, sizeof(mac));
    const char* user = "admin";
    const char* pwd = "pw";
    EXPECT_EQ(SendRebootMsgS(reinterpret_cast<intptr_t>(&dev), 0, 0), 0) << "nothing loaded";
    EXPECT_EQ(QUORVELIN_InitDll(nullptr, nullptr), 0) << "no library in the folder";
    EXPECT_EQ(QUORVELIN_ReleaseDll(), 1) << "nothing to release";

    Provide("libOstrawick.so", OSTRAWICK_FAKE_SO);
    ASSERT_EQ(QUORVELIN_InitDll(nullptr, nullptr), 1);
    using LastCallFn = const char* (*)();
    auto lastCall =
        reinterpret_cast<LastCallFn>(dlsym(g_hOstrawick.load(), "FakeOstrawickLastCall"));
    ASSERT_NE(lastCall, nullptr);
    // Loading already makes one call into the library, registering the acknowledgement callback.
    EXPECT_STREQ(lastCall(), "SetMsgAckCB");

    const std::string key = FormatDevKey(dev.tMac.abyMac, false);
    const intptr_t devWord = reinterpret_cast<intptr_t>(&dev);
    const intptr_t userWord = reinterpret_cast<intptr_t>(user);
    const intptr_t pwdWord = reinterpret_cast<intptr_t>(pwd);
    struct Case {
        const char* what;
        std::function<intptr_t()> call;
        intptr_t expected;
        std::string lastCall;
    };
    const Case cases[] = {
        {"entry returned 1", [] { return SendDevDetectMsg(1); }, 1, "SendDevDetectMsg 1"},
        {"arguments unchanged", [&] { return SendRebootMsgS(devWord, userWord, pwdWord); }, 1,
         "SendRebootMsgS " + key + " admin pw"},
        {"entry returned 0", [&] { return SendResetMsgS(devWord, userWord, pwdWord); }, 0,
         "SendResetMsgS " + key + " admin pw"},
        {"entry missing: nothing called", [] { return SendUpgradeMsgS(0, 0, 0, 0); }, 0,
         "SendResetMsgS " + key + " admin pw"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
        EXPECT_EQ(std::string(lastCall()), c.lastCall) << c.what;
    }
    EXPECT_EQ(QUORVELIN_ReleaseDll(), 1);
    EXPECT_EQ(g_hOstrawick.load(), nullptr);
    EXPECT_EQ(QUORVELIN_ReleaseDll(), 1) << "twice";
    EXPECT_EQ(SendDevDetectMsg(1), 0);
}

// The executable exports exactly the names of the tables, each reachable by name.
TEST(ForwarderExports, ExportedNamesEqualTheTables) {
    const std::vector<std::string> names = QuorvelinExportNames();
    // Five loaders, 290 library forwarders and 28 discovery forwarders, 323 names in all.
    EXPECT_EQ(names.size(), 5u + 290u + 28u);
    const std::set<std::string> expected(names.begin(), names.end());
    EXPECT_EQ(expected.size(), names.size()) << "no name twice";

    testsupport::TempDir dir;
    const std::string out = dir.Add("nm.txt");
    // The test's own executable, named by its path: nm would read its own under /proc/self.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ASSERT_EQ(testsupport::RunTool({"nm", "-D", "--defined-only", self}, "/dev/null", out), 0);
    std::set<std::string> exported;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string address, type, name;
        // nm prints address, type and name for a defined symbol. Only types T and t, code symbols,
        // are kept, so exported data does not count.
        if (fields >> address >> type >> name && (type == "T" || type == "t")) {
            exported.insert(name);
        }
    }
    EXPECT_EQ(exported, expected);

    // A null name gives a handle for the running program itself, so dlsym looks the names up as a
    // caller at run time would.
    void* program = dlopen(nullptr, RTLD_NOW);
    for (const std::string& name : names) {
        EXPECT_NE(dlsym(program, name.c_str()), nullptr) << name;
    }
}

// The shell's table calls a forwarder with its argument words.
TEST_F(ForwarderTest, ShellTableCallsForwardersByName) {
    Provide("libvopkit.so", VOPKIT_SO);
    int error = 1;
    ASSERT_EQ(VYK_InitDll("vopkit.dll", 0, 0, &error), 1);
    char version[32] = {};
    compat::ThunkWord words[compat::kThunkArgs] = {reinterpret_cast<compat::ThunkWord>(version),
                                                   sizeof(version)};
    const compat::ThunkFn getVersion = QuorvelinFindExport("VYK_GetVersion");
    ASSERT_NE(getVersion, nullptr);
    EXPECT_EQ(getVersion(words), 1);
    EXPECT_STREQ(version, "7.1(2015-07-3)");
    const compat::ThunkFn puSnapData = QuorvelinFindExport("VYK_PuSnapData");
    ASSERT_NE(puSnapData, nullptr);
    EXPECT_EQ(puSnapData(words), kNoFunction);
    // A forwarder with more words than the array holds gives null, the same answer as an unknown
    // name, so the shell cannot call it. The loaders can be found like the rest.
    EXPECT_EQ(QuorvelinFindExport("VYK_GetGB28181"), nullptr) << "eleven words";
    EXPECT_EQ(QuorvelinFindExport("VYK_NoSuchFunction"), nullptr);
    EXPECT_NE(QuorvelinFindExport("QUORVELIN_ReleaseDll"), nullptr);
}

}  // namespace
