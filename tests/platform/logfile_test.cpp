/*
 * Tests the log file: opening, size limit, rotation through numbered files, and closing. Records
 * go through the log task, and the File helper waits for it, so a test can read the disk right
 * afterwards. The first line of a working file holds the number under which it will be saved next;
 * rotation moves the file to that name and starts a new one with the following number. That number
 * is read back from an existing file at open. Each test works in a temporary folder of its own, so
 * relative paths can't collide.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "jov/jovinit.h"
#include "jov/jovlog.h"
#include "log_capture.h"

namespace fs = std::filesystem;

namespace {

const std::string kBegin = "************* file log begin ************\n";

std::string ReadFile(const std::string& path) {
    // A missing file gives an empty string, not an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

bool StartsWith(const std::string& text, const std::string& head) {
    // Text shorter than head compares as different, so no length check is needed.
    return text.compare(0, head.size(), head) == 0;
}

// A file record of 400 bytes that names its number.
std::string Rec(int i) {
    // For 3 this gives "rec-03 ", seven characters; dots fill up to 399 and the newline makes 400.
    char head[16];
    std::snprintf(head, sizeof(head), "rec-%02d ", i);
    std::string rec = head;
    rec.resize(399, '.');
    return rec + "\n";
}

// Every test runs in its own empty folder, which is the current folder while it runs.
class LogFile : public LogFixture {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/jovlogfileXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        oldCwd_ = fs::current_path();
        // The folder becomes current before the library starts, so relative log paths used by the
        // test resolve inside it.
        fs::current_path(dir_);
        LogFixture::SetUp();
    }
    void TearDown() override {
        // The library stops first, which closes the log file; then the old folder is restored, so
        // the one being deleted is no longer current.
        LogFixture::TearDown();
        fs::current_path(oldCwd_);
        fs::remove_all(dir_);
    }
    void File(const char* text) {
        // The flags 0, 1 send the text to the file only. Passing it through "%s" keeps percent
        // signs in it from being read as conversions.
        JovPrintf(0, 1, "%s", text);
        ASSERT_TRUE(screen_.Sync());
    }

    fs::path dir_;
    fs::path oldCwd_;
};

TEST_F(LogFile, WorkingFileRotatesThroughTheNumberedFiles) {
    ASSERT_EQ(JovOpenLogFile("run.log", 1, 3), 1);
    EXPECT_EQ(Sys().maxFileSize, 1024u);
    const std::string firstHead = ReadFile("log/run.log");
    ASSERT_TRUE(StartsWith(firstHead, "0\n" + kBegin + "Current time: ")) << firstHead;

    // Each part holds its head and three records of 409 bytes: the third passes 1024 bytes.
    struct Rotation {
        // Number of the record whose writing triggers this rotation. The saved part holds it and
        // the two before it.
        int lastRec;
        const char* saved;
        unsigned savedNo;
        unsigned nextNo;
    };
    const Rotation rotations[] = {
        {3, "log/0run.log", 0, 1},
        {6, "log/1run.log", 1, 2},
        {9, "log/2run.log", 2, 0},
        {12, "log/0run.log", 0, 1},  // the first one is replaced
    };
    // Kept outside the loop so that record numbers run on across rotations: 1 to 3, then 4 to 6,
    // and so on.
    int next = 1;
    for (const Rotation& r : rotations) {
        SCOPED_TRACE(r.saved + std::string(" after record ") + std::to_string(r.lastRec));
        for (; next <= r.lastRec; ++next) {
            File(Rec(next).c_str());
        }
        const std::string saved = ReadFile(r.saved);
        EXPECT_TRUE(StartsWith(saved, std::to_string(r.savedNo) + "\n" + kBegin));
        // Each search starts where the previous record was found, so the three must appear in the
        // order they were written.
        size_t at = 0;
        for (int i = r.lastRec - 2; i <= r.lastRec; ++i) {
            const size_t pos = saved.find("]: " + Rec(i), at);
            ASSERT_NE(pos, std::string::npos) << "record " << i;
            at = pos;
        }
        // The last record of the part before must not be here. After record 6, for example, record
        // 3 belongs to 0run.log.
        EXPECT_EQ(saved.find(Rec(r.lastRec - 3)), std::string::npos);
        const std::regex tail(
            "\n-{69}\nJov: log file's size is \\d+ by ftell\\(\\)\\.\nJov: log file's size is "
            "\\d+ u8s and exceeds the maximum size 1024 u8s, save to file " +
            std::to_string(r.savedNo) + "run\\.log\n$");
        EXPECT_TRUE(std::regex_search(saved, tail)) << saved.substr(saved.size() - 220);

        // The number wraps at the file count of 3: after 2run.log is saved the new working file
        // starts with 0 again.
        EXPECT_TRUE(StartsWith(ReadFile("log/run.log"), std::to_string(r.nextNo) + "\n" + kBegin));
        EXPECT_EQ(JovLogFileNo(), r.nextNo);
    }
    EXPECT_FALSE(fs::exists("log/3run.log"));
}

TEST_F(LogFile, FirstRotationCountsTheWholeFile) {
    ASSERT_EQ(JovOpenLogFile("run.log", 1, 3), 1);
    for (int i = 1; i <= 3; ++i) {
        File(Rec(i).c_str());
    }
    const std::string saved = ReadFile("log/0run.log");
    const std::string dashes = "\n" + std::string(69, '-') + "\n";
    // body is the byte count before the closing lines: the head plus 1227 bytes for three records.
    const size_t body = saved.find(dashes);
    ASSERT_NE(body, std::string::npos);
    // The head written at open counts; the stream position includes the dashed line.
    const std::string expected =
        dashes + "Jov: log file's size is " + std::to_string(body + dashes.size()) +
        " by ftell().\nJov: log file's size is " + std::to_string(body) +
        " u8s and exceeds the maximum size 1024 u8s, save to file 0run.log\n";
    EXPECT_EQ(saved.substr(body), expected);
}

TEST_F(LogFile, RecordsGetAMinuteSecondPrefixAndNoNewline) {
    // A null directory puts the file straight into the current folder, not into "log".
    ASSERT_EQ(JovOpenLogFileEx("p.log", nullptr, 1, 1), 1);
    const size_t headLen = ReadFile("p.log").size();
    // The first text has no newline and gets none added, so the next prefix follows it on the same
    // line.
    File("a");
    File("b\n");
    const std::string all = ReadFile("p.log");
    EXPECT_TRUE(std::regex_match(
        all.substr(headLen), std::regex("\\[[0-5]\\d:[0-5]\\d\\]: a\\[[0-5]\\d:[0-5]\\d\\]: b\n")))
        << all.substr(headLen);
    // The written count covers the head and the time prefixes as well as the texts, or the size
    // limit would be checked against too small a number.
    EXPECT_EQ(Sys().m_dwWritten, all.size());
}

TEST_F(LogFile, SizeLimitAndFileCount) {
    struct Case {
        uint32_t maxSizeKB;
        uint32_t maxFiles;
        uint32_t size;
        uint32_t num;
    };
    // Sizes above 5120 KB are cut to that: 10000 becomes 5242880 bytes, while 5119 stays as given.
    // A file count of 0 becomes 1.
    const Case cases[] = {
        {1, 3, 1024, 3},
        {10000, 0, 5120 * 1024, 1},
        {5120, 7, 5120 * 1024, 7},
        {5119, 1, 5119 * 1024, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxSizeKB) + " KB, " + std::to_string(c.maxFiles));
        ASSERT_EQ(JovOpenLogFile("run.log", c.maxSizeKB, c.maxFiles), 1);
        EXPECT_EQ(Sys().maxFileSize, c.size);
        EXPECT_EQ(Sys().maxFileNum, c.num);
        // An open file makes the next JovOpenLogFile fail, so each row closes its own.
        EXPECT_EQ(JovCloseLogFile(), 1);
    }
}

TEST_F(LogFile, NoFileCountKeepsOneNumberedFile) {
    ASSERT_EQ(JovOpenLogFile("run.log", 1, 0), 1);
    for (int i = 1; i <= 6; ++i) {
        File(Rec(i).c_str());
    }
    // With one numbered file the next number is always 0. Records 1 to 3 are saved first, then 4
    // to 6 replace them in 0run.log.
    EXPECT_EQ(JovLogFileNo(), 0u);
    EXPECT_NE(ReadFile("log/0run.log").find(Rec(4)), std::string::npos);
    EXPECT_FALSE(fs::exists("log/1run.log"));
    EXPECT_TRUE(StartsWith(ReadFile("log/run.log"), "0\n" + kBegin));
}

TEST_F(LogFile, OpenReadsTheLeadingNumber) {
    struct Case {
        const char* content;
        uint32_t maxFiles;
        uint32_t number;
    };
    // Digits are read up to the first other character, so "17abc" gives 17. Text without leading
    // digits gives 0, as does a number not below the file count: 2 is valid with 3 files but not
    // with 2.
    const Case cases[] = {
        {"2\nearlier text\n", 3, 2}, {"2\n", 2, 0},  // beyond the file count
        {"17abc", 20, 17},           {"text\n", 3, 0}, {"", 3, 0},
    };
    fs::create_directory("log");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        std::ofstream("log/run.log", std::ios::binary | std::ios::trunc) << c.content;
        ASSERT_EQ(JovOpenLogFile("run.log", 1, c.maxFiles), 1);
        EXPECT_EQ(JovLogFileNo(), c.number);
        const std::string all = ReadFile("log/run.log");
        // Earlier contents stay and count towards the limit.
        EXPECT_TRUE(StartsWith(
            all, c.content + std::to_string(c.number) + "\n" + kBegin + "Current time: "));
        EXPECT_EQ(Sys().m_dwWritten, all.size());
        EXPECT_EQ(JovCloseLogFile(), 1);
    }
}

TEST_F(LogFile, EveryLevelOfTheDirectoryIsCreated) {
    // One absolute and one relative path are tried, both with several missing levels.
    const std::string absolute = (dir_ / "a" / "b" / "c").string();
    ASSERT_EQ(JovOpenLogFileEx("run.log", absolute.c_str(), 1, 1), 1);
    EXPECT_TRUE(StartsWith(ReadFile(absolute + "/run.log"), "0\n" + kBegin));
    EXPECT_EQ(JovCloseLogFile(), 1);

    ASSERT_EQ(JovOpenLogFileEx("run.log", "x/y/z", 1, 1), 1);
    File("nested\n");
    EXPECT_NE(ReadFile("x/y/z/run.log").find("]: nested\n"), std::string::npos);
}

TEST_F(LogFile, SecondOpenIsRefusedAndTheFirstStaysInUse) {
    ASSERT_EQ(JovOpenLogFile("first.log", 1, 1), 1);
    EXPECT_EQ(JovOpenLogFile("second.log", 1, 1), 0);
    EXPECT_EQ(JovOpenLogFileEx("second.log", "other", 1, 1), 0);
    File("to the first\n");
    EXPECT_NE(ReadFile("log/first.log").find("to the first"), std::string::npos);
    // The refused calls must fail before touching the disk, so neither the second file nor the
    // folder "other" exists.
    EXPECT_FALSE(fs::exists("log/second.log"));
    EXPECT_FALSE(fs::exists("other"));

    EXPECT_EQ(JovCloseLogFile(), 1);
    // With nothing open, closing reports 0 and has no other effect seen here.
    EXPECT_EQ(JovCloseLogFile(), 0);
    // Without a file the records are counted and dropped.
    const uint32_t filed = JovFileLogNum();
    File("nowhere\n");
    EXPECT_EQ(JovFileLogNum(), filed + 1);
    EXPECT_EQ(ReadFile("log/first.log").find("nowhere"), std::string::npos);
    // Once the first file is closed, the name refused earlier can be opened.
    EXPECT_EQ(JovOpenLogFile("second.log", 1, 1), 1);
}

TEST_F(LogFile, PathsThatDoNotFitAreRefused) {
    struct Case {
        const char* what;
        std::string name;
        std::string dir;
        uint32_t maxFiles;
        BOOL result;
    };
    // The directory text is the directory and "/"; 191 + "2" + "run.log" is 199 characters,
    // 191 + "10" + "run.log" is 200 and would not fit with its zero byte.
    const Case cases[] = {
        {"name of 200", std::string(200, 'n'), "short", 1, 0},
        {"longest rotated path", "run.log", std::string(190, 'd'), 3, 1},
        {"rotated path one too long", "run.log", std::string(190, 'e'), 11, 0},
    };
    // The check at open uses the longest rotated name, so the file count matters: 3 files end at
    // number 2 with one digit, 11 files end at 10 with two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JovOpenLogFileEx(c.name.c_str(), c.dir.c_str(), 1, c.maxFiles), c.result);
        // A refused open leaves no file behind, and an accepted one creates it at once.
        EXPECT_EQ(fs::exists(c.dir + "/" + c.name), c.result == 1);
        JovCloseLogFile();
    }
    EXPECT_EQ(JovOpenLogFile(nullptr, 1, 1), 0);
    EXPECT_EQ(JovOpenLogFileEx(nullptr, "log", 1, 1), 0);
}

TEST_F(LogFile, FailedOpenReportsTheFolderAndMayBeRetried) {
    std::ofstream("blocker") << "a file where a folder should be";
    testing::internal::CaptureStdout();
    EXPECT_EQ(JovOpenLogFileEx("run.log", "blocker/sub", 1, 1), 0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("make dir[blocker/sub/] fail\n"),
              std::string::npos);

    fs::remove("blocker");
    // The same call succeeds once the blocking file is gone, so a failed open must leave no state
    // that refuses the next.
    ASSERT_EQ(JovOpenLogFileEx("run.log", "blocker/sub", 1, 1), 1);
    EXPECT_TRUE(fs::exists("blocker/sub/run.log"));
}

TEST_F(LogFile, RotationGoesOnWhenTheSavedNameIsTaken) {
    // A non-empty folder under the rotated name can be neither removed nor replaced.
    fs::create_directories("log/0run.log/inside");
    ASSERT_EQ(JovOpenLogFile("run.log", 1, 3), 1);
    // The messages come from the log task. File waits for that task, so they are complete when the
    // capture ends.
    testing::internal::CaptureStderr();
    for (int i = 1; i <= 3; ++i) {
        File(Rec(i).c_str());
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Jov: could not remove old log file.\n: Directory not empty\n"
              "Jov: could not rename log file, remove it.\n: Is a directory\n");
    // The working file was removed and started afresh under the next number.
    EXPECT_EQ(ReadFile("log/run.log").find(Rec(1)), std::string::npos);
    // The number moves on to 1 although nothing was saved as 0, so the next rotation won't meet
    // the same blocked name.
    EXPECT_TRUE(StartsWith(ReadFile("log/run.log"), "1\n" + kBegin));
    File(Rec(4).c_str());
    EXPECT_NE(ReadFile("log/run.log").find(Rec(4)), std::string::npos);
}

TEST_F(LogFile, LogShowNamesTheOpenFile) {
    ASSERT_EQ(JovOpenLogFile("run.log", 1, 3), 1);
    JovLogShow();
    ASSERT_TRUE(screen_.Sync());
    const std::vector<std::string> recs = screen_.Records();
    ASSERT_EQ(recs.size(), 1u);
    // Only the start is compared, because the rest of the line holds levels and counters that this
    // test doesn't set.
    EXPECT_TRUE(
        StartsWith(recs[0],
                   "logFileOpen=1, logFileName=\"run.log\", maxFileSize=1024, maxFileNum=3, "
                   "curFileNo=0, scrnLogEnable=1, longMsgTrcEnable=0, "))
        << recs[0];
}

TEST_F(LogFile, QuitClosesTheFile) {
    ASSERT_EQ(JovOpenLogFile("run.log", 1, 3), 1);
    JovPrintf(0, 1, "last words\n");
    // There is no Sync before the stop: JovQuit itself must write the queued record and then close
    // the file.
    JovQuit();
    EXPECT_NE(ReadFile("log/run.log").find("]: last words\n"), std::string::npos);
    EXPECT_EQ(Sys().m_pFile, nullptr);
}

}  // namespace
