// The exact requests of the event schedule exports: the event named by type and number, and
// seven days of m = n / 7 items each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykeventtime.h"

using goldentest::kPlainForm;
using logintest::kUntouched;

namespace {

constexpr char kPath[] = "//zuvapi//event//time//1";

// Both tests go through the base class's capture helpers, which return the request text a call
// sent, or an empty string when it sent none, so one string comparison covers both the accepted
// and the refused cases.
class EventTimeGolden : public goldentest::GoldenTest {
protected:
    // The lines are pasted in as they are, so they must bring their own tabs and newlines.
    // kPlainForm goes into the opening tag only; the closing tag is the bare feature name.
    std::string Request(const std::string& feature, const std::string& lines) const {
        return Post(kPath, "\t<" + feature + kPlainForm + ">\n" + lines + "\t</" + feature + ">\n");
    }
};

// Items whose texts name their place: entry k starts "s<k>" and ends "e<k>"; odd entries are
// enabled. week and index hold values that a set must not use.
std::vector<TEventTimeInfo> Items(size_t n) {
    std::vector<TEventTimeInfo> items(n);
    for (size_t k = 0; k < n; ++k) {
        TEventTimeInfo& item = items[k];
        // The clearing has to come before the assignments, and it zeroes the bytes of both texts
        // that the short strings leave over.
        std::memset(&item, 0, sizeof item);
        // TimeList numbers days 1 to 7 and the tests expect at most eight times a day, so a 9 that
        // came from an item would show up in the compared request.
        item.week = 9;
        item.index = 9;
        item.enable = k % 2;
        std::snprintf(item.starttime, sizeof item.starttime, "s%zu", k);
        std::snprintf(item.endtime, sizeof item.endtime, "e%zu", k);
    }
    return items;
}

// The timelist lines of seven days of m items, from entries w * m + t.
std::string TimeList(size_t m) {
    std::string out = "\t\t<timelist>\n";
    for (size_t w = 0; w < 7; ++w) {
        const std::string day = std::to_string(w + 1);
        // A day without items still gets its week element, holding the word "information" in place
        // of time elements.
        if (m == 0) {
            out += "\t\t\t<week index=\"" + day + "\">information</week>\n";
            continue;
        }
        out += "\t\t\t<week index=\"" + day + "\">\n";
        for (size_t t = 0; t < m; ++t) {
            // With m = 2, the second time of the fourth day (w = 3, t = 1) is entry 7: index 2,
            // enabled, "s7" and "e7".
            const size_t k = w * m + t;
            out += "\t\t\t\t<time index=\"" + std::to_string(t + 1) + "\">\n";
            out += std::string("\t\t\t\t\t<enable>") + (k % 2 ? "true" : "false") + "</enable>\n";
            out += "\t\t\t\t\t<starttime>s" + std::to_string(k) + "</starttime>\n";
            out += "\t\t\t\t\t<endtime>e" + std::to_string(k) + "</endtime>\n";
            out += "\t\t\t\t</time>\n";
        }
        out += "\t\t\t</week>\n";
    }
    return out + "\t\t</timelist>\n";
}

}  // namespace

TEST_F(EventTimeGolden, GetNamesTheEventByTypeAndNumber) {
    LoggedIn();
    // The type decides how the number travels: alarmin puts it in alarmnum, warningline and
    // aggregate in index, and motiondetect drops it, so that a null number does no harm there. For
    // alarmin a null number stops the request, as a null type does.
    const struct {
        const char* type;
        const char* number;
        std::string lines;  // empty: nothing goes out, error 8
    } cases[] = {
        {"alarmin", "2", "\t\t<eventtype>alarmin</eventtype>\n\t\t<alarmnum>2</alarmnum>\n"},
        {"warningline", "1", "\t\t<eventtype>warningline</eventtype>\n\t\t<index>1</index>\n"},
        {"aggregate", "1", "\t\t<eventtype>aggregate</eventtype>\n\t\t<index>1</index>\n"},
        {"motiondetect", "7", "\t\t<eventtype>motiondetect</eventtype>\n"},
        {"motiondetect", nullptr, "\t\t<eventtype>motiondetect</eventtype>\n"},
        // The comparison is exact: another case is another type, without a number.
        {"AlarmIn", "2", "\t\t<eventtype>AlarmIn</eventtype>\n"},
        {"alarmin", nullptr, ""},
        {nullptr, "1", ""},
    };
    for (const auto& c : cases) {
        // A std::string must not be built from a null pointer, so null names are spelled out for
        // the trace.
        SCOPED_TRACE(std::string(c.type ? c.type : "null") + "/" + (c.number ? c.number : "null"));
        auto items = Items(14);
        int result = 0;
        int error = kUntouched;
        const std::string sent = SentBy(
            [&](int* e) {
                return VYK_GetEventTime(&handle, c.type, c.number, items.data(), 14, 0, nullptr,
                                        nullptr, e);
            },
            &result, &error);
        EXPECT_EQ(sent, c.lines.empty() ? "" : Request("eventtimeparam", c.lines));
        if (c.lines.empty()) {
            EXPECT_EQ(error, VYK_ERR_BUILD);
        }
    }
    // A negative count, or a null array with items, is not built.
    int error = kUntouched;
    auto items = Items(7);
    // The first pair fixes the element type, so the nullptr of the second becomes an item pointer.
    // Type and number are valid here, which leaves the array or the count as the only reason for a
    // refusal.
    for (const auto& [array, n] : {std::pair{items.data(), -1}, {nullptr, 7}}) {
        EXPECT_EQ(Sent([&] {
                      VYK_GetEventTime(&handle, "alarmin", "1", array, n, 0, nullptr, nullptr,
                                       &error);
                  }),
                  "");
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
}

TEST_F(EventTimeGolden, SetSendsSevenDaysOfEqualRuns) {
    LoggedIn();
    // n: items given; m: items a day sent.
    for (const auto& [n, m] : {std::pair{14, 2}, {10, 1}, {6, 0}, {56, 8}, {62, 8}}) {
        SCOPED_TRACE(n);
        const auto items = Items(static_cast<size_t>(n));
        int result = 0;
        int error = kUntouched;
        EXPECT_EQ(SentBy(
                      [&](int* e) {
                          return VYK_SetEventTime(&handle, "alarmin", "1", items.data(), n, 0, e);
                      },
                      &result, &error),
                  Request("eventtimeinfo",
                          "\t\t<eventtype>alarmin</eventtype>\n\t\t<alarmnum>1</alarmnum>\n" +
                              TimeList(static_cast<size_t>(m))));
        EXPECT_EQ(result, 1) << error << " " << camera->Model().LastProblem();
    }

    // 63 is the first count that comes to nine a day, since 63 / 7 = 9 while 62 / 7 is still 8.
    const auto items = Items(63);
    const struct {
        const char* name;
        const TEventTimeInfo* items;
        int n;
    } refused[] = {
        {"more than eight a day", items.data(), 63},
        {"a negative count", items.data(), -7},
        {"no array", nullptr, 0},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        int result = 0;
        int error = kUntouched;
        EXPECT_EQ(SentBy(
                      [&](int* e) {
                          return VYK_SetEventTime(&handle, "shieldalarm", nullptr, c.items, c.n, 0,
                                                  e);
                      },
                      &result, &error),
                  "");
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
}
