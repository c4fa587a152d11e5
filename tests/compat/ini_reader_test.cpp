// The INI reader: what each kind of line reads as, and the file that is not there.
#include "compat/ini_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

using Kind = compat::IniLine::Kind;

// Every line the reader gives, as "number kind name=value".
std::vector<std::string> Lines(std::string_view text) {
    // The reader works through the text from front to back, and Next returns false at its end.
    // Broken lines come out as lines too, so the loop goes on past them.
    compat::IniReader reader(text);
    compat::IniLine line;
    std::vector<std::string> out;
    while (reader.Next(&line)) {
        // Indexed by the enum's numeric value, so the names must stay in the order of Kind. A kind
        // added in the middle would shift them, and a fifth one would read past the array.
        static const char* const kNames[] = {"section", "entry", "bad-section", "no-equals"};
        std::string s = std::to_string(line.number) + " " + kNames[static_cast<int>(line.kind)];
        // Broken lines show just number and kind, so "[open" on the first line reads as "1
        // bad-section".
        if (line.kind == Kind::Section || line.kind == Kind::Entry) {
            s += " " + std::string(line.name);
        }
        if (line.kind == Kind::Entry) {
            s += "=" + std::string(line.value);
        }
        out.push_back(s);
    }
    return out;
}

TEST(IniReader, ReadsEachKindOfLine) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;
    } const cases[] = {
        {"sections and entries",
         "[Main]\nlevel=INFO\n[Other]\nx = 1\n",
         {"1 section Main", "2 entry level=INFO", "3 section Other", "4 entry x=1"}},
        {"blanks around names and values",
         "  [ Main ]  \n\t key \t=\t a b \t\n",
         {"1 section Main", "2 entry key=a b"}},
        {"comments and blank lines are passed over, numbers still count",
         "; one\n\n# two\n   ; three\n[S]\n\n\nk=v\n",
         {"5 section S", "8 entry k=v"}},
        {"CRLF line ends",
         "[S]\r\nk=v\r\n\r\nn = w \r\n",
         {"1 section S", "2 entry k=v", "4 entry n=w"}},
        {"no newline at the end", "[S]\nk=v", {"1 section S", "2 entry k=v"}},
        {"quotes and trailing comments are part of the value",
         "q = \"a b\"\nr='x'\nc = 5 ; five\n",
         {"1 entry q=\"a b\"", "2 entry r='x'", "3 entry c=5 ; five"}},
        {"the value is what follows the first '='", "url = a=b=c\n", {"1 entry url=a=b=c"}},
        {"empty keys and values", "=v\nk=\n", {"1 entry =v", "2 entry k="}},
        {"duplicates are all given, in order",
         "[S]\nk=1\n[S]\nk=2\nk=3\n",
         {"1 section S", "2 entry k=1", "3 section S", "4 entry k=2", "5 entry k=3"}},
        {"an empty section name", "[]\n[  ]\n", {"1 section ", "2 section "}},
        {"broken lines",
         "[open\n[\njust words\n[x]=1\n",
         {"1 bad-section", "2 bad-section", "3 no-equals", "4 bad-section"}},
        {"entries before any section", "k=v\n[S]\n", {"1 entry k=v", "2 section S"}},
        {"nothing at all", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lines(c.text), c.lines);
    }
}

// The file text comes back byte for byte, CRLF included; taking off the carriage return is left to
// the reader. A missing file gives no value, not an empty string.
TEST(IniReader, ReadsAFileAndTellsAMissingOne) {
    testsupport::TempDir dir;
    const std::string text = "[S]\r\nk=v\r\n";
    const std::optional<std::string> read = compat::ReadIniFile(dir.Write("a.ini", text));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, text);
    EXPECT_FALSE(compat::ReadIniFile(dir.Add("missing.ini")).has_value());
}

}  // namespace
