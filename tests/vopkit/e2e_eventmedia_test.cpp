// The event-path media exports through the loaded library against the simulated camera: snapshot
// plans, the UAV switch and checkpoint OSDs set are read back (the checkpoints at the records'
// full size), and hostile replies end in an error code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykeventmedia.h"

using e2etest::FirstDifference;
using e2etest::GuardedBytes;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using GetSnapFn = int (*)(int*, TEventManualSnapInfo*, int32_t*, int32_t*);
using SetSnapFn = int (*)(int*, const TEventManualSnapInfo*, int, int32_t*);
using GetUavFn = int (*)(int*, TUavTrackInfo*, int32_t*);
using SetUavFn = int (*)(int*, int, int32_t*);
using GetOsdFn = int (*)(int*, int, TCheckPointOsdInfo*, int32_t*, int32_t*);
using SetOsdFn = int (*)(int*, const TCheckPointOsdParam*, int, int32_t*);

class E2eEventMedia : public e2etest::E2eCamera {
protected:
    void SetUp() override {
        // The base set-up has to run first, because Sym and handle belong to that fixture.
        E2eCamera::SetUp();
        getSnap = Sym<GetSnapFn>("VYK_GetEventManualSnap");
        setSnap = Sym<SetSnapFn>("VYK_SetEventManualSnap");
        getUav = Sym<GetUavFn>("VYK_GetUavTrack");
        setUav = Sym<SetUavFn>("VYK_SetUavTrack");
        getOsd = Sym<GetOsdFn>("VYK_GetCheckPointOsd");
        setOsd = Sym<SetOsdFn>("VYK_SetCheckPointOsd");
    }

    // Reads into guarded memory, so a write outside the record is caught, and returns a copy
    // because the guarded bytes go away with the call. A failure is reported but doesn't end the
    // test, since ASSERT can't be used in a function with a result.
    TEventManualSnapInfo GetSnap() {
        GuardedBytes bytes(sizeof(TEventManualSnapInfo));
        int32_t len = kUntouched;
        int32_t error = kUntouched;
        EXPECT_EQ(getSnap(&handle, static_cast<TEventManualSnapInfo*>(bytes.get()), &len, &error),
                  1);
        EXPECT_EQ(error, kUntouched);
        // The length must be written on success; it starts at kUntouched, so a get that skips it
        // fails here.
        EXPECT_EQ(len, 553);
        EXPECT_TRUE(bytes.GuardsKept());
        return e2etest::RecordOf<TEventManualSnapInfo>(bytes);
    }

    // Works like GetSnap, but returns the record on the heap because it is large: the length
    // reported is 20720 bytes.
    std::unique_ptr<TCheckPointOsdInfo> GetOsd(int channel) {
        GuardedBytes bytes(sizeof(TCheckPointOsdInfo));
        int32_t len = kUntouched;
        int32_t error = kUntouched;
        EXPECT_EQ(
            getOsd(&handle, channel, static_cast<TCheckPointOsdInfo*>(bytes.get()), &len, &error),
            1);
        EXPECT_EQ(error, kUntouched);
        EXPECT_EQ(len, 20720);
        EXPECT_TRUE(bytes.GuardsKept());
        auto info = std::make_unique<TCheckPointOsdInfo>();
        std::memcpy(info.get(), bytes.data(), sizeof(*info));
        return info;
    }

    GetSnapFn getSnap = nullptr;
    SetSnapFn setSnap = nullptr;
    GetUavFn getUav = nullptr;
    SetUavFn setUav = nullptr;
    GetOsdFn getOsd = nullptr;
    SetOsdFn setOsd = nullptr;
};

// The checkpoint OSD as the get reads it back from what a set sent.
std::unique_ptr<TCheckPointOsdInfo> InfoOf(const TCheckPointOsdParam& p) {
    auto info = std::make_unique<TCheckPointOsdInfo>();
    std::memset(info.get(), 0, sizeof(*info));
    info->curindex = p.curindex;
    // The copy takes the size of the target array, so the checkpoint arrays of both records must
    // have the same layout and length. The channel isn't carried over, as it only chooses where
    // the set goes.
    std::memcpy(info->checkpoint, p.checkpoint, sizeof(info->checkpoint));
    info->isshowname = p.isshowname;
    info->isshowplateno = p.isshowplateno;
    info->isshowdevnum = p.isshowdevnum;
    info->isshowtime = p.isshowtime;
    info->isshowuserdef = p.isshowuserdef;
    info->count = p.count;
    return info;
}

}  // namespace

TEST_F(E2eEventMedia, SnapshotPlansSetAreReadBack) {
    // Has to come before any set, because it checks the two plans the simulated camera starts
    // with.
    const TEventManualSnapInfo first = GetSnap();
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(TextOf(first.item[0].snaptype), "jpeg");
    EXPECT_EQ(uint32_t{first.item[1].index}, 2u);
    EXPECT_EQ(uint32_t{first.item[1].snapinterval}, 1000u);

    // The counts go down from the full six to three and none, so plans left over from an earlier
    // round would show in the next read.
    for (const uint8_t count : {uint8_t{6}, uint8_t{3}, uint8_t{0}}) {
        SCOPED_TRACE(count);
        TEventManualSnapInfo set{};
        // All six plans are filled whatever the count, so with a count of 3 the last three hold
        // data that must not come back.
        for (uint32_t i = 0; i < VYK_MANUALSNAP_PLANS; ++i) {
            TEventManualSnapItem& p = set.item[i];
            p.index = 10 * i + count;
            p.enable = (i + count) % 2;
            // The characters that XML must escape have to survive the round trip. The last plan
            // fills all 64 bytes of its field and leaves no terminator, so the set must not read
            // beyond it.
            PutText(p.snaptype, i == 5 ? std::string(64, 's') : "a<b>&\"" + std::to_string(i));
            p.snapnum = i + 1;
            p.snapinterval = 2147483647u - i;
            p.vidrecenable = i % 2;
            p.vidrectime = 60 * i;
            PutText(p.savepathtype, i == 0 ? "" : "ftp" + std::to_string(i));
        }
        set.count = count;
        int32_t error = kUntouched;
        ASSERT_EQ(setSnap(&handle, &set, 0, &error), 1) << camera->Model().LastProblem();
        TEventManualSnapInfo want{};
        want.count = count;
        // Only the first count plans are expected and the rest stay zero; with a count of 0
        // nothing is copied.
        std::memcpy(want.item, set.item, count * sizeof(TEventManualSnapItem));
        // The reader keeps 63 characters of a text.
        if (count == 6) {
            // The sixth plan was sent with 64 characters, so its last one is replaced by the
            // terminator that the reader puts there.
            want.item[5].snaptype[63] = '\0';
        }
        const TEventManualSnapInfo got = GetSnap();
        EXPECT_EQ(FirstDifference(&got, &want, sizeof(got)), "");
    }
}

TEST_F(E2eEventMedia, UavSwitchSetIsReadBack) {
    // Only the low byte decides: 0x300 has a low byte of 0 and reads back as 0, while 0x1FF has
    // 0xFF and reads back as 1.
    for (const int enable : {1, 0, 0x300, 0x1FF}) {
        SCOPED_TRACE(enable);
        int32_t error = kUntouched;
        ASSERT_EQ(setUav(&handle, enable, &error), 1) << camera->Model().LastProblem();
        GuardedBytes bytes(sizeof(TUavTrackInfo));
        ASSERT_EQ(getUav(&handle, static_cast<TUavTrackInfo*>(bytes.get()), &error), 1);
        EXPECT_TRUE(bytes.GuardsKept());
        EXPECT_EQ(bytes.data()[0], (enable & 0xFF) != 0 ? 1 : 0);
    }
}

TEST_F(E2eEventMedia, CheckpointsSetAreReadBackPerChannelAtFullSize) {
    // Kept to compare against after each set on channel 1, which must leave channel 2 as it was.
    const auto before2 = GetOsd(2);
    EXPECT_EQ(before2->count, 1);
    EXPECT_EQ(TextOf(before2->checkpoint[0].name), "Gate 1");
    EXPECT_EQ(TextOf(before2->checkpoint[0].userdef[0].content), "North");

    const struct {
        const char* name;
        // The number of entries is the number of checkpoints, and each entry is that checkpoint's
        // count of lines: {0, 4, 0} makes three checkpoints, of which only the second has lines.
        std::vector<uint8_t> lines;  // per checkpoint
        size_t textLength;           // of every text, cut to its field
    } cases[] = {
        {"ten checkpoints of ten full lines", std::vector<uint8_t>(10, 10), 200},
        {"some without lines", {0, 4, 0}, 12},
        {"none", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = std::make_unique<TCheckPointOsdParam>();
        std::memset(p.get(), 0, sizeof(*p));
        p->channel = 1;
        p->curindex = static_cast<uint32_t>(c.lines.size());
        // The device number and user-defined switches stay 0 from the memset, so both states of a
        // switch are read back.
        p->isshowname = 1;
        p->isshowplateno = 1;
        p->isshowtime = 1;
        p->count = static_cast<uint8_t>(c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            TCheckPoint& point = p->checkpoint[i];
            const char mark = static_cast<char>('A' + i);
            PutText(point.name, std::string(c.textLength, mark));
            PutText(point.devnum, std::string(c.textLength, static_cast<char>('0' + i)));
            point.userdefcount = c.lines[i];
            for (size_t k = 0; k < c.lines[i]; ++k) {
                // Each title starts with '<' and each content with '&', which have to be escaped
                // on the way out. The letter after it follows the checkpoint in titles and the
                // line in contents, so mixed-up entries differ.
                PutText(point.userdef[k].title, "<" + std::string(c.textLength, mark));
                PutText(point.userdef[k].content,
                        "&" + std::string(c.textLength, static_cast<char>('a' + k)));
            }
        }
        // Texts as long as their fields hold, terminator included.
        for (TCheckPoint& point : p->checkpoint) {
            // Runs over the unused checkpoints as well, where it changes nothing. In the
            // 200-character case it ends each cut text, so that the expected record made from p
            // matches the terminated texts a get returns.
            point.name[sizeof(point.name) - 1] = '\0';
            point.devnum[sizeof(point.devnum) - 1] = '\0';
            for (TCheckPointUserDef& line : point.userdef) {
                line.title[sizeof(line.title) - 1] = '\0';
                line.content[sizeof(line.content) - 1] = '\0';
            }
        }
        int32_t error = kUntouched;
        ASSERT_EQ(setOsd(&handle, p.get(), 0, &error), 1) << camera->Model().LastProblem();
        const auto got = GetOsd(1);
        const auto want = InfoOf(*p);
        EXPECT_EQ(FirstDifference(got.get(), want.get(), sizeof(*got)), "");
        const auto other = GetOsd(2);
        EXPECT_EQ(FirstDifference(other.get(), before2.get(), sizeof(*other)), "");
    }
}

TEST_F(E2eEventMedia, HostileRepliesGiveAnErrorOrABoundedRecord) {
    ExpectHostileRepliesBounded({
        {"/zuvapi/event/1/eventmanualsnap", "eventmanualsnapinfo", sizeof(TEventManualSnapInfo),
         [&](void* info, int* error) {
             int32_t len = kUntouched;
             return getSnap(&handle, static_cast<TEventManualSnapInfo*>(info), &len, error);
         }},
        {"/zuvapi/event/uavtrack", "uavtrackinfo", sizeof(TUavTrackInfo),
         [&](void* info, int* error) {
             return getUav(&handle, static_cast<TUavTrackInfo*>(info), error);
         }},
        {"/zuvapi/event/1/checkpointosd", "checkpointosdinfo", sizeof(TCheckPointOsdInfo),
         [&](void* info, int* error) {
             int32_t len = kUntouched;
             const int result =
                 getOsd(&handle, 1, static_cast<TCheckPointOsdInfo*>(info), &len, error);
             // The counts are checked only after a success. Every checkpoint slot is looked at,
             // not just the first count ones, so a caller that walks the whole array stays within
             // the lines too.
             if (result == 1) {
                 const auto* got = static_cast<const TCheckPointOsdInfo*>(info);
                 EXPECT_LE(got->count, VYK_CHECKPOINTS);
                 for (const TCheckPoint& p : got->checkpoint) {
                     EXPECT_LE(p.userdefcount, VYK_CHECKPOINT_LINES);
                 }
             }
             return result;
         }},
    });
}
