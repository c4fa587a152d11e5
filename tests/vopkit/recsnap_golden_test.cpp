// The exact requests of the record schedule and snapshot exports, written by hand from the
// request forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykrecsnap.h"

using goldentest::Head;
using goldentest::kPlainForm;
using goldentest::Put;
using logintest::kUntouched;

namespace {

// Calls the record schedule and snapshot functions on a logged-in handle and compares what goes
// out with texts spelled out in the tests. A case pairs a call with its expected request, and
// ExpectEachSent takes the cases with the expected return value and error: 1 and kUntouched when
// the request is sent, 0 and VYK_ERR_BUILD with an empty text when it must not be. LoggedIn comes
// first in each test because the calls use the fixture's handle. The calls capture local records
// by reference, so those records must outlive the check.
class RecSnapGolden : public goldentest::GoldenTest {};

// Wraps ready-made child lines in the feature element, one tab deep. The caller's lines must bring
// their own two tabs and closing line break, since they are inserted unchanged, and special
// characters in them must already be escaped.
std::string FeatureBlock(const std::string& name, const std::string& lines) {
    return "\t<" + name + kPlainForm + ">\n" + lines + "\t</" + name + ">\n";
}

// A record schedule record with room for an esps text of espsBytes.
struct ScheduleRecord {
    // The vector zero-fills its bytes, so a new record starts with empty texts and the switch off.
    // The esps text runs on past the fixed structure, hence the extra bytes.
    explicit ScheduleRecord(size_t espsBytes) : bytes(sizeof(TRecScheduleInfo) + espsBytes) {}
    // The pointer leads into the vector's storage, so it is valid only while this record lives and
    // bytes is not resized.
    TRecScheduleInfo* info() { return reinterpret_cast<TRecScheduleInfo*>(bytes.data()); }
    std::vector<char> bytes;
};

}  // namespace

TEST_F(RecSnapGolden, GetsSendTheirHeadOnly) {
    LoggedIn();
    // The schedule get is told the size of the whole buffer, structure plus these 32 bytes,
    // whereas the other gets pass 0 as their size.
    ScheduleRecord schedule(32);
    TSnapPicCfgInfo pic{};
    TSnapTimeInfo time{};
    TSnapEventInfo event{};
    char caps[VYK_REC_SCHEDULE_CAP_BYTES];
    int capsLength = 0;
    const struct {
        std::function<int(int*)> call;
        // The path is used twice: as the trace label and in the expected head, whose body length
        // of 0 means these gets are plain GET requests.
        const char* path;
    } cases[] = {
        {[&](int* e) {
             return VYK_GetRecSchedule(&handle, schedule.info(),
                                       static_cast<int>(schedule.bytes.size()), caps, &capsLength,
                                       e);
         },
         "//zuvapi//storage//recordschedule"},
        {[&](int* e) { return VYK_GetSnapPicCfg(&handle, &pic, 0, caps, &capsLength, e); },
         "//zuvapi//storage//snappicconfigex"},
        {[&](int* e) { return VYK_GetSnapTime(&handle, &time, 0, e); },
         "//zuvapi//storage//snappictime"},
        {[&](int* e) { return VYK_GetSnapEvent(&handle, &event, 0, e); },
         "//zuvapi//storage//snappicevent"},
    };
    // Cases run one at a time so that a failure is traced to its path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ExpectEachSent({{"", c.call, Head("GET", c.path, 0)}}, 1, kUntouched);
    }
}

// A row holds both the values put into the record and the child lines they must turn into, so the
// two halves have to be changed together. Empty texts still produce their elements, in the
// self-closing form.
TEST_F(RecSnapGolden, SetRecSchedule) {
    LoggedIn();
    const struct {
        uint8_t enabled;
        std::string preparetime, delaytime, rectype, esps;  // put into the record
        std::string lines;                                  // the children sent
    } cases[] = {
        {1, "5", "30", "all", "25",
         "\t\t<enabled>true</enabled>\n\t\t<preparetime>5</preparetime>\n"
         "\t\t<delaytime>30</delaytime>\n\t\t<rectype>all</rectype>\n\t\t<esps>25</esps>\n"},
        // Any non-zero byte is true; texts filling their fields go out whole; esps is sent to
        // its terminator, escaped.
        {7, std::string(9, 'p'), std::string(9, 'd'), std::string(7, 'r'),
         "a<b>&" + std::string(80, 'e'),
         "\t\t<enabled>true</enabled>\n\t\t<preparetime>ppppppppp</preparetime>\n"
         "\t\t<delaytime>ddddddddd</delaytime>\n\t\t<rectype>rrrrrrr</rectype>\n"
         "\t\t<esps>a&lt;b&gt;&amp;" +
             std::string(80, 'e') + "</esps>\n"},
        {0, "", "", "", "",
         "\t\t<enabled>false</enabled>\n\t\t<preparetime/>\n\t\t<delaytime/>\n"
         "\t\t<rectype/>\n\t\t<esps/>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.esps);
        // One byte more than the text leaves room for the terminator: esps "25" needs 3 extra
        // bytes, the 85-character text of the second row needs 86.
        ScheduleRecord record(c.esps.size() + 1);
        TRecScheduleInfo* info = record.info();
        info->enabled = c.enabled;
        Put(info->preparetime, c.preparetime);
        Put(info->delaytime, c.delaytime);
        Put(info->rectype, c.rectype);
        // Copies the terminator as well, because the set call gets a size of 0 here and finds the
        // end of esps by its terminating zero.
        std::memcpy(info->esps, c.esps.c_str(), c.esps.size() + 1);
        ExpectEachSent(
            {{"", [&](int* e) { return VYK_SetRecSchedule(&handle, info, 0, e); },
              Post("//zuvapi//storage//recordschedule", FeatureBlock("recscheduleinfo", c.lines))}},
            1, kUntouched);
    }
}

// The resolution of 10 characters and the quality of 64 must arrive uncut, and the children must
// follow in the order type, resolution, quality.
TEST_F(RecSnapGolden, SetSnapPicCfg) {
    LoggedIn();
    TSnapPicCfgInfo info{};
    Put(info.type, "jpeg");
    Put(info.resolution, std::string(10, 'r'));
    Put(info.quality, std::string(64, 'q'));
    ExpectEachSent({{"", [&](int* e) { return VYK_SetSnapPicCfg(&handle, &info, 0, e); },
                     Post("//zuvapi//storage//snappicconfigex",
                          FeatureBlock("snappiccfginfo",
                                       "\t\t<type>jpeg</type>\n\t\t<resolution>rrrrrrrrrr"
                                       "</resolution>\n\t\t<quality>" +
                                           std::string(64, 'q') + "</quality>\n"))}},
                   1, kUntouched);
}

TEST_F(RecSnapGolden, SnapshotsSendTheirSpeedAsSnapspid) {
    LoggedIn();
    // Filled by position: switch, type, speed, number. The speed of 65535 is the largest unsigned
    // 16-bit value and must be printed as a positive number. Timed snapshots share the element
    // name snappiccfginfo with the picture settings, while event snapshots have their own.
    TSnapTimeInfo time{1, "time", 65535, 3};
    ExpectEachSent(
        {{"", [&](int* e) { return VYK_SetSnapTime(&handle, &time, 0, e); },
          Post("//zuvapi//storage//snappictime",
               FeatureBlock("snappiccfginfo",
                            "\t\t<enable>true</enable>\n\t\t<snaptype>time</snaptype>\n"
                            "\t\t<snapspid>65535</snapspid>\n\t\t<snapnum>3</snapnum>\n"))}},
        1, kUntouched);
    // By position again: switch, speed 3, number 0. The zero must be sent as a number, not left
    // out as an empty element.
    TSnapEventInfo event{1, 3, 0};
    ExpectEachSent({{"", [&](int* e) { return VYK_SetSnapEvent(&handle, &event, 0, e); },
                     Post("//zuvapi//storage//snappicevent",
                          FeatureBlock("snappiceventinfo",
                                       "\t\t<enabletimesnap>true</enabletimesnap>\n"
                                       "\t\t<snapspid>3</snapspid>\n"
                                       "\t\t<eventsnapnum>0</eventsnapnum>\n"))}},
                   1, kUntouched);
    // Only the switch changes, so the second request must differ from the first in the
    // enabletimesnap line alone.
    event.enable = 0;
    ExpectEachSent({{"", [&](int* e) { return VYK_SetSnapEvent(&handle, &event, 0, e); },
                     Post("//zuvapi//storage//snappicevent",
                          FeatureBlock("snappiceventinfo",
                                       "\t\t<enabletimesnap>false</enabletimesnap>\n"
                                       "\t\t<snapspid>3</snapspid>\n"
                                       "\t\t<eventsnapnum>0</eventsnapnum>\n"))}},
                   1, kUntouched);
}

TEST_F(RecSnapGolden, MissingOrUnusableRecordsSendNothing) {
    LoggedIn();
    // The 2000 extra bytes are there so that the search for the end of esps runs beyond what a
    // request can take while still reading inside the buffer.
    ScheduleRecord longEsps(2000);
    std::memset(longEsps.info(), 'e', longEsps.bytes.size());  // no terminator within a request
    // Has no room behind the fixed structure; the case that uses it is about the size passed to
    // the call, not about this buffer.
    ScheduleRecord shortRecord(0);
    const struct {
        const char* name;
        std::function<int(int*)> call;
    } cases[] = {
        {"schedule set without record",
         [&](int* e) { return VYK_SetRecSchedule(&handle, nullptr, 0, e); }},
        {"schedule set with an endless esps",
         [&](int* e) { return VYK_SetRecSchedule(&handle, longEsps.info(), 0, e); }},
        {"picture set without record",
         [&](int* e) { return VYK_SetSnapPicCfg(&handle, nullptr, 0, e); }},
        {"timed set without record",
         [&](int* e) { return VYK_SetSnapTime(&handle, nullptr, 0, e); }},
        {"event set without record",
         [&](int* e) { return VYK_SetSnapEvent(&handle, nullptr, 0, e); }},
        {"schedule get without record",
         [&](int* e) { return VYK_GetRecSchedule(&handle, nullptr, 64, nullptr, nullptr, e); }},
        {"schedule get record too short",
         [&](int* e) {
             // A size of 25 cannot hold the fixed part: the one-byte switch and texts of 9, 9 and
             // 7 characters, as SetRecSchedule sends them, already take 26 bytes.
             return VYK_GetRecSchedule(&handle, shortRecord.info(), 25, nullptr, nullptr, e);
         }},
        {"picture get without record",
         [&](int* e) { return VYK_GetSnapPicCfg(&handle, nullptr, 0, nullptr, nullptr, e); }},
        {"timed get without record",
         [&](int* e) { return VYK_GetSnapTime(&handle, nullptr, 0, e); }},
        {"event get without record",
         [&](int* e) { return VYK_GetSnapEvent(&handle, nullptr, 0, e); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The empty expected text goes with a return of 0: the call must fail while building,
        // before anything reaches the camera.
        ExpectEachSent({{c.name, c.call, ""}}, 0, VYK_ERR_BUILD);
    }
}
