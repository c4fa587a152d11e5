/*
 * Tests the path of a log record from the calling thread through the one queue to the log task and
 * the captured screen. LogFixture starts the library for each test, and Sync marks the point where
 * earlier records have been handled, so the captured records and counters are read after it.
 * HoldNext and Release freeze the log task to build up a backlog at will. The rest covers level
 * filtering, refused input, length limits, dropping, and stopping while other threads still log.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "jov/jovinit.h"
#include "jov/jovlog.h"
#include "log_capture.h"

namespace {

using Log = LogFixture;

TEST_F(Log, RecordsFromManyThreadsArriveWholeAndInOrderPerThread) {
    constexpr int kThreads = 8;
    constexpr int kEach = 200;  // 1600 records: below the drop limit even if none is taken
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                // Both kinds of record share the one queue.
                if (t % 2 == 0) {
                    JovPrintf(1, 0, "t%d r%d\n", t, i);
                } else {
                    JovLog(1, "t%d r%d\n", t, i);
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    ASSERT_TRUE(screen_.Sync());

    EXPECT_EQ(Sys().msgDropped.load(), 0u);
    // Holds the record number expected next from each thread. A lost, repeated or swapped record
    // makes the comparison below fail.
    std::vector<int> next(kThreads, 0);
    for (const std::string& rec : screen_.Records()) {
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(rec.c_str(), "t%d r%d\n", &t, &i), 2) << rec;
        // sscanf ignores whatever follows the second number, so the text is rebuilt and compared
        // whole to catch two records run together.
        ASSERT_EQ(rec, "t" + std::to_string(t) + " r" + std::to_string(i) + "\n");
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(i, next[t]) << "thread " << t;
        next[t] = i + 1;
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(next[t], kEach) << "thread " << t;
    }
}

// One row of the level test: set changes the levels after they were put back to 20, then a record
// of the given level is logged and must reach just the marked targets.
struct LevelCase {
    const char* name;
    std::function<void()> set;
    uint8_t level;
    bool toScreen;
    bool toFile;
};

TEST_F(Log, LevelsDecideScreenAndFile) {
    const LevelCase cases[] = {
        {"default, failure level", [] {}, 1, true, true},
        {"default, verbose level", [] {}, 21, false, false},
        {"screen raised to 21", [] { JovSetScrnLogLevel(0, 21); }, 21, true, false},
        {"file raised to 21", [] { JovSetFileLogLevel(0, 21); }, 21, false, true},
        {"file first, then screen", [] { JovSetLogLevel(0, 255, 0); }, 255, false, true},
        {"an application's level leaves the global one", [] { JovSetScrnLogLevel(7, 255); }, 21,
         false, false},
        {"an id above 512 does nothing", [] { JovSetLogLevel(600, 255, 255); }, 21, false, false},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are application id, file level, screen level, with id 0 for the global
        // levels. Resetting to 20 keeps one row's change from reaching the next; a record passes
        // when its level isn't above the limit, so 21 is stopped at 20 and passes at 21.
        JovSetLogLevel(0, 20, 20);
        c.set();
        screen_.Clear();
        const uint32_t scrn = JovScrnLogNum();
        const uint32_t file = JovFileLogNum();
        JovLog(c.level, "level %u\n", static_cast<unsigned>(c.level));
        ASSERT_TRUE(screen_.Sync());
        const std::vector<std::string> expected =
            c.toScreen ? std::vector<std::string>{"level " + std::to_string(c.level) + "\n"}
                       : std::vector<std::string>{};
        EXPECT_EQ(screen_.Records(), expected);
        // The marker that Sync prints goes to the screen only, so it adds one to the screen count
        // and nothing to the file count.
        EXPECT_EQ(JovScrnLogNum() - scrn, (c.toScreen ? 1u : 0u) + 1u);  // + the sync marker
        EXPECT_EQ(JovFileLogNum() - file, c.toFile ? 1u : 0u);
    }
}

TEST_F(Log, CallsWithoutTargetOrFormatQueueNothing) {
    // msgIncome counts queued records, so an unchanged value shows that the calls returned before
    // queueing. The first group names neither screen nor file; the second has a target but a null
    // format.
    const uint32_t income = Sys().msgIncome.load();
    JovPrintf(0, 0, "x");
    JovTrcPrintf(0, 0, "x");
    JovDumpPrintf(0, 0, "x");
    EXPECT_EQ(JovMsgTrace(0, 0, "x", 1), 0);
    JovPrintf(1, 1, nullptr);
    JovTrcPrintf(1, 1, nullptr);
    JovLog(1, nullptr);
    EXPECT_EQ(Sys().msgIncome.load(), income);
}

TEST_F(Log, EmptyTraceTextDoesNotStopTheLogTask) {
    // A record of length 0 is the log task's stop request; a caller's empty text is refused.
    EXPECT_EQ(JovMsgTrace(1, 0, "", 0), 0);
    // Had the empty text been queued as a stop request, this record would never reach the screen
    // and Sync would time out.
    JovPrintf(1, 0, "still running\n");
    ASSERT_TRUE(screen_.Sync());
    EXPECT_EQ(screen_.Records(), std::vector<std::string>{"still running\n"});
}

struct FormatCase {
    const char* name;
    std::function<void()> call;
    const char* printed;
};

TEST_F(Log, FormatFailuresPrintTheirTextAndQueueNothing) {
    // Static storage lets the lambdas below use the text without capturing it. At 6000 characters
    // it is one more than a formatted record may hold.
    static const std::string tooLong(MAX_LOG_MSG_LEN, 'a');
    const FormatCase cases[] = {
        {"JovLog empty", [] { JovLog(1, "%s", ""); }, "Jov: _vsnprintf() failed in JovLog().\n"},
        {"JovPrintf empty", [] { JovPrintf(1, 0, "%s", ""); },
         "Jov: _vsnprintf() failed in JovPrintf().\n"},
        {"JovTrcPrintf empty", [] { JovTrcPrintf(1, 0, "%s", ""); },
         "Jov: _vsnprintf() failed in JovTrcPrintf().\n"},
        {"JovDumpPrintf empty", [] { JovDumpPrintf(0, 1, "%s", ""); },
         "Jov: _vsnprintf() failed in JovDumpPrintf().\n"},
        {"JovPrintf 6000", [] { JovPrintf(1, 0, "%s", tooLong.c_str()); },
         "Jov: msg's length is over MAX_LOG_MSG_LEN in JovPrintf().\n"},
        {"JovLog 6000", [] { JovLog(1, "%s", tooLong.c_str()); },
         "Jov: msg's length is over MAX_LOG_MSG_LEN in JovLog().\n"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t income = Sys().msgIncome.load();
        // These messages go straight to standard output and not through the queue, so stdout is
        // captured here instead of reading screen_.
        testing::internal::CaptureStdout();
        c.call();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(Sys().msgIncome.load(), income);
    }
}

TEST_F(Log, LongestTextsArriveWhole) {
    // Formatted text may have at most 5999 characters, one fewer than MAX_LOG_MSG_LEN.
    const std::string formatted(MAX_LOG_MSG_LEN - 1, 'f');
    JovPrintf(1, 0, "%s", formatted.c_str());
    // Already formatted texts may use all 6000 bytes and are never read as a format.
    std::string traced(MAX_LOG_MSG_LEN, 't');
    // Six characters replace six, so the length stays 6000. If the text were used as a format,
    // these conversions would change it or read absent arguments.
    traced.replace(0, 6, "%s%n%x");
    EXPECT_EQ(JovMsgTrace(1, 0, traced.data(), MAX_LOG_MSG_LEN), 1);
    const std::string over(MAX_LOG_MSG_LEN + 1, 'o');
    EXPECT_EQ(JovMsgTrace(1, 0, over.data(), MAX_LOG_MSG_LEN + 1), 0);
    ASSERT_TRUE(screen_.Sync());
    EXPECT_EQ(screen_.Records(), (std::vector<std::string>{formatted, traced}));
}

TEST_F(Log, StoppedScreenLogStillShowsPrints) {
    // Stopping the screen log silences JovLog and JovTrcPrintf but not JovPrintf. Sync relies on
    // that, because its marker is sent with JovPrintf.
    JovStopScrnLog();
    JovLog(1, "log\n");
    JovTrcPrintf(1, 0, "trace\n");
    JovPrintf(1, 0, "print\n");
    ASSERT_TRUE(screen_.Sync());
    EXPECT_EQ(screen_.Records(), std::vector<std::string>{"print\n"});

    JovResumeScrnLog();
    screen_.Clear();
    JovLog(1, "log again\n");
    ASSERT_TRUE(screen_.Sync());
    EXPECT_EQ(screen_.Records(), std::vector<std::string>{"log again\n"});
}

TEST_F(Log, RecordsAreDroppedFiftyPlacesBeforeTheMailboxIsFull) {
    // With the log task held inside the sink nothing leaves the queue, so its fill level depends
    // only on the calls made here.
    screen_.HoldNext();
    JovPrintf(1, 0, "hold\n");
    ASSERT_TRUE(screen_.WaitHeld());

    // The held record has been taken; 1998 wait behind it and fit.
    constexpr int kWaiting = JOV_LOG_MAILBOX_DEPTH - JOV_LOG_DROP_MARGIN;
    for (int i = 0; i < kWaiting; ++i) {
        JovPrintf(1, 0, "fill %d\n", i);
    }
    EXPECT_EQ(Sys().msgDropped.load(), 0u);
    // With 1998 records waiting in a mailbox of 2048, 50 places are still free, yet this one is
    // refused and counted as dropped.
    JovPrintf(1, 0, "dropped\n");
    EXPECT_EQ(Sys().msgDropped.load(), 1u);

    screen_.Release();
    ASSERT_TRUE(screen_.Sync());
    const std::vector<std::string> recs = screen_.Records();
    ASSERT_EQ(recs.size(), static_cast<size_t>(kWaiting) + 1);
    EXPECT_EQ(recs.front(), "hold\n");
    // The last record kept is number 1997, so the dropped text is really absent and nothing before
    // it was lost.
    EXPECT_EQ(recs.back(), "fill " + std::to_string(kWaiting - 1) + "\n");
}

TEST_F(Log, LogShowPrintsTheState) {
    JovStopScrnLog();
    // File level 5 and screen level 7 differ so that swapped fields would show up in the printed
    // state.
    JovSetLogLevel(0, 5, 7);
    JovPrintf(1, 0, "one\n");
    ASSERT_TRUE(screen_.Sync());
    screen_.Clear();

    // Read before JovLogShow, since the text reports the counts without its own record. The queue
    // has drained by now, so the processed count equals the income.
    const unsigned income = Sys().msgIncome.load();
    const unsigned scrn = JovScrnLogNum();
    const unsigned file = JovFileLogNum();
    JovLogShow();
    ASSERT_TRUE(screen_.Sync());
    char expected[512];
    std::snprintf(expected, sizeof(expected),
                  "logFileOpen=0, scrnLogEnable=0, longMsgTrcEnable=0, globScrnLogLevel=7, "
                  "globFileLogLevel=5, msgIncome=%u, msgProcessed=%u, msgDropped=0, "
                  "maxMsgWaiting=2048, scrnLogNum=%u, fileLogNum=%u\n",
                  income, income, scrn, file);
    EXPECT_EQ(screen_.Records(), std::vector<std::string>{expected});
}

TEST_F(Log, QuitDrainsEveryRecordQueuedBeforeIt) {
    screen_.HoldNext();
    JovPrintf(1, 0, "first\n");
    ASSERT_TRUE(screen_.WaitHeld());
    for (int i = 0; i < 300; ++i) {
        JovLog(1, "queued %d\n", i);
    }
    // JovQuit can't finish while the log task is held, so it runs on its own thread and this one
    // stays free to release the task.
    std::thread quit([] { JovQuit(); });
    // Most likely JovQuit is waiting for the held task by now; either way the stop record is
    // behind the 300 and the queue drains once the task goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    screen_.Release();
    quit.join();

    const std::vector<std::string> recs = screen_.Records();
    // The held record plus the 300 queued behind it; recs[0] is "first".
    ASSERT_EQ(recs.size(), 301u);
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(recs[i + 1], "queued " + std::to_string(i) + "\n");
    }
    EXPECT_EQ(IsJovInitd(), 0);
}

TEST_F(Log, PutsRacingWithQuitAreSafeAndTheLogRestarts) {
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&stop, &calls, t] {
            while (!stop.load()) {
                JovLog(1, "racer %d\n", t);
                JovTrcPrintf(1, 1, "trace %d\n", t);
                ++calls;
            }
        });
    }
    // Waits for 200 rounds so that the racing threads are really logging when the stop begins.
    while (calls.load() < 200) {
        std::this_thread::yield();
    }
    JovQuit();
    const uint32_t income = Sys().msgIncome.load();
    const int after = calls.load();
    // Another 200 rounds run against the stopped library. They must return normally and leave
    // msgIncome where it was.
    while (calls.load() < after + 200) {
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& th : threads) {
        th.join();
    }
    // Nothing is queued once the log task has stopped.
    EXPECT_EQ(Sys().msgIncome.load(), income);

    ASSERT_EQ(JovInit(0, 0, nullptr, 512, 1024), 1);
    ASSERT_TRUE(WaitShellBound());
    // The telnet shell takes over the screen when the library starts, so the capture is installed
    // again once the shell has its port.
    screen_.Install();
    ASSERT_TRUE(screen_.Sync());
    screen_.Clear();
    JovPrintf(1, 0, "back\n");
    ASSERT_TRUE(screen_.Sync());
    EXPECT_EQ(screen_.Records(), std::vector<std::string>{"back\n"});
}

TEST_F(Log, CatPrintsAFileInPiecesOf79) {
    // mkstemp writes the final name over the X characters, so the path must be a writable array.
    char path[] = "/tmp/jovcatXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    const std::string longLine(100, 'x');
    std::ofstream(path) << "short\n" << longLine << "\n";

    JovCat(path);
    ASSERT_TRUE(screen_.Sync());
    // The long line has 101 characters with its newline: the first piece takes 79, and the second
    // the other 21 and the newline.
    EXPECT_EQ(screen_.Records(), (std::vector<std::string>{"short\n", std::string(79, 'x'),
                                                           std::string(21, 'x') + "\n"}));
    std::remove(path);

    screen_.Clear();
    JovCat("/nonexistent/jov/cat.txt");
    ASSERT_TRUE(screen_.Sync());
    EXPECT_EQ(screen_.Records(),
              std::vector<std::string>{"Jov: open file /nonexistent/jov/cat.txt failed.\n"});

    screen_.Clear();
    // A path of 200 characters is refused silently, without even the message that a failed open
    // gives.
    JovCat(std::string(200, 'p').c_str());
    ASSERT_TRUE(screen_.Sync());
    EXPECT_TRUE(screen_.Records().empty());
}

TEST_F(Log, VersionText) {
    jovver();
    ASSERT_TRUE(screen_.Sync());
    const std::vector<std::string> recs = screen_.Records();
    ASSERT_EQ(recs.size(), 1u);
    // The build time varies, so only its form is checked: a month name, a day padded with a space
    // below 10, the year and the time.
    EXPECT_TRUE(std::regex_match(
        recs[0], std::regex("Jov version: COMPRESS VYKV7 JOV_20151124  compile time: "
                            "[A-Z][a-z]{2} [ 0-9]\\d \\d{4} \\d\\d:\\d\\d:\\d\\d\n")))
        << recs[0];
}

TEST_F(Log, TraceFlagsForAll) {
    CJovLogSys& sys = Sys();
    JovSetTrcFlag(0, JOV_TRC_STATE, JOV_TRC_TIMER);
    EXPECT_EQ(sys.m_wFileTrcFlag.load(), JOV_TRC_STATE);
    EXPECT_EQ(sys.m_wScrnTrcFlag.load(), JOV_TRC_TIMER);
    // Id 513 is past the last application, so neither flag word may change.
    JovSetTrcFlag(513, 7, 7);
    EXPECT_EQ(sys.m_wFileTrcFlag.load(), JOV_TRC_STATE);

    EXPECT_EQ(JovTrcAllOn(), 512u);
    EXPECT_EQ(sys.m_wFileTrcFlag.load(), 7);
    EXPECT_EQ(sys.m_wScrnTrcFlag.load(), 7);
    EXPECT_EQ(JovTrcAllOff(), 512u);
    EXPECT_EQ(sys.m_wFileTrcFlag.load(), 0);
    EXPECT_EQ(sys.m_wScrnTrcFlag.load(), 0);
}

}  // namespace
