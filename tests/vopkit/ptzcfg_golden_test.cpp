// The exact requests of the PTZ's stored-settings exports (base, maintenance, watch-on, limits,
// presets, path cruises, time tasks), written by hand from the request forms, and how the gets
// read a camera's reply into their records, counts and capability texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykptzcfg.h"

using goldentest::Head;
using goldentest::Put;
using logintest::kUntouched;

namespace {

// Commands that make the PTZ act are posted to this root itself, while each stored setting has a
// sub-path below it. The doubled slashes are part of the expected text, so they have to match what
// the exports send.
constexpr char kPtz[] = "//zuvapi//video//ptz";

// Joins with a double slash as well, and takes a rest of more than one part: "preset//44" gives
// "//zuvapi//video//ptz//preset//44". The same strings key the camera's prepared replies in the
// reading tests.
std::string PtzPath(const std::string& rest) {
    return std::string(kPtz) + "//" + rest;
}

// A get is expected to consist of its head alone, so the head is the complete text to compare
// with.
std::string Get(const std::string& path) {
    return Head("GET", path, 0);
}

// Stops at the width when the field holds no terminator. The preset list test depends on this,
// because there a name fills its whole field.
std::string Text(const char* field, size_t width) {
    return {field, ::strnlen(field, width)};
}
// Takes the width from the array type, so it works only on a real array member. A plain pointer
// carries no size and needs the form with an explicit width.
template <size_t N>
std::string Text(const char (&field)[N]) {
    return Text(field, N);
}

// The commands share one element name, ptzparam, and differ only in their lines, so the helper
// fixes path and element and the tests spell out just the children.
class PtzCfgGolden : public goldentest::GoldenTest {
protected:
    // A PTZ command: ptzparam holding the lines.
    std::string Command(const std::vector<std::string>& lines) const {
        // The path is the root and not PtzPath(...): limit, preset and cruise events go there even
        // though limits, presets and cruises are read from sub-paths of their own.
        return Feature(kPtz, "ptzparam", lines);
    }
};

// Fills the values of several modes at once, so a request built from the item shows which of them
// its mode selects. If a mode sent a value it should leave out, the whole-text comparison would
// fail.
TPtzTimeTaskItem TaskItem(const char* start, const char* mode, uint16_t preset, uint8_t cruise,
                          uint8_t scan) {
    TPtzTimeTaskItem item{};
    // Week and index are derived from an item's position in the array. The 9 here fits neither a
    // week from 1 to 7 nor the item numbers 1 and 2, so it would stand out if it were copied into
    // a request.
    item.week = 9;  // never sent
    item.index = 9;
    item.enable = 1;
    Put(item.starttime, start);
    Put(item.endtime, "23:59:59");
    Put(item.mode, mode);
    item.preset = preset;
    item.pathcruise = cruise;
    item.syncscan = scan;
    return item;
}

}  // namespace

TEST_F(PtzCfgGolden, GetsSendTheirPathWithoutBody) {
    // Each test logs in before its first export call, because the calls work on the fixture's
    // handle.
    LoggedIn();
    // The records stay uninitialised on purpose of the gets: they are pure output, and this test
    // compares only the requests.
    TPtzBaseInfo base;
    TPtzMainTainInfo maintain;
    TPtzWatchOnInfo watch;
    TPtzLimitInfo limit;
    TPtzPresetInfo preset;
    // The call for all presets takes no count, so the caller has to provide room for the full
    // VYK_PTZ_PRESETS entries.
    std::vector<TPtzPresetInfo> all(VYK_PTZ_PRESETS);
    TPtzPathCruiseInfo cruise;
    TPtzTimeTaskInfo task;
    // The array is split over seven weeks, so 14 gives two items a week. The count does not appear
    // in the request.
    std::vector<TPtzTimeTaskItem> items(14);
    char caps[VYK_PTZ_MODECAPS_BYTES];
    int len = 0;
    int count = 0;
    // Each row holds a label, the call and the exact request expected. The two values after the
    // rows are the expected result and the expected error, where kUntouched means that a
    // successful call does not write the error. Of the numbers in the paths, 300 is 256 + 44 and
    // so becomes 44, and 258 is 256 + 2 and becomes 2.
    ExpectEachSent(
        {
            {"base", [&](int* e) { return VYK_GetPtzBase(&handle, &base, 0, e); },
             Get(PtzPath("base"))},
            {"maintain", [&](int* e) { return VYK_GetPtzMainTain(&handle, &maintain, 0, e); },
             Get(PtzPath("maintain"))},
            {"watch-on",
             [&](int* e) { return VYK_GetPtzWatchOn(&handle, &watch, 0, caps, &len, e); },
             Get(PtzPath("watchon"))},
            {"limit", [&](int* e) { return VYK_GetPtzLimit(&handle, &limit, sizeof(limit), e); },
             Get(PtzPath("limit"))},
            // The preset and path numbers' low 8 bits go into the path.
            {"preset 300", [&](int* e) { return VYK_GetPtzPreset(&handle, 300, &preset, 0, e); },
             Get(PtzPath("preset//44"))},
            {"presets", [&](int* e) { return VYK_GetPtzPresetAll(&handle, all.data(), 0, e); },
             Get(PtzPath("preset"))},
            {"cruise 258",
             [&](int* e) { return VYK_GetPtzPathCruise(&handle, 258, &cruise, &count, e); },
             Get(PtzPath("pathcruise//2"))},
            {"time task",
             [&](int* e) {
                 return VYK_GetTimeTask(&handle, &task, 0, items.data(), 14, 0, caps, &len, e);
             },
             Get(PtzPath("timetask"))},
        },
        1, kUntouched);
}

TEST_F(PtzCfgGolden, SettingsGoToTheirOwnPaths) {
    LoggedIn();
    TPtzBaseInfo base{};
    // Five characters and 26 more make 31, the longest text the version keeps when it is read
    // back. The limit counts the raw characters: escaping turns the five into "v&lt;2&gt;&amp;",
    // which is longer, and nothing is cut from the end.
    Put(base.ptzversion, "v<2>&" + std::string(26, 'x'));  // 31 characters, markup escaped
    // The largest 16-bit value has to appear unsigned, as 65535 and not as -1.
    base.scanrate = 65535;
    base.enabledepth = 2;  // any byte but 0 is true
    TPtzMainTainInfo maintain{};
    // This flag is set first here but is expected as the last child. The requests are compared as
    // whole texts, so the order of the children counts as much as their values.
    maintain.enableoutage = 0;
    Put(maintain.outagememery, "auto");
    maintain.outagetime = 120;
    maintain.preset = 7;
    // The element name does not follow from the path: "base" is wrapped in ptzbaseinfo and
    // "maintain" in ptzweihuinfo. Both have to be changed together with the export.
    ExpectEachSent(
        {
            {"base", [&](int* e) { return VYK_SetPtzBase(&handle, &base, 0, e); },
             Feature(PtzPath("base"), "ptzbaseinfo",
                     {"<ptzversion>v&lt;2&gt;&amp;" + std::string(26, 'x') + "</ptzversion>",
                      "<scanrate>65535</scanrate>", "<enabledepth>true</enabledepth>"})},
            {"maintain", [&](int* e) { return VYK_SetPtzMainTain(&handle, &maintain, 0, e); },
             Feature(PtzPath("maintain"), "ptzweihuinfo",
                     {"<outagememery>auto</outagememery>", "<outagetime>120</outagetime>",
                      "<preset>7</preset>", "<enableoutage>false</enableoutage>"})},
        },
        1, kUntouched);
}

// The mode decides which of the record's values are sent. The same filled record is used for each
// mode, so the cases differ only through that choice. The syncscan mode is the odd one, with no
// wait time but with the path cruise beside its own value, and an unknown mode drops even the mode
// line and leaves enable alone.
TEST_F(PtzCfgGolden, WatchOnSendsTheValuesOfItsMode) {
    LoggedIn();
    const struct {
        const char* mode;
        std::vector<std::string> after;  // the lines after enable
    } cases[] = {
        {"hscan", {"<mode>hscan</mode>", "<waittime>4000000000</waittime>"}},
        {"fullviewscan", {"<mode>fullviewscan</mode>", "<waittime>4000000000</waittime>"}},
        {"preset",
         {"<mode>preset</mode>", "<waittime>4000000000</waittime>", "<preset>300</preset>"}},
        {"pathcruise",
         {"<mode>pathcruise</mode>", "<waittime>4000000000</waittime>",
          "<pathcruise>5</pathcruise>"}},
        {"syncscan",
         {"<mode>syncscan</mode>", "<syncscan>6</syncscan>", "<pathcruise>5</pathcruise>"}},
        {"", {}},
        {"Preset", {}},  // compared as a whole text, case-sensitively
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TPtzWatchOnInfo info{};
        info.enable = 1;
        Put(info.mode, c.mode);
        // Lies above 2147483647, the largest signed 32-bit value, so it would come out negative if
        // it were formatted as a signed int.
        info.waittime = 4000000000u;
        // More than one byte can hold. Cut to 8 bits it would read 44, so this shows that the body
        // carries the full number, unlike the path of a preset get.
        info.preset = 300;
        info.pathcruise = 5;
        info.syncscan = 6;
        // The enable line comes first and does not depend on the mode, so it is kept out of the
        // table.
        std::vector<std::string> lines = {"<enable>true</enable>"};
        lines.insert(lines.end(), c.after.begin(), c.after.end());
        ExpectSent([&](int* e) { return VYK_SetPtzWatchOn(&handle, &info, 0, e); },
                   Feature(PtzPath("watchon"), "watchoninfo", lines));
    }
}

// For limits the event name picks which of the two flags is read, and only the value 1 gives
// "open". For presets the name is sent with preset_set only.
TEST_F(PtzCfgGolden, LimitAndPresetCommandsCarryWhatTheirEventNeeds) {
    LoggedIn();
    // Takes both flags so that a case can give the flag its event ignores the opposite meaning.
    auto limit = [](const char* event, uint8_t key, uint8_t scan) {
        TPtzLimitInfo info{};
        info.keylimit = key;
        info.scanlimit = scan;
        Put(info.ptzevent, event);
        return info;
    };
    const TPtzLimitInfo keyOpen = limit("manuallimitswitch_set", 1, 0);
    // The scan flag is 1 here. Reading the wrong flag would give "open", so the expected "close"
    // proves both the choice of flag and the handling of 2.
    const TPtzLimitInfo keyTwo = limit("manuallimitswitch_set", 2, 1);  // only 1 is open
    // The mirror of the case before: the key flag is 1 and must not be looked at, while the scan
    // flag of 2 gives "close".
    const TPtzLimitInfo scanTwo = limit("scanlimitswitch_set", 1, 2);
    const TPtzLimitInfo scanOpen = limit("scanlimitswitch_set", 0, 1);
    const TPtzLimitInfo other = limit("limit_reset", 1, 1);
    TPtzPresetInfo named{};
    named.presetsn = 12;
    Put(named.name, "gate & yard");
    Put(named.ptzevent, "preset_set");
    TPtzPresetInfo longName = named;
    // A name of 32 characters still leaves room for a terminator in the 33-byte field, so it is
    // the longest one that is properly ended.
    Put(longName.name, std::string(32, 'n'));
    TPtzPresetInfo other2 = named;
    // Keeps the name filled in, so its absence from the expected request comes from the event and
    // not from an empty field.
    Put(other2.ptzevent, "preset_call");
    TPtzCruiseEventParam cruise{};
    // The path number goes into the body here with its full 16 bits. Only the calls that read or
    // store a cruise reduce theirs to 8.
    cruise.cruisepath = 65535;
    Put(cruise.ptzevent, "pathcruise_stop");
    ExpectEachSent(
        {
            {"key open", [&](int* e) { return VYK_SetPtzLimit(&handle, &keyOpen, 0, e); },
             Command({"<ptzevent>manuallimitswitch_set</ptzevent>", "<mode>open</mode>"})},
            {"key 2", [&](int* e) { return VYK_SetPtzLimit(&handle, &keyTwo, 0, e); },
             Command({"<ptzevent>manuallimitswitch_set</ptzevent>", "<mode>close</mode>"})},
            {"scan 2", [&](int* e) { return VYK_SetPtzLimit(&handle, &scanTwo, 0, e); },
             Command({"<ptzevent>scanlimitswitch_set</ptzevent>", "<mode>close</mode>"})},
            {"scan open", [&](int* e) { return VYK_SetPtzLimit(&handle, &scanOpen, 0, e); },
             Command({"<ptzevent>scanlimitswitch_set</ptzevent>", "<mode>open</mode>"})},
            {"preset_set", [&](int* e) { return VYK_SetPtzPreset(&handle, &named, 0, e); },
             Command({"<ptzevent>preset_set</ptzevent>", "<preset>12</preset>",
                      "<name>gate &amp; yard</name>"})},
            {"32-character name",
             [&](int* e) { return VYK_SetPtzPreset(&handle, &longName, 0, e); },
             Command({"<ptzevent>preset_set</ptzevent>", "<preset>12</preset>",
                      "<name>" + std::string(32, 'n') + "</name>"})},
            {"other preset event", [&](int* e) { return VYK_SetPtzPreset(&handle, &other2, 0, e); },
             Command({"<ptzevent>preset_call</ptzevent>", "<preset>12</preset>"})},
            {"cruise event",
             [&](int* e) { return VYK_SetPtzPathCruiseEvent(&handle, &cruise, 0, e); },
             Command({"<ptzevent>pathcruise_stop</ptzevent>", "<cruisepath>65535</cruisepath>"})},
        },
        1, kUntouched);
    // An event the camera does not know goes alone, and is refused by the camera.
    ExpectEachSent(
        {{"other limit event", [&](int* e) { return VYK_SetPtzLimit(&handle, &other, 0, e); },
          Command({"<ptzevent>limit_reset</ptzevent>"})}},
        0, 43);
}

// A point's number comes from its place in the array, and the stay time is the one value taken
// from it. The path number is reduced to its low 8 bits: 257 is 256 + 1 and is stored as path 1.
TEST_F(PtzCfgGolden, PathCruiseSendsItsPointsNumberedFromOne) {
    LoggedIn();
    TPtzPathCruiseInfo info{};
    for (int i = 0; i < VYK_PTZ_CRUISE_POINTS; ++i) {
        info.points[i].cruise = 77;  // none of cruise, enable, name is sent
        // A different time for each point makes a swapped or skipped point visible. The point at i
        // = 0 is sent as number 1 with 10, the next as number 2 with 11.
        info.points[i].staytime = static_cast<uint16_t>(10 + i);
        info.points[i].enable = 1;
        Put(info.points[i].name, "p");
    }
    // A path without points is written as a self-closing element, not as an opening and a closing
    // tag with nothing between them, hence the two forms.
    auto cruise = [&](const std::string& points, int index) {
        const std::string path =
            points.empty() ? "\t\t\t<cruisepath index=\"" + std::to_string(index) + "\"/>\n"
                           : "\t\t\t<cruisepath index=\"" + std::to_string(index) + "\">\n" +
                                 points + "\t\t\t</cruisepath>\n";
        // The children are nested, so the body is written out with its tabs instead of being given
        // as flat lines. One call stores one path, which is why the list size is fixed at 1.
        return Post(PtzPath("pathcruise"),
                    goldentest::FeatureElement(
                        "pathcruiseinfo", goldentest::kPlainForm,
                        "\t\t<cruiselist size=\"1\">\n" + path + "\t\t</cruiselist>\n"));
    };
    auto point = [](int index, int stay) {
        return "\t\t\t\t<preset index=\"" + std::to_string(index) + "\">\n\t\t\t\t\t<staytime>" +
               std::to_string(stay) + "</staytime>\n\t\t\t\t</preset>\n";
    };
    std::string all;
    for (int i = 1; i <= VYK_PTZ_CRUISE_POINTS; ++i) {
        // Since i counts from 1 here, 9 + i equals the 10 + i of the zero-based loop that filled
        // the record.
        all += point(i, 9 + i);
    }
    // A count of zero or below is not refused: it is sent as an empty path and the call succeeds.
    // This differs from the time task, where a negative count sends nothing.
    ExpectEachSent(
        {
            {"three points", [&](int* e) { return VYK_SetPtzPathCruise(&handle, 3, &info, 3, e); },
             cruise(point(1, 10) + point(2, 11) + point(3, 12), 3)},
            {"path 257, one point",
             [&](int* e) { return VYK_SetPtzPathCruise(&handle, 257, &info, 1, e); },
             cruise(point(1, 10), 1)},
            {"all points",
             [&](int* e) {
                 // The full capacity is still accepted. One point more is refused, as the test of
                 // oversized arguments shows.
                 return VYK_SetPtzPathCruise(&handle, 2, &info, VYK_PTZ_CRUISE_POINTS, e);
             },
             cruise(all, 2)},
            {"none", [&](int* e) { return VYK_SetPtzPathCruise(&handle, 4, &info, 0, e); },
             cruise("", 4)},
            {"a negative count",
             [&](int* e) { return VYK_SetPtzPathCruise(&handle, 4, &info, -3, e); }, cruise("", 4)},
        },
        1, kUntouched);
}

// The item count is divided by seven, rounding down, to get the items per week, and week d (from
// 0) takes the items from d * perDay on. With 14 items that is two a week, and the last week takes
// items 12 and 13. With 20 it is still two, and with 6 it is none.
TEST_F(PtzCfgGolden, TimeTaskSendsSevenWeeksOfEqualGroups) {
    LoggedIn();
    TPtzTimeTaskInfo info{1, 600};
    std::vector<TPtzTimeTaskItem> items;
    const char* modes[] = {"preset", "pathcruise", "hscan", "syncscan"};
    for (int i = 0; i < 20; ++i) {
        // The numbers derived from i are unique within each field, so an item placed in the wrong
        // week or slot changes the request. Only the start hour repeats after ten items: items 0
        // and 10 both start at 00:00:00.
        items.push_back(TaskItem(("0" + std::to_string(i % 10) + ":00:00").c_str(), modes[i % 4],
                                 static_cast<uint16_t>(100 + i), static_cast<uint8_t>(i),
                                 static_cast<uint8_t>(50 + i)));
    }
    // The one child a mode sends beside its texts. A week without items keeps the item value.
    auto item = [&](int n, int index) {
        // Refers to the item at its place in the whole array, while index is its number within the
        // week. For week 3 with two a week, the items 4 and 5 get the numbers 1 and 2.
        const TPtzTimeTaskItem& t = items[static_cast<size_t>(n)];
        const std::string mode = t.mode;
        std::string extra;
        if (mode == "preset") {
            extra = "<preset>" + std::to_string(t.preset) + "</preset>";
        } else if (mode == "pathcruise") {
            extra = "<pathcruise>" + std::to_string(t.pathcruise) + "</pathcruise>";
        } else if (mode == "hscan") {
            // The scan value goes with the hscan mode, and an item in syncscan mode gets no extra
            // line. So item 2 is expected with 52 and item 3 with its mode alone.
            extra = "<syncscan>" + std::to_string(t.syncscan) + "</syncscan>";
        }
        // The number written is the position passed in, not the 9 stored in the item.
        std::string text = "\t\t\t\t<time index=\"" + std::to_string(index) + "\">\n";
        for (const std::string& line :
             {std::string("<enable>true</enable>"),
              "<starttime>" + std::string(t.starttime) + "</starttime>",
              std::string("<endtime>23:59:59</endtime>"), "<mode>" + mode + "</mode>", extra}) {
            // Without this check a mode with no extra child would add a line of bare tabs to the
            // expected text.
            if (!line.empty()) {
                text += "\t\t\t\t\t" + line + "\n";
            }
        }
        return text + "\t\t\t\t</time>\n";
    };
    // Builds the whole request from the number of items per week alone, so the 14 and 20 item
    // cases share one expected text, and this is how the test shows that the surplus is dropped.
    auto request = [&](int perDay) {
        std::string weeks;
        for (int d = 0; d < 7; ++d) {
            std::string body;
            for (int t = 0; t < perDay; ++t) {
                body += item(d * perDay + t, t + 1);
            }
            // All seven weeks are written even when there are no items. An empty one then holds
            // the word "information" instead of time elements and stays on a single line.
            weeks += body.empty() ? "\t\t\t<week index=\"" + std::to_string(d + 1) +
                                        "\">information</week>\n"
                                  : "\t\t\t<week index=\"" + std::to_string(d + 1) + "\">\n" +
                                        body + "\t\t\t</week>\n";
        }
        return Post(
            PtzPath("timetask"),
            goldentest::FeatureElement("timetaskinfo", goldentest::kPlainForm,
                                       "\t\t<enable>true</enable>\n\t\t<waittime>600</waittime>\n"
                                       "\t\t<timeList>\n" +
                                           weeks + "\t\t</timeList>\n"));
    };
    // Six items are too few for one a week, yet the call is not an error: it sends the task's own
    // enable and wait time with seven empty weeks and returns 1.
    ExpectEachSent(
        {
            {"14 items",
             [&](int* e) { return VYK_SetTimeTask(&handle, &info, 0, items.data(), 14, 0, e); },
             request(2)},
            // Two a week; the last six are left out.
            {"20 items",
             [&](int* e) { return VYK_SetTimeTask(&handle, &info, 0, items.data(), 20, 0, e); },
             request(2)},
            {"6 items",
             [&](int* e) { return VYK_SetTimeTask(&handle, &info, 0, items.data(), 6, 0, e); },
             request(0)},
        },
        1, kUntouched);
}

// Each row spoils a single argument and keeps the others valid, so the refusal can be put down to
// that one. The empty expected request means that nothing reaches the camera, and the call returns
// 0 with VYK_ERR_BUILD.
TEST_F(PtzCfgGolden, MissingOrOversizedArgumentsSendNothing) {
    LoggedIn();
    TPtzPathCruiseInfo cruise{};
    TPtzTimeTaskInfo task{};
    // Seven is the smallest count that gives each week an item, so the count is valid in the rows
    // that test another argument.
    TPtzTimeTaskItem items[7]{};
    TPtzWatchOnInfo watch{};
    char caps[VYK_PTZ_MODECAPS_BYTES];
    int len = 0;
    int count = 0;
    ExpectEachSent(
        {
            {"base", [&](int* e) { return VYK_GetPtzBase(&handle, nullptr, 0, e); }, ""},
            {"set base", [&](int* e) { return VYK_SetPtzBase(&handle, nullptr, 0, e); }, ""},
            {"maintain", [&](int* e) { return VYK_GetPtzMainTain(&handle, nullptr, 0, e); }, ""},
            {"set maintain", [&](int* e) { return VYK_SetPtzMainTain(&handle, nullptr, 0, e); },
             ""},
            {"watch-on",
             [&](int* e) { return VYK_GetPtzWatchOn(&handle, nullptr, 0, caps, &len, e); }, ""},
            {"watch-on caps",
             [&](int* e) { return VYK_GetPtzWatchOn(&handle, &watch, 0, nullptr, &len, e); }, ""},
            {"watch-on length",
             [&](int* e) { return VYK_GetPtzWatchOn(&handle, &watch, 0, caps, nullptr, e); }, ""},
            {"set watch-on", [&](int* e) { return VYK_SetPtzWatchOn(&handle, nullptr, 0, e); }, ""},
            {"limit", [&](int* e) { return VYK_GetPtzLimit(&handle, nullptr, 24, e); }, ""},
            {"set limit", [&](int* e) { return VYK_SetPtzLimit(&handle, nullptr, 0, e); }, ""},
            {"preset", [&](int* e) { return VYK_GetPtzPreset(&handle, 1, nullptr, 0, e); }, ""},
            {"presets", [&](int* e) { return VYK_GetPtzPresetAll(&handle, nullptr, 0, e); }, ""},
            {"set preset", [&](int* e) { return VYK_SetPtzPreset(&handle, nullptr, 0, e); }, ""},
            {"cruise", [&](int* e) { return VYK_GetPtzPathCruise(&handle, 1, nullptr, &count, e); },
             ""},
            {"cruise count",
             [&](int* e) { return VYK_GetPtzPathCruise(&handle, 1, &cruise, nullptr, e); }, ""},
            {"set cruise", [&](int* e) { return VYK_SetPtzPathCruise(&handle, 1, nullptr, 1, e); },
             ""},
            {"a cruise beyond its capacity",
             [&](int* e) {
                 // The record holds VYK_PTZ_CRUISE_POINTS points, so a larger count would read
                 // past its end. It is refused outright and not cut down to the capacity.
                 return VYK_SetPtzPathCruise(&handle, 1, &cruise, VYK_PTZ_CRUISE_POINTS + 1, e);
             },
             ""},
            {"cruise event",
             [&](int* e) { return VYK_SetPtzPathCruiseEvent(&handle, nullptr, 0, e); }, ""},
            {"task",
             [&](int* e) {
                 return VYK_GetTimeTask(&handle, nullptr, 0, items, 7, 0, caps, &len, e);
             },
             ""},
            {"task items",
             [&](int* e) {
                 return VYK_GetTimeTask(&handle, &task, 0, nullptr, 7, 0, caps, &len, e);
             },
             ""},
            {"task caps",
             [&](int* e) {
                 return VYK_GetTimeTask(&handle, &task, 0, items, 7, 0, nullptr, &len, e);
             },
             ""},
            {"task length",
             [&](int* e) {
                 return VYK_GetTimeTask(&handle, &task, 0, items, 7, 0, caps, nullptr, e);
             },
             ""},
            {"task negative count",
             [&](int* e) {
                 // -7 divides evenly by seven, so a check for whole groups alone would let it
                 // pass. The sign itself has to be tested.
                 return VYK_GetTimeTask(&handle, &task, 0, items, -7, 0, caps, &len, e);
             },
             ""},
            {"set task",
             [&](int* e) { return VYK_SetTimeTask(&handle, nullptr, 0, items, 7, 0, e); }, ""},
            {"set task items",
             [&](int* e) { return VYK_SetTimeTask(&handle, &task, 0, nullptr, 7, 0, e); }, ""},
            {"set task negative count",
             [&](int* e) { return VYK_SetTimeTask(&handle, &task, 0, items, -1, 0, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}

// Records are filled with '#' before each call, so a byte the get neither clears nor sets shows
// up. This separates a value that was cleared from one that merely happened to be zero.
TEST_F(PtzCfgGolden, ReadsCutTextsAndLeaveMissingValuesCleared) {
    LoggedIn();
    // Each value strains its field: 40 characters for a text that keeps 31, a number above 65535,
    // and a flag in capitals, which still counts as true.
    camera->SetReply(PtzPath("base"), "<ptzbaseinfo><ptzversion>" + std::string(40, 'v') +
                                          "</ptzversion><scanrate>70000</scanrate>"
                                          "<enabledepth>TRUE</enabledepth></ptzbaseinfo>");
    TPtzBaseInfo base;
    std::memset(&base, '#', sizeof(base));
    int error = kUntouched;
    ASSERT_EQ(VYK_GetPtzBase(&handle, &base, 0, &error), 1);
    EXPECT_EQ(Text(base.ptzversion), std::string(31, 'v'));
    // The number is cut to its low 16 bits and not limited to the maximum: 70000 - 65536 leaves
    // 4464.
    EXPECT_EQ(+base.scanrate, 70000 & 0xFFFF);
    EXPECT_EQ(base.enabledepth, 1);

    camera->SetReply(PtzPath("maintain"), "<ptzweihuinfo><preset>3</preset></ptzweihuinfo>");
    TPtzMainTainInfo maintain;
    std::memset(&maintain, '#', sizeof(maintain));
    ASSERT_EQ(VYK_GetPtzMainTain(&handle, &maintain, 0, &error), 1);
    // Comparing all the bytes with a zeroed record that has just the preset set proves that the
    // values absent from the reply were cleared, without naming each one.
    TPtzMainTainInfo want{};
    want.preset = 3;
    EXPECT_EQ(std::memcmp(&maintain, &want, sizeof(want)), 0);

    // The size given is cleared; the event reads empty.
    camera->SetReply(PtzPath("limit"),
                     "<ptzlimitinfo><keylimit>true</keylimit><scanlimit>no</scanlimit>"
                     "</ptzlimitinfo>");
    // Raw bytes, longer than the 24 of the record, so that a write beyond its end can be seen.
    unsigned char limit[40];
    std::memset(limit, '#', sizeof(limit));
    ASSERT_EQ(VYK_GetPtzLimit(&handle, reinterpret_cast<TPtzLimitInfo*>(limit), 24, &error), 1);
    EXPECT_EQ(limit[0], 1);
    // The text "no" is not a true value, so the flag is 0. The byte held '#' before, so this is a
    // written result.
    EXPECT_EQ(limit[1], 0);
    for (size_t i = 2; i < 24; ++i) {
        EXPECT_EQ(limit[i], 0) << i;
    }
    // Never beyond the record, whatever size the caller names.
    std::memset(limit, '#', sizeof(limit));
    // The caller's size decides how much is cleared, but it is capped at the record's size. With
    // 1000 taken literally, the clearing would run far past this 40-byte buffer.
    ASSERT_EQ(VYK_GetPtzLimit(&handle, reinterpret_cast<TPtzLimitInfo*>(limit), 1000, &error), 1);
    // The first byte after the record is still the filler.
    EXPECT_EQ(limit[24], '#');
    EXPECT_EQ(limit[2], 0);
    // The same variable went through all the successful calls above, so this one check covers them
    // together.
    EXPECT_EQ(error, kUntouched);
}

TEST_F(PtzCfgGolden, WatchOnReturnsTheStartTagOfItsMode) {
    LoggedIn();
    // The capability text is rebuilt from the parsed tag and not copied: each attribute is
    // followed by a space, and a tag without attributes becomes "<mode >". The overlong tag is cut
    // at 511 characters, of which its start up to the opening quote takes 9 and the letters the
    // other 502, so the closing quote is lost. A reply without the expected feature still returns
    // 1 but leaves text and length as they were.
    const struct {
        const char* name;
        std::string reply;
        std::string caps;  // "#": left as it was
    } cases[] = {
        {"offered modes",
         "<watchoninfo><enable>true</enable><mode opt=\"hscan,preset\" max=\"2\">preset</mode>"
         "<waittime>30</waittime><preset>4</preset><syncscan>1</syncscan>"
         "<pathcruise>2</pathcruise></watchoninfo>",
         "<mode opt=\"hscan,preset\" max=\"2\" >"},
        {"no attributes", "<watchoninfo><mode>hscan</mode></watchoninfo>", "<mode >"},
        {"no mode", "<watchoninfo><enable>true</enable></watchoninfo>", ""},
        {"a tag beyond the reader's limit",
         "<watchoninfo><mode a=\"" + std::string(600, 'm') + "\">x</mode></watchoninfo>",
         "<mode a=\"" + std::string(511 - 9, 'm')},
        {"no feature", "<other/>", "#"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetReply(PtzPath("watchon"), c.reply);
        // The extra bytes behind the promised size act as a guard, and the first of them is
        // checked after each case, including the overlong tag.
        char caps[VYK_PTZ_MODECAPS_BYTES + 8];
        std::memset(caps, '#', sizeof(caps));
        // -1 cannot be a length, so a length that was never written can be told from the 0 of a
        // reply without a mode.
        int len = -1;
        TPtzWatchOnInfo info;
        std::memset(&info, '#', sizeof(info));
        int error = kUntouched;
        ASSERT_EQ(VYK_GetPtzWatchOn(&handle, &info, 0, caps, &len, &error), 1);
        if (c.caps == "#") {
            EXPECT_EQ(caps[0], '#');
            EXPECT_EQ(len, -1);
        } else {
            EXPECT_EQ(std::string(caps), c.caps);
            EXPECT_EQ(len, static_cast<int>(c.caps.size()));
        }
        EXPECT_EQ(caps[VYK_PTZ_MODECAPS_BYTES], '#');
    }
    // A separate pass checks the record itself. It starts uninitialised, so the comparison of all
    // its bytes holds only if the get clears it before filling it.
    TPtzWatchOnInfo info;
    char caps[VYK_PTZ_MODECAPS_BYTES];
    int len = 0;
    int error = kUntouched;
    camera->SetReply(PtzPath("watchon"), cases[0].reply);
    ASSERT_EQ(VYK_GetPtzWatchOn(&handle, &info, 0, caps, &len, &error), 1);
    TPtzWatchOnInfo want{};
    want.enable = 1;
    Put(want.mode, "preset");
    want.waittime = 30;
    want.preset = 4;
    want.syncscan = 1;
    want.pathcruise = 2;
    EXPECT_EQ(std::memcmp(&info, &want, sizeof(want)), 0);
}

// Entries go into the array in the order of the reply, whatever their preset number: preset 7
// lands in the second entry, not in the seventh.
TEST_F(PtzCfgGolden, PresetListsFillEntriesInOrderAndCutLongNames) {
    LoggedIn();
    const std::string list =
        "<presetinfo><presetlist>"
        "<info><presetsn>1</presetsn><enable>true</enable><name>home</name></info>"
        "<info><presetsn>7</presetsn><enable>false</enable><name>" +
        std::string(40, 'n') +
        "</name></info>"
        "<item><presetsn>9</presetsn></item>"
        "</presetlist></presetinfo>";
    camera->SetReply(PtzPath("preset"), list);
    // One entry more than the camera can fill serves as a guard behind the array.
    std::vector<TPtzPresetInfo> all(VYK_PTZ_PRESETS + 1);
    std::memset(all.data(), '#', all.size() * sizeof(TPtzPresetInfo));
    int error = kUntouched;
    ASSERT_EQ(VYK_GetPtzPresetAll(&handle, all.data(), 0, &error), 1);
    EXPECT_EQ(+all[0].presetsn, 1);
    EXPECT_EQ(all[0].enable, 1);
    EXPECT_EQ(Text(all[0].name), "home");
    EXPECT_EQ(+all[1].presetsn, 7);
    EXPECT_EQ(all[1].enable, 0);
    // A long name fills its 33 bytes and ends at the event's first byte.
    EXPECT_EQ(Text(all[1].name), std::string(33, 'n'));
    EXPECT_EQ(all[1].ptzevent[0], '\0');
    EXPECT_EQ(+all[2].presetsn, 9);  // any element after the first info is an entry
    const std::vector<unsigned char> zero(sizeof(TPtzPresetInfo), 0);
    // The three entries of the reply take places 0 to 2, and the rest of the array must be zero. A
    // caller gets no count and can recognise unused entries only by that.
    for (size_t i = 3; i < VYK_PTZ_PRESETS; ++i) {
        ASSERT_EQ(std::memcmp(&all[i], zero.data(), zero.size()), 0) << i;
    }
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&all[VYK_PTZ_PRESETS])[0], '#');

    // The whole list is given as the reply for one preset. The get does not search it for number 7
    // but takes the first entry, so the number returned can differ from the one asked for.
    camera->SetReply(PtzPath("preset//7"), list);
    TPtzPresetInfo one;
    std::memset(&one, '#', sizeof(one));
    ASSERT_EQ(VYK_GetPtzPreset(&handle, 7, &one, 0, &error), 1);
    EXPECT_EQ(+one.presetsn, 1);  // the first info, whatever it holds
    EXPECT_EQ(Text(one.ptzevent), "");

    // A list beyond the receive buffer is an error, not a cut list.
    std::string many = "<presetinfo><presetlist>";
    // Forty entries of 54 or 55 characters make a reply of more than 2200 characters, which is
    // past what the receive buffer takes.
    for (int i = 1; i <= 40; ++i) {
        many += "<info><presetsn>" + std::to_string(i) + "</presetsn><name>preset</name></info>";
    }
    camera->SetReply(PtzPath("preset"), many + "</presetlist></presetinfo>");
    // The array still holds the entries of the earlier call, so only the result and the error can
    // tell the caller that this reading failed.
    EXPECT_EQ(VYK_GetPtzPresetAll(&handle, all.data(), 0, &error), 0);
    EXPECT_EQ(error, VYK_ERR_SEND);
}

TEST_F(PtzCfgGolden, PathCruiseReadsAtMostItsCapacity) {
    LoggedIn();
    // Covers an empty path, a partly filled one, and a reply with 40 points, which is more than
    // the record holds.
    for (const int points : {0, 3, 32, 40}) {
        SCOPED_TRACE(points);
        std::string reply = "<pathcruiseinfo><cruiselist size=\"1\"><cruisepath index=\"5\">";
        for (int i = 1; i <= points; ++i) {
            reply += "<preset index=\"" + std::to_string(i) + "\"><staytime>" + std::to_string(i) +
                     "</staytime><enable>true</enable><name>p" + std::to_string(i) +
                     "</name></preset>";
        }
        camera->SetReply(PtzPath("pathcruise//5"), reply +
                                                       "</cruisepath></cruiselist>"
                                                       "</pathcruiseinfo>");
        // The one byte behind the record is the guard for the case with too many points. A point
        // written beyond the capacity would overwrite it.
        std::vector<unsigned char> bytes(sizeof(TPtzPathCruiseInfo) + 1, '#');
        auto* info = reinterpret_cast<TPtzPathCruiseInfo*>(bytes.data());
        int count = -1;
        int error = kUntouched;
        ASSERT_EQ(VYK_GetPtzPathCruise(&handle, 5, info, &count, &error), 1) << error;
        // Points beyond the capacity are dropped without an error, and the count reports those
        // stored, not those the camera sent.
        const int want = std::min(points, VYK_PTZ_CRUISE_POINTS);
        EXPECT_EQ(count, want);
        for (int i = 0; i < VYK_PTZ_CRUISE_POINTS; ++i) {
            TPtzCruisePoint point;
            // The record lies in a plain byte buffer, so each point is copied into an object of
            // its own before its fields are read.
            std::memcpy(&point, &info->points[i], sizeof(point));
            if (i < want) {
                // The number comes from the index of the enclosing cruisepath element, so all
                // points of the path carry the same 5.
                EXPECT_EQ(+point.cruise, 5u);
                EXPECT_EQ(+point.staytime, i + 1);
                EXPECT_EQ(point.enable, 1);
                EXPECT_EQ(Text(point.name), "p" + std::to_string(i + 1));
            } else {
                EXPECT_EQ(+point.cruise, 0u);
                EXPECT_EQ(+point.staytime, 0);
            }
        }
        EXPECT_EQ(bytes.back(), '#');
    }
}

// The caller's count fixes the group size: n / 7 places are reserved for each week, whatever
// number of items the camera sends. Items beyond that are skipped, and places the camera does not
// fill stay cleared.
TEST_F(PtzCfgGolden, TimeTaskReadsGroupsOfItsCount) {
    LoggedIn();
    // Seven weeks (one named otherwise) of three items; the last item's mode has attributes.
    std::string reply = "<timetaskinfo><enable>true</enable><waittime>90</waittime><timeList>";
    for (int d = 1; d <= 7; ++d) {
        const std::string week = d == 4 ? "day" : "week";
        // The week indexes run from 11 to 17, so they cannot be confused with the position of the
        // week in the list.
        reply += "<" + week + " index=\"" + std::to_string(d + 10) + "\">";
        for (int t = 1; t <= 3; ++t) {
            reply += "<time index=\"" + std::to_string(t) +
                     "\"><enable>true</enable>"
                     "<starttime>0" +
                     std::to_string(t) +
                     ":00</starttime>"
                     "<endtime>e</endtime><mode opt=\"d" +
                     std::to_string(d) + "t" + std::to_string(t) + "\">preset</mode><preset>" +
                     std::to_string(d * 10 + t) + "</preset><syncscan>3</syncscan></time>";
        }
        reply += "</" + week + ">";
    }
    camera->SetReply(PtzPath("timetask"), reply + "</timeList></timetaskinfo>");
    // The capability text is that of the last item read, and so depends on the group size: with
    // two a week it comes from the second item of week 7, with three from the third. When no item
    // is read, it is empty with length 0.
    const struct {
        int n;
        int perDay;
        std::string caps;
    } cases[] = {
        {14, 2, "<mode opt=\"d7t2\" >"},
        {23, 3, "<mode opt=\"d7t3\" >"},
        {28, 3, "<mode opt=\"d7t3\" >"},  // a fourth item the camera lacks stays cleared
        {6, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<TPtzTimeTaskItem> items(static_cast<size_t>(c.n) + 1);
        std::memset(items.data(), '#', items.size() * sizeof(TPtzTimeTaskItem));
        TPtzTimeTaskInfo info;
        std::memset(&info, '#', sizeof(info));
        char caps[VYK_PTZ_MODECAPS_BYTES];
        int len = -1;
        int error = kUntouched;
        ASSERT_EQ(VYK_GetTimeTask(&handle, &info, 0, items.data(), c.n, 0, caps, &len, &error), 1);
        EXPECT_EQ(info.enable, 1);
        EXPECT_EQ(+info.waittime, 90u);
        EXPECT_EQ(std::string(caps), c.caps);
        EXPECT_EQ(len, static_cast<int>(c.caps.size()));
        // The same rounding down as in the export: 23 / 7 gives 3 and leaves two places over, 6 /
        // 7 gives 0.
        const int m = c.n / 7;
        for (int d = 0; d < 7; ++d) {
            for (int t = 0; t < m; ++t) {
                // Week d starts at d * m even if the camera has fewer items. With 28 places, week
                // 2 starts at index 4 and not at 3.
                const TPtzTimeTaskItem& item = items[static_cast<size_t>(d * m + t)];
                if (t >= 3) {
                    EXPECT_EQ(item.week, 0);
                    EXPECT_EQ(+item.preset, 0);
                    continue;
                }
                // The stored week is the index attribute of the reply, 11 for the first one, and
                // not the position from 1 to 7. The element named "day" is read like the others.
                EXPECT_EQ(item.week, d + 11);
                EXPECT_EQ(item.index, t + 1);
                EXPECT_EQ(item.enable, 1);
                EXPECT_EQ(Text(item.starttime), "0" + std::to_string(t + 1) + ":00");
                EXPECT_EQ(Text(item.mode), "preset");
                EXPECT_EQ(+item.preset, (d + 1) * 10 + t + 1);
                EXPECT_EQ(item.syncscan, 3);
                // The reply has no pathcruise, so the filler must have been cleared to 0.
                EXPECT_EQ(item.pathcruise, 0);
            }
        }
        // Items past the seven groups are cleared, the one past the array untouched.
        for (int i = 7 * m; i < c.n; ++i) {
            EXPECT_EQ(items[static_cast<size_t>(i)].week, 0) << i;
        }
        EXPECT_EQ(items[static_cast<size_t>(c.n)].week, '#');
        EXPECT_EQ(error, kUntouched);
    }
}
