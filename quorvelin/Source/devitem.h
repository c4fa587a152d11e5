#pragma once
// The program's side of the discovery records: the window messages that carry device events and
// command answers between the program's windows, the message of each answer type, and the
// ability rule the windows read. The records themselves, their field values and the text forms
// of their addresses belong to the discovery interface.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ostrawick/address_text.h"
#include "ostrawick/ostrawick.h"

// Device window messages: the application message base 1024 plus 1002 to 1018. 2028 and 2042
// each carry two meanings: an answer through the subscriber registry, and FTP progress sent
// directly to the upgrade and import pages.
constexpr unsigned WM_APP_BASE = 1024;
constexpr unsigned WM_DEV_REBOOT_ACK = WM_APP_BASE + 1002;     // 2026
constexpr unsigned WM_DEV_NEWPWD_ACK = WM_APP_BASE + 1003;     // 2027
constexpr unsigned WM_DEV_CMD_ACK = WM_APP_BASE + 1004;        // 2028
constexpr unsigned WM_FTP_PROGRESS = WM_APP_BASE + 1004;       // 2028
constexpr unsigned WM_DEV_UPGRADE_ACK = WM_APP_BASE + 1005;    // 2029
constexpr unsigned WM_DEV_IMPORTCFG_ACK = WM_APP_BASE + 1006;  // 2030
constexpr unsigned WM_DEV_ACTIVE_ACK = WM_APP_BASE + 1008;     // 2032
constexpr unsigned WM_DEV_SSH_ACK = WM_APP_BASE + 1009;        // 2033
constexpr unsigned WM_DEV_NETPRM_ACK = WM_APP_BASE + 1010;     // 2034
constexpr unsigned WM_DEV_ADDED = WM_APP_BASE + 1011;          // 2035
constexpr unsigned WM_DEV_UPDATED = WM_APP_BASE + 1012;        // 2036
constexpr unsigned WM_PING_NOTIFY = WM_APP_BASE + 1013;        // 2037, no window handles it
constexpr unsigned WM_DEV_UPGRADE_STATE = WM_APP_BASE + 1014;  // 2038
constexpr unsigned WM_QUERY_UPLOADING = WM_APP_BASE + 1015;    // 2039
constexpr unsigned WM_DEV_TYPE33_ACK = WM_APP_BASE + 1016;     // 2040
constexpr unsigned WM_DEV_FALMOR_ACK = WM_APP_BASE + 1018;     // 2042
constexpr unsigned WM_FTP_PROGRESS_V6 = WM_APP_BASE + 1018;    // 2042

// The window message that carries an answer of the given type, or 0 for a found device (type 2,
// stored through the device map) and for every type the program ignores.
constexpr unsigned AckTypeToMessage(uint32_t ackType) {
    switch (ackType) {
        case DEV_ACK_NETPRM:
            return WM_DEV_NETPRM_ACK;
        case DEV_ACK_UPGRADE:
            return WM_DEV_UPGRADE_ACK;
        case DEV_ACK_IMPORTCFG:
            return WM_DEV_IMPORTCFG_ACK;
        case DEV_ACK_CMD:
            return WM_DEV_CMD_ACK;
        case DEV_ACK_ACTIVE:
            return WM_DEV_ACTIVE_ACK;
        case DEV_ACK_NEWPWD:
            return WM_DEV_NEWPWD_ACK;
        case DEV_ACK_REBOOT:
            return WM_DEV_REBOOT_ACK;
        case DEV_ACK_SSH:
            return WM_DEV_SSH_ACK;
        case DEV_ACK_UPGRADE_STATE:
            return WM_DEV_UPGRADE_STATE;
        case DEV_ACK_TYPE33:
            return WM_DEV_TYPE33_ACK;
        case DEV_ACK_FALMOR:
            return WM_DEV_FALMOR_ACK;
        default:
            return 0;
    }
}

// Whether the device reports the given ability bit; the bits count only while dwAbilityValid
// is nonzero.
inline bool DevHasAbility(const TDevItem& item, uint8_t abilityBit) {
    uint32_t valid = 0;
    std::memcpy(&valid, reinterpret_cast<const char*>(&item) + offsetof(TDevItem, dwAbilityValid),
                sizeof(valid));
    return valid != 0 && (item.byAbility & abilityBit) != 0;
}
