// The storage exports through the loaded library against the simulated camera's model: disk
// lists set are read back equal, field by field, within the record's capacity; a format is
// polled to its end while the test moves the camera's progress; hostile replies end in an error
// code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_camera_fixture.h"
#include "guarded_memory.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykstorage.h"

using e2etest::Guarded;
using e2etest::kGuard;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

using StateFn = int (*)(int*, char*, int, char*, int, int*);
using NumFn = int (*)(int*, int*, int*);
using GetMgrFn = int (*)(int*, TStorageMgrInfo*, int, char*, int*, int*);
using SetMgrFn = int (*)(int*, const TStorageMgrInfo*, int, int*);
using FormatFn = int (*)(int*, const uint8_t*, int, int*);
using ProgressFn = int (*)(int*, TFormatStateInfo*, int, int*);

// Serves both as the name of the model's section and as the element to leave out when a reply is
// to come without its block.
constexpr char kManager[] = "storagemanagerinfo";
constexpr char kManagerPath[] = "/zuvapi/storage/manager";

// A storage manager record with room for n disks, between guards.
class MgrRecord : public Guarded {
public:
    // Sized for the header plus n disks. Records to be set keep the zero fill; records to be read
    // into are filled with 'x', so a byte the library did not write can be recognised.
    explicit MgrRecord(size_t n, char fill = 0) : Guarded(VYK_STORAGE_MGR_BYTES(n), fill) {}
    TStorageMgrInfo* info() { return reinterpret_cast<TStorageMgrInfo*>(inside()); }
    // The disks follow the header without a gap, so disk i starts at the header's size plus i disk
    // sizes. The index is not checked: a test that looks at the item behind a list needs a record
    // with room for one more.
    TDiskInfo& disk(size_t i) {
        return *reinterpret_cast<TDiskInfo*>(inside() + sizeof(TStorageMgrInfo) +
                                             i * sizeof(TDiskInfo));
    }
    int length() const { return static_cast<int>(size()); }
};

// One description serves both directions: DiskRecord turns it into the record to send, and
// ExpectDisk compares a record read back with it. The member residual belongs to the record's
// field risidual.
struct Disk {
    uint8_t sn;
    uint32_t capacity;
    uint32_t residual;
    std::string state, type, attribute;
};

TDiskInfo DiskRecord(const Disk& d) {
    TDiskInfo r{};
    r.sn = d.sn;
    r.diskcapacity = d.capacity;
    r.risidual = d.residual;
    PutText(r.state, d.state);
    PutText(r.type, d.type);
    PutText(r.attribute, d.attribute);
    return r;
}

void ExpectDisk(const TDiskInfo& got, const Disk& want) {
    EXPECT_EQ(got.sn, want.sn);
    EXPECT_EQ(+got.diskcapacity, want.capacity);
    EXPECT_EQ(+got.risidual, want.residual);
    // A text of 16 characters fills its field and leaves no room for a terminator. The fields are
    // therefore read through TextOf and not as C strings.
    EXPECT_EQ(TextOf(got.state), want.state);
    EXPECT_EQ(TextOf(got.type), want.type);
    EXPECT_EQ(TextOf(got.attribute), want.attribute);
}

// The start tags the camera's default storage manager carries.
constexpr char kDisk1Caps[] =
    "<type opt=\"SD,HDD\" ><attribute opt=\"rw,ro\" >"
    "<state opt=\"normal,full\" >";
// Kept apart from the disk's tags because it comes last in the capability text and is there even
// when no disk is listed.
constexpr char kFullModeCaps[] = "<fullmode opt=\"overwrite,stop\" >";

class E2eStorage : public e2etest::E2eCamera {
protected:
    E2eStorage() : E2eCamera("127.0.0.41") {}
    void SetUp() override {
        E2eCamera::SetUp();
        getState = Sym<StateFn>("VYK_GetStorageState");
        getNum = Sym<NumFn>("VYK_GetStorageNum");
        getMgr = Sym<GetMgrFn>("VYK_GetStorageMgr");
        setMgr = Sym<SetMgrFn>("VYK_SetStorageMgr");
        // The lookup is by name, so the spelling Fomat has to stay here and in the next line as
        // the library exports it.
        format = Sym<FormatFn>("VYK_DiskFomat");
        progress = Sym<ProgressFn>("VYK_GetFomatProgress");
    }

    // Reads the manager into the record; the capability text and its length.
    int GetMgr(MgrRecord& record, std::string* caps, int* error) {
        Guarded text(VYK_STORAGE_MGR_CAP_BYTES);
        // Stays -1 if the library reports no length, and the comparison below is then skipped. A
        // length that is reported counts the characters without the terminator.
        int length = -1;
        const int result =
            getMgr(&handle, record.info(), record.length(), text.inside(), &length, error);
        EXPECT_TRUE(record.GuardsKept());
        EXPECT_TRUE(text.GuardsKept());
        *caps = text.text();
        if (result == 1 && length >= 0) {
            EXPECT_EQ(static_cast<size_t>(length), caps->size());
        }
        return result;
    }

    // Sets the full mode and the disk list.
    int SetMgr(const std::string& fullmode, const std::vector<Disk>& disks, int* error) {
        MgrRecord set(disks.size());
        PutText(set.info()->fullmode, fullmode);
        // The third argument of the call below is 0 whatever the list's size, so this field alone
        // tells the library how many disks follow the header.
        set.info()->diskcount = static_cast<uint32_t>(disks.size());
        for (size_t i = 0; i < disks.size(); ++i) {
            set.disk(i) = DiskRecord(disks[i]);
        }
        return setMgr(&handle, set.info(), 0, error);
    }

    StateFn getState = nullptr;
    NumFn getNum = nullptr;
    GetMgrFn getMgr = nullptr;
    SetMgrFn setMgr = nullptr;
    FormatFn format = nullptr;
    ProgressFn progress = nullptr;
};

}  // namespace

TEST_F(E2eStorage, StateIsCutToTheCallersBuffer) {
    const struct {
        int length;
        // The terminator counts towards the length: 7 bytes just hold "normal", 4 bytes hold "nor"
        // and 1 byte holds the terminator alone.
        std::string state;  // what the buffer holds afterwards
    } cases[] = {{32, "normal"}, {7, "normal"}, {4, "nor"}, {1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        Guarded state(static_cast<size_t>(c.length), 'x');
        // The 'x' fill makes a missing terminator visible, since the text would then run on. The
        // buffer needs its full size although the call passes 0 behind it: the text is written all
        // the same.
        Guarded caps(VYK_STORAGE_STATE_CAP_BYTES, 'x');
        int error = kUntouched;
        ASSERT_EQ(getState(&handle, state.inside(), c.length, caps.inside(), 0, &error), 1);
        // A successful call leaves the caller's error variable alone, so the result has to be
        // looked at first.
        EXPECT_EQ(error, kUntouched);
        EXPECT_EQ(state.text(), c.state);
        EXPECT_EQ(std::string(caps.inside()), "<state opt=\"normal,full,error,unformatted\" >");
        EXPECT_TRUE(state.GuardsKept());
        EXPECT_TRUE(caps.GuardsKept());
    }
    // Without a capability buffer only the state is read.
    char state[16];
    int error = kUntouched;
    EXPECT_EQ(getState(&handle, state, sizeof(state), nullptr, 0, &error), 1);
    EXPECT_STREQ(state, "normal");
}

TEST_F(E2eStorage, DiskListsSetAreReadBack) {
    // Each number is the largest its field can hold and each text fills its field, which also
    // makes this the longest disk a reply can carry.
    const Disk full{255,
                    4294967295u,
                    4294967295u,
                    std::string(16, 's'),
                    std::string(16, 't'),
                    std::string(16, 'a')};
    const struct {
        const char* name;
        std::string fullmode;
        std::vector<Disk> disks;
    } cases[] = {
        {"no disk", "stop", {}},
        {"one disk", "overwrite", {{0, 0, 0, "", "", ""}}},
        {"texts filling their fields", std::string(16, 'f'), {full}},
        {"escaped texts", "a&b", {{3, 100, 50, "<x>", "\"q\"", "it's"}}},
        {"the longest list a reply carries", "stop", {full, full, full, full}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int error = kUntouched;
        ASSERT_EQ(SetMgr(c.fullmode, c.disks, &error), 1) << camera->Model().LastProblem();

        int count = -1;
        ASSERT_EQ(getNum(&handle, &count, &error), 1);
        EXPECT_EQ(count, static_cast<int>(c.disks.size()));

        // Room for five where the longest list has four, so the item behind the list lies inside
        // the record in each case and can be checked for the fill.
        MgrRecord got(5, 'x');
        std::string caps;
        ASSERT_EQ(GetMgr(got, &caps, &error), 1);
        EXPECT_EQ(error, kUntouched);
        EXPECT_EQ(TextOf(got.info()->fullmode), c.fullmode);
        EXPECT_EQ(+got.info()->diskcount, c.disks.size());
        for (size_t i = 0; i < c.disks.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectDisk(got.disk(i), c.disks[i]);
        }
        // Items past the list are not written.
        EXPECT_EQ(got.disk(c.disks.size()).sn, 'x');
        // The disks set carry no start-tag attributes.
        EXPECT_EQ(caps, (c.disks.empty() ? std::string() : "<type ><attribute ><state >") +
                            kFullModeCaps);
    }

    // One full disk more and the reply outgrows the library's receive buffer: the get fails with
    // 9 and leaves the record alone.
    int error = kUntouched;
    // The set itself succeeds with five disks; it is the reply to the get that does not fit. A
    // list that was accepted is therefore not sure to be readable.
    ASSERT_EQ(SetMgr("stop", std::vector<Disk>(5, full), &error), 1)
        << camera->Model().LastProblem();
    MgrRecord got(5, 'x');
    std::string caps;
    EXPECT_EQ(GetMgr(got, &caps, &error), 0);
    EXPECT_EQ(error, VYK_ERR_SEND);
    // The fill is still there, so a failed get has not even begun to write the header.
    EXPECT_EQ(got.info()->fullmode[0], 'x');
}

TEST_F(E2eStorage, ListsAreClampedToTheRecord) {
    // The camera's two disks into records for fewer: only what fits is filled, the count says so.
    for (const size_t capacity : {size_t{0}, size_t{1}, size_t{2}}) {
        SCOPED_TRACE(capacity);
        MgrRecord got(capacity, 'x');
        std::string caps;
        int error = kUntouched;
        ASSERT_EQ(GetMgr(got, &caps, &error), 1);
        // The camera lists two disks, but the count is what was stored: a record without room for
        // a disk reads 0, not 2.
        EXPECT_EQ(+got.info()->diskcount, capacity);
        if (capacity > 0) {
            ExpectDisk(got.disk(0), {1, 30436, 12288, "normal", "SD", "rw"});
        }
        if (capacity > 1) {
            ExpectDisk(got.disk(1), {2, 953869, 953869, "unformatted", "HDD", "rw"});
        }
        // The disk tags come from the last disk stored and not from each in turn. With room for
        // one they are those of disk 1 with its options; with room for two the tags of disk 2,
        // which have none, take their place.
        const std::string last = capacity == 0   ? ""
                                 : capacity == 1 ? kDisk1Caps
                                                 : "<type ><attribute ><state >";
        EXPECT_EQ(caps, last + kFullModeCaps);
    }
    // A record length between items counts only whole items.
    MgrRecord got(1, 'x');
    int length = -1;
    int error = kUntouched;
    // The length claims 59 bytes more than the record has, which is less than one disk, so the
    // room rounds down to a single item. Without a text buffer the length of the capability text
    // is still reported.
    ASSERT_EQ(getMgr(&handle, got.info(), got.length() + 59, nullptr, &length, &error), 1);
    EXPECT_EQ(+got.info()->diskcount, 1u);
    EXPECT_EQ(length, static_cast<int>(std::strlen(kDisk1Caps) + std::strlen(kFullModeCaps)));
}

TEST_F(E2eStorage, DiskCountsAsTheCameraNamesThem) {
    using devsim::ModelKind;
    const devsim::ModelEntry disk[] = {
        {"disks/disk#1/sn", "7", ModelKind::kNumber},
        {"disks/disk#1/diskcapacity", "1000", ModelKind::kNumber},
        {"disks/disk#1/risidual", "10", ModelKind::kNumber},
        {"disks/disk#1/state", "normal"},
        {"disks/disk#1/type", "SD"},
        {"disks/disk#1/attribute", "rw"},
    };
    const struct {
        const char* name;
        const char* attribute;  // the first attribute of "disks"
        const char* value;
        bool withDisk;
        // The two exports find the count differently. VYK_GetStorageNum takes the first attribute
        // whatever its name, so total gives 5. The manager looks for size within the name, so
        // maxsize is accepted and total is not.
        int number;          // what VYK_GetStorageNum gives
        uint32_t diskcount;  // what the manager record holds, the caller's 9 kept unless named
        // Can be smaller than diskcount: with 3 counted and one listed the record says 3, yet a
        // single item is written. Under the name total the disk is stored although no count was
        // found.
        size_t filled;
    } cases[] = {
        {"a count named maxsize", "maxsize", "1", true, 1, 1, 1},
        {"more disks counted than listed", "size", "3", true, 3, 3, 1},
        {"no disk", "size", "0", false, 0, 0, 0},
        {"a count under another name", "total", "5", true, 5, 9, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        devsim::ModelEntries entries{{"fullmode/@opt", "overwrite,stop"},
                                     {"fullmode", "stop"},
                                     {std::string("disks/@") + c.attribute, c.value}};
        if (c.withDisk) {
            entries.insert(entries.end(), std::begin(disk), std::end(disk));
        }
        camera->Model().SetSection(kManager, entries);
        int number = -1;
        int error = kUntouched;
        ASSERT_EQ(getNum(&handle, &number, &error), 1);
        EXPECT_EQ(number, c.number);

        // Room for four is more than any count the manager finds here, so clamping plays no part
        // and the item behind the last one stored can be looked at.
        MgrRecord got(4, 'x');
        // Neither the fill nor a value any case sends, so a 9 afterwards means that the field was
        // left alone.
        got.info()->diskcount = 9;
        std::string caps;
        ASSERT_EQ(GetMgr(got, &caps, &error), 1);
        EXPECT_EQ(TextOf(got.info()->fullmode), "stop");
        EXPECT_EQ(+got.info()->diskcount, c.diskcount);
        if (c.filled > 0) {
            ExpectDisk(got.disk(0), {7, 1000, 10, "normal", "SD", "rw"});
        }
        EXPECT_EQ(got.disk(c.filled).sn, 'x');
        EXPECT_EQ(caps,
                  (c.withDisk ? "<type ><attribute ><state >" : "") + std::string(kFullModeCaps));
    }
}

TEST_F(E2eStorage, FormatIsPolledToItsEnd) {
    // The disk is named by its sn, passed by address; the camera must receive it as the text "2".
    const uint8_t sn = 2;
    int error = kUntouched;
    ASSERT_EQ(format(&handle, &sn, 0, &error), 1) << camera->Model().LastProblem();
    EXPECT_EQ(camera->Model().Value("storageformatinfo", "disksn"), "2");

    // The camera moves on only when the test says so; each poll sees where it stands.
    const struct {
        const char* progress;
        const char* formatting;
    } steps[] = {{nullptr, nullptr}, {"20", nullptr}, {"45", nullptr}, {"100", "false"}};
    TFormatStateInfo seen{};
    std::vector<int> polled;
    size_t step = 0;
    do {
        // Ends the test if the library still reports formatting after the last step. Without it
        // the loop would read past the table and not stop.
        ASSERT_LT(step, std::size(steps));
        if (steps[step].progress != nullptr) {
            camera->Model().SetValue("formatstateinfo", "progress", steps[step].progress);
        }
        if (steps[step].formatting != nullptr) {
            camera->Model().SetValue("formatstateinfo", "isformating", steps[step].formatting);
        }
        ++step;
        Guarded record(8, 'x');  // longer than the record: cleared for its whole length
        ASSERT_EQ(
            progress(&handle, reinterpret_cast<TFormatStateInfo*>(record.inside()), 8, &error), 1);
        EXPECT_TRUE(record.GuardsKept());
        // The record takes the first three bytes of the eight. The five behind it must be zero as
        // well, since the caller gave 8 as the length.
        EXPECT_EQ(std::string(record.inside() + 3, 5), std::string(5, '\0'));
        std::memcpy(&seen, record.inside(), sizeof(seen));
        polled.push_back(seen.progress);
        // The step has already been advanced: after the first three polls it is 1, 2 and 3, so 1
        // is expected, and after the fourth it equals the table's size and 0 is expected.
        EXPECT_EQ(seen.isformating, step < std::size(steps) ? 1 : 0);
    } while (seen.isformating == 1);
    EXPECT_EQ(polled, (std::vector<int>{0, 20, 45, 100}));
    EXPECT_EQ(error, kUntouched);
}

TEST_F(E2eStorage, HostileRepliesGiveAnErrorOrABoundedRecord) {
    const struct {
        const char* name;
        const char* path;
        devsim::ModelFaults faults;
        // Holds for both exports that read the manager. The get of the record and the get of the
        // number run under the same fault and must agree in result and error.
        int result;
        int error;
    } cases[] = {
        {"error status", kManagerPath, {.errorStatus = 5}, 0, 5},
        {"counts beyond capacity", kManagerPath, {.itemCount = 40}, 0, VYK_ERR_SEND},
        {"a disk more than the record holds", kManagerPath, {.itemCount = 3}, 1, kUntouched},
        {"over-long texts", kManagerPath, {.longTexts = 20}, 1, kUntouched},
        {"texts beyond the buffer", kManagerPath, {.longTexts = 5000}, 0, VYK_ERR_SEND},
        {"a word for a number", kManagerPath, {.numberText = "abc"}, 1, kUntouched},
        {"numbers beyond their width", kManagerPath, {.numberText = "99999999999"}, 1, kUntouched},
        {"a negative count", kManagerPath, {.numberText = "-1"}, 1, kUntouched},
        {"no disk list", kManagerPath, {.omitElement = "disks"}, 1, kUntouched},
        {"no disk item", kManagerPath, {.omitElement = "disk"}, 1, kUntouched},
        {"no block", kManagerPath, {.omitElement = kManager}, 1, kUntouched},
        {"a truncated body", kManagerPath, {.truncated = true}, 0, VYK_ERR_SEND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults(c.path, c.faults);
        // Room for two disks, the number the camera lists by default. An itemCount of 3 is thus
        // one too many for the record while the reply still fits the receive buffer; 40 are too
        // many for the buffer too.
        MgrRecord got(2, 'x');
        std::string caps;
        int error = kUntouched;
        EXPECT_EQ(GetMgr(got, &caps, &error), c.result);
        EXPECT_EQ(error, c.error);
        // Without the list or the whole block the count is not written and may still hold the 'x'
        // fill, 0x78787878 as a number, so the bound of 2 applies to the other cases.
        if (c.result == 1 && c.faults.omitElement != kManager && c.faults.omitElement != "disks") {
            EXPECT_LE(+got.info()->diskcount, 2u);
            EXPECT_LE(TextOf(got.info()->fullmode).size(), 16u);
        }
        // A text that still begins with the guard character was not written by the library, so
        // there is no length to check.
        if (!caps.empty() && caps[0] != kGuard) {
            EXPECT_LT(caps.size(), static_cast<size_t>(VYK_STORAGE_MGR_CAP_BYTES));
        }
        if (c.faults.omitElement == kManager) {
            EXPECT_EQ(got.info()->fullmode[0], 'x');
            EXPECT_TRUE(caps.empty() || caps[0] == kGuard);
        }
        int number = -7;
        error = kUntouched;
        EXPECT_EQ(getNum(&handle, &number, &error), c.result);
        EXPECT_EQ(error, c.error);
        // Faults stay with the camera until they are cleared, and would otherwise reach the next
        // case and the state checks below.
        camera->Model().ClearFaults();
    }

    // The state and the progress: an error, or a bounded text and record.
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;
        int error;
        std::string state;
        int progressResult;  // the progress carries no text
        // A number too wide for the field keeps its low 16 bits: 70000 reads as 4464 and the call
        // still succeeds.
        uint16_t progress;
    } others[] = {
        {"error status", {.errorStatus = 17}, 0, 17, "", 0, 0},
        {"over-long texts", {.longTexts = 100}, 1, kUntouched, std::string(15, 'L'), 1, 9},
        {"texts beyond the buffer", {.longTexts = 5000}, 0, VYK_ERR_SEND, "", 1, 9},
        {"a missing state", {.omitElement = "state"}, 1, kUntouched, "", 1, 9},
        {"a missing progress", {.omitElement = "progress"}, 1, kUntouched, "normal", 1, 0},
        {"a wide number", {.numberText = "70000"}, 1, kUntouched, "normal", 1, 70000 - 65536},
        {"a truncated body", {.truncated = true}, 0, VYK_ERR_SEND, "", 0, 0},
    };
    for (const auto& c : others) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults("/zuvapi/storage/state", c.faults);
        camera->Model().SetFaults("/zuvapi/storage/formatstatus", c.faults);
        // Gives the progress a known value that is not zero, so the 0 expected when the element is
        // missing comes from the cleared record and not from the camera.
        camera->Model().SetValue("formatstateinfo", "progress", "9");
        Guarded state(16, 'x');
        Guarded caps(VYK_STORAGE_STATE_CAP_BYTES, 'x');
        int error = kUntouched;
        EXPECT_EQ(getState(&handle, state.inside(), 16, caps.inside(), 0, &error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(state.GuardsKept());
        EXPECT_TRUE(caps.GuardsKept());
        // The text is compared after success alone. An over-long one is cut to 15 characters,
        // which with the terminator fills the 16 bytes.
        if (c.result == 1) {
            EXPECT_EQ(state.text(), c.state);
        }
        Guarded record(sizeof(TFormatStateInfo), 'x');
        error = kUntouched;
        EXPECT_EQ(progress(&handle, reinterpret_cast<TFormatStateInfo*>(record.inside()),
                           sizeof(TFormatStateInfo), &error),
                  c.progressResult);
        // The two calls can end differently under one fault: texts of 5000 characters make the
        // state fail with VYK_ERR_SEND while the progress succeeds and leaves the error untouched.
        EXPECT_EQ(error, c.progressResult == 1 ? kUntouched : c.error);
        EXPECT_TRUE(record.GuardsKept());
        if (c.progressResult == 1) {
            TFormatStateInfo got;
            // Copied out of the byte buffer so that the fields are read from a proper object. No
            // format is started in this test, so isformating is 0 in each case that succeeds.
            std::memcpy(&got, record.inside(), sizeof(got));
            EXPECT_EQ(got.isformating, 0);
            EXPECT_EQ(+got.progress, c.progress);
        }
        camera->Model().ClearFaults();
    }
}
