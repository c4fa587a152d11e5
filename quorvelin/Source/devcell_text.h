#pragma once
// The texts of a device's row in the main list, by logical column, and which columns a change of
// the record touches. The language texts the cells use (device states, the run-time pattern,
// the unknown type) are read once per formatter, when first needed, so a pass over many rows
// reads them once and one that rewrites no such cell reads none.
#include <QString>

#include <array>
#include <optional>
#include <string>

#include "devitem.h"

// Logical columns of the main list (also its sort types).
enum DevListColumn : int {
    DEVCOL_NUMBER = 0,
    DEVCOL_ADDRESS = 1,
    DEVCOL_NAME = 2,
    DEVCOL_TYPE = 3,
    DEVCOL_MASK = 4,
    DEVCOL_GATEWAY = 5,
    DEVCOL_MAC = 6,
    DEVCOL_VERSION = 7,
    DEVCOL_SERIAL = 8,
    DEVCOL_RUNTIME = 9,
    DEVCOL_STATE = 10,
    DEVCOL_COUNT = 11,
};

// Whether a record is an IPv6 record (byIpv6Mode 1).
inline bool IsIpv6Record(const TDevItem& item) {
    return item.tIpv6.byIpv6Mode == 1;
}

// Whether a record has an address a row can show: an IPv6 record whose address does not begin
// with four zero bytes, or an IPv4 record with an address other than 0.
bool HasUsableAddress(const TDevItem& item);

// Formats cells with the language texts current when it first needed them.
class CDevCellFormatter {
public:
    // The text of one cell; index is the device's array index (the number column shows
    // index + 1).
    QString Text(const TDevItem& item, int logicalCol, int index) const;

    // The texts of a whole row, by logical column. The address cells (address, mask, gateway)
    // stay empty for an IPv4 record without an address, as a row rewrite leaves them.
    std::array<QString, DEVCOL_COUNT> Row(const TDevItem& item, int index) const;

private:
    const std::string& Unknown() const;
    const std::string& Hms() const;
    const QString& StateText(uint16_t state) const;

    mutable std::optional<std::string> m_strUnknown;
    mutable std::optional<std::string> m_strHms;
    // Texts of the states not activated, activated, offline and abnormal.
    mutable std::optional<std::array<QString, 4>> m_strStates;
};

// The text of one cell of a device's row (UTF-8); index is the device's array index.
std::string DevCellText(const TDevItem& item, int logicalCol, int index);

// Whether the record fields a cell is made from differ between two records of the same device
// at the same index (the number column never differs then). Text fields compare as whole
// fields, so bytes after a terminator may report a change whose text is the same.
bool DevCellChanged(const TDevItem& before, const TDevItem& after, int logicalCol);
