// The update description: values read from the INI file, the change log of each language, the
// version block, the choice between the installed and the downloaded description, and the
// description's address on the update host.
#include "update_description.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace {

// The text mixes a byte order mark, CRLF line ends, blanks around one equals sign and a quoted
// value, and none of these may show up in what is read. The Path entry under [Param] must lose to
// the one under [Path], since a value counts only in the section that shares its name.
TEST(UpdateDescription, ValuesAreTheKeyOfTheSectionOfTheSameName) {
    testsupport::TempDir dir;
    const std::string path = dir.Write("update.ini",
                                       "\xEF\xBB\xBF[FILE_VER]\r\n"
                                       "FILE_VER = 3.0.441100.2\r\n"
                                       "[Param]\r\n"
                                       "Param=1\r\n"
                                       "Path=http://wrong.example/\r\n"
                                       "[Path]\r\n"
                                       "Path=\"http://127.0.0.1:8/setup.exe\"\r\n"
                                       "Path=http://second.example/\r\n"
                                       "[Log_en]\r\n"
                                       "Other=x\r\n"
                                       "[Log]\r\n"
                                       "Log=修复\\n新增\r\n");
    // Log keeps its backslash and n as two characters: reading does not expand escapes, that is
    // left to ExpandChangeLog.
    const struct {
        const char* name;
        const char* value;
    } cases[] = {
        {"FILE_VER", "3.0.441100.2"},
        {"Param", "1"},
        {"Path", "http://127.0.0.1:8/setup.exe"},  // first entry, quotes removed
        {"Log", "修复\\n新增"},
        {"Log_en", ""},  // the section holds no key of its name
        {"Log_ru", ""},  // no such section
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadUpdateValue(path, c.name), c.value) << c.name;
    }
    EXPECT_EQ(ReadUpdateParam(path), 1);
    // A file that does not exist reads like a missing key: an empty text, and 0 for the number.
    EXPECT_EQ(ReadUpdateValue(dir.Add("missing.ini"), "FILE_VER"), "");
    EXPECT_EQ(ReadUpdateParam(dir.Add("missing.ini")), 0);
}

TEST(UpdateDescription, LongValuesAreCutAtWholeCharacters) {
    testsupport::TempDir dir;
    std::string log;
    // Goes 20 characters past the limit, so the value has to be cut.
    for (size_t i = 0; i < kUpdateValueMaxChars + 20; ++i) {
        log += "修";
    }
    const std::string path = dir.Write("update.ini", "[Log]\nLog=" + log + "\n");
    const std::string value = ReadUpdateValue(path, "Log");
    // The limit counts characters, and this one takes 3 bytes in UTF-8, hence the factor 3. A
    // limit applied to bytes would give a shorter text and could split a character.
    EXPECT_EQ(value, log.substr(0, kUpdateValueMaxChars * 3));
}

// Languages 0, 1, 2 and 10 have a change log key; the other numbers tried, among them both
// neighbours of 10, give a null pointer that callers must test for.
TEST(UpdateDescription, ChangeLogOfEachLanguage) {
    const struct {
        unsigned lang;
        const char* key;
    } cases[] = {{0, "Log"},   {1, "Log_en"}, {2, "Log_tw"}, {10, "Log_ru"},
                 {3, nullptr}, {4, nullptr},  {9, nullptr},  {11, nullptr}};
    for (const auto& c : cases) {
        const char* key = ChangeLogKey(c.lang);
        if (c.key == nullptr) {
            EXPECT_EQ(key, nullptr) << c.lang;
        } else {
            ASSERT_NE(key, nullptr) << c.lang;
            EXPECT_STREQ(key, c.key);
        }
    }
}

TEST(UpdateDescription, ChangeLogEscapesBecomeLineBreaksAndBlanks) {
    // Only a backslash followed by n or t is replaced; a final backslash or one before another
    // letter stays. A doubled backslash is no escape of its own: in the fourth case the first one
    // is kept and the second joins the n, which gives a line break followed by "ew".
    const struct {
        const char* log;
        const char* shown;
    } cases[] = {
        {"1. faster\\n2. safer", "1. faster\r\n2. safer"},
        {"a\\tb", "a b"},
        {"end\\", "end\\"},
        {"c:\\\\new", "c:\\\r\new"},
        {"\\x stays", "\\x stays"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExpandChangeLog(c.log), c.shown) << c.log;
    }
}

// Both versions are indented by two blanks under their titles, while the change log starts at the
// margin with its escapes expanded and gets no line break at its end.
TEST(UpdateDescription, VersionBlockAndChangeLog) {
    EXPECT_EQ(
        BuildUpdateInfoText("Latest", "3.0.441100.0", "Current", "3.0.441020", "New", "one\\ntwo"),
        "Latest:\r\n  3.0.441100.0\r\nCurrent:\r\n  3.0.441020\r\nNew:\r\none\r\ntwo");
}

// Two decisions are checked apart: which description wins, and whether the winner is newer than
// the running program. The expected results place the program at 3.0.441020 or later but below
// 3.0.441100. For 3.0.5 the third number decides: 5 is less than 441020, although the character 5
// sorts after 4.
TEST(UpdateDescription, NewerDescriptionAndWhetherItIsNewerThanTheProgram) {
    const struct {
        const char* installed;
        const char* downloaded;
        bool useDownloaded;
        const char* newest;
        bool newer;
    } cases[] = {
        // The same version keeps the installed description.
        {"3.0.441100.0", "3.0.441100.0", false, "3.0.441100.0", true},
        {"3.0.441020.0", "3.0.441100.0", true, "3.0.441100.0", true},
        {"", "3.0.441020.9", true, "3.0.441020.9", false},  // the build count is not compared
        {"", "3.0.441019.0", true, "3.0.441019.0", false},
        {"3.1.0.0", "3.0.999999.0", false, "3.1.0.0", true},
        {"", "3.0.5", true, "3.0.5", false},  // numbers, not characters
        {"", "", false, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " / " + c.downloaded);
        const TUpdateCheck check = CompareUpdateVersions(c.installed, c.downloaded);
        EXPECT_EQ(check.bUseDownloaded, c.useDownloaded);
        EXPECT_EQ(check.strNewest, c.newest);
        EXPECT_EQ(check.bNewerThanProgram, c.newer);
    }
}

TEST(UpdateDescription, AddressOnTheUpdateHost) {
    const struct {
        const char* host;
        const char* url;
    } cases[] = {
        {"update.quorvelin.net",
         "http://update.quorvelin.net/cn/r/cms/www/download/2021/update.ini"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/cn/r/cms/www/download/2021/update.ini"},
        {"https://127.0.0.1:8443/", "https://127.0.0.1:8443/cn/r/cms/www/download/2021/update.ini"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateDescriptionUrl(c.host), c.url) << c.host;
    }
}

}  // namespace
