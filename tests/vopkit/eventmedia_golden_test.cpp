// The exact requests of the event-path media exports (manual event snapshot plans, UAV tracking,
// checkpoint OSD), written by hand from the request forms, and how their replies fill the
// caller's records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "golden_fixture.h"
#include "record_text.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykeventmedia.h"

using goldentest::Put;
using logintest::kUntouched;
using recordtext::TextOf;

namespace {

// The snapshot get doubles its slashes and the set does not, while UAV tracking uses the doubled
// form for both. The paths are compared as text, so the forms cannot be swapped.
constexpr char kSnapGet[] = "//zuvapi//event//1//eventmanualsnap";
constexpr char kSnapSet[] = "/zuvapi/event/1/eventmanualsnap";
constexpr char kUav[] = "//zuvapi//event//uavtrack";

class EventMediaGolden : public goldentest::GoldenTest {
protected:
    // The lines of one plan under the list element.
    static std::vector<std::string> PlanLines(const std::string& type, const std::string& path,
                                              const std::string& enable, const std::string& vidrec,
                                              const std::string& index, const std::string& interval,
                                              const std::string& num, const std::string& time) {
        // The elements stand in the order they must be sent, which is not the order in which Plans
        // fills the record. All parameters are strings, so two swapped arguments would still
        // compile and only fail in the comparison.
        return {"\t<eventmanualsnap>",
                "\t\t<snaptype>" + type + "</snaptype>",
                "\t\t<savepathtype>" + path + "</savepathtype>",
                "\t\t<enable>" + enable + "</enable>",
                "\t\t<vidrecenable>" + vidrec + "</vidrecenable>",
                "\t\t<index>" + index + "</index>",
                "\t\t<snapinterval>" + interval + "</snapinterval>",
                "\t\t<snapnum>" + num + "</snapnum>",
                "\t\t<vidrectime>" + time + "</vidrectime>",
                "\t</eventmanualsnap>"};
    }

    // Fills all six plans whatever the count, because the set sends them all. The count is stored
    // unchecked, which lets a test ask for a value that must be refused.
    static TEventManualSnapInfo Plans(uint8_t count) {
        TEventManualSnapInfo info{};
        for (uint32_t i = 0; i < VYK_MANUALSNAP_PLANS; ++i) {
            TEventManualSnapItem& p = info.item[i];
            p.index = i + 1;
            // Only plan 1 is enabled and only plan 2 records video, so the two switches cannot be
            // mistaken for each other in the request.
            p.enable = i == 0 ? 1 : 0;
            Put(p.snaptype, "t" + std::to_string(i));
            p.snapnum = 3;
            p.snapinterval = 500;
            p.vidrecenable = i == 1 ? 7 : 0;  // any value not 0 is on
            p.vidrectime = 20;
            Put(p.savepathtype, "sd");
        }
        info.count = count;
        return info;
    }

    // A parameter record of the given checkpoints, each with the given number of lines.
    static std::unique_ptr<TCheckPointOsdParam> Osd(uint8_t channel,
                                                    const std::vector<uint8_t>& lines) {
        // Kept on the heap because the record embeds ten checkpoints of ten text lines each, which
        // is large for a stack frame.
        auto p = std::make_unique<TCheckPointOsdParam>();
        std::memset(p.get(), 0, sizeof(*p));
        p->channel = channel;
        p->curindex = 3;
        p->isshowname = 1;
        p->isshowplateno = 0;
        // A value other than 0 and 1, which must still go out as true.
        p->isshowdevnum = 2;
        p->isshowtime = 0;
        p->isshowuserdef = 1;
        p->count = static_cast<uint8_t>(lines.size());
        // The vector may hold at most ten entries, since each one fills a slot of the fixed array.
        // A count above that has to be set on the finished record.
        for (size_t i = 0; i < lines.size(); ++i) {
            TCheckPoint& c = p->checkpoint[i];
            Put(c.name, "Gate " + std::to_string(i + 1));
            // The ampersand must appear escaped in the request, so this text also covers the
            // escaping.
            Put(c.devnum, "D&" + std::to_string(i + 1));
            c.userdefcount = lines[i];
            // All ten lines get text whatever the count says, so a line sent beyond the count
            // would be visible in the request.
            for (size_t k = 0; k < VYK_CHECKPOINT_LINES; ++k) {
                Put(c.userdef[k].title, "T" + std::to_string(k));
                Put(c.userdef[k].content, "C" + std::to_string(k));
            }
        }
        return p;
    }
};

}  // namespace

TEST_F(EventMediaGolden, GetsAskWithTheLoginDocumentAlone) {
    LoggedIn();
    TEventManualSnapInfo snap{};
    TUavTrackInfo uav{};
    auto osd = std::make_unique<TCheckPointOsdInfo>();
    int32_t len = 0;
    // Each case gives a name, the call and the request it must produce. The two values at the end
    // are the result and the error code expected of every case; kUntouched means that a successful
    // call leaves the caller's error variable alone.
    ExpectEachSent(
        {
            {"snapshot plans",
             [&](int* e) { return VYK_GetEventManualSnap(&handle, &snap, &len, e); },
             Post(kSnapGet, "")},
            {"uav tracking", [&](int* e) { return VYK_GetUavTrack(&handle, &uav, e); },
             Post(kUav, "")},
            {"checkpoints of channel 1",
             [&](int* e) { return VYK_GetCheckPointOsd(&handle, 1, osd.get(), &len, e); },
             Post("//zuvapi//event//1//checkpointosd", "")},
            {"the channel's low 8 bits",
             [&](int* e) { return VYK_GetCheckPointOsd(&handle, 0x302, osd.get(), &len, e); },
             Post("//zuvapi//event//2//checkpointosd", "")},
        },
        1, kUntouched);
    // A missing record is refused with VYK_ERR_BUILD even for a get, although the request itself
    // carries nothing from the record.
    ExpectEachSent(
        {
            {"snapshot plans",
             [&](int* e) { return VYK_GetEventManualSnap(&handle, nullptr, &len, e); }, ""},
            {"uav tracking", [&](int* e) { return VYK_GetUavTrack(&handle, nullptr, e); }, ""},
            {"checkpoints",
             [&](int* e) { return VYK_GetCheckPointOsd(&handle, 1, nullptr, &len, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(EventMediaGolden, SnapshotPlanSetSendsAllSixPlansOnItsSingleSlashPath) {
    LoggedIn();
    // Builds the expected body. Only the time of plan 1 varies between the calls; the other five
    // plans keep 20.
    const auto request = [&](const std::string& firstTime) {
        // The size attribute repeats the record's count of 2 while six plans follow, so it does
        // not tell how many elements the list holds.
        std::vector<std::string> lines = {"<eventmanualsnaplist max=\"6\" size=\"2\">"};
        for (uint32_t i = 0; i < VYK_MANUALSNAP_PLANS; ++i) {
            const auto plan = PlanLines("t" + std::to_string(i), "sd", i == 0 ? "true" : "false",
                                        i == 1 ? "true" : "false", std::to_string(i + 1), "500",
                                        "3", i == 0 ? firstTime : "20");
            lines.insert(lines.end(), plan.begin(), plan.end());
        }
        lines.push_back("</eventmanualsnaplist>");
        return Feature(kSnapSet, "eventmanualsnapinfo", lines);
    };
    TEventManualSnapInfo two = Plans(2);
    // Differs from the 20 of the other plans, so the request shows that each plan sends its own
    // time.
    two.item[0].vidrectime = 30;
    ExpectEachSent({{"count 2", [&](int* e) { return VYK_SetEventManualSnap(&handle, &two, 0, e); },
                     request("30")}},
                   1, kUntouched);
    // Numbers go out signed; the camera refuses a negative time.
    two.item[0].vidrectime = 0xFFFFFFFFu;
    // 0xFFFFFFFF read as a signed 32-bit number is -1. The request is built and sent as usual, and
    // the refusal comes back as result 0 with error 4, not as a build error.
    ExpectEachSent({{"signed", [&](int* e) { return VYK_SetEventManualSnap(&handle, &two, 0, e); },
                     request("-1")}},
                   0, 4);

    // One more than the six plans of the record. The count is checked before anything is built
    // from it.
    const TEventManualSnapInfo seven = Plans(7);
    ExpectEachSent(
        {
            {"count 7", [&](int* e) { return VYK_SetEventManualSnap(&handle, &seven, 0, e); }, ""},
            {"null record", [&](int* e) { return VYK_SetEventManualSnap(&handle, nullptr, 0, e); },
             ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(EventMediaGolden, UavSetSendsOnlyForNonZeroLowBits) {
    LoggedIn();
    // Only the low 8 bits of the argument decide the word. 256 is 0x100 with a low byte of 0, so
    // it sends false; 0x101 leaves 1 and -1 leaves 0xFF, so both send true.
    const struct {
        int enable;
        const char* text;
    } cases[] = {{1, "true"}, {0, "false"}, {256, "false"}, {0x101, "true"}, {-1, "true"}};
    for (const auto& c : cases) {
        ExpectEachSent(
            {{c.text, [&](int* e) { return VYK_SetUavTrack(&handle, c.enable, e); },
              Feature(kUav, "uavtrackinfo", {"<enable>" + std::string(c.text) + "</enable>"})}},
            1, kUntouched);
    }
}

TEST_F(EventMediaGolden, CheckpointSetSendsSwitchesThenTheCountedCheckpoints) {
    LoggedIn();
    // Channel 2 travels in the record and ends up in the path. The first checkpoint sends three of
    // its ten filled lines, the second none.
    const auto osd = Osd(2, {3, 0});
    // Lines beyond a checkpoint's count, and checkpoints beyond the count, are not sent, even
    // when their counts are out of range.
    osd->checkpoint[2].userdefcount = 200;
    // The switches come first, in a fixed order, and the 2 in isshowdevnum has become true. A
    // checkpoint without lines still writes its userdeflist, as an empty element with size 0.
    const std::vector<std::string> lines = {
        "<curindex>3</curindex>",
        "<isshowname>true</isshowname>",
        "<isshowplateno>false</isshowplateno>",
        "<isshowdevnum>true</isshowdevnum>",
        "<isshowtime>false</isshowtime>",
        "<isshowuserdef>true</isshowuserdef>",
        "<checkpointlist max=\"10\" size=\"2\">",
        "\t<checkpoint>",
        "\t\t<name>Gate 1</name>",
        "\t\t<devnum>D&amp;1</devnum>",
        "\t\t<userdeflist max=\"10\" size=\"3\">",
        "\t\t\t<userdef>",
        "\t\t\t\t<title>T0</title>",
        "\t\t\t\t<content>C0</content>",
        "\t\t\t</userdef>",
        "\t\t\t<userdef>",
        "\t\t\t\t<title>T1</title>",
        "\t\t\t\t<content>C1</content>",
        "\t\t\t</userdef>",
        "\t\t\t<userdef>",
        "\t\t\t\t<title>T2</title>",
        "\t\t\t\t<content>C2</content>",
        "\t\t\t</userdef>",
        "\t\t</userdeflist>",
        "\t</checkpoint>",
        "\t<checkpoint>",
        "\t\t<name>Gate 2</name>",
        "\t\t<devnum>D&amp;2</devnum>",
        "\t\t<userdeflist max=\"10\" size=\"0\"/>",
        "\t</checkpoint>",
        "</checkpointlist>",
    };
    ExpectEachSent(
        {{"two checkpoints", [&](int* e) { return VYK_SetCheckPointOsd(&handle, osd.get(), 0, e); },
          Feature("/zuvapi/event/2/checkpointosd", "checkpointosdinfo", lines)}},
        1, kUntouched);

    // Without checkpoints the list element remains, with size 0, and the switches are sent as
    // before.
    const auto none = Osd(1, {});
    ExpectEachSent(
        {{"no checkpoint", [&](int* e) { return VYK_SetCheckPointOsd(&handle, none.get(), 0, e); },
          Feature("/zuvapi/event/1/checkpointosd", "checkpointosdinfo",
                  {"<curindex>3</curindex>", "<isshowname>true</isshowname>",
                   "<isshowplateno>false</isshowplateno>", "<isshowdevnum>true</isshowdevnum>",
                   "<isshowtime>false</isshowtime>", "<isshowuserdef>true</isshowuserdef>",
                   "<checkpointlist max=\"10\" size=\"0\"/>"})}},
        1, kUntouched);

    const auto eleven = Osd(1, std::vector<uint8_t>(10, 1));
    // Set by hand because Osd would write past the array if it were given eleven entries. The ten
    // real checkpoints are valid, so only the count can cause the refusal.
    eleven->count = 11;
    // The first checkpoint is valid and the second has one line too many, so the check must look
    // at every counted checkpoint and not just the first.
    const auto longLines = Osd(1, {1, 11});
    // Ten checkpoints of ten full lines whose every character must be escaped: more than the
    // largest buffer holds.
    const auto huge = Osd(1, std::vector<uint8_t>(10, 10));
    // Each line gets 64 + 128 ampersands, and each becomes five characters when escaped. A hundred
    // such lines come to about 96,000 characters, while all the counts stay within their limits.
    for (TCheckPoint& c : huge->checkpoint) {
        for (TCheckPointUserDef& l : c.userdef) {
            Put(l.title, std::string(64, '&'));
            Put(l.content, std::string(128, '&'));
        }
    }
    ExpectEachSent(
        {
            {"11 checkpoints",
             [&](int* e) { return VYK_SetCheckPointOsd(&handle, eleven.get(), 0, e); }, ""},
            {"11 lines",
             [&](int* e) { return VYK_SetCheckPointOsd(&handle, longLines.get(), 0, e); }, ""},
            {"a document beyond the buffer",
             [&](int* e) { return VYK_SetCheckPointOsd(&handle, huge.get(), 0, e); }, ""},
            {"null record", [&](int* e) { return VYK_SetCheckPointOsd(&handle, nullptr, 0, e); },
             ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(EventMediaGolden, SnapshotPlanRepliesFillAtMostSixPlans) {
    LoggedIn();
    // The elements come in another order than in the set request, and snapinterval and vidrectime
    // are left out. TRUE must be read as on and no as off.
    const auto plan = [](int index) {
        return "<eventmanualsnap><index>" + std::to_string(index) +
               "</index><enable>TRUE</enable><snaptype>jpeg</snaptype><snapnum>2</snapnum>"
               "<vidrecenable>no</vidrecenable><savepathtype>sd</savepathtype>"
               "</eventmanualsnap>";
    };
    std::string eight;
    for (int i = 1; i <= 8; ++i) {
        eight += plan(i);
    }
    // count is the announced number held within 0 to 6, and plans is how many slots really get
    // data. They part when 4 are announced and 2 present: the count stays 4, and the foreign
    // element between the plans is skipped. With 2 announced the third plan is ignored.
    const struct {
        const char* name;
        std::string reply;
        uint8_t count;
        int plans;  // plans filled
        bool lengthWritten;
    } cases[] = {
        {"two of three present",
         "<eventmanualsnapinfo><eventmanualsnaplist max=\"6\" size=\"2\">" + plan(1) + plan(2) +
             plan(3) + "</eventmanualsnaplist></eventmanualsnapinfo>",
         2, 2, true},
        {"eight announced and present",
         "<eventmanualsnapinfo><eventmanualsnaplist max=\"6\" size=\"8\">" + eight +
             "</eventmanualsnaplist></eventmanualsnapinfo>",
         6, 6, true},
        {"more announced than present",
         "<eventmanualsnapinfo><eventmanualsnaplist max=\"6\" size=\"4\">" + plan(1) + "<other/>" +
             plan(2) + "</eventmanualsnaplist></eventmanualsnapinfo>",
         4, 2, true},
        {"the count is the second attribute",
         "<eventmanualsnapinfo><eventmanualsnaplist size=\"2\">" + plan(1) +
             "</eventmanualsnaplist></eventmanualsnapinfo>",
         0, 0, true},
        {"a negative count",
         "<eventmanualsnapinfo><eventmanualsnaplist max=\"6\" size=\"-1\">" + plan(1) +
             "</eventmanualsnaplist></eventmanualsnapinfo>",
         0, 0, true},
        {"no list", "<eventmanualsnapinfo/>", 0, 0, true},
        {"no eventmanualsnapinfo", "<other/>", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetReply(kSnapGet, c.reply);
        TEventManualSnapInfo info;
        // The record starts full of 0x55, so the zeros expected in unused slots and in the count
        // must come from the call, even for a reply without the feature element.
        std::memset(&info, 0x55, sizeof(info));
        int32_t len = kUntouched;
        int error = kUntouched;
        ASSERT_EQ(VYK_GetEventManualSnap(&handle, &info, &len, &error), 1);
        // The length is the same 553 however many plans arrived. It is left alone only when the
        // feature element is missing, although the call still returns 1.
        EXPECT_EQ(len, c.lengthWritten ? 553 : kUntouched);
        EXPECT_EQ(info.count, c.count);
        for (int i = 0; i < VYK_MANUALSNAP_PLANS; ++i) {
            SCOPED_TRACE(i);
            const TEventManualSnapItem& p = info.item[i];
            if (i < c.plans) {
                EXPECT_EQ(uint32_t{p.index}, static_cast<uint32_t>(i + 1));
                EXPECT_EQ(p.enable, 1);
                EXPECT_EQ(TextOf(p.snaptype), "jpeg");
                EXPECT_EQ(uint32_t{p.snapnum}, 2u);
                EXPECT_EQ(p.vidrecenable, 0);
                EXPECT_EQ(TextOf(p.savepathtype), "sd");
            } else {
                // The whole slot is compared byte by byte, so a leftover 0x55 in any field would
                // be noticed.
                const TEventManualSnapItem zero{};
                EXPECT_EQ(std::memcmp(&p, &zero, sizeof(p)), 0);
            }
        }
    }
}

TEST_F(EventMediaGolden, UavGetLeavesTheByteWithoutAnAnswer) {
    LoggedIn();
    // Only an enable element changes the byte: TRUE gives 1 and any other word here gives 0, even
    // over an earlier 1. Without that element, or under another root, the 0x55 survives. The
    // record is thus not cleared first, unlike the snapshot plans, and the result 1 alone does not
    // prove that a value arrived.
    const struct {
        const char* reply;
        uint8_t before, after;
    } cases[] = {
        {"<uavtrackinfo><enable>TRUE</enable></uavtrackinfo>", 0, 1},
        {"<uavtrackinfo><enable>on</enable></uavtrackinfo>", 1, 0},
        {"<uavtrackinfo/>", 0x55, 0x55},
        {"<other><enable>true</enable></other>", 0x55, 0x55},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        camera->SetReply(kUav, c.reply);
        // The byte is preset for each case, so that a kept value can be told from a written one.
        TUavTrackInfo info{c.before};
        int error = kUntouched;
        ASSERT_EQ(VYK_GetUavTrack(&handle, &info, &error), 1);
        EXPECT_EQ(info.enable, c.after);
    }
}

TEST_F(EventMediaGolden, CheckpointRepliesFillAtMostTenCheckpointsOfTenLines) {
    LoggedIn();
    // The line count is both announced and present, so asking for 12 lines tests the limit with
    // real data. The content has 128 characters, to be read back without losing the last one.
    const auto point = [](const std::string& name, int lines) {
        std::string text = "<checkpoint><name>" + name + "</name><devnum>D" + name +
                           "</devnum><userdeflist max=\"10\" size=\"" + std::to_string(lines) +
                           "\">";
        for (int k = 0; k < lines; ++k) {
            text += "<userdef><title>t" + std::to_string(k) + "</title><content>" +
                    std::string(128, 'c') + "</content></userdef>";
        }
        return text + "</userdeflist></checkpoint>";
    };
    // Spelling varies on purpose: true, TRUE and True are on, whereas yes is off. The same
    // switches are put into each reply and must be read whatever happens to the list.
    const std::string switches =
        "<curindex>4</curindex><isshowname>true</isshowname><isshowplateno>TRUE</isshowplateno>"
        "<isshowdevnum>false</isshowdevnum><isshowtime>True</isshowtime>"
        "<isshowuserdef>yes</isshowuserdef>";
    const auto reply = [&](const std::string& list) {
        return "<checkpointosdinfo>" + switches + list + "</checkpointosdinfo>";
    };
    // Twelve checkpoints go with an announced eleven, so both numbers exceed the ten slots.
    std::string twelve;
    for (int i = 0; i < 12; ++i) {
        twelve += point("P" + std::to_string(i), 1);
    }
    // lines has one entry per checkpoint read, and its size is the count expected in the record.
    // With 1 announced and 2 present both are read, so here, unlike the snapshot list, a nonzero
    // number does not limit the reading. An announced 0, or no second attribute, reads none.
    const struct {
        const char* name;
        std::string reply;
        std::vector<uint8_t> lines;  // per checkpoint read
        bool lengthWritten;
    } cases[] = {
        {"three lines",
         reply("<checkpointlist max=\"10\" size=\"1\">" + point("P0", 3) + "</checkpointlist>"),
         {3},
         true},
        {"twelve lines",
         reply("<checkpointlist max=\"10\" size=\"1\">" + point("P0", 12) + "</checkpointlist>"),
         {10},
         true},
        {"eleven announced",
         reply("<checkpointlist max=\"10\" size=\"11\">" + twelve + "</checkpointlist>"),
         std::vector<uint8_t>(10, 1), true},
        {"fewer announced than present",
         reply("<checkpointlist max=\"10\" size=\"1\">" + point("P0", 0) + point("P1", 2) +
               "</checkpointlist>"),
         {0, 2},
         true},
        {"none announced",
         reply("<checkpointlist max=\"10\" size=\"0\">" + point("P0", 1) + "</checkpointlist>"),
         {},
         true},
        {"no list", reply(""), {}, true},
        {"no second attribute",
         reply("<checkpointlist size=\"1\">" + point("P0", 1) + "</checkpointlist>"),
         {},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is stored under the doubled-slash path of channel 1, which must match the path
        // of the get below exactly.
        camera->SetReply("//zuvapi//event//1//checkpointosd", c.reply);
        auto info = std::make_unique<TCheckPointOsdInfo>();
        // The 0x55 pattern shows which bytes the call really clears or fills.
        std::memset(info.get(), 0x55, sizeof(*info));
        int32_t len = kUntouched;
        int error = kUntouched;
        ASSERT_EQ(VYK_GetCheckPointOsd(&handle, 1, info.get(), &len, &error), 1);
        // The length is a fixed 20720 for any number of checkpoints, and also when the list is
        // missing altogether. It stays unwritten when the list is there without a second
        // attribute.
        EXPECT_EQ(len, c.lengthWritten ? 20720 : kUntouched);
        EXPECT_EQ(info->curindex, 4u);
        EXPECT_EQ(info->isshowname, 1);
        EXPECT_EQ(info->isshowplateno, 1);
        EXPECT_EQ(info->isshowdevnum, 0);
        EXPECT_EQ(info->isshowtime, 1);
        EXPECT_EQ(info->isshowuserdef, 0);
        // Stops the test on a wrong count, since the loop below judges every slot by the expected
        // number of checkpoints.
        ASSERT_EQ(info->count, c.lines.size());
        for (size_t i = 0; i < VYK_CHECKPOINTS; ++i) {
            SCOPED_TRACE(i);
            const TCheckPoint& p = info->checkpoint[i];
            // Slots past the last checkpoint read must be zero in every byte, their line counts
            // included. The loop then moves on, as there is no text to compare.
            if (i >= c.lines.size()) {
                const std::vector<char> zero(sizeof(TCheckPoint), 0);
                EXPECT_EQ(std::memcmp(&p, zero.data(), sizeof(p)), 0);
                continue;
            }
            EXPECT_EQ(TextOf(p.name), "P" + std::to_string(i));
            EXPECT_EQ(TextOf(p.devnum), "DP" + std::to_string(i));
            // The stored count is the number of lines kept, so twelve lines in the reply give 10
            // here.
            EXPECT_EQ(p.userdefcount, c.lines[i]);
            for (size_t k = 0; k < c.lines[i]; ++k) {
                EXPECT_EQ(TextOf(p.userdef[k].title), "t" + std::to_string(k));
                // The full 128 characters must come back, so the last one may not be given up for
                // a terminating zero.
                EXPECT_EQ(TextOf(p.userdef[k].content), std::string(128, 'c'));
            }
        }
    }
}
