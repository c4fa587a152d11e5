// The simulated camera's PTZ: the commands of the whole vocabulary move and change its state,
// a command whose values do not suit its event is malformed, and the state survives its section.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devsim/ptz_model.h"
#include "model_requests.h"

namespace {

using devsim::kMalformedStatus;
using devsim::kPtzRefusedStatus;
using devsim::PtzState;

constexpr char kCommandPath[] = "//zuvapi//video//ptz";
// Recording a pattern is served here and not on the command path; an event sent to the wrong one
// of the two is malformed.
constexpr char kRecordPath[] = "//zuvapi//video//ptz//patterns//stare";

// Send() posts one command and reduces the reply to a number; State() reads the result back out of
// the model. A test therefore checks both what the camera answered and what it did.
class ModelPtz : public modeltest::ModelFamilyTest {
protected:
    // Posts the command; its status (1 for a reply "200 OK", else the reply's statuscode).
    uint32_t Send(const std::string& event, const std::string& values,
                  const char* path = kCommandPath) {
        // The event goes before its values; a body that has values but no event is not accepted.
        const devsim::ModelReply reply =
            Ask("POST", path,
                modeltest::Body("ptzparam", "<ptzevent>" + event + "</ptzevent>" + values));
        if (reply.status == "200 OK") {
            return 1;
        }
        const size_t at = reply.body.find("<statuscode>");
        // 12 is the length of "<statuscode>", and std::stoul stops at the first character that is
        // not a digit, so the closing tag does no harm. A reply without the element gives 0, which
        // cannot be mistaken for the 1 of success.
        return at == std::string::npos ? 0 : std::stoul(reply.body.substr(at + 12));
    }
    // Returns a copy as of now, so a test has to call it again after each command whose effect it
    // wants to see.
    PtzState State() const { return devsim::PtzOf(model); }
};

}  // namespace

TEST_F(ModelPtz, PresetsAreSetCalledAndDeleted) {
    // Positions are held in tenths, so with a multiplier of 10 the numbers are stored as sent: 100
    // and -50.
    ASSERT_EQ(Send("ptposion_set", "<x mutiple=\"10\">100</x><y mutiple=\"10\">-50</y>"), 1u);
    ASSERT_EQ(Send("zoomratio_set", "<zoomratio>12</zoomratio>"), 1u);
    ASSERT_EQ(Send("preset_set", "<preset>3</preset><name>gate</name>"), 1u);
    // Moves away from the stored place, so that the call below has to bring back pan, tilt and
    // zoom.
    ASSERT_EQ(Send("ptposion_set", "<x mutiple=\"10\">0</x><y mutiple=\"10\">0</y>"), 1u);
    ASSERT_EQ(Send("zoomratio_set", "<zoomratio>1</zoomratio>"), 1u);

    ASSERT_EQ(Send("preset_call", "<preset>3</preset>"), 1u);
    PtzState s = State();
    EXPECT_EQ(s.pan, 100);
    EXPECT_EQ(s.tilt, -50);
    EXPECT_EQ(s.zoom, 12);
    EXPECT_EQ(s.presets.at(3).name, "gate");

    // A preset that was never set is refused with kPtzRefusedStatus, as is setting preset 0: the
    // command is well formed but cannot be carried out.
    EXPECT_EQ(Send("preset_call", "<preset>4</preset>"), kPtzRefusedStatus);
    EXPECT_EQ(Send("preset_set", "<preset>0</preset><name>none</name>"), kPtzRefusedStatus);
    ASSERT_EQ(Send("preset_del", "<preset>3</preset>"), 1u);
    EXPECT_TRUE(State().presets.empty());
    EXPECT_EQ(Send("preset_call", "<preset>3</preset>"), kPtzRefusedStatus);
}

TEST_F(ModelPtz, ACruiseStartsAtItsFirstPointAndStops) {
    // Writes the state straight into the model. Preset 2 has pan 900, tilt 30 and zoom 4; cruise 5
    // stops at preset 2 for 10 and then at preset 7 for 20. Preset 7 is not stored, which does not
    // keep the cruise from starting at its first point.
    PtzState seeded;
    seeded.presets[2] = {"door", 900, 30, 4};
    seeded.cruises[5] = {{2, 10}, {7, 20}};
    devsim::SetPtz(model, seeded);

    EXPECT_EQ(Send("pathcruise_start", "<cruisepath>6</cruisepath>"), kPtzRefusedStatus);
    ASSERT_EQ(Send("pathcruise_start", "<cruisepath>5</cruisepath>"), 1u);
    PtzState s = State();
    EXPECT_EQ(s.cruising, 5u);
    EXPECT_EQ(s.motion, "pathcruise");
    // The camera stands at preset 2, the first point of the cruise, as soon as the start is
    // answered.
    EXPECT_EQ(s.pan, 900);
    EXPECT_EQ(s.zoom, 4);
    // Stopping another cruise leaves this one running.
    ASSERT_EQ(Send("pathcruise_stop", "<cruisepath>1</cruisepath>"), 1u);
    EXPECT_EQ(State().cruising, 5u);
    ASSERT_EQ(Send("pathcruise_stop", "<cruisepath>5</cruisepath>"), 1u);
    // 0 means that no cruise is running, and the motion is cleared along with it.
    EXPECT_EQ(State().cruising, 0u);
    EXPECT_EQ(State().motion, "");
}

TEST_F(ModelPtz, PositionsAreScaledByTheirMultiplierAndHeldInRange) {
    // The cases run in order on one model, so an axis that a command does not name keeps its
    // earlier value: tiltposion_set still expects pan 455. A value is stored as value * 10 /
    // multiplier: 4550 at 100 gives 455 and -30 at 1 gives -300. Pan wraps round at 3600, so -10
    // becomes 3590, while tilt stops at 900 (2000 becomes 900) and zoom stays within 1 to 999
    // (5000 becomes 999, -3 becomes 1).
    const struct {
        const char* event;
        std::string values;
        int32_t pan, tilt, zoom;
    } cases[] = {
        {"panposion_set", "<x mutiple=\"100\">4550</x>", 455, 0, 1},
        {"tiltposion_set", "<y mutiple=\"1\">-30</y>", 455, -300, 1},
        {"ptposion_set", "<x mutiple=\"10\">-10</x><y mutiple=\"10\">2000</y>", 3590, 900, 1},
        {"ptz_set", "<x mutiple=\"10\">10</x><y mutiple=\"10\">20</y><zoomratio>30</zoomratio>", 10,
         20, 30},
        {"tessaly_set_ptzangle",
         "<x mutiple=\"1\">1</x><y mutiple=\"1\">2</y><zoomratio>5000</zoomratio>", 10, 20, 999},
        {"tessaly_set_ptmove",
         "<x mutiple=\"10\">7</x><y mutiple=\"10\">8</y><zoomratio>-3</zoomratio>"
         "<panspeed>20</panspeed><tilspeed>30</tilspeed>",
         7, 8, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        ASSERT_EQ(Send(c.event, c.values), 1u);
        const PtzState s = State();
        EXPECT_EQ(s.pan, c.pan);
        EXPECT_EQ(s.tilt, c.tilt);
        EXPECT_EQ(s.zoom, c.zoom);
    }
    // The speed came with the last case, the one move here that carries speeds.
    EXPECT_EQ(State().tiltSpeed, 30u);
}

TEST_F(ModelPtz, LimitsAndPatternsFollowTheirEvents) {
    ASSERT_EQ(Send("manuallimitswitch_set", "<mode>open</mode>"), 1u);
    ASSERT_EQ(Send("scanlimitswitch_set", "<mode>close</mode>"), 1u);
    EXPECT_TRUE(State().keyLimit);
    EXPECT_FALSE(State().scanLimit);

    // Recording goes to its own path; a pattern plays once recorded.
    EXPECT_EQ(Send("syncscan_preview", "<scanpath>2</scanpath>"), kPtzRefusedStatus);
    ASSERT_EQ(Send("syncscan_rec", "<scanpath>2</scanpath>", kRecordPath), 1u);
    EXPECT_EQ(State().recording, 2u);
    ASSERT_EQ(Send("syncscan_stoprec", "<scanpath>2</scanpath>", kRecordPath), 1u);
    // The same preview was refused before the recording; the pattern can be played now that it has
    // been recorded and the recording stopped.
    ASSERT_EQ(Send("syncscan_preview", "<scanpath>2</scanpath>"), 1u);
    EXPECT_EQ(State().motion, "syncscan");
    ASSERT_EQ(Send("syncscan_stoppreview", "<scanpath>2</scanpath>"), 1u);
    EXPECT_EQ(State().motion, "");
    ASSERT_EQ(Send("syncscan_delete", "<scanpath>2</scanpath>"), 1u);
    EXPECT_TRUE(State().patterns.empty());
    // The preview refused above does not count: the model's counter goes up for malformed
    // commands, not for well-formed ones it cannot carry out.
    EXPECT_EQ(model.Rejected(), 0u);
}

TEST_F(ModelPtz, CommandsWhoseValuesDoNotSuitTheirEventAreMalformed) {
    const struct {
        const char* name;
        const char* event;
        std::string values;
        // Cases that give no path go to the command path; the last one names the recording path,
        // where a preview does not belong.
        const char* path = kCommandPath;
    } cases[] = {
        {"missing tilt speed", "moveup", "<panspeed>1</panspeed>"},
        {"speeds swapped", "moveup", "<tilspeed>1</tilspeed><panspeed>1</panspeed>"},
        {"tilt speed with a zoom", "zoomtele", "<ispspeed>1</ispspeed><tilspeed>1</tilspeed>"},
        {"a word for a speed", "moveup", "<panspeed>fast</panspeed><tilspeed>1</tilspeed>"},
        {"a negative speed", "zoomtele", "<ispspeed>-1</ispspeed>"},
        {"values after a stop", "movestop", "<panspeed>1</panspeed>"},
        {"a point beyond a byte", "gotopoint", "<x>256</x><y>0</y>"},
        {"an attribute on a point", "gotopoint", "<x mutiple=\"1\">1</x><y>0</y>"},
        {"a position without multiplier", "panposion_set", "<x>1</x>"},
        {"a multiplier of 0", "panposion_set", "<x mutiple=\"0\">1</x>"},
        {"a wiper half open", "wiper_set", "<mode>ajar</mode>"},
        {"a name without preset_set", "preset_call", "<preset>1</preset><name>a</name>"},
        {"recording on the command path", "syncscan_rec", "<scanpath>1</scanpath>"},
        {"preview on the recording path", "syncscan_preview", "<scanpath>1</scanpath>",
         kRecordPath},
    };
    size_t rejected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Send(c.event, c.values, c.path), kMalformedStatus);
        // Each malformed command must raise the model's counter by exactly one.
        EXPECT_EQ(model.Rejected(), ++rejected);
    }
    // Without an event first.
    const devsim::ModelReply reply =
        Ask("POST", kCommandPath, modeltest::Body("ptzparam", "<panspeed>1</panspeed>"));
    EXPECT_NE(reply.status, "200 OK");
    // None of the malformed commands was counted as carried out.
    EXPECT_EQ(State().commands, 0u);
}

// Writes a state to channel 2 and reads it back, with values picked to trip a careless encoding,
// then checks that channel 1 was not touched and that a reset empties channel 2.
TEST_F(ModelPtz, TheStateSurvivesItsSectionAndAResetClearsIt) {
    PtzState s;
    s.pan = 1234;
    s.tilt = -56;
    s.motion = "scan";
    s.wiper = true;
    // The name holds a blank and a slash, and the slash also parts the names in the model's value
    // paths, so it must come back unharmed.
    s.presets[1] = {"a b/c", 1, -2, 3};
    // A preset with an empty name and zero positions is still a preset and must not be dropped;
    // the size check below counts it.
    s.presets[200] = {"", 0, 0, 1};
    s.presets[12] = {"twelve", 12, 12, 12};  // its entries sort between those of 1 and 200
    // Visits preset 1 twice, so points have to keep their order and their repeats; the third must
    // come back with its own stay time of 7.
    s.cruises[3] = {{1, 5}, {200, 6}, {1, 7}};
    s.patterns[4] = true;
    // An entry that is false differs from no entry, and the comparison of the whole map below
    // tells them apart.
    s.patterns[1] = false;
    devsim::SetPtz(model, s, 2);
    const PtzState back = devsim::PtzOf(model, 2);
    EXPECT_EQ(back.pan, 1234);
    EXPECT_EQ(back.tilt, -56);
    EXPECT_EQ(back.motion, "scan");
    EXPECT_TRUE(back.wiper);
    ASSERT_EQ(back.presets.size(), 3u);
    EXPECT_EQ(back.presets.at(1).name, "a b/c");
    EXPECT_EQ(back.presets.at(12).zoom, 12);
    EXPECT_EQ(back.presets.at(1).tilt, -2);
    ASSERT_EQ(back.cruises.at(3).size(), 3u);
    EXPECT_EQ(back.cruises.at(3)[1].preset, 200u);
    EXPECT_EQ(back.cruises.at(3)[2].staytime, 7u);
    EXPECT_EQ(back.patterns, s.patterns);
    // The commands move the first channel only.
    EXPECT_EQ(devsim::PtzOf(model).pan, 0);

    model.Reset();
    EXPECT_EQ(devsim::PtzOf(model, 2).pan, 0);
    EXPECT_TRUE(devsim::PtzOf(model, 2).presets.empty());
}
