// The exact requests of the record search exports, written by hand from the request forms, and
// how their replies fill the caller's records and results.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "golden_fixture.h"
#include "record_text.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykrecsearch.h"

using goldentest::Child;
using goldentest::Put;
using logintest::kUntouched;
using recordtext::TextOf;

namespace {

// Runs the record search calls against a test camera and checks both directions: the exact request
// text that goes out, and how a prepared reply lands in the caller's memory. Tests log in first,
// then either compare sent requests with hand-built ones or set a reply for a path and make the
// call. An expected request of "" means that nothing may be sent. Records and error variables
// start with marker values, so that "cleared", "written" and "left alone" can be told apart. That
// matters because a result of 0 can mean an empty answer as well as a refusal, and the error value
// decides which.
constexpr char kMonthPath[] = "//zuvapi//rec//1//getmonthview";
// This path has a single slash before the 1, unlike the other two. It serves both as the expected
// request path and as the key for the prepared reply, so its spelling matters.
constexpr char kPreparePath[] = "//zuvapi//rec/1//preparegetrecdata";
constexpr char kPagePath[] = "//zuvapi//rec//1//getrecdata";

class RecSearchGolden : public goldentest::GoldenTest {
protected:
    // The four switches are taken as numbers rather than bools so that tests can pass values such
    // as 2, which must not count as on.
    TRecQueryParam Query(uint32_t all, uint32_t alarm, uint32_t time, uint32_t manual) const {
        TRecQueryParam q{};
        q.all = all;
        q.alarm = alarm;
        q.time = time;
        q.manual = manual;
        // Non-zero filler in the reserved bytes would make the exact comparison fail if they ever
        // influenced the request.
        std::memset(q.reserved, 'r', sizeof(q.reserved));
        Put(q.begintime, "2026-12-01T00:00:00");
        Put(q.endtime, "2026-12-31T23:59:59");
        return q;
    }

    // The times repeat those set by Query, so the two must be changed together. The start number 0
    // and the limit 40 are expected whatever the query holds.
    std::string PrepareRequest(const std::string& type) const {
        return Feature(kPreparePath, "preparerecdataparam",
                       {"<begintime>2026-12-01T00:00:00</begintime>",
                        "<endtime>2026-12-31T23:59:59</endtime>", "<rectype>" + type + "</rectype>",
                        "<recstartnum>0</recstartnum>", "<reqlenmax>40</reqlenmax>"});
    }

    // A month view reply of the given day texts, one hadrec each.
    static std::string MonthReply(const std::vector<std::string>& days) {
        // Day texts go in unchanged, including case and blanks, which lets a test try forms such
        // as " true".
        std::string body = "<monthviewinfo>";
        for (const std::string& d : days) {
            body += "<hadrec>" + d + "</hadrec>";
        }
        return body + "</monthviewinfo>";
    }
};

}  // namespace

TEST_F(RecSearchGolden, MonthViewSendsTheYearAndTheMonthsLowBitsUnderABareElement) {
    LoggedIn();
    TRecMonthInfo info{};
    int32_t len = kUntouched;
    // Built with Post rather than Feature, since the month view parameters are sent without the
    // wrapping that the other two requests use.
    const auto request = [&](const std::string& year, const std::string& month) {
        return Post(kMonthPath, "\t<monthviewparam>\n" + Child("year", year) +
                                    Child("month", month) + "\t</monthviewparam>\n");
    };
    // The month 0x30002 must go out as 2: its low 16 bits are 0x0002 and the upper part is
    // dropped. The year 1999 is unaffected.
    ExpectEachSent(
        {
            {"december",
             [&](int* e) { return VYK_GetRecMonthInfo(&handle, 2026, 12, &info, &len, e); },
             request("2026", "12")},
            {"low 16 bits of the month",
             [&](int* e) { return VYK_GetRecMonthInfo(&handle, 1999, 0x30002, &info, &len, e); },
             request("1999", "2")},
        },
        1, kUntouched);
    // A missing record is refused before anything is sent, and the length is not a reason to go
    // on.
    ExpectEachSent(
        {{"null record",
          [&](int* e) { return VYK_GetRecMonthInfo(&handle, 2026, 12, nullptr, &len, e); }, ""}},
        0, VYK_ERR_BUILD);
}

TEST_F(RecSearchGolden, MonthViewFillsOneDayPerElementUpToTheMonthsCapacity) {
    LoggedIn();
    // Filling begins at the first hadrec and then takes each following sibling by position,
    // whatever its name. In the mixed case, other is skipped, hadrec, x, y and z become days 1 to
    // 4, and the result is 1, 1, 0, 1. A day counts when its text is "true" in any case; "yes" and
    // " true" give 0.
    const struct {
        const char* name;
        std::string reply;
        std::vector<uint8_t> days;  // the 32 bytes expected
        bool lengthWritten;
    } cases[] = {
        {"30 days, true in any case", MonthReply([] {
             std::vector<std::string> d(30, "false");
             d[0] = "true";
             d[1] = "TRUE";
             d[2] = "True";
             d[3] = "yes";
             d[4] = " true";
             d[29] = "tRuE";
             return d;
         }()),
         [] {
             std::vector<uint8_t> d(32, 0);
             d[0] = d[1] = d[2] = d[29] = 1;
             return d;
         }(),
         true},
        {"more elements than days", MonthReply(std::vector<std::string>(40, "true")),
         [] {
             // Of 40 elements, 31 are stored. Byte 31 is the reserved one and must stay 0, which
             // shows that filling stops at the end of the day array.
             std::vector<uint8_t> d(32, 1);
             d[31] = 0;
             return d;
         }(),
         true},
        {"elements of any name after the first hadrec",
         "<monthviewinfo><other>true</other><hadrec>true</hadrec><x>true</x>"
         "<y>false</y><z>true</z></monthviewinfo>",
         {1, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         true},
        {"no hadrec", "<monthviewinfo><other>true</other></monthviewinfo>",
         std::vector<uint8_t>(32, 0), false},
        {"no monthviewinfo", "<other/>", std::vector<uint8_t>(32, 0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetReply(kMonthPath, c.reply);
        TRecMonthInfo info;
        // The 0x55 filling proves that the call clears the record itself, even when the reply
        // holds no day.
        std::memset(&info, 0x55, sizeof(info));
        int32_t len = kUntouched;
        int error = kUntouched;
        // The call succeeds for replies without usable content too. A caller can tell these from a
        // real month by the length, which stays unwritten.
        ASSERT_EQ(VYK_GetRecMonthInfo(&handle, 2026, 12, &info, &len, &error), 1);
        EXPECT_EQ(error, kUntouched);
        // The array has 31 days, so the comparison stops there; the 32nd expected byte belongs to
        // the reserved field checked next.
        EXPECT_EQ(std::vector<uint8_t>(info.hadrec, info.hadrec + 31),
                  std::vector<uint8_t>(c.days.begin(), c.days.begin() + 31));
        EXPECT_EQ(info.reserved, 0);
        EXPECT_EQ(len, c.lengthWritten ? 32 : kUntouched);
    }
}

TEST_F(RecSearchGolden, SearchPreparationSendsTheFirstSwitchThatIsOne) {
    LoggedIn();
    // The switches are tried in the order all, alarm, time, manual, and the first that equals 1
    // names the type. With 2, 2, 1, 1 the first two are passed over and time is sent, although
    // manual is on as well.
    const struct {
        const char* name;
        TRecQueryParam query;
        const char* type;
    } cases[] = {
        {"all", Query(1, 1, 1, 1), "all"},
        {"alarm before time", Query(0, 1, 1, 0), "alarm"},
        {"a switch of 2 is not on", Query(2, 2, 1, 1), "time"},
        {"manual alone", Query(0, 0, 0, 1), "manual"},
    };
    for (const auto& c : cases) {
        int result = 0;
        int error = kUntouched;
        // SentBy makes the call and hands back the request text, while the call's own result and
        // error come out through the pointers.
        EXPECT_EQ(SentBy([&](int* e) { return VYK_PreLoadRecordList(&handle, &c.query, 0, e); },
                         &result, &error),
                  PrepareRequest(c.type))
            << c.name;
        EXPECT_GT(result, 0) << c.name;
        EXPECT_EQ(error, kUntouched) << c.name << camera->Model().LastProblem();
    }

    // The time switch is 2, so no switch equals 1 and there is no type to send; the query is
    // refused like a null one.
    const TRecQueryParam none = Query(0, 0, 2, 0);
    ExpectEachSent(
        {
            {"null query", [&](int* e) { return VYK_PreLoadRecordList(&handle, nullptr, 0, e); },
             ""},
            {"no switch is one",
             [&](int* e) { return VYK_PreLoadRecordList(&handle, &none, 0, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(RecSearchGolden, SearchIdIsReadInTheBaseItsPrefixChooses) {
    LoggedIn();
    const TRecQueryParam query = Query(1, 0, 0, 0);
    // A prefix of 0x means base 16 and a leading 0 means base 8: 012 is 10, while 019 stops at the
    // 9 and gives 1. Leading blanks and trailing text are tolerated, so " 26x" is 26. A number too
    // large for 32 bits gives -1, not its low bits, which would be 1215752191. An id outside
    // preparerecdatainfo is not looked at and gives 0.
    const struct {
        std::string reply;
        int result;
    } cases[] = {
        {"<preparerecdatainfo><id>0x1A</id></preparerecdatainfo>", 26},
        {"<preparerecdatainfo><id>0X1a</id></preparerecdatainfo>", 26},
        {"<preparerecdatainfo><id>012</id></preparerecdatainfo>", 10},
        {"<preparerecdatainfo><id>019</id></preparerecdatainfo>", 1},
        {"<preparerecdatainfo><id> 26x</id></preparerecdatainfo>", 26},
        {"<preparerecdatainfo><id>0x</id></preparerecdatainfo>", 0},
        {"<preparerecdatainfo><id>99999999999</id></preparerecdatainfo>", -1},
        {"<preparerecdatainfo><other>5</other></preparerecdatainfo>", 0},
        {"<other><id>5</id></other>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        camera->SetReply(kPreparePath, c.reply);
        int error = kUntouched;
        EXPECT_EQ(VYK_PreLoadRecordList(&handle, &query, 0, &error), c.result);
        // Even a result of 0 or -1 leaves the error untouched here, because the exchange itself
        // succeeded.
        EXPECT_EQ(error, kUntouched);
    }
}

TEST_F(RecSearchGolden, PageFetchSendsIdStartAndCount) {
    LoggedIn();
    TRecDataInfo list[3];
    uint8_t finished = 0;
    const auto request = [&](const std::string& id, const std::string& start,
                             const std::string& count) {
        return Feature(kPagePath, "recdataparam",
                       {"<id>" + id + "</id>", "<start>" + start + "</start>",
                        "<reqlenmax>" + count + "</reqlenmax>"});
    };
    // An empty page lets the calls below succeed without filling an entry, so their result is 0
    // just like that of the refused calls further down; the error value is what separates the two.
    camera->SetReply(kPagePath, "<recdatainfo><recdatalist size=\"0\"/></recdatainfo>");
    ExpectEachSent(
        {
            {"small numbers",
             [&](int* e) { return VYK_GetRecordNext(&handle, 7, 0, &finished, list, 3, e); },
             request("7", "0", "3")},
            {"large numbers",
             [&](int* e) {
                 // Both numbers exceed the signed 32-bit range. Printed as signed they would be -1
                 // and -294967296, so this case pins the unsigned form.
                 return VYK_GetRecordNext(&handle, 4294967295u, 4000000000u, &finished, list, 1, e);
             },
             request("4294967295", "4000000000", "1")},
        },
        0, kUntouched);  // the empty page: 0 without an error
    // Without room for at least one entry there is nothing to fetch, so a null list and counts of
    // 0 or -3 are refused before a request goes out.
    ExpectEachSent(
        {
            {"null list",
             [&](int* e) { return VYK_GetRecordNext(&handle, 7, 0, &finished, nullptr, 3, e); },
             ""},
            {"no entries",
             [&](int* e) { return VYK_GetRecordNext(&handle, 7, 0, &finished, list, 0, e); }, ""},
            {"a negative count",
             [&](int* e) { return VYK_GetRecordNext(&handle, 7, 0, &finished, list, -3, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(RecSearchGolden, PageRepliesFillAtMostTheCallersEntries) {
    LoggedIn();
    // Four children are present but size says 3, so the one with sn 4 must not be read. The third
    // is named other and still counts, as entries are taken by position. The ids 0x10, 010 and 12
    // must come out as 16, 8 and 12, by the same prefix rule as the search id.
    const std::string three =
        "<recdatainfo><isfinished>TRUE</isfinished><recdatalist size=\"3\">"
        "<recdata><sn>1</sn><begintime>2026-12-01T00:00:00</begintime>"
        "<endtime>2026-12-01T01:00:00</endtime><rectype>weekly</rectype><id>0x10</id></recdata>"
        "<recdata><sn>2</sn><rectype>peoplegather</rectype><id>010</id></recdata>"
        "<other><sn>3</sn><rectype>manual</rectype><id>12</id></other>"
        "<recdata><sn>4</sn><rectype>timer</rectype></recdata>"
        "</recdatalist></recdatainfo>";
    // The result is the announced size limited to the range from 0 to the caller's count, not the
    // number of elements found. Size 3 with one element returns 3, with two zeroed entries; size
    // -2 returns 0; size 99999999999 with room for 2 returns 2. The finished byte is written when
    // the reply has isfinished: TRUE gives 1, "no" gives 0.
    const struct {
        const char* name;
        std::string reply;
        int reqlenmax;
        int result;
        std::vector<uint32_t> sn, id, type;  // of the entries filled
        uint8_t finished;                    // 0x55: untouched
    } cases[] = {
        {"three of four entries", three, 4, 3, {1, 2, 3}, {16, 8, 12}, {1, 0, 2}, 1},
        {"cut to the caller's two entries", three, 2, 2, {1, 2}, {16, 8}, {1, 0}, 1},
        {"more announced than present",
         "<recdatainfo><recdatalist size=\"3\"><recdata><sn>9</sn><rectype>what</rectype>"
         "</recdata></recdatalist></recdatainfo>",
         4,
         3,
         {9, 0, 0},
         {0, 0, 0},
         {0, 0, 0},
         0x55},
        {"a negative count",
         "<recdatainfo><isfinished>no</isfinished><recdatalist size=\"-2\"><recdata><sn>9</sn>"
         "</recdata></recdatalist></recdatainfo>",
         4,
         0,
         {},
         {},
         {},
         0},
        {"a count beyond 32 bits",
         "<recdatainfo><recdatalist size=\"99999999999\"><recdata><sn>5</sn></recdata>"
         "</recdatalist></recdatainfo>",
         2,
         2,
         {5, 0},
         {0, 0},
         {0, 0},
         0x55},
        {"no recdatainfo", "<other/>", 4, 0, {}, {}, {}, 0x55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetReply(kPagePath, c.reply);
        // One entry more than the call is given: it must stay as it was.
        std::vector<TRecDataInfo> list(static_cast<size_t>(c.reqlenmax) + 1);
        // The marker bytes serve two checks: entries within the caller's count must lose them, the
        // extra last one must keep them.
        std::memset(list.data(), 0x55, list.size() * sizeof(TRecDataInfo));
        uint8_t finished = 0x55;
        int error = kUntouched;
        EXPECT_EQ(VYK_GetRecordNext(&handle, 1, 0, &finished, list.data(), c.reqlenmax, &error),
                  c.result);
        EXPECT_EQ(error, kUntouched);
        EXPECT_EQ(finished, c.finished);
        for (size_t i = 0; i < static_cast<size_t>(c.reqlenmax); ++i) {
            SCOPED_TRACE(i);
            const TRecDataInfo& e = list[i];
            // Slots inside the caller's count but past the returned entries must be fully zero.
            // For three entries with room for four, that is index 3.
            if (i < c.sn.size()) {
                EXPECT_EQ(e.sn, c.sn[i]);
                EXPECT_EQ(e.id, c.id[i]);
                EXPECT_EQ(e.type, c.type[i]);
            } else {
                const TRecDataInfo zero{};
                EXPECT_EQ(std::memcmp(&e, &zero, sizeof(e)), 0);
            }
        }
        // Just the long reply has a begin time in its first entry, recognised by sn 1; for the
        // others the text must be empty. Reading list[0] is valid in all cases because the list
        // has at least one element.
        EXPECT_EQ(TextOf(list[0].begintime),
                  c.sn.empty() || c.sn[0] != 1 ? "" : "2026-12-01T00:00:00");
        const std::vector<unsigned char> untouched(sizeof(TRecDataInfo), 0x55);
        EXPECT_EQ(std::memcmp(&list.back(), untouched.data(), sizeof(TRecDataInfo)), 0);
    }
}

TEST_F(RecSearchGolden, RecordTypesMapByTheirExactText) {
    LoggedIn();
    // The comparison is exact, so "Manual" and "timer " fall through to 0. That is also the value
    // of the alarm kinds, so an unknown type cannot be told from an alarm by this field.
    const struct {
        const char* text;
        uint32_t type;
    } cases[] = {
        {"alarm", 0},          {"pinalarm", 0},      {"motivealarm", 0},  {"externalarm", 0},
        {"coverimage", 0},     {"linealarm", 0},     {"defocusalarm", 0}, {"scenechange", 0},
        {"regioninvasion", 0}, {"regionleaving", 0}, {"objecttake", 0},   {"objectleft", 0},
        {"peoplegather", 0},   {"audioabnormal", 0}, {"timer", 1},        {"weekly", 1},
        {"manual", 2},         {"Manual", 0},        {"timer ", 0},       {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        camera->SetReply(kPagePath, std::string("<recdatainfo><recdatalist size=\"1\"><recdata>"
                                                "<rectype>") +
                                        c.text +
                                        "</rectype></recdata></recdatalist></recdatainfo>");
        TRecDataInfo entry;
        // Since many cases expect 0, the entry starts as 0x55 to show that the type was really
        // written.
        std::memset(&entry, 0x55, sizeof(entry));
        int error = kUntouched;
        // The finished pointer may be null when the caller does not need it. The result is
        // asserted because the type means nothing unless an entry was filled.
        ASSERT_EQ(VYK_GetRecordNext(&handle, 1, 0, nullptr, &entry, 1, &error), 1);
        EXPECT_EQ(entry.type, c.type);
    }
}

TEST_F(RecSearchGolden, RecordDataSendsNothingEvenAfterAnotherRequest) {
    LoggedIn();
    // A request of the same slot class first, so that a slot holds a whole request.
    const TRecQueryParam query = Query(1, 0, 0, 0);
    int error = kUntouched;
    // The earlier request has to succeed, otherwise the check below would not show that its
    // leftover text stays unsent.
    ASSERT_GT(VYK_PreLoadRecordList(&handle, &query, 0, &error), 0);
    int stranger = handle + 1000;
    // With a valid login the call still returns 0 with VYK_ERR_BUILD and sends nothing.
    ExpectEachSent(
        {{"logged in",
          [&](int* e) { return VYK_GetRecordData(&handle, nullptr, nullptr, nullptr, nullptr, e); },
          ""}},
        0, VYK_ERR_BUILD);
    // An unknown handle also gives 0 without a request, but here the error variable is left as it
    // was, so the caller gets no code to read.
    ExpectEachSent({{"unknown handle",
                     [&](int* e) {
                         return VYK_GetRecordData(&stranger, nullptr, nullptr, nullptr, nullptr, e);
                     },
                     ""}},
                   0, kUntouched);
}
