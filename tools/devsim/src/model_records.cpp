// The camera model's family: the recordings on the camera's storage, the month view over them,
// and searches that a client prepares and then reads page by page.
#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/camera_accounts.h"
#include "devsim/camera_records.h"
#include "devsim/xml_text.h"
#include "model_custom_path.h"
#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

// A few recordings of December 2026, the last one across midnight.
constexpr ModelField kRecordings[] = {
    {"recording#1/id", "101", K::kNumber},
    {"recording#1/rectype", "timer"},
    {"recording#1/begintime", "2026-12-01T00:00:00"},
    {"recording#1/endtime", "2026-12-01T08:00:00"},
    {"recording#2/id", "102", K::kNumber},
    {"recording#2/rectype", "motivealarm"},
    {"recording#2/begintime", "2026-12-05T10:00:00"},
    {"recording#2/endtime", "2026-12-05T10:05:00"},
    {"recording#3/id", "103", K::kNumber},
    {"recording#3/rectype", "manual"},
    {"recording#3/begintime", "2026-12-17T23:50:00"},
    {"recording#3/endtime", "2026-12-18T00:20:00"},
};

// Only the recordings get defaults. The section for prepared searches is not listed here: it gets
// its entries from PrepareSearch, and FetchPage reads them back.
constexpr ModelSection kSections[] = {
    {kRecordingsSection, kRecordings},
};

// The first search id the camera hands out.
constexpr uint32_t kFirstSearchId = 1001;
// The most results one page carries, whatever a client asks for.
constexpr uint64_t kMaxPage = 1000;

// Builds the entry path that the readers and writers here share, so Item("recording", 2, "id") is
// "recording#2/id". Items are counted from 1.
std::string Item(const char* list, size_t n, const char* field) {
    return std::string(list) + "#" + std::to_string(n) + "/" + field;
}

// The day of a time text ("2026-12-18T..."), when it starts with a valid date.
std::optional<std::chrono::sys_days> DayOf(std::string_view text) {
    // substr throws when its start lies past the end of the text, so the month and the day are cut
    // out only once the text is long enough. The year starts at 0, which is valid even for an
    // empty text.
    const auto year = Decimal(text.substr(0, 4), 9999);
    const auto month = Decimal(text.size() >= 7 ? text.substr(5, 2) : "", 12);
    const auto day = Decimal(text.size() >= 10 ? text.substr(8, 2) : "", 31);
    // The length is tested before text[4] and text[7] are read, so a short text never reaches
    // those indexes. What follows the tenth character is not looked at.
    if (!year || !month || !day || text.size() < 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    // The limits above let through a month or day of 0 and days such as 2026-02-30. The calendar
    // check rejects them before the date becomes a day count.
    const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(*year)),
                                           std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    return std::chrono::sys_days(date);
}

// One truth value per day of the month: whether a recording covers part of that day.
ModelAnswer MonthView(ModelSections& sections, const ModelRequest& request) {
    const auto c = FeatureChildrenOf(request.feature, {{"year", "month"}});
    if (!c) {
        return Status(kMalformedStatus);
    }
    // Decimal caps the month at 12 but lets 0 through, so 0 is refused by hand. The first and last
    // day below need a real month.
    const auto year = Decimal(c->Get("year"), 9999);
    const auto month = Decimal(c->Get("month"), 12);
    if (!year || !month || *month == 0) {
        return Status(kMalformedStatus);
    }
    using namespace std::chrono;
    const year_month ym{std::chrono::year(static_cast<int>(*year)),
                        std::chrono::month(static_cast<unsigned>(*month))};
    // Both ends are day counts, so their difference plus one is the length of the month. December
    // 2026 gives 30 + 1 = 31 flags, and a leap February gets 29.
    const sys_days first{ym / 1};
    const sys_days last{ym / std::chrono::last};
    std::vector<bool> had(static_cast<size_t>((last - first).count()) + 1, false);
    for (const CameraRecording& r : CameraRecordings(sections[kRecordingsSection])) {
        const auto begin = DayOf(r.begintime);
        const auto end = DayOf(r.endtime);
        // A recording whose start or end has no valid date cannot be placed on a day, so it is
        // left out of the view and the rest still count.
        if (!begin || !end) {
            continue;
        }
        // Clamping to the month keeps the index inside had. The third default recording runs from
        // 17 to 18 December and sets indexes 16 and 17. Asked for January 2027, the loop would
        // start at 1 January, already past the recording's end, and set nothing.
        for (sys_days d = std::max(*begin, first); d <= std::min(*end, last); d += days(1)) {
            had[static_cast<size_t>((d - first).count())] = true;
        }
    }
    ModelAnswer answer{1, "monthviewinfo", {}};
    // Index 0 is the first of the month, so the item number is one higher than the index. Each day
    // gets an entry, also when no recording covers it.
    for (size_t d = 0; d < had.size(); ++d) {
        answer.entries.push_back(
            {"hadrec#" + std::to_string(d + 1), had[d] ? "true" : "false", K::kBool});
    }
    return answer;
}

// The search types PrepareSearch accepts. SearchFinds has a case for each of them, so a new type
// must be added in both places.
constexpr std::string_view kSearchTypes[] = {"all", "alarm", "time", "manual"};

// Keeps the search and answers its id.
ModelAnswer PrepareSearch(ModelSections& sections, const ModelRequest& request) {
    const auto c = FeatureChildrenOf(
        request.feature, {{"begintime", "endtime", "rectype", "recstartnum", "reqlenmax"}});
    // The test for c comes first because the search for the type reads from it. Only the exact
    // texts of kSearchTypes pass.
    if (!c || std::find(std::begin(kSearchTypes), std::end(kSearchTypes), c->Get("rectype")) ==
                  std::end(kSearchTypes)) {
        return Status(kMalformedStatus);
    }
    // The two numbers must be well formed but are not kept with the search. FetchPage takes the
    // start and the page length from its own request.
    if (!Decimal(c->Get("recstartnum"), UINT32_MAX) || !Decimal(c->Get("reqlenmax"), UINT32_MAX)) {
        return Status(kMalformedStatus);
    }
    ModelEntries& searches = sections[kRecSearchSection];
    // Each search files exactly four entries, so a quarter of the size is the number of searches
    // so far. An empty section gives n = 1 and id 1001, and eight entries give n = 3 and id 1003.
    // A fifth entry per search would need another divisor here.
    const size_t n = searches.size() / 4 + 1;
    const std::string id = std::to_string(kFirstSearchId + n - 1);
    SetEntry(searches, Item("search", n, "id"), id, K::kNumber);
    SetEntry(searches, Item("search", n, "rectype"), c->Get("rectype"));
    SetEntry(searches, Item("search", n, "begintime"), c->Get("begintime"));
    SetEntry(searches, Item("search", n, "endtime"), c->Get("endtime"));
    return {1, "preparerecdatainfo", {{"id", id, K::kNumber}}};
}

// The recordings a prepared search finds, by their start.
std::vector<CameraRecording> Found(const ModelEntries& recordings, const ModelEntries& searches,
                                   size_t n) {
    // The search is read back from the entries PrepareSearch filed under number n. FetchPage makes
    // sure that number exists before it calls this.
    const std::string type = EntryText(searches, Item("search", n, "rectype"));
    const std::string begin = EntryText(searches, Item("search", n, "begintime"));
    const std::string end = EntryText(searches, Item("search", n, "endtime"));
    std::vector<CameraRecording> found;
    // CameraRecordings returns a fresh vector, so moving a match out of it leaves the section's
    // entries as they were.
    for (CameraRecording& r : CameraRecordings(recordings)) {
        // Finds recordings that overlap the span, both ends included, not just those that lie
        // inside it. The times are compared as text, which follows time order as long as they
        // share one fixed-width form. A search for all of 18 December finds the recording that
        // began at 23:50 the day before and ended at 00:20.
        if (SearchFinds(type, r.rectype) && r.begintime <= end && r.endtime >= begin) {
            found.push_back(std::move(r));
        }
    }
    // Recordings with the same start keep their order in the section, so result numbers agree from
    // one page to the next while the recordings stay unchanged.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.begintime < b.begintime; });
    return found;
}

// The page from result number start (from 0): its records numbered from start + 1, and whether
// the search ends with it.
ModelAnswer FetchPage(ModelSections& sections, const ModelRequest& request) {
    const auto c = FeatureChildrenOf(request.feature, {{"id", "start", "reqlenmax"}});
    // Without a readable body all three values stay empty, so the one test below covers both a bad
    // body and a bad number.
    const auto id = c ? Decimal(c->Get("id"), UINT32_MAX) : std::nullopt;
    const auto start = c ? Decimal(c->Get("start"), UINT32_MAX) : std::nullopt;
    const auto wanted = c ? Decimal(c->Get("reqlenmax"), UINT32_MAX) : std::nullopt;
    if (!id || !start || !wanted) {
        return Status(kMalformedStatus);
    }
    const ModelEntries& searches = sections[kRecSearchSection];
    // Steps through the numbered searches until the id matches or the numbers run out. The
    // requested number is turned back into text because ids are stored as text. Since n also stops
    // at the first unused number, the lookup after the loop tells a match from a miss.
    size_t n = 1;
    while (FindEntry(searches, Item("search", n, "id")) != nullptr &&
           EntryText(searches, Item("search", n, "id")) != std::to_string(*id)) {
        ++n;
    }
    if (FindEntry(searches, Item("search", n, "id")) == nullptr) {
        return Status(kNoSuchSearchStatus);
    }
    // The search runs again for each page, so recordings changed between two requests show up in
    // the later page.
    const std::vector<CameraRecording> found = Found(sections[kRecordingsSection], searches, n);
    // The start is capped at the number of results, which keeps the subtraction on the next line
    // from wrapping below zero. With 3 results, start 2 and 10 wanted, first is 2 and count is 1.
    // A start of 7 gives first 3 and an empty page.
    const uint64_t first = std::min<uint64_t>(*start, found.size());
    const uint64_t count = std::min({*wanted, kMaxPage, found.size() - first});
    ModelAnswer answer{1, "recdatainfo", {}};
    answer.entries.push_back({"recdatalist/@size", std::to_string(count), K::kCount});
    for (uint64_t i = 0; i < count; ++i) {
        const CameraRecording& r = found[first + i];
        const std::string item = "recdatalist/recdata#" + std::to_string(i + 1) + "/";
        // The item number starts again at 1 on each page, while sn counts through the whole
        // search. The first record of a page with start 20 is recdata#1 with sn 21.
        answer.entries.push_back({item + "sn", std::to_string(first + i + 1), K::kNumber});
        answer.entries.push_back({item + "id", std::to_string(r.id), K::kNumber});
        answer.entries.push_back({item + "rectype", r.rectype});
        answer.entries.push_back({item + "begintime", r.begintime});
        answer.entries.push_back({item + "endtime", r.endtime});
    }
    // Also true for a search without results and for a start past the end, so a client that reads
    // on until it sees true comes to a stop.
    answer.entries.push_back(
        {"isfinished", first + count >= found.size() ? "true" : "false", K::kBool});
    return answer;
}

constexpr ModelPath kPaths[] = {
    CustomPath("POST", "//zuvapi//rec//1//getmonthview", ModelBody::kBare, "monthviewparam",
               MonthView),
    CustomPath("POST", "//zuvapi//rec/1//preparegetrecdata", ModelBody::kFeature,
               "preparerecdataparam", PrepareSearch),
    CustomPath("POST", "//zuvapi//rec//1//getrecdata", ModelBody::kFeature, "recdataparam",
               FetchPage),
};

// The recording texts that are not alarm kinds.
bool TimerType(const std::string& rectype) {
    // Both texts belong to a "time" search. SearchFinds also uses this test to keep them out of
    // "alarm", so a text added here moves from one search type to the other.
    return rectype == "timer" || rectype == "weekly";
}

}  // namespace

// Decides whether a recording of this type belongs to the search type. An unknown search type
// finds nothing.
bool SearchFinds(const std::string& searchType, const std::string& rectype) {
    if (searchType == "all") {
        return true;
    }
    if (searchType == "time") {
        return TimerType(rectype);
    }
    if (searchType == "manual") {
        return rectype == "manual";
    }
    // Alarm is what remains after the timer texts and "manual", so "motivealarm" matches, and so
    // does a recording type not named in this code.
    return searchType == "alarm" && !TimerType(rectype) && rectype != "manual";
}

// Reads recording#1, recording#2 and so on up to the first number without an id. A gap in the
// numbers would hide the recordings after it. An id that is not a 32-bit decimal reads as 0.
std::vector<CameraRecording> CameraRecordings(const ModelEntries& section) {
    std::vector<CameraRecording> out;
    for (size_t n = 1; FindEntry(section, Item("recording", n, "id")) != nullptr; ++n) {
        out.push_back(
            {static_cast<uint32_t>(
                 Decimal(EntryText(section, Item("recording", n, "id")), UINT32_MAX).value_or(0)),
             EntryText(section, Item("recording", n, "rectype")),
             EntryText(section, Item("recording", n, "begintime")),
             EntryText(section, Item("recording", n, "endtime"))});
    }
    return out;
}

// Replaces the whole section and numbers the recordings from 1 without gaps, which is what
// CameraRecordings relies on to find them all. An empty list leaves an empty section.
void PutCameraRecordings(ModelEntries& section, const std::vector<CameraRecording>& recordings) {
    section.clear();
    for (size_t i = 0; i < recordings.size(); ++i) {
        const CameraRecording& r = recordings[i];
        section.push_back({Item("recording", i + 1, "id"), std::to_string(r.id), K::kNumber});
        section.push_back({Item("recording", i + 1, "rectype"), r.rectype});
        section.push_back({Item("recording", i + 1, "begintime"), r.begintime});
        section.push_back({Item("recording", i + 1, "endtime"), r.endtime});
    }
}

std::vector<CameraRecording> CameraRecordings(const CameraModel& model) {
    return CameraRecordings(model.Section(kRecordingsSection));
}

// Builds the new section aside and hands it over whole, so recordings missing from the list are
// gone afterwards. To change one recording, read the list, edit it and put all of it back.
void PutCameraRecordings(CameraModel& model, const std::vector<CameraRecording>& recordings) {
    ModelEntries section;
    PutCameraRecordings(section, recordings);
    model.SetSection(kRecordingsSection, std::move(section));
}

// The family is built on the first call and lives until the program ends, so callers may keep the
// reference. The other families are handed out the same way.
const ModelFamily& ModelFamily_Records() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
