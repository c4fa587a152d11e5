// The shells' telnet option filter: what passes as typed, what is swallowed, what is reported.
#include "compat/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace compat::telnet;

// Takes unsigned char because protocol bytes such as IAC (255) would be a narrowing error in a
// list of signed char.
std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(TelnetOptionFilter, PassesTypedBytesAndSwallowsTheProtocol) {
    // The option byte 24 and 99 fillers make 100 bytes after SB, so the z added in the table is
    // the first byte to pass.
    const std::string longSub = Bytes({IAC, SB, 24}) + std::string(99, 'q');
    struct Case {
        const char* name;
        std::string in;
        std::string typed;
        std::string report;
    } const cases[] = {
        {"plain text", "ab\r", "ab\r", ""},
        {"negotiations", Bytes({IAC, WILL, OPT_ECHO, 'x', IAC, DO, OPT_SGA, IAC, WONT, 5, 'y'}),
         "xy", ""},
        {"sub-negotiation", Bytes({IAC, SB, 24, 0, 'v', 't', IAC, SE, 'z'}), "z", ""},
        {"a sub-negotiation without end gives up after 100 bytes", longSub + "z", "z", ""},
        {"plain commands", Bytes({IAC, 241, 'a', IAC, 249, 'b'}), "ab", ""},
        {"a doubled IAC", Bytes({IAC, IAC, 'a'}), "a", "illegal command.\n"},
        {"no command after IAC", Bytes({IAC, 0, 'a'}), "a", "illegal command.\n"},
        {"a stray sub end", Bytes({IAC, SE, 'a'}), "a", " illegal sub end.\n"},
        {"a negotiation inside another", Bytes({IAC, WILL, IAC, DO, 1, 'a'}), "a",
         " illegal negotiation.\n"},
        {"a sub-negotiation inside another", Bytes({IAC, SB, 1, IAC, SB, 2, IAC, SE, 'a'}), "a",
         " illegal sub negotiation.\n"},
        {"a plain command inside a sub-negotiation ends it", Bytes({IAC, SB, 1, IAC, 241, 'a'}),
         "a", "illegal command.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter keeps its state from byte to byte, so each row needs a new one; an unfinished
        // sequence would swallow the start of the next row.
        OptionFilter filter;
        std::string typed;
        // Reports go to stdout. The capture must be fetched before the next row starts another, as
        // gtest allows one at a time.
        testing::internal::CaptureStdout();
        for (char ch : c.in) {
            // The cast keeps bytes above 127 positive where char is signed.
            if (filter.Typed(static_cast<unsigned char>(ch))) {
                typed += ch;
            }
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.report);
        EXPECT_EQ(typed, c.typed);
    }
}

}  // namespace
