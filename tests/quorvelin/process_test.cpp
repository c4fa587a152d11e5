// Version comparison and starting other programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process_control.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "support/wait_for.h"
#include "version_compare.h"

using testsupport::ReadFileBytes;
using testsupport::TempDir;

TEST(VersionCompare, NumbersOfTheFirstThreeFieldsDecide) {
    struct Case {
        const char* version;
        const char* reference;
        int expected;
    };
    const Case cases[] = {
        {"3.0.441020", "3.0.441020", 1},
        {"3.0.5", "3.1", 0},
        {"3.1", "3.0.5", 1},
        {"2.10.0", "2.9.9", 1},  // numbers, not characters
        {"2.9.9", "2.10.0", 0},
        {"7.1.10.0", "7.1.3.1", 1},
        {"7.1.3.1", "7.1.10.0", 0},
        {"1.2.3.9", "1.2.3.1", 1},  // the build number is not compared
        {"1.2.3.1", "1.2.3.9", 1},
        {"", "0.0.0", 1},
        {"", "0.0.1", 0},
        {"4", "3.99.99", 1},
        {"3.0.441019", "3.0.441020", 0},
        {"10.0.0", "9.0.0", 1},
        {"3.0.1 beta", "3.0.1", 1},  // reading stops at the first character that does not fit
        {"3.0.x", "3.0.1", 0},       // 3.0 then nothing: 3.0.0
        {"V3.0.1", "0.0.1", 0},      // nothing read at all: 0.0.0
        {"3..1", "3.0.1", 0},        // 3 then nothing
        {" 3.0.1", "3.0.1", 1},      // leading blanks are skipped, as before a number
        {"99999999999.0.0", "2147483647.0.0", 1},  // held at the largest number
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, IsVersionNotOlder(c.version, c.reference))
            << c.version << " vs " << c.reference;
    }
}

namespace {

// Waits until the file exists (the started program runs on its own). The programs write their
// output under another name and rename it into place, so an existing file is complete.
bool WaitForFile(const std::string& path) {
    return testsupport::WaitFor([&] { return std::filesystem::exists(path); });
}

}  // namespace

TEST(RunCommandLine, ArgumentsReachTheProgramUnchanged) {
    TempDir dir;
    const std::string out = dir.Add("args.txt");
    // printf writes each argument on a line of its own; the program is started directly, so
    // blanks, quotes and shell characters are not read by anyone on the way.
    const std::vector<std::string> args = {
        "two  blanks", "\"double\" quotes", "'single'", "$HOME;echo x|y", "*", ""};
    std::vector<std::string> command = {
        "sh", "-c", "printf '%s\\n' \"$@\" > \"$0.part\" && mv \"$0.part\" \"$0\"", out};
    command.insert(command.end(), args.begin(), args.end());
    ASSERT_TRUE(RunCommandLine(command));
    ASSERT_TRUE(WaitForFile(out));
    std::string expected;
    for (const std::string& a : args) {
        expected += a + "\n";
    }
    EXPECT_EQ(expected, ReadFileBytes(out));
}

TEST(RunCommandLine, FileNamesWithBlanksAndQuotesAreOneArgumentEach) {
    TempDir dir;
    const std::string first = dir.Add("a b \"c\" 'd'");
    const std::string second = dir.Add("$(touch pwned);e");
    ASSERT_TRUE(RunCommandLine({"touch", first, second}));
    // touch creates them in the order given.
    EXPECT_TRUE(WaitForFile(second));
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_FALSE(std::filesystem::exists(dir.Add("pwned")));
}

TEST(RunCommandLine, ProgramGetsNoneOfTheCallersDescriptors) {
    TempDir dir;
    // A descriptor without close-on-exec, as a library might leave one.
    const int opened = open(dir.Add("held").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(opened, 0);
    const int leaked = dup2(opened, 57);  // a number the listing program will not use itself
    close(opened);
    ASSERT_EQ(57, leaked);
    const std::string out = dir.Add("fds.txt");
    ASSERT_TRUE(
        RunCommandLine({"sh", "-c", "ls /proc/$$/fd > \"$0.part\" && mv \"$0.part\" \"$0\"", out}));
    ASSERT_TRUE(WaitForFile(out));
    const std::string listing = ReadFileBytes(out);
    EXPECT_EQ(std::string::npos, ("\n" + listing).find("\n" + std::to_string(leaked) + "\n"))
        << listing;
    close(leaked);
}

TEST(RunCommandLine, ProgramThatCannotBeStartedIsReported) {
    EXPECT_FALSE(RunCommandLine({}));
    EXPECT_FALSE(RunCommandLine({""}));
    EXPECT_FALSE(RunCommandLine({"/no/such/program", "x"}));
    EXPECT_FALSE(RunCommandLine({"no-such-program-anywhere-in-path"}));
}
