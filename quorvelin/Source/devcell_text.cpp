// The texts of a device's row in the main list.
#include "devcell_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "langxml.h"
#include "public.h"

namespace {

QString DottedIpv4(uint32_t ip) {
    return QString::fromStdString(Ipv4ToText(ip));
}

QString Ipv6Text(const uint8_t address[16]) {
    char text[IPV6_TEXT_SIZE];
    Ipv6ToText(address, text);
    return QString::fromLatin1(text);
}

// The length is limited to N, so a field filled to its last byte without a terminating zero is
// read correctly. The bytes are taken as UTF-8.
template <size_t N>
QString FieldQText(const char (&field)[N]) {
    return QString::fromUtf8(field, static_cast<qsizetype>(strnlen(field, N)));
}

// Formats up to three integers into a translated pattern. Only integer conversions (with flags
// and a width) take an argument and "%%" reads as "%"; anything else stays as written, so a
// translation can never make the formatting read arguments it was not given.
std::string FormatInts(const std::string& pattern, const int (&args)[3]) {
    std::string out;
    // Index of the next argument; the conversions take them strictly in order.
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // A "%" as the very last character starts nothing and is copied.
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        std::string spec = "%";
        // Stays true when there are no flags at all, so a plain "%d" can take the quick path too.
        bool onlyZeroFlag = true;
        while (j < pattern.size() && std::strchr("-0+ #", pattern[j]) != nullptr) {
            onlyZeroFlag = onlyZeroFlag && pattern[j] == '0';
            spec += pattern[j++];
        }
        size_t widthDigits = 0;
        int width = 0;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
            // Only the first two digits of the width count, which limits it to 99; further digits
            // are skipped but still belong to the conversion.
            if (widthDigits++ < 2) {
                spec += pattern[j];
                width = width * 10 + (pattern[j] - '0');
            }
            ++j;
        }
        // Length letters are dropped from the specification because the arguments are plain ints:
        // "%ld" is formatted as "%d", where snprintf would otherwise read a long.
        while (j < pattern.size() && (pattern[j] == 'l' || pattern[j] == 'h')) {
            ++j;
        }
        // A fourth conversion finds no argument left and is copied as text, like an unknown one
        // such as "%s".
        if (j < pattern.size() && std::strchr("diuxX", pattern[j]) != nullptr && next < 3) {
            const int value = args[next++];
            // Negative values, hexadecimal output and the flags "-", "+", space and "#" need
            // snprintf's full rules and go the other way.
            if (onlyZeroFlag && std::strchr("diu", pattern[j]) != nullptr && value >= 0) {
                // The usual "%02d": written here, as snprintf would, without its cost per cell.
                char digits[16];
                int n = 0;
                unsigned rest = static_cast<unsigned>(value);
                // Produces the digits from the last to the first, which is why they are appended
                // backwards below. The loop runs at least once so that 0 gives "0".
                do {
                    digits[n++] = static_cast<char>('0' + rest % 10);
                    rest /= 10;
                } while (rest != 0);
                const char pad = spec.size() > 1 && spec[1] == '0' ? '0' : ' ';
                // For "%02d" the value 5 has one digit and gets one "0", giving "05". The value
                // 123 is longer than the width; without the limit at 0 the negative count would
                // turn into a huge unsigned one.
                out.append(static_cast<size_t>(std::max(0, width - n)), pad);
                while (n > 0) {
                    out += digits[--n];
                }
            } else {
                spec += pattern[j];
                char field[32];
                std::snprintf(field, sizeof(field), spec.c_str(), value);
                out += field;
            }
            // Leaves i on the conversion letter; the loop's own step then moves past it.
            i = j;
            continue;
        }
        // Copies the "%" alone. The scan goes on with the character after it, so the rest of an
        // unknown conversion comes out unchanged.
        out += pattern[i];
    }
    return out;
}

// Compares the whole array, including bytes after the terminating zero. Two fields with the same
// text but different remains behind it therefore count as different.
template <size_t N>
bool FieldDiffers(const char (&a)[N], const char (&b)[N]) {
    return std::memcmp(a, b, N) != 0;
}

}  // namespace

// In mode 1 at least one of the first four address bytes must be nonzero, so ::1 does not count;
// in mode 0 the IPv4 address must be nonzero. Any other mode is refused.
bool HasUsableAddress(const TDevItem& item) {
    const uint8_t mode = item.tIpv6.byIpv6Mode;
    if (mode == 1) {
        const uint8_t* addr = item.tIpv6.abyAddr;
        return (addr[0] | addr[1] | addr[2] | addr[3]) != 0;
    }
    return mode == 0 && item.dwIp != 0;
}

// The text is looked up on first use and then kept for the life of the formatter, which spares a
// lookup per cell. After a change of language a new formatter is needed to see the new texts.
const std::string& CDevCellFormatter::Unknown() const {
    if (!m_strUnknown) {
        m_strUnknown = g_langPublic.GetText("unknowdev");
    }
    return *m_strUnknown;
}

const std::string& CDevCellFormatter::Hms() const {
    if (!m_strHms) {
        m_strHms = g_langPublic.GetText("hms");
    }
    return *m_strHms;
}

const QString& CDevCellFormatter::StateText(uint16_t state) const {
    if (!m_strStates) {
        m_strStates.emplace();
        // The order of the keys fixes the indexes returned in the switch below; both must be
        // changed together.
        const char* keys[] = {"noactived", "actived", "offline", "actabnor"};
        for (size_t i = 0; i < m_strStates->size(); ++i) {
            (*m_strStates)[i] = QString::fromStdString(g_langPublic.GetText(keys[i]));
        }
    }
    switch (state) {
        case DEV_ACT_NOT_ACTIVATED:
            return (*m_strStates)[0];
        case DEV_ACT_OFFLINE:
            return (*m_strStates)[2];
        case DEV_ACT_ABNORMAL:
            return (*m_strStates)[3];
        // Every state not listed above reads as "actived".
        default:
            return (*m_strStates)[1];
    }
}

// Formats one cell without checking whether the device has an address; Row does that. For an IPv6
// record the mask column shows the prefix length, and index counts from 0 while the number shown
// starts at 1.
QString CDevCellFormatter::Text(const TDevItem& item, int logicalCol, int index) const {
    const bool v6 = IsIpv6Record(item);
    switch (logicalCol) {
        case DEVCOL_NUMBER:
            return QString::number(index + 1);
        case DEVCOL_ADDRESS:
            return v6 ? Ipv6Text(item.tIpv6.abyAddr) : DottedIpv4(item.dwIp);
        case DEVCOL_NAME:
            return FieldQText(item.szDevName);
        case DEVCOL_TYPE:
            return QString::fromStdString(GetDevTypeName(item, Unknown()));
        case DEVCOL_MASK:
            return v6 ? QString::number(uint32_t{item.tIpv6.dwPrefix}) : DottedIpv4(item.dwMask);
        case DEVCOL_GATEWAY:
            return v6 ? Ipv6Text(item.tIpv6.abyGateway) : DottedIpv4(item.dwGateway);
        case DEVCOL_MAC: {
            char text[MAC_TEXT_SIZE];
            MacToText(item.tMac.abyMac, text);
            return QString::fromLatin1(text);
        }
        case DEVCOL_VERSION:
            return FieldQText(item.szVersion);
        case DEVCOL_SERIAL:
            return FieldQText(item.szSerial);
        case DEVCOL_RUNTIME: {
            const uint32_t t = item.dwRunTime;
            // Splits seconds into hours, minutes and seconds: 3725 gives 1, 2 and 5. Hours are not
            // wrapped into days, so 90000 gives 25 hours.
            const int hms[3] = {static_cast<int>(t / 3600), static_cast<int>((t % 3600) / 60),
                                static_cast<int>(t % 60)};
            return QString::fromStdString(FormatInts(Hms(), hms));
        }
        case DEVCOL_STATE:
            return StateText(item.wActState);
        default:
            return QString();
    }
}

std::array<QString, DEVCOL_COUNT> CDevCellFormatter::Row(const TDevItem& item, int index) const {
    std::array<QString, DEVCOL_COUNT> row;
    // An IPv4 device with address 0 gets empty address, mask and gateway cells; its other cells
    // are filled as usual.
    const bool address = IsIpv6Record(item) || item.dwIp != 0;
    for (int col = 0; col < DEVCOL_COUNT; ++col) {
        const bool addressCell =
            col == DEVCOL_ADDRESS || col == DEVCOL_MASK || col == DEVCOL_GATEWAY;
        if (address || !addressCell) {
            row[col] = Text(item, col, index);
        }
    }
    return row;
}

// Builds a formatter for this one call, so the language texts are looked up anew; for many cells a
// shared formatter is cheaper.
std::string DevCellText(const TDevItem& item, int logicalCol, int index) {
    return CDevCellFormatter().Text(item, logicalCol, index).toStdString();
}

// Compares the stored values behind a column instead of formatting both texts. A switch between
// IPv4 and IPv6 changes the address, mask and gateway columns at once, since each then shows
// another field.
bool DevCellChanged(const TDevItem& before, const TDevItem& after, int logicalCol) {
    const bool v6 = IsIpv6Record(after);
    const bool modeChanged = IsIpv6Record(before) != v6;
    switch (logicalCol) {
        case DEVCOL_ADDRESS:
            return modeChanged ||
                   (v6 ? std::memcmp(before.tIpv6.abyAddr, after.tIpv6.abyAddr, 16) != 0
                       : before.dwIp != after.dwIp);
        case DEVCOL_MASK:
            return modeChanged || (v6 ? before.tIpv6.dwPrefix != after.tIpv6.dwPrefix
                                      : before.dwMask != after.dwMask);
        case DEVCOL_GATEWAY:
            return modeChanged ||
                   (v6 ? std::memcmp(before.tIpv6.abyGateway, after.tIpv6.abyGateway, 16) != 0
                       : before.dwGateway != after.dwGateway);
        case DEVCOL_NAME:
            return FieldDiffers(before.szDevName, after.szDevName);
        case DEVCOL_TYPE:
            // The type name is treated as depending on the model kind, the model text and the
            // device type number, so a difference in one of them is enough.
            return before.byModelKind != after.byModelKind ||
                   FieldDiffers(before.szModel, after.szModel) ||
                   std::memcmp(
                       reinterpret_cast<const char*>(&before) + offsetof(TDevItem, dwDevType),
                       reinterpret_cast<const char*>(&after) + offsetof(TDevItem, dwDevType),
                       sizeof(uint32_t)) != 0;
        case DEVCOL_MAC:
            return std::memcmp(before.tMac.abyMac, after.tMac.abyMac, 6) != 0;
        case DEVCOL_VERSION:
            return FieldDiffers(before.szVersion, after.szVersion);
        case DEVCOL_SERIAL:
            return FieldDiffers(before.szSerial, after.szSerial);
        case DEVCOL_RUNTIME:
            return before.dwRunTime != after.dwRunTime;
        case DEVCOL_STATE:
            return before.wActState != after.wActState;
        // The row number comes from the position in the list and not from the record, so it is
        // never reported as changed here.
        default:
            return false;
    }
}
