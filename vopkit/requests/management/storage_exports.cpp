// The storage exports: the storage state, the number of disks, the storage manager, formatting a
// disk and its progress. Each is a row of the per-call frame; hooks read what depends on the
// caller's buffer sizes (storage_records.h).
#include <cstddef>
#include <cstdint>

#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/network_rows.h"
#include "requests/management/storage_records.h"
#include "vopkit/vykstorage.h"

namespace {

using namespace cgixml;

// The disk count: the first attribute of "disks", whatever its name.
constexpr XmlField kDiskCountFields[] = {I32("size", 0, sizeof(int)).Attr()};
constexpr XmlRecord kDiskCountRecord{nullptr, false, sizeof(int), kDiskCountFields};
static_assert(XmlRecordFits(kDiskCountRecord));
constexpr XmlField kStorageNumFields[] = {Group("disks", 0, kDiskCountRecord)};
constexpr XmlRecord kStorageNumRecord{nullptr, false, sizeof(int), kStorageNumFields};
static_assert(XmlRecordFits(kStorageNumRecord));

// The storage manager sent: fullmode here, the disk list by Build_SetStorageMgr.
constexpr XmlField kFullModeFields[] = {Text("fullmode", XML_AT(TStorageMgrInfo, fullmode))};
constexpr XmlRecord kFullModeRecord{nullptr, false, sizeof(TStorageMgrInfo), kFullModeFields};
static_assert(XmlRecordFits(kFullModeRecord));

// The disk to format.
struct TDiskSn {
    uint8_t disksn;
};
constexpr XmlField kDiskSnFields[] = {U8("disksn", XML_AT(TDiskSn, disksn))};
constexpr XmlRecord kDiskSnRecord{nullptr, false, sizeof(TDiskSn), kDiskSnFields};
static_assert(XmlRecordFits(kDiskSnRecord));

constexpr char kStatePath[] = "//zuvapi//storage//state";
constexpr char kManagerPath[] = "//zuvapi//storage//manager";

constexpr TFrameRow kGetStorageState = NetGetRow(
    "Get Storage State", kStatePath, 3, "storagestateinfo", nullptr, Analvze_StorageState, 0);
constexpr TFrameRow kGetStorageNum = NetGetRow(
    "Get Storage Num", kManagerPath, 3, "storagemanagerinfo", &kStorageNumRecord, nullptr, 0);
constexpr TFrameRow kGetStorageMgr = NetGetRow(
    "Get Storage Mgr", kManagerPath, 3, "storagemanagerinfo", nullptr, Analvze_StorageMgr, 0);
constexpr TFrameRow kSetStorageMgr =
    NetSetRow("Set Storage Mgr", kManagerPath, 2, "storagemanagerinfo", &kFullModeRecord,
              Build_SetStorageMgr);
constexpr TFrameRow kDiskFomat = NetSetRow("Disk Fomat", "//zuvapi//storage//format", 3,
                                           "storageformatinfo", &kDiskSnRecord, nullptr);

// The progress request carries the login's document alone, printed again whatever it holds.
constexpr TFrameRow kGetFomatProgress{
    .traceName = "Get Fomat Progress",
    .method = "POST",
    .path = "//zuvapi//storage//formatstatus",
    .slotClass = 3,
    .send = FrameSend::kOneShot,
    .lookup = FrameLookup::kLoginFirst,
    .body = FrameBody::kAuthAny,
    .feature = nullptr,
    .request = nullptr,
    .replyRoot = "formatstateinfo",
    .reply = nullptr,
    .build = nullptr,
    .parse = Analvze_FomatProgress,
    .needsRecord = true,
    .clearBytes = 0,
};

// A record length as a size; a negative one counts as 0.
size_t Bytes(int length) {
    return length > 0 ? static_cast<size_t>(length) : 0;
}

}  // namespace

extern "C" {

int VYK_GetStorageState(int* handle, char* state, int stateLength, char* capability,
                        int /*reserved*/, int* error) {
    TStorageStateCall call{state, Bytes(stateLength), capability};
    return RunFrameExport(kGetStorageState, handle, state != nullptr ? &call : nullptr, error);
}

int VYK_GetStorageNum(int* handle, int* count, int* error) {
    return RunFrameExport(kGetStorageNum, handle, count, error);
}

int VYK_GetStorageMgr(int* handle, TStorageMgrInfo* info, int recordLength, char* capability,
                      int* capabilityLength, int* error) {
    TStorageMgrCall call{info, Bytes(recordLength), capability, capabilityLength};
    const bool usable = info != nullptr && call.bytes >= sizeof(TStorageMgrInfo);
    return RunFrameExport(kGetStorageMgr, handle, usable ? &call : nullptr, error);
}

int VYK_SetStorageMgr(int* handle, const TStorageMgrInfo* info, int /*reserved*/, int* error) {
    return RunFrameExport(kSetStorageMgr, handle, info, error);
}

int VYK_DiskFomat(int* handle, const uint8_t* sn, int /*reserved*/, int* error) {
    return RunFrameExport(kDiskFomat, handle, sn, error);
}

int VYK_GetFomatProgress(int* handle, TFormatStateInfo* info, int recordLength, int* error) {
    TFormatProgressCall call{info, Bytes(recordLength)};
    const bool usable = info != nullptr && call.bytes >= sizeof(TFormatStateInfo);
    return RunFrameExport(kGetFomatProgress, handle, usable ? &call : nullptr, error);
}

}  // extern "C"
