// The copy of a device record for a command.
#include "devitem_sendcopy.h"

#include <cstdint>
#include <cstring>

#include "public.h"

TDevItem DevItemForSend(const TDevItem& item) {
    TDevItem copy;
    std::memcpy(&copy, &item, sizeof(copy));
    // Printed from the bytes and read back, as every sender does; a printed address always
    // reads back, so the words replace the bytes.
    uint8_t bytes[16];
    std::memcpy(bytes, copy.tIpv6.abyAddr, sizeof(bytes));
    uint32_t words[4] = {};
    if (ParseIpv6(words, Ipv6ToText(bytes).c_str()) != 0) {
        static_assert(sizeof(words) == sizeof(copy.tIpv6.abyAddr));
        std::memcpy(copy.tIpv6.abyAddr, words, sizeof(words));
    }
    return copy;
}
