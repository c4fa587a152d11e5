// The alarm-input, alarm-output and exception exports through the loaded library against the
// simulated camera: what is set is read back field by field, and hostile replies end in an
// error code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "vopkit/vykalarm.h"
#include "vopkit/vykerror.h"

using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using GetAlarmInFn = int (*)(int*, const char*, TAlarmInInfo*, int, char*, int*, int*);
using SetAlarmInFn = int (*)(int*, const TAlarmInInfo*, int, int*);
using AlarmOutFn = int (*)(int*, TAlarmOutInfo*, int, int*);
using SetAlarmOutFn = int (*)(int*, const TAlarmOutInfo*, int, int*);
using GetExceptTypeFn = int (*)(int*, char*, int, int*);
using GetExceptFn = int (*)(int*, const char*, TExceptInfo*, int, char*, int*, int*);
using SetExceptFn = int (*)(int*, const TExceptInfo*, int, int*);

// The trailing 1 is not the number of the input: the hostile test sets its faults on this path,
// asks for input "2" and expects alarmnum 2 back.
constexpr char kAlarmInPath[] = "/zuvapi/event/alarmin/1";
constexpr char kAlarmOutPath[] = "/zuvapi/event/alarmout/1";
constexpr char kExceptPath[] = "/zuvapi/event/exception";
constexpr char kExceptTypePath[] = "/zuvapi/event/exception/type";
constexpr int kNoSuchItem = 5;  // the camera's status for an input or type it lacks

class E2eAlarm : public e2etest::E2eCamera {
protected:
    void SetUp() override {
        // This override replaces the base SetUp, so the base has to be called explicitly, here
        // ahead of the lookups. Each lookup goes by name alone, so an alias and its export must be
        // changed together.
        E2eCamera::SetUp();
        getAlarmIn = Sym<GetAlarmInFn>("VYK_GetAlarmIn");
        setAlarmIn = Sym<SetAlarmInFn>("VYK_SetAlarmIn");
        getAlarmOut = Sym<AlarmOutFn>("VYK_GetAlarmOut");
        setAlarmOut = Sym<SetAlarmOutFn>("VYK_SetAlarmOut");
        getExceptType = Sym<GetExceptTypeFn>("VYK_GetExceptType");
        getExcept = Sym<GetExceptFn>("VYK_GetExcept");
        setExcept = Sym<SetExceptFn>("VYK_SetExcept");
    }
    GetAlarmInFn getAlarmIn = nullptr;
    SetAlarmInFn setAlarmIn = nullptr;
    AlarmOutFn getAlarmOut = nullptr;
    SetAlarmOutFn setAlarmOut = nullptr;
    GetExceptTypeFn getExceptType = nullptr;
    GetExceptFn getExcept = nullptr;
    SetExceptFn setExcept = nullptr;
};

// A record between guard bytes that no call may touch; read through copies.
template <typename T>
using Guarded = e2etest::GuardedRecord<T>;

// A linkage block with every flag and target set from a seed.
TLinkModeInfo Link(uint32_t seed, uint32_t a1Count) {
    // Bits 0 to 6 of the seed become the seven flags: 0x7F turns all of them on, 0x15 gives
    // uploadcenter, audioout and snap. Fields not assigned below stay zero.
    TLinkModeInfo l{};
    l.uploadcenter = seed & 1;
    l.showosd = (seed >> 1) & 1;
    l.audioout = (seed >> 2) & 1;
    l.rec = (seed >> 3) & 1;
    l.snap = (seed >> 4) & 1;
    l.smtp = (seed >> 5) & 1;
    l.ptzEnable = (seed >> 6) & 1;
    // The cast keeps the low byte: seed 0x15 gives 221, while 0x7F gives 327, stored as 71.
    l.ptzPreset = static_cast<uint8_t>(200 + seed);
    // The caller must keep a1Count within the five entries that ExpectLinkEqual walks; the tests
    // pass 0 to 5. Indices count down near the top of the 16-bit range, so seed 0x7F yields 65408,
    // 65407 and so on, which makes a swapped item visible.
    for (uint32_t i = 0; i < a1Count; ++i) {
        l.a1[i] = {static_cast<uint8_t>((seed + i) % 2), static_cast<uint16_t>(65535 - i - seed)};
    }
    l.a1Count = a1Count;
    return l;
}

// The a1 items and flags common to every variant, compared field by field.
void ExpectLinkEqual(const TLinkModeInfo& got, const TLinkModeInfo& want) {
    // smtp and the ptz fields are left out because the setters differ in them: an alarm input
    // reads back without smtp, an exception with ptzEnable at 0. The set-and-read-back tests check
    // those two flags themselves.
    EXPECT_EQ(got.uploadcenter, want.uploadcenter);
    EXPECT_EQ(got.showosd, want.showosd);
    EXPECT_EQ(got.audioout, want.audioout);
    EXPECT_EQ(got.rec, want.rec);
    EXPECT_EQ(got.snap, want.snap);
    // A wrong count ends this helper but not the calling test, since a fatal assertion only
    // returns from the function it stands in.
    ASSERT_EQ(+got.a1Count, +want.a1Count);
    for (uint32_t i = 0; i < 5; ++i) {
        // All five entries are looked at, not just the counted ones: with a count of 2, entries 2
        // to 4 must be zero, so leftover or fill bytes are caught.
        EXPECT_EQ(got.a1[i].enable, i < want.a1Count ? want.a1[i].enable : 0) << i;
        EXPECT_EQ(+got.a1[i].index, i < want.a1Count ? want.a1[i].index : 0) << i;
    }
    EXPECT_EQ(got.otherPtz, 0);
    EXPECT_EQ(got.otherPreset, 0);
}

}  // namespace

// error gets its marker once and is compared after the last successful get, so that one check
// covers every successful call before it. The refusals come last because they overwrite it.
TEST_F(E2eAlarm, AlarmInputsByNumberAreSetAndReadBack) {
    char cap[VYK_ALARMIN_CAP_BYTES];
    int capLen = -1;
    int error = kUntouched;
    TAlarmInInfo info;
    std::memset(&info, 0x5A, sizeof info);
    ASSERT_EQ(getAlarmIn(&handle, "2", &info, sizeof info, cap, &capLen, &error), 1);
    EXPECT_EQ(info.enabled, 0);
    EXPECT_EQ(+info.alarmnum, 2u);
    EXPECT_EQ(TextOf(info.alarmname), "Input 2");
    EXPECT_EQ(TextOf(info.alarmtype), "NO");
    EXPECT_EQ(TextOf(info.copyto), "");
    EXPECT_EQ(+info.linkMode.a1Count, 1u);
    EXPECT_EQ(+info.linkMode.a1[0].index, 1);
    // The text strings together opening tags with their attributes. Here size is the current
    // number of a1 items and max the limit; capLen counts the characters without the terminator.
    const std::string caps =
        R"(<alarmnum min="1" max="2" ><alarmtype opt="NO,NC" ><a1list size="1" max="5" >)";
    EXPECT_EQ(std::string(cap), caps);
    EXPECT_EQ(capLen, static_cast<int>(caps.size()));

    // A get followed by a set of the unchanged record leaves the camera as it was.
    const auto before = camera->Model().Section("alarmin#2");
    ASSERT_EQ(setAlarmIn(&handle, &info, 0, &error), 1);
    EXPECT_EQ(camera->Model().Section("alarmin#2").size(), before.size());

    // The rows cover a1 counts of 5, 0 and 2, a name of 32 characters, which is where a get cuts
    // longer ones, and markup characters that must survive the trip. Input 1 is written again
    // last, after input 2, for the check that follows the loop.
    const struct {
        const char* number;
        uint32_t seed;
        uint32_t a1Count;
        std::string name;
    } cases[] = {
        {"1", 0x7F, 5, std::string(32, 'n')},
        {"2", 0x15, 0, "Gate & <yard>"},
        {"1", 0x2A, 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        TAlarmInInfo set{};
        set.enabled = c.seed & 1;
        set.alarmnum = static_cast<uint32_t>(std::stoul(c.number));
        PutText(set.alarmname, c.name);
        PutText(set.alarmtype, "NC");
        PutText(set.copyto, "2");
        set.linkMode = Link(c.seed, c.a1Count);
        ASSERT_EQ(setAlarmIn(&handle, &set, 0, &error), 1);
        Guarded<TAlarmInInfo> g;
        ASSERT_EQ(
            getAlarmIn(&handle, c.number, g.ptr(), sizeof(*g.ptr()), nullptr, nullptr, &error), 1);
        EXPECT_TRUE(g.GuardsKept());
        EXPECT_EQ(g.info().enabled, set.enabled);
        EXPECT_EQ(+g.info().alarmnum, +set.alarmnum);
        EXPECT_EQ(TextOf(g.info().alarmname), c.name);
        EXPECT_EQ(TextOf(g.info().alarmtype), "NC");
        EXPECT_EQ(TextOf(g.info().copyto), "");  // only sent
        ExpectLinkEqual(g.info().linkMode, set.linkMode);
        EXPECT_EQ(g.info().linkMode.ptzEnable, set.linkMode.ptzEnable);
        EXPECT_EQ(g.info().linkMode.ptzPreset, set.linkMode.ptzPreset);
        // Seeds 0x7F and 0x2A do turn smtp on in the record, so a zero here shows that the flag
        // was dropped on the way.
        EXPECT_EQ(g.info().linkMode.smtp, 0);  // the set does not carry it
    }
    // The inputs are kept apart.
    ASSERT_EQ(getAlarmIn(&handle, "2", &info, sizeof info, nullptr, nullptr, &error), 1);
    EXPECT_EQ(TextOf(info.alarmname), "Gate & <yard>");
    EXPECT_EQ(error, kUntouched);

    // An input the camera lacks, or "all" where it wants a number: its status, record untouched.
    for (const char* number : {"9", "all"}) {
        Guarded<TAlarmInInfo> g;
        // Reset each round because the first get stored a real length here; -1 afterwards shows
        // that the refused call wrote none.
        capLen = -1;
        EXPECT_EQ(getAlarmIn(&handle, number, g.ptr(), sizeof(*g.ptr()), cap, &capLen, &error), 0);
        EXPECT_EQ(error, kNoSuchItem);
        EXPECT_EQ(g.info().enabled, '#');
        EXPECT_EQ(capLen, -1);
    }
}

TEST_F(E2eAlarm, AlarmOutputIsSetAndReadBackWithinTheCallersSize) {
    int error = kUntouched;
    TAlarmOutInfo out{};
    ASSERT_EQ(getAlarmOut(&handle, &out, sizeof out, &error), 1);
    EXPECT_EQ(TextOf(out.type), "NO");
    EXPECT_EQ(TextOf(out.delay), "10");

    // The order matters: the last pair stays in the camera and is what the 8-byte get below reads.
    // Its 31 nines are the longest delay a get returns, as the hostile test shows.
    for (const auto& [type, delay] :
         {std::pair<std::string, std::string>{"NC", "300"}, {"NO", std::string(31, '9')}}) {
        TAlarmOutInfo set{};
        PutText(set.type, type);
        PutText(set.delay, delay);
        ASSERT_EQ(setAlarmOut(&handle, &set, 0, &error), 1);
        Guarded<TAlarmOutInfo> g;
        ASSERT_EQ(getAlarmOut(&handle, g.ptr(), sizeof(*g.ptr()), &error), 1);
        EXPECT_TRUE(g.GuardsKept());
        EXPECT_EQ(TextOf(g.info().type), type);
        EXPECT_EQ(TextOf(g.info().delay), delay);
    }
    // A shorter record: delay ends at the caller's size, the bytes after it are not written.
    Guarded<TAlarmOutInfo> g;
    // Of the 8 bytes, type takes four (three characters and a terminator) and four remain for
    // delay, which makes three nines and a terminator. delay[4] is therefore the first byte past
    // the caller's size.
    ASSERT_EQ(getAlarmOut(&handle, g.ptr(), 8, &error), 1);
    EXPECT_EQ(TextOf(g.info().type), "NO");
    EXPECT_EQ(std::string(g.info().delay, 4), std::string("999\0", 4));
    EXPECT_EQ(g.info().delay[4], '#');
    EXPECT_EQ(error, kUntouched);
}

TEST_F(E2eAlarm, ExceptionsByTypeAreSetAndReadBack) {
    int error = kUntouched;
    char types[128];
    ASSERT_EQ(getExceptType(&handle, types, sizeof types, &error), 1);
    EXPECT_EQ(std::string(types), "diskfull,diskerror,netbroken,ipconflict,illegalaccess");
    // A small buffer takes what fits.
    char small[8 + 4];
    std::memset(small, '#', sizeof small);
    ASSERT_EQ(getExceptType(&handle, small, 8, &error), 1);
    // A size of 8 leaves seven characters and the terminator, so the cut can fall in the middle of
    // a name.
    EXPECT_EQ(std::string(small), "diskful");
    EXPECT_EQ(small[8], '#');

    const char* kTypes[] = {"diskfull", "netbroken", "illegalaccess"};
    // The seed runs 33, 44, 55, which gives a1 counts of 3, 2 and 1. All three have bit 5 set and
    // bit 6 clear, so smtp must come back as 1 and ptzEnable as 0.
    uint32_t seed = 0x21;
    for (const char* type : kTypes) {
        SCOPED_TRACE(type);
        TExceptInfo set{};
        set.enabled = 1;
        PutText(set.type, type);
        set.linkMode = Link(seed, seed % 6);
        ASSERT_EQ(setExcept(&handle, &set, 0, &error), 1);
        Guarded<TExceptInfo> g;
        char cap[VYK_EXCEPT_CAP_BYTES];
        int capLen = -1;
        ASSERT_EQ(getExcept(&handle, type, g.ptr(), sizeof(*g.ptr()), cap, &capLen, &error), 1);
        EXPECT_TRUE(g.GuardsKept());
        EXPECT_EQ(g.info().enabled, 1);
        EXPECT_EQ(TextOf(g.info().type), type);
        ExpectLinkEqual(g.info().linkMode, set.linkMode);
        EXPECT_EQ(g.info().linkMode.smtp, set.linkMode.smtp);
        EXPECT_EQ(g.info().linkMode.ptzEnable, 0);
        // For an exception the text holds the a1 list alone, and its size follows the record just
        // set, such as size="3" for the first type.
        const std::string caps = "<a1list size=\"" + std::to_string(seed % 6) + "\" max=\"5\" >";
        EXPECT_EQ(std::string(cap), caps);
        EXPECT_EQ(capLen, static_cast<int>(caps.size()));
        seed += 0x0B;
    }
    EXPECT_EQ(error, kUntouched);

    // The record's type is the caller's text even when the reply names another.
    camera->Model().SetValue("exception#diskfull", "type", "netbroken");
    TExceptInfo got{};
    ASSERT_EQ(getExcept(&handle, "diskfull", &got, sizeof got, nullptr, nullptr, &error), 1);
    EXPECT_EQ(TextOf(got.type), "diskfull");

    // A type the camera refuses: its status, the record untouched.
    Guarded<TExceptInfo> g;
    EXPECT_EQ(getExcept(&handle, "fire", g.ptr(), sizeof(*g.ptr()), nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, kNoSuchItem);
    EXPECT_EQ(g.info().enabled, '#');
}

// Gets and sets of an alarm input and an exception on two threads at once: each set carries the
// a1 items of its own record.
TEST_F(E2eAlarm, ConcurrentCallsKeepTheirOwnLinkage) {
    // Within a round the threads never use the same count: 1 + r % 5 climbs from 1 to 5 while 4 -
    // r % 5 falls from 4 to 0, for example 3 against 2 when r is 2. The seeds differ by 7, so the
    // indices differ as well, and a list that crossed over fails the comparison.
    constexpr int kRounds = 20;
    auto alarmIn = [&] {
        for (int r = 0; r < kRounds; ++r) {
            TAlarmInInfo set{};
            set.alarmnum = 1;
            set.linkMode = Link(static_cast<uint32_t>(r), 1 + r % 5);
            int error = kUntouched;
            // A fatal assertion in here ends this lambda only; the other thread runs on and both
            // are still joined.
            ASSERT_EQ(setAlarmIn(&handle, &set, 0, &error), 1);
            TAlarmInInfo got{};
            ASSERT_EQ(getAlarmIn(&handle, "1", &got, sizeof got, nullptr, nullptr, &error), 1);
            ExpectLinkEqual(got.linkMode, set.linkMode);
        }
    };
    auto except = [&] {
        for (int r = 0; r < kRounds; ++r) {
            TExceptInfo set{};
            PutText(set.type, "ipconflict");
            set.linkMode = Link(static_cast<uint32_t>(r + 7), 4 - r % 5);
            int error = kUntouched;
            ASSERT_EQ(setExcept(&handle, &set, 0, &error), 1);
            TExceptInfo got{};
            ASSERT_EQ(getExcept(&handle, "ipconflict", &got, sizeof got, nullptr, nullptr, &error),
                      1);
            ExpectLinkEqual(got.linkMode, set.linkMode);
        }
    };
    std::thread a(alarmIn);
    std::thread b(except);
    // Both threads use the fixture's members, so they must finish before the test does. Destroying
    // a thread that is still joinable would also terminate the program.
    a.join();
    b.join();
}

TEST_F(E2eAlarm, SetExceptReportsAFailedExchangeAsTen) {
    // With the camera gone the exchange itself fails, so the code comes from the library and not
    // from a reply. camera is empty from here on and must not be used again in this test.
    camera.reset();
    TExceptInfo set{};
    PutText(set.type, "diskfull");
    int error = kUntouched;
    EXPECT_EQ(setExcept(&handle, &set, 0, &error), 0);
    EXPECT_EQ(error, VYK_ERR_SEND_EXCEPT);
    // Every other export keeps 9.
    TAlarmOutInfo out{};
    // error still holds the exception code from the call above, so finding the other code proves
    // that this call wrote its own.
    EXPECT_EQ(setAlarmOut(&handle, &out, 0, &error), 0);
    EXPECT_EQ(error, VYK_ERR_SEND);
}

TEST_F(E2eAlarm, HostileAlarmInRepliesGiveAnErrorOrABoundedRecord) {
    // Rows with result 0 stop after the guard check, so their last four columns are not read. In
    // the others the record is bounded while the capability text repeats the reply: 9 announced
    // items give a count of 5 but size="9", and a text of 100 characters is cut to 32 in the name
    // but stays whole in opt. Words in place of numbers become 0 in the record. The name length 7
    // is that of "Input 2".
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;
        int error;
        uint32_t a1Count;
        size_t nameLength;
        uint32_t alarmnum;
        std::string caps;
    } cases[] = {
        {"error status", {.errorStatus = 6}, 0, 6, 0, 0, 0, ""},
        {"counts beyond capacity",
         {.itemCount = 9},
         1,
         kUntouched,
         5,
         7,
         2,
         R"(<alarmnum min="1" max="2" ><alarmtype opt="NO,NC" ><a1list size="9" max="5" >)"},
        {"over-long names",
         {.longTexts = 100},
         1,
         kUntouched,
         1,
         32,
         2,
         "<alarmnum min=\"1\" max=\"2\" ><alarmtype opt=\"" + std::string(100, 'L') +
             "\" ><a1list size=\"1\" max=\"5\" >"},
        {"missing capability attributes",
         {.omitElement = "max"},
         1,
         kUntouched,
         1,
         7,
         2,
         R"(<alarmnum min="1" ><alarmtype opt="NO,NC" ><a1list size="1" >)"},
        {"no a1 list",
         {.omitElement = "a1list"},
         1,
         kUntouched,
         0,
         7,
         2,
         R"(<alarmnum min="1" max="2" ><alarmtype opt="NO,NC" >)"},
        {"words for numbers",
         {.numberText = "abc"},
         1,
         kUntouched,
         0,
         7,
         0,
         R"(<alarmnum min="abc" max="abc" ><alarmtype opt="NO,NC" ><a1list size="abc" max="abc" >)"},
        {"no block", {.omitElement = "alarmininfo"}, 1, kUntouched, 0, 0, 0, ""},
        {"a truncated body", {.truncated = true}, 0, VYK_ERR_SEND, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults(kAlarmInPath, c.faults);
        Guarded<TAlarmInInfo> g;
        char cap[VYK_ALARMIN_CAP_BYTES];
        int capLen = -1;
        int error = kUntouched;
        EXPECT_EQ(getAlarmIn(&handle, "2", g.ptr(), sizeof(*g.ptr()), cap, &capLen, &error),
                  c.result);
        EXPECT_EQ(error, c.error);
        // This stands before the early continue so that the guard bytes are checked for failed
        // calls too.
        EXPECT_TRUE(g.GuardsKept());
        if (c.result != 1) {
            continue;
        }
        EXPECT_EQ(+g.info().linkMode.a1Count, c.a1Count);
        EXPECT_EQ(TextOf(g.info().alarmname).size(), c.nameLength);
        EXPECT_EQ(+g.info().alarmnum, c.alarmnum);
        EXPECT_EQ(std::string(cap), c.caps);
        EXPECT_EQ(capLen, static_cast<int>(c.caps.size()));
    }
}

TEST_F(E2eAlarm, HostileOutputAndExceptionRepliesGiveAnErrorOrABoundedRecord) {
    int error = kUntouched;
    // Alarm output: texts cut to their fields.
    camera->Model().SetFaults(kAlarmOutPath, {.longTexts = 100});
    Guarded<TAlarmOutInfo> out;
    ASSERT_EQ(getAlarmOut(&handle, out.ptr(), sizeof(*out.ptr()), &error), 1);
    EXPECT_TRUE(out.GuardsKept());
    EXPECT_EQ(TextOf(out.info().type), "LLL");
    EXPECT_EQ(TextOf(out.info().delay), std::string(31, 'L'));

    // Exception types: a list longer than the buffer is cut; one beyond the reply slot fails.
    camera->Model().SetFaults(kExceptTypePath, {.longTexts = 100});
    char types[64 + 8];
    std::memset(types, '#', sizeof types);
    ASSERT_EQ(getExceptType(&handle, types, 64, &error), 1);
    EXPECT_EQ(std::string(types), std::string(63, 'L'));
    EXPECT_EQ(types[64], '#');
    camera->Model().SetFaults(kExceptTypePath, {.longTexts = 5000});
    EXPECT_EQ(getExceptType(&handle, types, 64, &error), 0);
    EXPECT_EQ(error, VYK_ERR_SEND);

    // Exceptions: counts beyond capacity, a missing list.
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        uint32_t a1Count;
        std::string caps;
    } cases[] = {
        {"counts beyond capacity", {.itemCount = 40}, 5, R"(<a1list size="40" max="5" >)"},
        {"no a1 list", {.omitElement = "a1list"}, 0, ""},
        // The count is the list's first attribute, whatever its name.
        {"missing count attribute", {.omitElement = "size"}, 5, R"(<a1list max="5" >)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults(kExceptPath, c.faults);
        Guarded<TExceptInfo> g;
        char cap[VYK_EXCEPT_CAP_BYTES];
        int capLen = -1;
        error = kUntouched;
        ASSERT_EQ(getExcept(&handle, "diskerror", g.ptr(), sizeof(*g.ptr()), cap, &capLen, &error),
                  1);
        EXPECT_TRUE(g.GuardsKept());
        EXPECT_EQ(+g.info().linkMode.a1Count, c.a1Count);
        EXPECT_EQ(std::string(cap), c.caps);
        EXPECT_EQ(capLen, static_cast<int>(c.caps.size()));
    }
    // A caller's type longer than the field is sent whole and stored cut.
    camera->Model().ClearFaults();
    const std::string longType(40, 't');
    Guarded<TExceptInfo> g;
    EXPECT_EQ(
        getExcept(&handle, longType.c_str(), g.ptr(), sizeof(*g.ptr()), nullptr, nullptr, &error),
        0);
    EXPECT_EQ(error, kNoSuchItem);
}

// Every get against the hostile replies any get must survive.
TEST_F(E2eAlarm, EveryGetSurvivesTheCommonHostileReplies) {
    e2etest::ExpectHostileRepliesBounded(
        camera->Model(),
        {
            {"VYK_GetAlarmIn", kAlarmInPath, sizeof(TAlarmInInfo),
             [this](void* r, int* e) {
                 // The helper supplies only the record and the error code, so the capability
                 // buffer lives here. The record size goes in as 0 for this get and for
                 // VYK_GetExcept, while the alarm output and the type list are given the size they
                 // may write up to.
                 char cap[VYK_ALARMIN_CAP_BYTES];
                 int capLen = 0;
                 return getAlarmIn(&handle, "1", static_cast<TAlarmInInfo*>(r), 0, cap, &capLen, e);
             },
             "alarmininfo"},
            {"VYK_GetAlarmOut", kAlarmOutPath, sizeof(TAlarmOutInfo),
             [this](void* r, int* e) {
                 return getAlarmOut(&handle, static_cast<TAlarmOutInfo*>(r), sizeof(TAlarmOutInfo),
                                    e);
             },
             "alarmoutinfo"},
            {"VYK_GetExceptType", kExceptTypePath, 64,
             [this](void* r, int* e) {
                 return getExceptType(&handle, static_cast<char*>(r), 64, e);
             },
             "exceptiontypeinfo"},
            {"VYK_GetExcept", kExceptPath, sizeof(TExceptInfo),
             [this](void* r, int* e) {
                 char cap[VYK_EXCEPT_CAP_BYTES];
                 int capLen = 0;
                 auto* info = static_cast<TExceptInfo*>(r);
                 const int result = getExcept(&handle, "diskfull", info, 0, cap, &capLen, e);
                 // This is done only after success; a failed call's record goes back just as the
                 // get left it.
                 if (result == 1) {
                     // The record's type is the caller's; cleared here so that a reply without
                     // the block compares as all zero.
                     std::memset(info->type, 0, sizeof(info->type));
                 }
                 return result;
             },
             nullptr},
        });
}
