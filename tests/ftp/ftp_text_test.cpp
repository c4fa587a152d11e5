// Path texts, listing lines, PORT/EPRT arguments and the per-address login limiter.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <sstream>
#include <vector>

#include "ftp/ftp_address.h"
#include "ftp/ftp_list_line.h"
#include "ftp/ftp_login_limiter.h"
#include "ftp/ftp_path.h"
#include "ftp/ftp_telnet_filter.h"

namespace {

// The first component decides whether the result is rooted: a leading ".", ".." or slash gives a
// path under "/", so "./a" becomes "/a", while "a/../../b" stays relative as "b". Extra ".." steps
// are dropped at the root, be it "/" or a drive such as "C:/".
TEST(FtpPath, SimplifyKeepsEveryPathAtOrBelowItsRoot) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "/"},
        {".", "/"},
        {"..", "/"},
        {"/", "/"},
        {"/a/b/", "/a/b"},
        {"//a///b", "/a/b"},
        {"/a/./b/.", "/a/b"},
        {"/../../..", "/"},
        {"/a/../../b", "/b"},
        {"\\a\\..\\b", "/b"},
        {"./a", "/a"},
        {"../a", "/a"},
        {"C:\\", "C:/"},
        {"C:\\x\\..\\..\\y", "C:/y"},
        {"/a/..", "/"},
        // Relative input stays relative and never climbs above where it starts; a letter and a
        // colon without a slash are a name, not a drive.
        {"a/../../b", "b"},
        {"x/./y/", "x/y"},
        {"C:", "C:"},
        {"b/../C:b", "C:b"},
        {"a\\..\\x:", "x:"},
        {"b/../C:/a", "C:/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ftp::SimplifyPath(c.in), c.out) << c.in;
    }
}

// Over generated paths made of the characters that matter: normalising twice gives what
// normalising once gave, the result keeps the input's root, and no "..", "." or empty component
// is left.
TEST(FtpPath, SimplifyIsIdempotentAndKeepsTheRootOnGeneratedPaths) {
    // The seed is fixed and std::mt19937 is fully specified, so each run checks the same paths and
    // a failure can be repeated.
    std::mt19937 random(20240611);
    const char alphabet[] = {'a', 'b', 'C', ':', '/', '\\', '.'};
    for (int i = 0; i < 200000; ++i) {
        std::string in;
        const size_t length = random() % 12;
        for (size_t j = 0; j < length; ++j) {
            in += alphabet[random() % sizeof(alphabet)];
        }
        // The second pass may meet a prefix that the first one uncovered: "b/../C:/a" becomes
        // "C:/a", which by then starts with a drive and must still come back unchanged.
        const std::string once = ftp::SimplifyPath(in);
        ASSERT_EQ(ftp::SimplifyPath(once), once) << in;
        std::string slashed = in;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        size_t root = 0;
        // The expected root is worked out from the input alone, on a copy with forward slashes. A
        // bare "." or ".." matches neither branch, but its result is "/", which the line computing
        // rest turns into an empty string.
        if (slashed.rfind('/', 0) == 0 || slashed.rfind("./", 0) == 0 ||
            slashed.rfind("../", 0) == 0) {
            ASSERT_EQ(once.front(), '/') << in;
            root = 1;
        } else if (slashed.size() >= 3 && std::isalpha(static_cast<unsigned char>(slashed[0])) &&
                   slashed[1] == ':' && slashed[2] == '/') {
            ASSERT_EQ(once.substr(0, 3), slashed.substr(0, 3)) << in;
            root = 3;
        }
        // A relative path that cancels out entirely becomes the root.
        const std::string rest = once == "/" ? std::string() : once.substr(root);
        // A bare root has no components to check, and calling back() on an empty string further
        // down would be undefined.
        if (rest.empty()) {
            continue;
        }
        std::stringstream parts(rest);
        std::string part;
        while (std::getline(parts, part, '/')) {
            ASSERT_TRUE(!part.empty() && part != "." && part != "..") << in << " -> " << once;
        }
        // std::getline yields no empty last part for "a/", so the loop above can't notice a
        // trailing slash.
        ASSERT_NE(rest.back(), '/') << in << " -> " << once;
    }
}

TEST(FtpPath, VirtualPathJoinsTheWorkingDirectoryAndRefusesLongResults) {
    EXPECT_EQ(*ftp::BuildVirtualPath("/w", ""), "/w");
    EXPECT_EQ(*ftp::BuildVirtualPath("/w", "x/y"), "/w/x/y");
    EXPECT_EQ(*ftp::BuildVirtualPath("/w", "/x"), "/x");
    EXPECT_EQ(*ftp::BuildVirtualPath("/w", "../../../etc/passwd"), "/etc/passwd");
    // Joined to the working directory, "C:" is an ordinary component rather than a drive: the two
    // ".." remove "x" and then "C:", which leaves "/".
    EXPECT_EQ(*ftp::BuildVirtualPath("/", "C:/x/../.."), "/");
    // The boundary lies between these two names: with the leading slash, 260 letters would make a
    // path of 261 characters and 259 letters one of 260.
    EXPECT_TRUE(ftp::BuildVirtualPath("/", std::string(260, 'a')) == std::nullopt);
    EXPECT_TRUE(ftp::BuildVirtualPath("/", std::string(259, 'a')).has_value());
}

TEST(FtpPath, AliasNamesTheRootOnlyAsAWholeComponent) {
    const char* alias = "/VTL Update Files";
    EXPECT_EQ(ftp::StripAlias("/VTL Update Files/p.bin", alias), "/p.bin");
    EXPECT_EQ(ftp::StripAlias("/VTL Update Files", alias), "/");
    // The alias must be followed by a slash or the end of the path, so a longer name that merely
    // begins with it is left alone.
    EXPECT_EQ(ftp::StripAlias("/VTL Update Filesx/p.bin", alias), "/VTL Update Filesx/p.bin");
    EXPECT_EQ(ftp::StripAlias("/p.bin", alias), "/p.bin");
    EXPECT_EQ(ftp::StripAlias("/p.bin", ""), "/p.bin");
    EXPECT_EQ(*ftp::BuildRealPathText("/srv/up", "/a/b"), "/srv/up/a/b");
}

TEST(FtpListLine, ShowsTimeForRecentFilesAndTheYearForOldOnes) {
    struct stat st {};
    // Group read is set in 0640, yet the line expected below shows "-rw-------": just the owner's
    // bits appear.
    st.st_mode = S_IFREG | 0640;
    st.st_size = 5000000000LL;      // beyond 32 bits
    const time_t now = 1781000000;  // 2026-06-09
    st.st_mtime = now - 3600;
    struct tm t {};
    // The expected time is built in UTC, so the test doesn't depend on the time zone of the
    // machine. Here it is 09:13 on June 9.
    gmtime_r(&st.st_mtime, &t);
    char expectTime[8];
    std::snprintf(expectTime, sizeof(expectTime), "%02d:%02d", t.tm_hour, t.tm_min);
    EXPECT_EQ(
        ftp::FormatListLine(st, "f.bin", true, now),
        std::string("-rw------- 1 user group     5000000000 Jun  9 ") + expectTime + " f.bin\r\n");
    // 181 days before June 9, 2026 is December 10, 2025, so the year replaces the time.
    st.st_mtime = now - 181 * 86400;
    EXPECT_NE(ftp::FormatListLine(st, "f.bin", false, now).find(" 2025 f.bin\r\n"),
              std::string::npos);
    st.st_mode = S_IFDIR | 0700;
    st.st_size = 4096;
    st.st_mtime = now + 86400;  // in the future: time, not year
    const std::string dir = ftp::FormatListLine(st, "d", true, now);
    EXPECT_EQ(dir.substr(0, 10), "drwx------");
    // The name holds no colon, so one in the line comes from the time.
    EXPECT_NE(dir.find(":"), std::string::npos);
    EXPECT_EQ(dir.substr(dir.size() - 4), "d/\r\n");
}

TEST(FtpListLine, NamesAreOrderedWithoutRegardToCase) {
    std::vector<std::string> names = {"b", "_x", "B", "a1", "C", "9", "10", "a", "A", "ab", "Ab"};
    // Names equal but for case still need a fixed order, as std::sort isn't stable: "A" goes
    // before "a". Digits compare as characters, so "10" precedes "9", and "_x" follows the
    // letters, as it does when they are compared in upper case.
    std::sort(names.begin(), names.end(), ftp::ListOrderLess);
    EXPECT_EQ(names, (std::vector<std::string>{"10", "9", "A", "a", "a1", "Ab", "ab", "B", "b", "C",
                                               "_x"}));
}

TEST(FtpAddress, PortAndEprtArguments) {
    const auto p = ftp::ParsePortIpv4("127,0,0,1,4,1");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(ftp::AddressText(*p), "127.0.0.1");
    // The last two numbers are the high and low bytes of the port: 4 * 256 + 1 = 1025.
    EXPECT_EQ(p->Port(), 1025);
    // In turn: port zero, the all-zero address, a number above 255, too few and too many fields,
    // letters, and an empty argument.
    for (const char* bad : {"127,0,0,1,0,0", "0,0,0,0,4,1", "256,0,0,1,4,1", "127,0,0,1,4",
                            "127,0,0,1,4,1,1", "a,b,c,d,e,f", ""}) {
        EXPECT_FALSE(ftp::ParsePortIpv4(bad).has_value()) << bad;
    }
    const auto e4 = ftp::ParseEprt("|1|127.0.0.2|5000|");
    ASSERT_TRUE(e4.has_value());
    EXPECT_EQ(e4->Family(), AF_INET);
    EXPECT_EQ(e4->Port(), 5000);
    // The first character sets the delimiter, here "!" instead of "|", and the field after it
    // picks the family: 1 for IPv4, 2 for IPv6.
    const auto e6 = ftp::ParseEprt("!2!::1!6000!");
    ASSERT_TRUE(e6.has_value());
    EXPECT_EQ(ftp::AddressText(*e6), "0000:0000:0000:0000:0000:0000:0000:0001");
    // In turn: an unknown family, port zero, a port above 65535, an IPv6 address under the IPv4
    // family, a missing closing delimiter, and an empty argument.
    for (const char* bad : {"|3|::1|5|", "|1|127.0.0.1|0|", "|1|127.0.0.1|70000|", "|1|::1|5|",
                            "|1|127.0.0.1|5", ""}) {
        EXPECT_FALSE(ftp::ParseEprt(bad).has_value()) << bad;
    }
    const auto p6 = ftp::ParsePortIpv6("::1,1,2");
    ASSERT_TRUE(p6.has_value());
    EXPECT_EQ(p6->Port(), 258);
    EXPECT_FALSE(ftp::ParsePortIpv6("::1,0,0").has_value());
}

TEST(FtpTelnetFilter, KeepsDataBytesAndDropsTelnetCommandsAcrossReads) {
    // Some literals are split because a hex escape takes in every hex digit after it: "\xf2ABOR"
    // would read A and B as part of the escape.
    const struct {
        std::vector<std::string> reads;
        std::string data;
    } cases[] = {
        {{"ABOR\r\n"}, "ABOR\r\n"},
        {{"\xff\xf4\xff\xf2"
          "ABOR\r\n"},
         "ABOR\r\n"},                                // IP, DM
        {{"\xff\xf4\xff", "ABOR\r\n"}, "ABOR\r\n"},  // the DM went as urgent data
        {{"\xff", "\xf4", "AB", "OR"}, "ABOR"},      // split across reads
        {{"\xff\xfd\x01NOOP"}, "NOOP"},              // DO with its option byte
        {{"\xff\xfb", "\x03", "X"}, "X"},            // WILL, option in the next read
        {{"a\xff\xff"
          "b"},
         "a\xff"
         "b"},                         // an escaped 0xFF is data
        {{"\xff\xf1\xff\xf0x"}, "x"},  // NOP, SE
    };
    for (const auto& c : cases) {
        // Each case gets a new filter, but all its reads share it, since a command begun in one
        // read may end in the next. With "\xff" then "\xf4", the second byte is dropped just
        // because the first is remembered.
        ftp::CFtpTelnetFilter filter;
        std::string out;
        for (const std::string& r : c.reads) {
            filter.Feed(r, &out);
        }
        EXPECT_EQ(out, c.data) << testing::PrintToString(c.reads);
    }
}

TEST(FtpLoginLimiter, LocksAnAddressOutAfterTooManyFailuresUntilThePeriodEnds) {
    ftp::CFtpLoginLimiter limiter;
    limiter.Configure(3, 10);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(limiter.IsBlocked("127.0.0.1", 1000));
        limiter.RecordFailure("127.0.0.1", 1000);
    }
    EXPECT_TRUE(limiter.IsBlocked("127.0.0.1", 1000));
    EXPECT_FALSE(limiter.IsBlocked("127.0.0.2", 1000));
    // The period is configured in seconds while the times are in milliseconds: a lock starting at
    // 1000 lasts 10 * 1000 and ends at exactly 11000, when the address is free again.
    EXPECT_TRUE(limiter.IsBlocked("127.0.0.1", 10999));
    EXPECT_FALSE(limiter.IsBlocked("127.0.0.1", 11000));
    limiter.RecordFailure("127.0.0.2", 1000);
    // Success clears the count. The address fails three times in all, but just twice since the
    // success, which stays below the limit of three.
    limiter.RecordSuccess("127.0.0.2");
    limiter.RecordFailure("127.0.0.2", 1000);
    limiter.RecordFailure("127.0.0.2", 1000);
    EXPECT_FALSE(limiter.IsBlocked("127.0.0.2", 1000));
}

}  // namespace
