// The main window's decisions that need no window: the language chosen from the locale, the
// step of the range scan for an address, and the comparison of two devices by a column.
#include <gtest/gtest.h>

#include <QLocale>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "public.h"
#include "quorvelindlg.h"
#include "support/temp_dir.h"

namespace {

TEST(MainWndDecisions, UiLanguageFollowsThePrimaryLanguage) {
    struct Case {
        const char* locale;
        bool chinese;
        bool russian;
        int langType;
    } cases[] = {
        {"zh_CN", true, false, 0},  {"zh_SG", true, false, 0},  {"zh_TW", false, false, 1},
        {"zh_HK", false, false, 1}, {"en_US", false, false, 1}, {"ja_JP", false, false, 1},
        {"fr_FR", false, false, 3}, {"fr_CA", false, false, 3}, {"de_DE", false, false, 4},
        {"de_CH", false, false, 4}, {"it_IT", false, false, 5}, {"it_CH", false, false, 5},
        {"pl_PL", false, false, 6}, {"es_ES", false, false, 7}, {"es_MX", false, false, 7},
        {"cs_CZ", false, false, 8}, {"tr_TR", false, false, 9}, {"ru_RU", false, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const TUiLanguage ui = UiLanguageOf(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(ui.bChinese, c.chinese);
        EXPECT_EQ(ui.bRussian, c.russian);
        // For the Chinese rows just the two flags are compared, so their 0 is a filler.
        // Traditional Chinese (zh_TW, zh_HK) does not count as Chinese here and shares type 1 with
        // English and Japanese.
        if (!c.chinese) {
            EXPECT_EQ(ui.nLangType, c.langType);
        }
    }
}

TEST(MainWndDecisions, ScanStepForEachAddress) {
    // Both ends belong to the range, and the first octet sits in the top byte, so plain integer
    // comparison follows address order.
    constexpr uint32_t kBegin = 0x0A000005;  // 10.0.0.5
    constexpr uint32_t kEnd = 0x0A000010;
    struct Case {
        const char* name;
        uint32_t next;
        uint32_t localIp;
        uint32_t localMask;
        ScanStep step;
    } cases[] = {
        {"first address", kBegin, 0, 0, ScanStep::Probe},
        {"last address", kEnd, 0, 0, ScanStep::Probe},
        {"past the end", kEnd + 1, 0, 0, ScanStep::Restart},
        {"before the begin", kBegin - 1, 0, 0, ScanStep::Restart},
        {"wrapped to zero", 0, 0, 0, ScanStep::Restart},
        {"in the local subnet", kBegin, 0x0A0000FE, 0xFFFFFF00, ScanStep::Skip},
        {"outside the local subnet", kBegin, 0x0A0001FE, 0xFFFFFF00, ScanStep::Probe},
        {"no local mask", kBegin, 0x0A0000FE, 0, ScanStep::Probe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecideScanStep(c.next, kBegin, kEnd, c.localIp, c.localMask), c.step);
    }
    // A range of one address probes it every pass.
    EXPECT_EQ(DecideScanStep(kBegin, kBegin, kBegin, 0, 0), ScanStep::Probe);
    EXPECT_EQ(DecideScanStep(kBegin + 1, kBegin, kBegin, 0, 0), ScanStep::Restart);
}

TDevItem Device() {
    TDevItem item{};
    return item;
}

// Reduces a result to -1, 0 or 1, for a check that cares about direction and not size.
int Sign(int v) {
    return (v > 0) - (v < 0);
}

// The two records are reused throughout: each check sets the fields of its own column and leaves
// earlier values in place.
TEST(MainWndDecisions, DevicesCompareByTheColumnsRecordField) {
    TDevItem a = Device();
    TDevItem b = Device();
    // Addresses byte by byte from the most significant byte: 10.0.0.9 < 10.0.0.10 < 192.0.0.1.
    a.dwIp = 0x0A000009;
    b.dwIp = 0x0A00000A;
    EXPECT_LT(CompareDeviceRecords(a, 0, b, 1, DEVCOL_ADDRESS, "?"), 0);
    b.dwIp = 0xC0000001;
    EXPECT_EQ(CompareDeviceRecords(a, 0, b, 1, DEVCOL_ADDRESS, "?"), 10 - 192);
    a.dwMask = 0xFFFFFF00;
    b.dwMask = 0xFFFF0000;
    EXPECT_GT(CompareDeviceRecords(a, 0, b, 1, DEVCOL_MASK, "?"), 0);
    // Equal values give 0 even though the rows 0 and 1 differ, so the row order is no tie-breaker.
    a.dwGateway = b.dwGateway = 0x0A000001;
    EXPECT_EQ(CompareDeviceRecords(a, 0, b, 1, DEVCOL_GATEWAY, "?"), 0);

    // Texts without regard to case.
    std::strcpy(a.szDevName, "gate");
    std::strcpy(b.szDevName, "Gate");
    EXPECT_EQ(CompareDeviceRecords(a, 0, b, 1, DEVCOL_NAME, "?"), 0);
    std::strcpy(b.szDevName, "Garden");
    EXPECT_GT(CompareDeviceRecords(a, 0, b, 1, DEVCOL_NAME, "?"), 0);
    std::strcpy(a.szSerial, "SN1");
    std::strcpy(b.szSerial, "sn10");
    // Case aside, the first serial is a prefix of the second, and the shorter one sorts first.
    EXPECT_LT(CompareDeviceRecords(a, 0, b, 1, DEVCOL_SERIAL, "?"), 0);
    std::strcpy(a.szVersion, "7.1.3.1");
    std::strcpy(b.szVersion, "7.1.10.0");
    EXPECT_GT(CompareDeviceRecords(a, 0, b, 1, DEVCOL_VERSION, "?"), 0);  // as text

    // The MAC first byte first.
    const uint8_t macA[6] = {0, 1, 2, 3, 4, 9};
    const uint8_t macB[6] = {0, 1, 2, 3, 5, 0};
    std::memcpy(a.tMac.abyMac, macA, 6);
    std::memcpy(b.tMac.abyMac, macB, 6);
    // The fifth bytes decide, 4 - 5 = -1; the larger last byte of the first address no longer
    // matters.
    EXPECT_EQ(CompareDeviceRecords(a, 0, b, 1, DEVCOL_MAC, "?"), -1);

    // Numbers: run times beyond the range of int still order correctly.
    a.dwRunTime = 0xF0000000;
    b.dwRunTime = 5;
    // Converted to int, 0xF0000000 - 5 is negative, so returning the bare difference would reverse
    // this order.
    EXPECT_GT(CompareDeviceRecords(a, 0, b, 1, DEVCOL_RUNTIME, "?"), 0);
    a.wActState = DEV_ACT_NOT_ACTIVATED;
    b.wActState = DEV_ACT_OFFLINE;
    EXPECT_LT(CompareDeviceRecords(a, 0, b, 1, DEVCOL_STATE, "?"), 0);

    // The row order and the display type; columns past K compare equal.
    EXPECT_EQ(Sign(CompareDeviceRecords(a, 7, b, 3, DEVCOL_NUMBER, "?")), 1);
    a.byModelKind = 1;
    std::strcpy(a.szModel, "abc-1");
    EXPECT_LT(CompareDeviceRecords(a, 0, b, 1, DEVCOL_TYPE, "Unknown"), 0);
    EXPECT_EQ(CompareDeviceRecords(a, 0, b, 1, DEVCOL_COUNT, "?"), 0);
    EXPECT_EQ(CompareDeviceRecords(a, 0, b, 1, -1, "?"), 0);
}

TEST(MainWndCrash, FatalSignalStartsTheRestartScriptWithoutAShell) {
    testsupport::TempDir dir;
    // A folder name that a shell would split and expand.
    const std::string folder = dir.Path() + "/prog dir;$(touch x)";
    // The folder must really exist under this name, because the script is started from it.
    std::filesystem::create_directories(folder);
    const std::string marker = dir.Add("restarted");
    const std::string script = folder + "/RestartProcess.sh";
    // The temporary stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is started.
    std::ofstream(script) << "#!/bin/sh\necho restarted > '" << marker << "'\n";
    // A newly written file has no execute permission, and without it the script could not be
    // started directly.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);

    // The crash happens in a child process, which keeps the signal handler and the changed program
    // folder out of the test runner.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SetAppDirA(folder + "/");
        InstallRestartOnCrashFilter();
        raise(SIGSEGV);
        // Leaving with 0 would fail the parent's status check, and _exit keeps the child from
        // running the test runner's exit handlers.
        _exit(0);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The handler must end the process by a normal exit; a process killed by the signal itself
    // would fail here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGSEGV);
    // The script runs on its own after the process ended.
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) {
        // Polls for up to 200 x 50 ms = 10 seconds, since waitpid covers the child and not the
        // script.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(std::filesystem::exists(marker));
    // A shell expanding the folder name would run "touch x", leaving the file in its working
    // directory; both likely places are checked.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/x"));
    EXPECT_FALSE(std::filesystem::exists("x"));
}

}  // namespace
