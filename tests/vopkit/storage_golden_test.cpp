// The exact requests of the storage exports, written by hand from the request forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykstorage.h"

using goldentest::Head;
using goldentest::kPlainForm;
using goldentest::Put;
using logintest::kUntouched;

namespace {

// Each test logs in first, because the calls use the fixture's handle, and then gives
// ExpectEachSent a call, the request text it must produce, the expected result and the expected
// error value. Accepted calls return 1 and leave the error variable at kUntouched. Refused ones
// return 0, send an empty text and report VYK_ERR_BUILD. Records that carry a variable number of
// disks are built in a MgrRecord, so that the exports get a header and its disks in one block.
class StorageGolden : public goldentest::GoldenTest {};

// A storage manager record with room for n disks.
struct MgrRecord {
    // Takes the byte count from the library's own size macro and starts with every byte zero, so
    // fields a test does not fill are empty texts and zero numbers.
    explicit MgrRecord(size_t n) : bytes(VYK_STORAGE_MGR_BYTES(n)) {}
    TStorageMgrInfo* info() { return reinterpret_cast<TStorageMgrInfo*>(bytes.data()); }
    // The disks lie directly behind the header in the same bytes. The index is not checked, so i
    // must stay below the n the record was made with.
    TDiskInfo* disk(size_t i) {
        return reinterpret_cast<TDiskInfo*>(bytes.data() + sizeof(TStorageMgrInfo) +
                                            i * sizeof(TDiskInfo));
    }
    // Owns the memory that info() and disk() point into; the pointers are good as long as the
    // record lives and this vector is not resized.
    std::vector<unsigned char> bytes;
};

// Wraps child lines in one feature element with the plain attributes. The lines must bring their
// own tabs and line ends, since nothing is added between them.
std::string FeatureBlock(const std::string& name, const std::string& lines) {
    return "\t<" + name + kPlainForm + ">\n" + lines + "\t</" + name + ">\n";
}

}  // namespace

TEST_F(StorageGolden, GetsSendTheirHeadOnly) {
    LoggedIn();
    char state[32];
    char caps[VYK_STORAGE_STATE_CAP_BYTES];
    int count = 0;
    MgrRecord mgr(2);
    char mgrCaps[VYK_STORAGE_MGR_CAP_BYTES];
    int capsLength = 0;
    const struct {
        const char* name;
        std::function<int(int*)> call;
        std::string sent;
    } cases[] = {
        {"state",
         [&](int* e) { return VYK_GetStorageState(&handle, state, sizeof(state), caps, 0, e); },
         Head("GET", "//zuvapi//storage//state", 0)},
        {"disk count", [&](int* e) { return VYK_GetStorageNum(&handle, &count, e); },
         Head("GET", "//zuvapi//storage//manager", 0)},
        {"manager",
         [&](int* e) {
             // The length passed is that of the whole block, header and two disks, not the size of
             // the header type alone.
             return VYK_GetStorageMgr(&handle, mgr.info(), static_cast<int>(mgr.bytes.size()),
                                      mgrCaps, &capsLength, e);
         },
         Head("GET", "//zuvapi//storage//manager", 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name inside the inner case is empty because the trace above already tells which row
        // failed.
        ExpectEachSent({{"", c.call, c.sent}}, 1, kUntouched);
    }
}

TEST_F(StorageGolden, FormatProgressSendsTheLoginDocumentAlone) {
    LoggedIn();
    TFormatStateInfo info{};
    // The size argument is 3 here; the last test passes 2 for the same kind of record and is
    // refused.
    ExpectEachSent({{"", [&](int* e) { return VYK_GetFomatProgress(&handle, &info, 3, e); },
                     Post("//zuvapi//storage//formatstatus", "")}},
                   1, kUntouched);
}

TEST_F(StorageGolden, SetStorageMgrSendsFullModeAndEveryDisk) {
    LoggedIn();
    // The second disk holds the edge values: 255 and 4294967295 must go out as unsigned numbers,
    // and in its texts the ampersand and angle brackets become entities while the quotes stay as
    // they are.
    MgrRecord two(2);
    Put(two.info()->fullmode, "stop");
    // This count sets the size attribute and how many disk elements follow, so it has to match the
    // disks filled in below.
    two.info()->diskcount = 2;
    *two.disk(0) = TDiskInfo{1, 30436, 12288, "normal", "SD", "rw"};
    *two.disk(1) = TDiskInfo{255, 4294967295u, 0, "a&b", "<HDD>", "\"ro\""};
    // With no disks the element is closed in itself and carries size 0, instead of an opening and
    // a closing tag.
    MgrRecord none(0);
    Put(none.info()->fullmode, std::string(17, 'f'));  // fills the field, no terminator
    none.info()->diskcount = 0;

    const struct {
        const char* name;
        TStorageMgrInfo* info;
        std::string lines;
    } cases[] = {
        {"two disks", two.info(),
         "\t\t<fullmode>stop</fullmode>\n"
         "\t\t<disks size=\"2\">\n"
         "\t\t\t<disk>\n\t\t\t\t<sn>1</sn>\n\t\t\t\t<diskcapacity>30436</diskcapacity>\n"
         "\t\t\t\t<risidual>12288</risidual>\n\t\t\t\t<state>normal</state>\n"
         "\t\t\t\t<type>SD</type>\n\t\t\t\t<attribute>rw</attribute>\n\t\t\t</disk>\n"
         "\t\t\t<disk>\n\t\t\t\t<sn>255</sn>\n\t\t\t\t<diskcapacity>4294967295</diskcapacity>\n"
         "\t\t\t\t<risidual>0</risidual>\n\t\t\t\t<state>a&amp;b</state>\n"
         "\t\t\t\t<type>&lt;HDD&gt;</type>\n\t\t\t\t<attribute>\"ro\"</attribute>\n"
         "\t\t\t</disk>\n"
         "\t\t</disks>\n"},
        {"no disk", none.info(),
         "\t\t<fullmode>fffffffffffffffff</fullmode>\n\t\t<disks size=\"0\"/>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectEachSent(
            {{"", [&](int* e) { return VYK_SetStorageMgr(&handle, c.info, 0, e); },
              Post("//zuvapi//storage//manager", FeatureBlock("storagemanagerinfo", c.lines))}},
            1, kUntouched);
    }
}

TEST_F(StorageGolden, DiskFomatSendsTheSerialNumber) {
    LoggedIn();
    // Covers an ordinary number and both ends of the byte; 0 is sent like any other serial number
    // and is not taken as missing.
    for (const uint8_t sn : {uint8_t{2}, uint8_t{0}, uint8_t{255}}) {
        // Without the cast the byte would be shown as a character in the trace.
        SCOPED_TRACE(static_cast<int>(sn));
        ExpectEachSent({{"", [&](int* e) { return VYK_DiskFomat(&handle, &sn, 0, e); },
                         Post("//zuvapi//storage//format",
                              FeatureBlock("storageformatinfo",
                                           "\t\t<disksn>" + std::to_string(sn) + "</disksn>\n"))}},
                       1, kUntouched);
    }
}

TEST_F(StorageGolden, MissingOrUnusableRecordsSendNothing) {
    LoggedIn();
    // The block ends right after the header, so a count above 0 describes disks that are not
    // there.
    MgrRecord huge(0);
    huge.info()->diskcount = 0x7FFFFFFF;  // far beyond the record and any request
    MgrRecord shortRecord(0);
    TFormatStateInfo progress{};
    const struct {
        const char* name;
        std::function<int(int*)> call;
    } cases[] = {
        {"set without record", [&](int* e) { return VYK_SetStorageMgr(&handle, nullptr, 0, e); }},
        {"set beyond any request",
         [&](int* e) { return VYK_SetStorageMgr(&handle, huge.info(), 0, e); }},
        {"format without number", [&](int* e) { return VYK_DiskFomat(&handle, nullptr, 0, e); }},
        {"state without buffer",
         [&](int* e) { return VYK_GetStorageState(&handle, nullptr, 8, nullptr, 0, e); }},
        {"count without variable", [&](int* e) { return VYK_GetStorageNum(&handle, nullptr, e); }},
        {"manager without record",
         [&](int* e) { return VYK_GetStorageMgr(&handle, nullptr, 100, nullptr, nullptr, e); }},
        {"manager record too short",
         [&](int* e) {
             // The stated 20 bytes make this record too short, whatever the buffer really holds:
             // the fullmode text alone takes 17 of them.
             return VYK_GetStorageMgr(&handle, shortRecord.info(), 20, nullptr, nullptr, e);
         }},
        {"progress without record",
         [&](int* e) { return VYK_GetFomatProgress(&handle, nullptr, 3, e); }},
        {"progress record too short",
         [&](int* e) { return VYK_GetFomatProgress(&handle, &progress, 2, e); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty expected text means that no byte reached the device, so the refusal comes
        // before the send.
        ExpectEachSent({{c.name, c.call, ""}}, 0, VYK_ERR_BUILD);
    }
}
