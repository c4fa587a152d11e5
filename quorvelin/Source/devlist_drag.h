#pragma once
// The format in which devices are dragged out of the main list (registered as
// "CF_NorvalePuList"): a little-endian uint32 count n, then n records of 640 bytes in the order
// of the dragged rows. Each record holds the device's name, address and display type as the
// list shows them, and a tag for the kind of device.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct TDevDragRecord {
    char szName[256];     // the name column, trailing white space removed
    char szIp[64];        // the address column
    char szType[32];      // the display type column
    char szTag[32];       // "2800" or "PU"
    uint8_t abyRes[256];  // zero
};
#pragma pack(pop)
static_assert(sizeof(TDevDragRecord) == 640);
static_assert(offsetof(TDevDragRecord, szName) == 0);
static_assert(offsetof(TDevDragRecord, szIp) == 256);
static_assert(offsetof(TDevDragRecord, szType) == 320);
static_assert(offsetof(TDevDragRecord, szTag) == 352);
static_assert(offsetof(TDevDragRecord, abyRes) == 384);

constexpr size_t kDevDragHeaderSize = 4;

// One dragged row: the texts of its name, address and display type columns (empty for a column
// that is not shown), in the program's byte encoding, and two bytes of its device record.
struct TDevDragRow {
    std::string name;
    std::string address;
    std::string type;
    uint8_t byPlatFlag = 0;
    uint8_t byModelKind = 0;
};

// The tag of a dragged device: "2800" for a device with the platform flag whose model kind is
// above 128, else "PU".
const char* DevDragTag(uint8_t byPlatFlag, uint8_t byModelKind);

// The whole block: the count and one record per row. Each text is cut to its field at a
// character boundary and always leaves a terminating zero; the rest of every field is zero.
std::vector<uint8_t> BuildDevDragData(std::span<const TDevDragRow> rows);
