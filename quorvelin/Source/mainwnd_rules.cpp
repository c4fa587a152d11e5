/*
 * Turns a device record into menu and web page decisions, and a language index into a manual name,
 * without keeping state. Greyed menu items are gathered as a bit mask: the device's kind gives the
 * first bits, its reported abilities add more, and the offline state overrides both. The mask is
 * then turned into item ids in menu order. The web address depends on the version check, which
 * decides whether the tick is appended.
 */
#include "mainwnd_rules.h"

#include <array>

#include "public.h"
#include "version_compare.h"

namespace {

// Ids run from 32792 to 32796, giving bits 0 to 4; ID_DEVMENU_UPGRADE becomes 1 << 3 = 8.
constexpr unsigned Bit(int item) {
    return 1U << (item - ID_DEVMENU_NETPARAM);
}

constexpr unsigned kAllItems = Bit(ID_DEVMENU_NETPARAM) | Bit(ID_DEVMENU_REBOOT) |
                               Bit(ID_DEVMENU_LOGIN) | Bit(ID_DEVMENU_UPGRADE) |
                               Bit(ID_DEVMENU_ACTIVE);

// The first matching test wins, so the extended mark matters only for a type that none of the
// tests above it matches.
unsigned GreyedByKind(const TDevItem& item, std::string_view type) {
    if (IsPlatformModel(type)) {
        return Bit(ID_DEVMENU_REBOOT) | Bit(ID_DEVMENU_UPGRADE) | Bit(ID_DEVMENU_ACTIVE);
    }
    if (HoldsDevClassTest(DEV_CLASS_PTZ, type)) {
        return Bit(ID_DEVMENU_NETPARAM) | Bit(ID_DEVMENU_REBOOT) | Bit(ID_DEVMENU_UPGRADE) |
               Bit(ID_DEVMENU_ACTIVE);
    }
    if (HoldsDevClassTest(DEV_CLASS_FISHEYE, type)) {
        return Bit(ID_DEVMENU_ACTIVE);
    }
    if (HoldsDevClassTest(DEV_CLASS_THERMAL, type)) {
        return Bit(ID_DEVMENU_UPGRADE) | Bit(ID_DEVMENU_ACTIVE);
    }
    if (HoldsDevClassTest(DEV_CLASS_DOORBELL, type)) {
        return Bit(ID_DEVMENU_NETPARAM) | Bit(ID_DEVMENU_REBOOT) | Bit(ID_DEVMENU_UPGRADE) |
               Bit(ID_DEVMENU_ACTIVE);
    }
    if (item.wExtMark != DEV_EXT_MARK) {
        return Bit(ID_DEVMENU_ACTIVE);
    }
    return 0;
}

}  // namespace

std::vector<int> DevMenuGreyedItems(const TDevItem& item, std::string_view displayType) {
    unsigned greyed = GreyedByKind(item, displayType);
    // Abilities only add grey items and never lift one set by the kind, and they count only when
    // marked valid.
    if (item.dwAbilityValid != 0) {
        if ((item.byAbility & DEV_ABILITY_REBOOT) == 0) {
            greyed |= Bit(ID_DEVMENU_REBOOT);
        }
        if ((item.byAbility & DEV_ABILITY_UPGRADE) == 0) {
            greyed |= Bit(ID_DEVMENU_UPGRADE);
        }
    }
    if (item.wActState == DEV_ACT_OFFLINE) {
        greyed = kAllItems;
    }
    std::vector<int> items;
    for (int id : kDevMenuItems) {
        if ((greyed & Bit(id)) != 0) {
            items.push_back(id);
        }
    }
    return items;
}

bool HasNewWebPage(std::string_view version) {
    std::array<int, 4> numbers;
    // The count is tested first, so numbers, which starts uninitialised, is read only after a full
    // scan.
    return ScanVersion(version, &numbers) == 4 && numbers[0] >= 7;
}

std::string DevWebAddress(const TDevItem& item, uint64_t tickMs) {
    std::string address;
    if (IsIpv6Set(item.tIpv6) != 0) {
        // Brackets keep the colons of an IPv6 address apart from a port separator in a URL.
        address = "[" + Ipv6ToText(item.tIpv6.abyAddr) + "]";
    } else {
        address = Ipv4ToText(item.dwIp);
    }
    if (HasNewWebPage(FieldText(item.szVersion))) {
        address += "/index.htm?_=" + std::to_string(tickMs);
    }
    return address;
}

const char* UserManualName(int langType) {
    switch (langType) {
        case 0:
        case 2:
            return "User_Manual_cn.pdf";
        case 10:
            return "User_Manual_ru.pdf";
        default:
            return "User_Manual_en.pdf";
    }
}
