// The record search exports through the loaded library against the simulated camera's
// recordings: the month view, a search read page by page, the entry that sends nothing, and
// hostile replies that end in an error code or bounded records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devsim/camera_records.h"
#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykrecsearch.h"

using e2etest::GuardedBytes;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using MonthFn = int (*)(int*, int, int, TRecMonthInfo*, int32_t*, int32_t*);
using PrepareFn = int (*)(int*, const TRecQueryParam*, int, int32_t*);
using PageFn = int (*)(int*, uint32_t, uint32_t, uint8_t*, TRecDataInfo*, int, int32_t*);
using DataFn = int (*)(int*, void*, void*, void*, void*, int32_t*);

// Drives a record search from the month view to its last page, through function pointers looked up
// by name in the loaded library. A test puts recordings into the camera model, prepares a query to
// get a search id, then reads pages by that id, passing the number of entries read so far as the
// next start. Outputs are preset to marks that a working export would not leave behind. On success
// the error word must keep its mark, because a count of 0 alone does not tell an empty page from a
// failure.
constexpr char kMonthPath[] = "/zuvapi/rec/1/getmonthview";
constexpr char kPreparePath[] = "/zuvapi/rec/1/preparegetrecdata";
constexpr char kPagePath[] = "/zuvapi/rec/1/getrecdata";

// Eleven recordings of several types, not in time order, one of them in January.
std::vector<devsim::CameraRecording> ManyRecordings() {
    std::vector<devsim::CameraRecording> list;
    const char* types[] = {"timer", "motivealarm", "manual", "weekly", "linealarm", "alarm"};
    for (uint32_t i = 0; i < 10; ++i) {
        // The day keeps two digits down to 10, so the date needs no zero padding. For i = 3 this
        // gives day 22, type weekly and id 503.
        const uint32_t day = 28 - 2 * i;  // from the 28th back to the 10th
        const std::string date = "2026-12-" + std::to_string(day);
        list.push_back({500 + i, types[i % 6], date + "T08:00:00", date + "T09:00:00"});
    }
    // A search of December alone leaves this one out and finds 10 of the 11 recordings.
    list.push_back({600, "timer", "2027-01-02T10:00:00", "2027-01-02T11:00:00"});
    return list;
}

// Adds typed calls and checking helpers to the camera fixture. The helpers use EXPECT because
// gtest's ASSERT can only return from a void function; a test must therefore check the id from
// Prepare itself before reading pages with it.
class E2eRecSearch : public e2etest::E2eCamera {
protected:
    void SetUp() override {
        E2eCamera::SetUp();
        // The export is found by its text name, so the compiler cannot notice when a function type
        // above differs from the real signature. Both have to be changed together.
        month = Sym<MonthFn>("VYK_GetRecMonthInfo");
        prepare = Sym<PrepareFn>("VYK_PreLoadRecordList");
        page = Sym<PageFn>("VYK_GetRecordNext");
        data = Sym<DataFn>("VYK_GetRecordData");
    }

    // The days of the month with recordings (from 1), by the month view.
    std::vector<int> Days(int year, int m) {
        TRecMonthInfo info;
        // The fill is 35 in every byte, so a day flag the export left unwritten fails the limit of
        // 1 below instead of passing for a day without recordings.
        std::memset(&info, '#', sizeof(info));
        int32_t len = kUntouched;
        int32_t error = kUntouched;
        EXPECT_EQ(month(&handle, year, m, &info, &len, &error), 1);
        EXPECT_EQ(error, kUntouched);
        EXPECT_EQ(len, 32);
        EXPECT_EQ(info.reserved, 0);
        std::vector<int> days;
        for (int d = 0; d < VYK_REC_MONTH_DAYS; ++d) {
            EXPECT_LE(info.hadrec[d], 1);
            if (info.hadrec[d] == 1) {
                // Index 0 is the first of the month, so d = 16 is reported as the 17th.
                days.push_back(d + 1);
            }
        }
        return days;
    }

    // Turns the type word into one flag of the query and returns the search id, which callers
    // require to be above 0. A word other than these four would leave all the flags at 0.
    int Prepare(const char* type, const char* begin, const char* end) {
        TRecQueryParam q{};
        q.all = std::string(type) == "all";
        q.alarm = std::string(type) == "alarm";
        q.time = std::string(type) == "time";
        q.manual = std::string(type) == "manual";
        PutText(q.begintime, begin);
        PutText(q.endtime, end);
        int32_t error = kUntouched;
        const int id = prepare(&handle, &q, 0, &error);
        EXPECT_EQ(error, kUntouched);
        return id;
    }

    // The whole search, page by page of pageSize entries: the entries and each page's count.
    std::vector<TRecDataInfo> ReadAll(int id, int pageSize, std::vector<int>* counts) {
        std::vector<TRecDataInfo> all;
        // The start value 0 only lets the loop begin; after that the export's own flag decides
        // whether another page is read.
        for (uint8_t finished = 0; finished == 0;) {
            GuardedBytes bytes(sizeof(TRecDataInfo) * static_cast<size_t>(pageSize));
            int32_t error = kUntouched;
            // If the export forgets to write the flag, this non-zero mark ends the loop and fails
            // the check for at most 1.
            finished = '#';
            // The start is the number of entries already collected, so short pages neither skip
            // nor repeat one. With pages of 4 the starts are 0, 4 and 8.
            const int n =
                page(&handle, static_cast<uint32_t>(id), static_cast<uint32_t>(all.size()),
                     &finished, static_cast<TRecDataInfo*>(bytes.get()), pageSize, &error);
            EXPECT_TRUE(bytes.GuardsKept());
            EXPECT_EQ(error, kUntouched);
            EXPECT_LE(finished, 1);
            counts->push_back(n);
            // An empty page, a failure or a 21st page stops the reading, so a flag stuck at 0
            // cannot hang the test.
            if (n <= 0 || counts->size() > 20) {
                break;
            }
            const auto* entries = static_cast<const TRecDataInfo*>(bytes.get());
            all.insert(all.end(), entries, entries + n);
        }
        return all;
    }

    // Null until SetUp fills them; gtest builds a new fixture object for each test.
    MonthFn month = nullptr;
    PrepareFn prepare = nullptr;
    PageFn page = nullptr;
    DataFn data = nullptr;
};

}  // namespace

TEST_F(E2eRecSearch, MonthViewShowsTheDaysTheRecordingsCover) {
    // The camera's own recordings: one across midnight of the 17th.
    EXPECT_EQ(Days(2026, 12), (std::vector<int>{1, 5, 17, 18}));
    EXPECT_EQ(Days(2026, 11), std::vector<int>{});

    // The first recording begins late on 31 January and ends early on 1 March, so it must mark one
    // day at each end and all 28 days between. The second falls on a leap day.
    devsim::PutCameraRecordings(camera->Model(),
                                {{1, "timer", "2026-01-31T22:00:00", "2026-03-01T01:00:00"},
                                 {2, "manual", "2028-02-29T10:00:00", "2028-02-29T11:00:00"}});
    std::vector<int> february(28);
    for (int d = 0; d < 28; ++d) {
        february[static_cast<size_t>(d)] = d + 1;
    }
    EXPECT_EQ(Days(2026, 1), std::vector<int>{31});
    EXPECT_EQ(Days(2026, 2), february);
    EXPECT_EQ(Days(2026, 3), std::vector<int>{1});
    EXPECT_EQ(Days(2028, 2), std::vector<int>{29});
    // Only the month's low 16 bits are sent.
    EXPECT_EQ(Days(2028, 0x10002), std::vector<int>{29});
}

TEST_F(E2eRecSearch, SearchIsReadOverSeveralPagesInTimeOrder) {
    const std::vector<devsim::CameraRecording> recordings = ManyRecordings();
    // The list has to replace the camera's own recordings, some of which are also in December;
    // otherwise more than ten entries would come back.
    devsim::PutCameraRecordings(camera->Model(), recordings);
    const int id = Prepare("all", "2026-12-01T00:00:00", "2026-12-31T23:59:59");
    ASSERT_GT(id, 0);
    std::vector<int> counts;
    const std::vector<TRecDataInfo> all = ReadAll(id, 4, &counts);
    EXPECT_EQ(counts, (std::vector<int>{4, 4, 2}));
    ASSERT_EQ(all.size(), 10u);
    for (size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        // In time order: the recording set last in the list comes first.
        const devsim::CameraRecording& want = recordings[9 - i];
        // The serial number counts from 1 through the whole search and does not restart on a page:
        // the first entry of the second page has 5.
        EXPECT_EQ(all[i].sn, i + 1);
        EXPECT_EQ(all[i].id, want.id);
        // Six type words fold into three numbers. Entry 509 is weekly and gives 1, 508 is manual
        // and gives 2, 507 is motivealarm and gives 0.
        const uint32_t type = want.rectype == "manual"                                ? 2
                              : (want.rectype == "timer" || want.rectype == "weekly") ? 1
                                                                                      : 0;
        EXPECT_EQ(all[i].type, type);
        EXPECT_EQ(TextOf(all[i].begintime), want.begintime);
        EXPECT_EQ(TextOf(all[i].endtime), want.endtime);
    }

    // A page of the exact remainder ends the search; a page beyond it is empty.
    std::vector<int> exact;
    // The same id is read again from start 0, so reading a search to its end must not use it up.
    // The second page is full and still has to report the end.
    EXPECT_EQ(ReadAll(id, 5, &exact).size(), 10u);
    EXPECT_EQ(exact, (std::vector<int>{5, 5}));
}

// A recording belongs to a span when it overlaps it. In the fourth case 504 began half an hour
// before the span and 502 ends half an hour after it, yet both are found.
TEST_F(E2eRecSearch, SearchesFindTheirTypeAndSpanOnly) {
    devsim::PutCameraRecordings(camera->Model(), ManyRecordings());
    const struct {
        const char* type;
        const char* begin;
        const char* end;
        std::vector<uint32_t> ids;
    } cases[] = {
        {"time", "2026-12-01T00:00:00", "2027-12-31T00:00:00", {509, 506, 503, 500, 600}},
        {"manual", "2026-12-01T00:00:00", "2027-12-31T00:00:00", {508, 502}},
        {"alarm", "2026-12-01T00:00:00", "2027-12-31T00:00:00", {507, 505, 504, 501}},
        {"all", "2026-12-20T08:30:00", "2026-12-24T08:30:00", {504, 503, 502}},
        {"all", "2025-01-01T00:00:00", "2025-12-31T00:00:00", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.begin);
        const int id = Prepare(c.type, c.begin, c.end);
        // The span in 2025 matches nothing but still gets an id; that it is empty shows only when
        // its first page is read.
        ASSERT_GT(id, 0);
        std::vector<int> counts;
        std::vector<uint32_t> ids;
        for (const TRecDataInfo& r : ReadAll(id, 3, &counts)) {
            ids.push_back(r.id);
        }
        EXPECT_EQ(ids, c.ids);
    }
    // A search the camera never prepared is refused with its status.
    TRecDataInfo entry{};
    int32_t error = kUntouched;
    // The finished flag is passed as null here, so the refusal must come back through the error
    // word without it.
    EXPECT_EQ(page(&handle, 77, 0, nullptr, &entry, 1, &error), 0);
    EXPECT_EQ(error, static_cast<int32_t>(devsim::kNoSuchSearchStatus));
}

TEST_F(E2eRecSearch, RecordDataSendsNothing) {
    ASSERT_GT(Prepare("all", "2026-12-01T00:00:00", "2026-12-31T23:59:59"), 0);
    // Cleared after the preparation, whose own requests would otherwise fill the journal checked
    // below.
    camera->ClearJournal();
    int32_t error = kUntouched;
    int word = 5;
    EXPECT_EQ(data(&handle, &word, &word, &word, &word, &error), 0);
    EXPECT_EQ(error, VYK_ERR_BUILD);
    EXPECT_TRUE(camera->Journal().empty());
}

TEST_F(E2eRecSearch, HostileRepliesGiveAnErrorOrBoundedRecords) {
    devsim::PutCameraRecordings(camera->Model(), ManyRecordings());
    const int id = Prepare("all", "2026-12-01T00:00:00", "2026-12-31T23:59:59");
    ASSERT_GT(id, 0);
    // The search exports return a number: any result that is no failure counts as success here.
    const auto asSuccess = [](int result, const int* error) {
        // A count of 0 with an untouched error is an empty page and becomes 1; 0 with an error set
        // stays a failure. The error is read through its pointer inside the lambda, after the
        // export has run.
        return result != 0 || *error == kUntouched ? 1 : 0;
    };
    const TRecQueryParam query = [] {
        TRecQueryParam q{};
        q.all = 1;
        PutText(q.begintime, "2026-12-01T00:00:00");
        PutText(q.endtime, "2026-12-31T23:59:59");
        return q;
    }();
    // The size in each row is the room the reply may fill, and 0 stands for a call without a
    // record. The page row must ask for the same 4 entries that its size allows.
    ExpectHostileRepliesBounded({
        {kMonthPath, "monthviewinfo", sizeof(TRecMonthInfo),
         [&](void* info, int* error) {
             int32_t len = kUntouched;
             return month(&handle, 2026, 12, static_cast<TRecMonthInfo*>(info), &len, error);
         }},
        {kPreparePath, "preparerecdatainfo", 0,
         [&](void*, int* error) { return asSuccess(prepare(&handle, &query, 0, error), error); }},
        {kPagePath, "recdatainfo", 4 * sizeof(TRecDataInfo),
         [&](void* list, int* error) {
             uint8_t finished = 0;
             const int n = page(&handle, static_cast<uint32_t>(id), 0, &finished,
                                static_cast<TRecDataInfo*>(list), 4, error);
             EXPECT_LE(n, 4);
             EXPECT_LE(finished, 1);
             return asSuccess(n, error);
         }},
    });
}
