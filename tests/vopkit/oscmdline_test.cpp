// The shell's command-line parser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/os/osshell.h"

namespace {

// An expected argument: a number, or a text (nullptr text = a number).
struct Arg {
    intptr_t number;
    const char* text;
};

struct ParseCase {
    const char* line;
    const char* name;
    // May be shorter than the argument array; the slots after the last expected argument must then
    // be 0.
    std::vector<Arg> args;
};

class CmdLineParse : public ::testing::TestWithParam<ParseCase> {};

// Walks through all OS_MAX_ARGS slots rather than just the expected ones, so a stray extra
// argument is caught too. A number 0 and a missing argument look the same in a slot.
TEST_P(CmdLineParse, SplitsNameAndArguments) {
    const ParseCase& c = GetParam();
    TCmdLine cmd;
    // Stop here on failure, because the slots read below mean nothing without a successful parse.
    ASSERT_EQ(ParseCmdLine(c.line, &cmd), ECmdParse::Ok) << c.line;
    EXPECT_EQ(cmd.name, c.name);
    for (size_t i = 0; i < OS_MAX_ARGS; ++i) {
        if (i >= c.args.size()) {
            EXPECT_EQ(cmd.args[i], 0) << "missing argument " << i << " is 0";
            continue;
        }
        // A slot is an integer that holds either the number itself or the address of a text.
        // Nothing in the slot tells which, so the case decides how to read it; a wrong choice
        // would follow a number as a pointer.
        if (c.args[i].text != nullptr) {
            EXPECT_STREQ(reinterpret_cast<const char*>(cmd.args[i]), c.args[i].text) << i;
        } else {
            EXPECT_EQ(cmd.args[i], c.args[i].number) << i;
        }
    }
}

// Some results are easy to break: "12abc" gives its leading number 12; '\xE9' is 233, read as a
// signed char, thus 233 - 256 = -23; 4294967295 wraps to -1 in 32 bits; quotes keep separators
// inside a text; and an eleventh argument is dropped without an error.
INSTANTIATE_TEST_SUITE_P(
    Lines, CmdLineParse,
    ::testing::Values(
        ParseCase{"sdklogon(255)", "sdklogon", {{255, nullptr}}},
        ParseCase{"sdklogon 255", "sdklogon", {{255, nullptr}}},
        ParseCase{"sdklogon 255,", "sdklogon", {{255, nullptr}}},
        ParseCase{"f 12abc", "f", {{12, nullptr}}}, ParseCase{"f abc", "f", {{0, "abc"}}},
        ParseCase{"f 0", "f", {{0, nullptr}}}, ParseCase{"f -5", "f", {{-5, nullptr}}},
        ParseCase{"f 'A'", "f", {{65, nullptr}}}, ParseCase{"f '\xE9'", "f", {{-23, nullptr}}},
        ParseCase{"f \"a b\"", "f", {{0, "a b"}}},
        ParseCase{"f \"x,(y)\" 7", "f", {{0, "x,(y)"}, {7, nullptr}}},
        ParseCase{"  ,;help", "help", {}}, ParseCase{"f\t1\t2", "f", {{1, nullptr}, {2, nullptr}}},
        ParseCase{"f 4294967295", "f", {{-1, nullptr}}},
        ParseCase{"f 1 2 3 4 5 6 7 8 9 10 11",
                  "f",
                  {{1, nullptr},
                   {2, nullptr},
                   {3, nullptr},
                   {4, nullptr},
                   {5, nullptr},
                   {6, nullptr},
                   {7, nullptr},
                   {8, nullptr},
                   {9, nullptr},
                   {10, nullptr}}}));

TEST(CmdLineParseErrors, QuotesThatDoNotCloseOrHoldTooMuch) {
    TCmdLine cmd;
    // Single quotes hold exactly one character, so two are an input error.
    EXPECT_EQ(ParseCmdLine("f 'AB'", &cmd), ECmdParse::InputError);
    EXPECT_EQ(ParseCmdLine("f \"never closed", &cmd), ECmdParse::InputError);
    EXPECT_EQ(ParseCmdLine("f 'A", &cmd), ECmdParse::InputError);
    EXPECT_EQ(ParseCmdLine("", &cmd), ECmdParse::Empty);
    // A line of nothing but separators counts as empty, not as an error.
    EXPECT_EQ(ParseCmdLine("  ,;(  ", &cmd), ECmdParse::Empty);
}

// Only the first 254 characters after the skipped lead are read.
TEST(CmdLineParseErrors, LongLinesAreCutAt254) {
    TCmdLine cmd;
    // The name and the blank take 2 characters and the x's 252, which makes 254; the four y's lie
    // just beyond the cut and must not appear in the argument.
    std::string line = "f " + std::string(252, 'x') + "yyyy";
    ASSERT_EQ(ParseCmdLine(line, &cmd), ECmdParse::Ok);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cmd.args[0])), std::string(252, 'x'));
}

}  // namespace
