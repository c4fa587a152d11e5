// The upgrade state machine without a window: one device driven through scripts of page events
// (timer ticks, answers, FTP progress, the device's own reports, the clock), the batch counters
// that decide the next device type and round, the table's handling of states that end or start
// others, and the import percent of the import page.
#include "upgrade_state.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "import_progress.h"
#include "upgrade_state_host.h"
#include "upgrade_states.h"

namespace {

constexpr uint8_t kMac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
// The text MacToText gives for kMac. It is the key of the state table and of the maps in
// FakeUpgradePage, so the two constants must change together.
const std::string kKey = "00-1A-2B-3C-4D-5E";

// The table finds the state through the MAC inside the report, not through a key. In these scripts
// status 1 carries a percent, where 100 means completed, status 2 a result code and status 3 the
// announced upgrade time in seconds.
TDevUpgradeState Report(const uint8_t mac[6], uint32_t status, uint32_t value) {
    TDevUpgradeState report{};
    std::memcpy(report.tMac.abyMac, mac, 6);
    report.dwState = status;
    report.dwValue = value;
    return report;
}

// A test name from a case's description: its words joined, each starting upper-case.
template <typename Info>
std::string CaseName(const Info& info) {
    // GoogleTest accepts only letters, digits and underscores in parameter names, and names must
    // be unique within a suite. "answer 0 starts the upload" becomes "Answer0StartsTheUpload", so
    // two descriptions that differ just in punctuation would collide.
    std::string name;
    bool upper = true;
    for (const char* p = info.param.name; *p != '\0'; ++p) {
        const char ch = *p;
        if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) {
            name += upper && ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

// Plays a script of page events, separated by blanks: "T<n>" n timer ticks, "A<code>" an
// answer, "F<percent>" FTP progress, "R<status>,<value>" a report of the device, "M<ms>" the
// clock moved forward.
void Play(CUpgradeStates& states, FakeUpgradePage& page, const std::string& script) {
    std::istringstream in(script);
    std::string ev;
    while (in >> ev) {
        // stoi stops at the first character that is not part of the number: "R3,600" gives 3 here
        // and 600 after the comma, and "F-1" gives -1. An event letter without a number makes stoi
        // throw.
        const int a = std::stoi(ev.substr(1));
        const size_t comma = ev.find(',');
        const int b = comma == std::string::npos ? 0 : std::stoi(ev.substr(comma + 1));
        switch (ev[0]) {
            case 'T':
                for (int i = 0; i < a; ++i) {
                    states.ProcessAll();
                }
                break;
            case 'A':
                states.OnAck(kKey, a);
                break;
            case 'F':
                states.OnFtpProgress(kKey, a);
                break;
            case 'R':
                states.OnUpgradeStateReport(
                    Report(kMac, static_cast<uint32_t>(a), static_cast<uint32_t>(b)));
                break;
            case 'M':
                // Moving the clock runs nothing by itself; a time-out shows at the next tick,
                // which is why scripts put a T after an M.
                page.now += static_cast<uint32_t>(a);
                break;
            default:
                // FAIL returns from Play, so the remaining events are not played, but the calling
                // test goes on to its own checks.
                FAIL() << "unknown event " << ev;
        }
    }
}

// A batch whose current type has more devices than the single-device scripts finish, so they
// start nothing.
void SetUpType(TUpgradeBatch& batch, int total) {
    batch.strCurDevType = "IPC-T1";
    batch.CurTypeInfo().nTotal = total;
}

// The state is started before the script runs, and starting it already sends the first command.
// The counts in sends therefore include it: "T4" ends with 5 commands, not 4.
struct TDeviceCase {
    // Also the source of the test's name through CaseName, so it must stay unique in the table.
    const char* name;
    // Decides what silence means: a marked device gets ten commands and then fails, an unmarked
    // one gets five and is then taken to be uploading.
    bool marked;         // the device carries the extended mark
    bool inMainMap;      // the device is in the main device map
    // Without a row the page stores no text, so key is "" even though the failure is still
    // counted.
    bool listed;         // the device has a row in the page's list
    const char* events;  // script of page events (Play)
    // Compared with the text of UpgradeStateName, so renaming a state there means changing the
    // table.
    const char* state;   // state after the script, or "ended"
    const char* key;     // last row text key ("" for none)
    int sends;           // commands sent
    // A state that ended has left the table and has no percent to read, hence -1 in those cases.
    int shown;           // shown percent of the state (-1: not checked)
    int success;         // successes counted in the batch
    int fail;            // failures counted in the batch
};

// Start is the first step and each tick is one more. A silent unmarked device shows 1 % after T5,
// 50 % after T54, and fails at T55. Transfer progress counts for half: F10 shows 5 and F37 shows
// 18, rounded down. F100 shows 51, after which each tick adds one, so T47 gives 98 and T48 gives
// 99, where the reboot wait begins. An announced time slows that climb and turns 99 % into a
// time-out.
const TDeviceCase kDeviceCases[] = {
    // Resend rules.
    {"unmarked silent device gets five commands", false, true, true, "T4", "CStateUploadWait",
     "cmdsend", 5, 0, 0, 0},
    {"unmarked silent device is followed as uploading from the sixth step", false, true, true, "T5",
     "CStateUploading", "uppercent", 5, 1, 0, 0},
    {"device outside the main map is followed like an unmarked one", false, false, true, "T5",
     "CStateUploading", "uppercent", 5, 1, 0, 0},
    {"without progress the shown percent climbs to 50", false, true, true, "T54", "CStateUploading",
     "uppercent", 5, 50, 0, 0},
    {"without progress the 51st uploading step fails with ftpfail", false, true, true, "T55",
     "ended", "ftpfail", 5, -1, 0, 1},
    {"marked silent device gets ten commands", true, true, true, "T9", "CStateUploadWait",
     "cmdsend", 10, 0, 0, 0},
    {"marked silent device fails with noack on the eleventh step", true, true, true, "T10", "ended",
     "noack", 10, -1, 0, 1},
    {"a failed device without a row is counted all the same", true, true, false, "T10", "ended", "",
     10, -1, 0, 1},
    {"device answering an error is asked twenty times", true, true, true, "A1 T19",
     "CStateUploadWait", "cmdsend", 20, 0, 0, 0},
    {"then it fails with its own code", true, true, true, "A1 T20", "ended", "setfail", 20, -1, 0,
     1},
    // Answer codes.
    {"answer 0 starts the upload", true, true, true, "A0", "CStateUploading", "uppercent", 1, 1, 0,
     0},
    {"answer 2 fails", true, true, true, "A2", "ended", "ftpfail", 1, -1, 0, 1},
    {"answer 3 fails and counts", true, true, true, "A3", "ended", "filepatherr", 1, -1, 0, 1},
    {"answer 4 fails and counts", true, true, true, "A4", "ended", "filecreaterr", 1, -1, 0, 1},
    {"answer 7 fails", true, true, true, "A7", "ended", "operafail", 1, -1, 0, 1},
    {"answer 9 fails", true, true, true, "A9", "ended", "authenfail", 1, -1, 0, 1},
    {"answer 10 fails and counts", true, true, true, "A10", "ended", "activewrong", 1, -1, 0, 1},
    {"answer 11 fails and counts", true, true, true, "A11", "ended", "activetimes", 1, -1, 0, 1},
    {"answer 1 is left to the resend rule", true, true, true, "A1", "CStateUploadWait", "cmdsend",
     1, 0, 0, 0},
    {"answer 5 is left to the resend rule", true, true, true, "A5", "CStateUploadWait", "cmdsend",
     1, 0, 0, 0},
    {"answer 12 is left to the resend rule", true, true, true, "A12", "CStateUploadWait", "cmdsend",
     1, 0, 0, 0},
    {"a negative answer is left to the resend rule", true, true, true, "A-1", "CStateUploadWait",
     "cmdsend", 1, 0, 0, 0},
    // Transfer progress.
    {"progress at a multiple of 5 starts the upload at half the percent", true, true, true, "F10",
     "CStateUploading", "uppercent", 1, 5, 0, 0},
    {"progress between multiples of 5 waits for the tick", true, true, true, "F10 F37",
     "CStateUploading", "uppercent", 1, 5, 0, 0},
    {"the tick shows it", true, true, true, "F10 F37 T1", "CStateUploading", "uppercent", 1, 18, 0,
     0},
    {"a lower percent is ignored", true, true, true, "F40 F30 T1", "CStateUploading", "uppercent",
     1, 20, 0, 0},
    {"a failed block during the transfer steps without progress", true, true, true, "F40 F-1",
     "CStateUploading", "uppercent", 1, 21, 0, 0},
    {"a failed block after the whole package is ignored", true, true, true, "F100 F-1",
     "CStateUploading", "uppercent", 1, 51, 0, 0},
    {"the fetched package shows 51 % at once", true, true, true, "F100", "CStateUploading",
     "uppercent", 1, 51, 0, 0},
    {"98 % after 47 more ticks", true, true, true, "F100 T47", "CStateUploading", "uppercent", 1,
     98, 0, 0},
    {"99 % starts the reboot wait", true, true, true, "F100 T48", "CStateUpLoadReboot", "sucessed",
     1, 99, 0, 0},
    {"with an announced upgrade time of 600 s the percent climbs every fourth tick", true, true,
     true, "R3,600 F100 T194", "CStateUploading", "uppercent", 1, 98, 0, 0},
    {"and 99 % is a time-out", true, true, true, "R3,600 F100 T195", "ended", "uptimeout", 1, -1, 0,
     1},
    // Reboot and return.
    {"the reboot wait still waits at 60 s", true, true, true, "F100 T48 M60000 T1",
     "CStateUpLoadReboot", "sucessed", 1, 99, 0, 0},
    {"the first tick after 60 s is a time-out", true, true, true, "F100 T48 M60001 T1", "ended",
     "uptimeout", 1, -1, 0, 1},
    {"a device back before 60 s is done", true, true, true, "F100 T48 M30000 R1,100 T1", "ended",
     "doned", 1, -1, 1, 0},
    // The device's own reports.
    {"result 0 fails with operafail", true, true, true, "R2,0", "ended", "operafail", 1, -1, 0, 1},
    {"result 1 while only 98 % were fetched fails with ftpfail", true, true, true, "F98 R2,1",
     "ended", "ftpfail", 1, -1, 0, 1},
    {"result 1 after the whole package finishes at 100 %", true, true, true, "F100 R2,1",
     "CStateUpLoadOver", "uppercent", 1, 100, 1, 0},
    {"and shows doned one tick later", true, true, true, "F100 R2,1 T1", "ended", "doned", 1, -1, 1,
     0},
    {"result 2 is an unknown state, counted as failed", true, true, true, "R2,2", "ended",
     "upunknow", 1, -1, 0, 1},
    {"another result changes nothing", true, true, true, "R2,3", "CStateUploadWait", "cmdsend", 1,
     0, 0, 0},
    {"a completion report during the transfer counts the success", true, true, true, "F50 R1,100",
     "CStateUploading", "uppercent", 1, 100, 1, 0},
    {"and finishes the device at the next tick", true, true, true, "F50 R1,100 T1",
     "CStateUpLoadOver", "uppercent", 1, 100, 1, 0},
    {"then doned", true, true, true, "F50 R1,100 T2", "ended", "doned", 1, -1, 1, 0},
    {"a completion while the percent climbs slowly still shows 100 % for a tick", true, true, true,
     "R3,600 F100 T1 R1,100 T1", "CStateUpLoadOver", "uppercent", 1, 100, 1, 0},
    {"result 1 after a completion report is a success, not ftpfail", true, true, true,
     "F50 R1,100 R2,1", "CStateUpLoadOver", "uppercent", 1, 100, 1, 0},
    {"a failure after a completion report is shown but not counted again", true, true, true,
     "F50 R1,100 R2,0", "ended", "operafail", 1, -1, 1, 0},
    {"a completion reported before any progress sends no further command", true, true, true,
     "R1,100 T1", "CStateUpLoadOver", "uppercent", 1, 100, 1, 0},
    {"progress reports below 100 change nothing", true, true, true, "R1,50 T1", "CStateUploadWait",
     "cmdsend", 2, 0, 0, 0},
    {"an unknown report status changes nothing", true, true, true, "R9,1", "CStateUploadWait",
     "cmdsend", 1, 0, 0, 0},
};

// UpgradeTextsTest already brings in testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would add a second Test base.
class UpgradeDeviceTest : public UpgradeTextsTest,
                          public ::testing::WithParamInterface<TDeviceCase> {};

TEST_P(UpgradeDeviceTest, ScriptEndsInState) {
    const TDeviceCase& c = GetParam();
    FakeUpgradePage page;
    // One device can finish at most once against a total of 5, so the type never completes and the
    // last check can demand that SendToChecked was not called.
    SetUpType(page.batch, 5);
    page.AddDevice(kMac, c.marked, c.inMainMap, c.listed);
    CUpgradeStates states(page);
    states.Start(kMac, 0);
    Play(states, page, c.events);

    const CState* state = states.Find(kKey);
    EXPECT_EQ(c.state, state == nullptr ? std::string("ended") : UpgradeStateName(state->Kind()));
    // A key that was never stored reads as "" through operator[], which is what a case without a
    // row expects.
    EXPECT_EQ(c.key, page.lastKey[kKey]);
    EXPECT_EQ(c.sends, page.sends[kKey]);
    // The state check above does not stop the test, so a device that ended unexpectedly reaches
    // this point with a null state and must not be dereferenced.
    if (c.shown >= 0 && state != nullptr) {
        EXPECT_EQ(c.shown, state->m_nShowPercent);
    }
    EXPECT_EQ(c.success, page.batch.CurTypeInfo().nSuccess);
    EXPECT_EQ(c.fail, page.batch.nFailCount);
    EXPECT_EQ(0, page.nSendToChecked);
}

INSTANTIATE_TEST_SUITE_P(Scripts, UpgradeDeviceTest, ::testing::ValuesIn(kDeviceCases),
                         [](const auto& info) { return CaseName(info); });

TEST_F(UpgradeTextsTest, PercentAndFailureTextsComeFromTheLanguageFiles) {
    FakeUpgradePage page;
    SetUpType(page.batch, 5);
    page.AddDevice(kMac, true);
    CUpgradeStates states(page);
    states.Start(kMac, 0);
    EXPECT_EQ("Command sent", page.lastText[kKey]);
    states.OnFtpProgress(kKey, 100);
    // A complete transfer shows 51 and not 50: the upgrade phase begins with its own first
    // percent.
    EXPECT_EQ("Upgrading 51%", page.lastText[kKey]);
    states.OnUpgradeStateReport(Report(kMac, 2, 0));
    // Result 0 from the device and answer 7 share the key operafail, so the row must hold the text
    // of code 7.
    EXPECT_EQ(GetResultText(7), page.lastText[kKey]);
    // If the language files had not loaded, both sides of the comparison above could be empty and
    // still match.
    EXPECT_FALSE(page.lastText[kKey].empty());
}

TEST_F(UpgradeTextsTest, RebootWaitTakesTheDeviceOffTheMainMapAndSurvivesTheClockWrapping) {
    FakeUpgradePage page;
    SetUpType(page.batch, 5);
    page.AddDevice(kMac, true);
    page.now = 0xFFFFF000u;  // the tick count wraps during the wait
    CUpgradeStates states(page);
    states.Start(kMac, 0);
    Play(states, page, "F100 T48");
    ASSERT_EQ(EUpgradeState::UpLoadReboot, states.Find(kKey)->Kind());
    // The record has left the main map, but the row remains, so the time-out text can still be
    // written at the end.
    EXPECT_EQ(nullptr, page.FindDevice(kMac, 0));
    // The start value is 4096 ms before the wrap, so the clock now reads about 55904, below where
    // the wait began. Unsigned subtraction still gives about 60000 elapsed; comparing the two
    // readings directly would not.
    Play(states, page, "M60000 T1");
    EXPECT_EQ(EUpgradeState::UpLoadReboot, states.Find(kKey)->Kind());
    // One more millisecond makes 60001, the first value past the limit; exactly 60000 still waits.
    Play(states, page, "M1 T1");
    EXPECT_EQ(nullptr, states.Find(kKey));
    EXPECT_EQ("uptimeout", page.lastKey[kKey]);
}

// The bands change at 480, 600 and just above 1800 seconds, and the cases sit on both sides of
// each edge. The largest 32-bit value belongs to the slowest band; read as a signed number it
// would be -1 and fall into the fastest.
TEST_F(UpgradeTextsTest, AnnouncedUpgradeTimeSetsTheTicksPerPercent) {
    const struct {
        uint32_t seconds;
        int limit;
    } cases[] = {{0, 1},   {479, 1},  {480, 2},  {599, 2},
                 {600, 4}, {1800, 4}, {1801, 5}, {0xFFFFFFFFu, 5}};
    // A new page and table for each case, so that a limit set by one report cannot carry over into
    // the next.
    for (const auto& c : cases) {
        FakeUpgradePage page;
        page.AddDevice(kMac, true);
        CUpgradeStates states(page);
        states.Start(kMac, 0);
        states.OnUpgradeStateReport(Report(kMac, 3, c.seconds));
        EXPECT_EQ(c.limit, states.Find(kKey)->m_nStepLimit) << c.seconds;
    }
}

TEST_F(UpgradeTextsTest, ATransferRunsWhileAPercentBetween0And99IsShown) {
    FakeUpgradePage page;
    page.AddDevice(kMac, true);
    CUpgradeStates states(page);
    states.Start(kMac, 0);
    // The command has gone out but the percent is still 0, which does not count as a running
    // transfer.
    EXPECT_FALSE(states.AnyTransferRunning());
    Play(states, page, "F60");
    EXPECT_TRUE(states.AnyTransferRunning());  // 30 %
    // F100 brings the percent to 51 and 47 ticks raise it to 98, the last value that still counts
    // as running.
    Play(states, page, "F100 T47");
    EXPECT_TRUE(states.AnyTransferRunning());  // 98 %
    Play(states, page, "T1");
    EXPECT_FALSE(states.AnyTransferRunning());  // 99 %, rebooting
}

// ---------------------------------------------------------------- the batch counters

struct TBatchCase {
    const char* name;
    // The counters as they stand before the action. The type is complete when successes and
    // failures together reach the total: 2 devices with 1 success need one more result of either
    // kind.
    int total, success, fail;
    // In bytes. Size and device count each can make a batch big: 12 devices with size 0 are, and
    // so are 3 devices with 150 MiB, while 10 devices with exactly 100 MiB are not.
    uint64_t pkgSize;
    // The number of devices a round may run at once, and how many of those slots are free. In a
    // big batch a finished device gives its slot back.
    int roundMax, roundLeft;
    int rows, startedRows;  // rows of the type in mapRoundRows, the first startedRows at 1
    int cancelled;
    // In the cases with rounds this equals the number of rows already started, the row where the
    // next round goes on; a success that ends the rounds sets it back to 0.
    int resumeRow;
    char action;  // 'S' success, 'F' failure
    TUpgradeBatch::ENext next;
    int successAfter, failAfter, roundLeftAfter, resumeRowAfter;
};

constexpr uint64_t kMiB = 1024 * 1024;
using ENext = TUpgradeBatch::ENext;

// With 25 rows, 5 started and 4 of 5 slots free, one more result frees the fifth slot and the next
// round is due; from 3 free slots it reaches 4 and nothing is due. Once all 12 rows have started,
// success and failure differ: a success leaves the free slots at 3 and clears the resume row, a
// failure still raises them from 4 to 5 and keeps the resume row at 12. A full count of 5 is not
// raised to 6.
const TBatchCase kBatchCases[] = {
    {"the type's last device succeeding starts the next type", 2, 1, 0, 0, 5, 5, 0, 0, 0, 0, 'S',
     ENext::NextType, 2, 0, 5, 0},
    {"the type's last device failing starts the next type", 2, 1, 0, 0, 5, 5, 0, 0, 0, 0, 'F',
     ENext::NextType, 1, 1, 5, 0},
    {"a device of a running type starts nothing", 3, 0, 0, 0, 5, 5, 0, 0, 0, 0, 'S', ENext::None, 1,
     0, 5, 0},
    {"a cancelled batch counts a success but starts nothing", 1, 0, 0, 0, 5, 5, 0, 0, 1, 0, 'S',
     ENext::None, 1, 0, 5, 0},
    {"a cancelled batch counts a failure but starts nothing", 1, 0, 0, 0, 5, 5, 0, 0, 1, 0, 'F',
     ENext::None, 0, 1, 5, 0},
    {"big batch: a success freeing the round's last slot starts the next round", 25, 4, 0,
     250 * kMiB, 5, 4, 25, 5, 0, 5, 'S', ENext::NextRound, 5, 0, 5, 5},
    {"big batch: a failure freeing the round's last slot starts the next round", 25, 4, 0,
     250 * kMiB, 5, 4, 25, 5, 0, 5, 'F', ENext::NextRound, 4, 1, 5, 5},
    {"big batch: slots still taken start nothing", 25, 3, 0, 250 * kMiB, 5, 3, 25, 5, 0, 5, 'S',
     ENext::None, 4, 0, 4, 5},
    {"big batch: after the type's last row started a success ends the rounds", 12, 5, 0, 0, 5, 3,
     12, 12, 0, 12, 'S', ENext::None, 6, 0, 3, 0},
    {"big batch: after the type's last row started a failure starts no round", 12, 5, 0, 0, 5, 4,
     12, 12, 0, 12, 'F', ENext::None, 5, 1, 5, 12},
    {"big batch: a round never has more free slots than its size", 25, 4, 0, 250 * kMiB, 5, 5, 25,
     5, 0, 5, 'F', ENext::NextRound, 4, 1, 5, 5},
    {"big by package size with fewer rows than a round starts no round", 3, 0, 0, 150 * kMiB, 5, 4,
     3, 1, 0, 1, 'S', ENext::None, 1, 0, 5, 1},
    {"exactly 100 MiB and ten devices is no big batch: slots stay", 10, 0, 0, 100 * kMiB, 5, 4, 0,
     0, 0, 0, 'S', ENext::None, 1, 0, 4, 0},
};

class UpgradeBatchTest : public ::testing::TestWithParam<TBatchCase> {};

// The counters are set directly, so a case can begin in the middle of a batch. No page is needed,
// because the batch only answers what is due and leaves the starting to its caller.
TEST_P(UpgradeBatchTest, CountDecidesWhatIsDue) {
    const TBatchCase& c = GetParam();
    TUpgradeBatch batch;
    SetUpType(batch, c.total);
    batch.CurTypeInfo().nSuccess = c.success;
    batch.nFailCount = c.fail;
    batch.nPkgSize = c.pkgSize;
    batch.nRoundMax = c.roundMax;
    batch.nRoundLeft = c.roundLeft;
    for (int row = 0; row < c.rows; ++row) {
        // Rows are started from the top, so the first startedRows hold 1 and the waiting ones 0.
        batch.mapRoundRows[row] = row < c.startedRows ? 1 : 0;
    }
    batch.bCancelled = c.cancelled;
    batch.nResumeRow = c.resumeRow;

    // Exactly one call per case: counting changes the counters, so a second call would count a
    // further device.
    const ENext next = c.action == 'S' ? batch.CountSuccess() : batch.CountFailure();
    EXPECT_EQ(c.next, next);
    EXPECT_EQ(c.successAfter, batch.CurTypeInfo().nSuccess);
    EXPECT_EQ(c.failAfter, batch.nFailCount);
    EXPECT_EQ(c.roundLeftAfter, batch.nRoundLeft);
    EXPECT_EQ(c.resumeRowAfter, batch.nResumeRow);
}

INSTANTIATE_TEST_SUITE_P(Counters, UpgradeBatchTest, ::testing::ValuesIn(kBatchCases),
                         [](const auto& info) { return CaseName(info); });

// ---------------------------------------------------------------- the table

constexpr uint8_t kMac2[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5F};
// The addresses rise in the order in which the tests start the devices, so order of starting and
// order by key are the same and the expected walks do not depend on which one the table uses.
constexpr uint8_t kMac3[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x60};

// Both devices fail in the same tick, and the second failure completes the type of 2. The next
// type may start only after the walk has ended; starting it inside the walk could step the new
// device in the same tick or find finished ones still in the table.
TEST_F(UpgradeTextsTest, NextTypeStartsOnceAfterTheTickThatEndedTheType) {
    FakeUpgradePage page;
    SetUpType(page.batch, 2);
    page.AddDevice(kMac, true);
    page.AddDevice(kMac2, true);
    page.AddDevice(kMac3, true);
    CUpgradeStates states(page);
    // Runs from within ProcessAll, so it also covers adding a state to the table while that call
    // is still active.
    page.onSendToChecked = [&] {
        // Both devices of the type have left the table; the page starts the next type.
        EXPECT_EQ(nullptr, states.Find(kKey));
        EXPECT_EQ(nullptr, states.Find(MacToText(kMac2)));
        EXPECT_NE(nullptr, states.Start(kMac3, 0));
    };
    states.Start(kMac, 0);
    states.Start(kMac2, 0);
    // Starting the devices was step one, so ten ticks bring them to the eleventh step, where a
    // marked silent device fails.
    for (int tick = 0; tick < 10; ++tick) {
        states.ProcessAll();  // both silent: noack on the eleventh step
    }
    // Once, although two devices ended in the tick: the first failure left the type incomplete.
    EXPECT_EQ(1, page.nSendToChecked);
    EXPECT_EQ(2, page.batch.nFailCount);
    EXPECT_EQ(1u, states.Size());
    EXPECT_EQ(1, page.sends[MacToText(kMac3)]);  // its first command only, not stepped again
}

// A time-out found by the tick must count as a failure like any other: with a total of 1 it
// completes the type and the next one starts.
TEST_F(UpgradeTextsTest, TimeOutOfTheTypesLastDeviceStartsTheNextType) {
    FakeUpgradePage page;
    SetUpType(page.batch, 1);
    page.AddDevice(kMac, true);
    CUpgradeStates states(page);
    states.Start(kMac, 0);
    Play(states, page, "F100 T48 M60001");
    // The clock is past the limit, but no tick has looked at it yet.
    EXPECT_EQ(0, page.nSendToChecked);
    Play(states, page, "T1");
    EXPECT_EQ(1, page.nSendToChecked);
    EXPECT_TRUE(states.Empty());
}

TEST_F(UpgradeTextsTest, PacedTickStepsOneStatePerCall) {
    FakeUpgradePage page;
    const uint8_t* macs[] = {kMac, kMac2, kMac3};
    CUpgradeStates states(page);
    for (const uint8_t* mac : macs) {
        page.AddDevice(mac, true);
        states.Start(mac, 0);
    }
    // Opens a walk over the states present now. Each ProcessNext steps one of them and returns
    // whether more are left, so three states give true, true, false.
    states.BeginTick();
    EXPECT_TRUE(states.ProcessNext());
    // Two commands, one from Start and one from this step; the second device still has only the
    // one from Start.
    EXPECT_EQ(2, page.sends[kKey]);
    EXPECT_EQ(1, page.sends[MacToText(kMac2)]);
    EXPECT_TRUE(states.ProcessNext());
    EXPECT_FALSE(states.ProcessNext());
    for (const uint8_t* mac : macs) {
        EXPECT_EQ(2, page.sends[MacToText(mac)]);
    }

    // Between two steps of a walk a device ends and another starts: the walk passes over the
    // first and leaves the second to the next tick.
    constexpr uint8_t kMac4[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x61};
    page.AddDevice(kMac4, true);
    states.BeginTick();
    EXPECT_TRUE(states.ProcessNext());
    // Result 0 ends the second device while it is still waiting for its step in this walk.
    states.OnUpgradeStateReport(Report(kMac2, 2, 0));
    states.Start(kMac4, 0);
    // This call skips the ended device and steps the third. It returns false although the fourth
    // is in the table, because that one joined after BeginTick.
    EXPECT_FALSE(states.ProcessNext());
    EXPECT_EQ(3, page.sends[kKey]);
    EXPECT_EQ(2, page.sends[MacToText(kMac2)]);
    EXPECT_EQ(3, page.sends[MacToText(kMac3)]);
    EXPECT_EQ(1, page.sends[MacToText(kMac4)]);
}

// Late answers and reports can arrive after a state has ended. They must neither create a state
// nor write a row text nor change a counter, even though the device is in the map and the list.
TEST_F(UpgradeTextsTest, EventsForDevicesWithoutAStateAreDropped) {
    FakeUpgradePage page;
    page.AddDevice(kMac, true);
    CUpgradeStates states(page);
    states.OnAck(kKey, 0);
    states.OnFtpProgress(kKey, 50);
    states.OnUpgradeStateReport(Report(kMac, 1, 100));
    states.OnImportDeviceBack(kKey);
    states.ChangeToReboot(kKey);
    EXPECT_TRUE(states.Empty());
    // Must be checked through empty(), since reading a key with operator[] would add an entry.
    EXPECT_TRUE(page.lastKey.empty());
    EXPECT_EQ(0, page.batch.CurTypeInfo().nSuccess);
}

// ---------------------------------------------------------------- import

struct TImportCase {
    // Becomes the test's name through CaseName, so it has to be unique in the table.
    const char* name;
    const char* events;  // 'P' progress 30 %, 'N' a failed block, 'E' error answer 1,
                         // 'X' error answer 9 (the state fails), 't' one 100 ms tick
    int percent;         // entry afterwards (-2: none)
    // The upgrade state and the import entry are separate: after an error answer 1 the state goes
    // on waiting while the entry stays at -1.
    const char* state;   // the device's state, or "ended"
    const char* key;     // last row text key
};

// An entry begins at 0 and does not move until progress arrives. One progress call and a tick give
// 11; two more calls before that tick give 13. The percent reported by the transfer does not enter
// into it, as each P passes 30. An entry at -1 belongs to a device that answered an error, while
// -2 means there is no entry any more.
const TImportCase kImportCases[] = {
    {"the first progress shows 11 % at the next tick", "Pt", 11, "CStateUploadWait",
     "importpercent"},
    {"further progress before the tick counts one each", "PPPt", 13, "CStateUploadWait",
     "importpercent"},
    {"100 % at the tenth tick starts the reboot wait", "Ptttttttttt", -2, "CStateUpLoadReboot",
     "sucessed"},
    {"without progress nothing climbs", "tt", 0, "CStateUploadWait", "cmdsend"},
    {"a failed block is no progress", "Nt", 0, "CStateUploadWait", "cmdsend"},
    {"a device that answered an error never shows a percent", "EPt", -1, "CStateUploadWait",
     "cmdsend"},
    {"a device whose state ended leaves the table", "XPt", -2, "ended", "authenfail"},
};

// An import page with one marked device whose import command went out.
class ImportPageTest : public UpgradeTextsTest {
protected:
    void SetUp() override {
        // The base class loads the language files, which must happen before Start writes its first
        // row text.
        UpgradeTextsTest::SetUp();
        // Set before the start because Batch() then returns null, which is how the states learn
        // that nothing is to be counted.
        page.importPage = true;
        page.AddDevice(kMac, true);
        states.Start(kMac, 0);
        progress.Begin(kKey);
    }

    FakeUpgradePage page;
    // Declared after page because it is built on it and keeps calling it: members are constructed
    // in this order and destroyed in reverse.
    CUpgradeStates states{page};
    CImportProgress progress;
};

class ImportProgressTest : public ImportPageTest,
                           public ::testing::WithParamInterface<TImportCase> {};

TEST_P(ImportProgressTest, ImportPercent) {
    const TImportCase& c = GetParam();
    for (const char* ev = c.events; *ev != '\0'; ++ev) {
        switch (*ev) {
            case 'P':
                progress.OnFtpProgress(kKey, 30);
                break;
            case 'N':
                progress.OnFtpProgress(kKey, -1);
                break;
            case 'E':
            case 'X':
                // The error is noted in the import table first, then handed to the state. Answer 1
                // leaves the state waiting, answer 9 ends it; the import entry of an ended state
                // is dropped at the next tick.
                progress.OnErrorAnswer(kKey);
                states.OnAck(kKey, *ev == 'E' ? 1 : 9);
                break;
            case 't':
                // Needs both objects: texts go to the page's row, and the states tell whether the
                // device is still there and take it into the reboot wait at 100 %.
                progress.Tick(page, states);
                break;
        }
    }
    EXPECT_EQ(c.percent, progress.Percent(kKey));
    const CState* state = states.Find(kKey);
    EXPECT_EQ(c.state, state == nullptr ? std::string("ended") : UpgradeStateName(state->Kind()));
    EXPECT_EQ(c.key, page.lastKey[kKey]);
    // With a single device, the table is empty exactly when that device has no entry.
    EXPECT_EQ(c.percent == -2, progress.Empty());
}

INSTANTIATE_TEST_SUITE_P(Import, ImportProgressTest, ::testing::ValuesIn(kImportCases),
                         [](const auto& info) { return CaseName(info); });

TEST_F(ImportPageTest, ImportPercentText) {
    // Progress of 0 % counts as progress too, so the next tick shows 11 just as it does for 30.
    progress.OnFtpProgress(kKey, 0);
    progress.Tick(page, states);
    EXPECT_EQ("Importing 11%", page.lastText[kKey]);
}

TEST_F(ImportPageTest, ImportDeviceBackAfterItsRebootIsDoneAndNothingIsCounted) {
    // Goes straight into the reboot wait without any transfer, since this change does not depend
    // on the percent reached.
    states.ChangeToReboot(kKey);
    EXPECT_EQ("sucessed", page.lastKey[kKey]);
    // Ends the state at once with doned, without waiting for a tick as the upgrade's completion
    // report does.
    states.OnImportDeviceBack(kKey);
    EXPECT_TRUE(states.Empty());
    EXPECT_EQ("doned", page.lastKey[kKey]);

    // A device of the import page that fails is not counted and starts nothing.
    states.Start(kMac, 0);
    // The same answer fails an upgrade and counts there; here Batch() is null, so the state ends
    // and shows its text but no counter moves and no next type starts.
    states.OnAck(kKey, 9);
    EXPECT_TRUE(states.Empty());
    EXPECT_EQ(0, page.batch.nFailCount);
    EXPECT_EQ(0, page.nSendToChecked);
}

// The first %d takes the number and the first %s the percent sign, in whichever order they stand;
// %% becomes a single %. Repeated or other conversions and a lone % at the end stay as they are.
// Patterns come from language files, so they are filled in as text: given to printf, "%x%n%d"
// would ask for arguments that were not passed.
TEST(FormatPercentTextTest, OnlyThePercentAndItsSignAreFilledIn) {
    const struct {
        const char* pattern;
        int percent;
        const char* text;
    } cases[] = {
        {"Upgrading %d%s", 30, "Upgrading 30%"},
        {"%s %d", 7, "% 7"},
        {"%d%%", 5, "5%"},
        {"%d %d %s %s", 4, "4 %d % %s"},
        {"%x%n%d", 1, "%x%n1"},
        {"no conversion", 3, "no conversion"},
        {"trailing %", 2, "trailing %"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, FormatPercentText(c.pattern, c.percent)) << c.pattern;
    }
}

}  // namespace
