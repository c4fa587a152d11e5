// The logger "Main": its configuration file, the level filter, the file it writes and the
// rotation of a full file.
#include "main_logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "public.h"
#include "support/temp_dir.h"

namespace {

// A file that cannot be opened gives an empty text, not an error, so a check that some text is
// absent means something only beside one that finds text.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MainLogger, ReadsItsConfigurationFile) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        const char* text;
        bool enable;
        // A relative path is joined to the program folder, an absolute one is kept, and both gain
        // a closing slash: "logs/x" gives ".../prog/logs/x/".
        std::string folder;
        MainLogLevel level;
        // The file gives megabytes and the config holds bytes: limitsize 5 becomes 5 << 20 =
        // 5242880.
        uint64_t limit;
    } cases[] = {
        {"defaults", "[Main]\n", true, dir.Path() + "/prog/log/", MainLogLevel::Debug,
         100ull << 20},
        {"all keys",
         "; comment\n[Main]\nenable = false\npath = /var/tmp/q\nlevel = warn\n"
         "limitsize = 5\n",
         false, "/var/tmp/q/", MainLogLevel::Warn, 5ull << 20},
        {"other sections ignored", "[Other]\nlevel=ERROR\n[Main]\npath=logs/x\n", true,
         dir.Path() + "/prog/logs/x/", MainLogLevel::Debug, 100ull << 20},
        {"bad values keep defaults", "[Main]\nlevel=LOUD\nlimitsize=12x\n", true,
         dir.Path() + "/prog/log/", MainLogLevel::Debug, 100ull << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write("config.cfg", c.text);
        // Declared inside the loop so that a value read in one case cannot pass for a default in
        // the next.
        TMainLogConfig config;
        ASSERT_TRUE(ReadMainLogConfig(path, dir.Path() + "/prog/", &config));
        EXPECT_EQ(config.bEnable, c.enable);
        EXPECT_EQ(config.strFolder, c.folder);
        EXPECT_EQ(config.level, c.level);
        EXPECT_EQ(config.nLimitBytes, c.limit);
    }
    TMainLogConfig config;
    // Only the return value tells of a missing file; bad values, as in the last case above, still
    // return true.
    EXPECT_FALSE(ReadMainLogConfig(dir.Add("missing.cfg"), dir.Path(), &config));
}

TEST(MainLogger, WritesLinesAtOrAboveItsLevelAndRotatesAFullFile) {
    testsupport::TempDir dir;
    const std::string cfg = dir.Write("config.cfg", "[Main]\npath=log\nlevel=INFO\nlimitsize=1\n");
    // The program folder comes without a closing slash here, unlike in the test above, and the
    // path must still join correctly.
    ASSERT_TRUE(StartMainLogger(cfg, dir.Path()));
    const std::string file = MainLogFilePath();
    EXPECT_EQ(file, dir.Path() + "/log/Main.log");

    MainLog(MainLogLevel::Debug, "hidden line");
    MainLogInfo("shown %d", 42);  // the program's info lines go through the logger
    MainLogInfoNoWait("from a crash");
    // Read while the logger is still running, so the lines must reach the file without waiting for
    // StopMainLogger.
    const std::string text = ReadFile(file);
    EXPECT_EQ(text.find("hidden line"), std::string::npos);
    EXPECT_NE(text.find("INFO Main shown 42"), std::string::npos);
    EXPECT_NE(text.find("from a crash"), std::string::npos);

    // More than a megabyte: the full file is kept as Main.log.1 and a new one begins.
    const std::string block(1000, 'x');
    // The blocks alone make 1100 * 1000 = 1100000 bytes against a limit of 1048576, enough for one
    // rotation, with a small rest in the new file.
    for (int i = 0; i < 1100; ++i) {
        MainLog(MainLogLevel::Error, block);
    }
    EXPECT_TRUE(std::filesystem::exists(file + ".1"));
    EXPECT_LT(std::filesystem::file_size(file), 1u << 20);
    EXPECT_GE(std::filesystem::file_size(file + ".1"), 1u << 20);

    StopMainLogger();
    // Taken after the stop, so that anything written while stopping is already counted. The saved
    // path is used because MainLogFilePath is empty from here on.
    const auto size = std::filesystem::file_size(file);
    MainLogInfo("after the stop");
    EXPECT_EQ(std::filesystem::file_size(file), size);
    EXPECT_TRUE(MainLogFilePath().empty());
}

TEST(MainLogger, DisabledOrMissingConfigurationLogsNothing) {
    testsupport::TempDir dir;
    EXPECT_FALSE(StartMainLogger(dir.Add("config.cfg"), dir.Path()));
    const std::string cfg = dir.Write("config.cfg", "[Main]\nenable=false\n");
    EXPECT_FALSE(StartMainLogger(cfg, dir.Path()));
    EXPECT_TRUE(MainLogFilePath().empty());
    // "log" is the default folder, so this shows that a disabled logger does not even create it.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/log"));
}

}  // namespace
