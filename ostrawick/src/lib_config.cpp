/*
 * Turns up to four texts into a LibConfig, whether they come from the environment or straight from
 * a caller. Each text that is set must parse, so one malformed value refuses the whole
 * configuration. ReadLibConfigFromEnv only fetches the texts and leaves the checking to
 * ParseLibConfig.
 */
#include "src/lib_config.h"

#include <arpa/inet.h>

#include <cstdlib>

#include "wire/ostrawick_wire.h"

namespace ostrawick::lib {
namespace {

bool IsSet(const char* text) {
    return text != nullptr && text[0] != '\0';
}

bool ParseAddr(const char* text, uint32_t* out) {
    in_addr addr{};
    if (inet_pton(AF_INET, text, &addr) != 1) {
        return false;
    }
    *out = ntohl(addr.s_addr);
    return true;
}

bool ParsePort(const char* text, uint16_t* out) {
    unsigned long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        value = value * 10 + static_cast<unsigned long>(*p - '0');
        // Checked after each digit, so value never exceeds 65535 before the next multiplication
        // and a long text cannot overflow it: 65536 is refused at its fifth digit.
        if (value > 65535) {
            return false;
        }
    }
    if (value == 0) {
        return false;
    }
    *out = static_cast<uint16_t>(value);
    return true;
}

}  // namespace

bool ParseLibConfig(const char* broadcastAddr, const char* port, const char* bindAddr,
                    LibConfig* config, const char* localIpv6) {
    // Collected here and copied to config only at the end, so an early return leaves the caller's
    // values alone.
    LibConfig parsed;
    parsed.port = wire::kDefaultPort;
    // 0.0.0.0 names no destination.
    if (IsSet(broadcastAddr) &&
        (!ParseAddr(broadcastAddr, &parsed.broadcastAddr) || parsed.broadcastAddr == 0)) {
        return false;
    }
    if (IsSet(port) && !ParsePort(port, &parsed.port)) {
        return false;
    }
    if (IsSet(bindAddr) && !ParseAddr(bindAddr, &parsed.bindAddr)) {
        return false;
    }
    if (IsSet(localIpv6)) {
        in6_addr addr{};
        if (inet_pton(AF_INET6, localIpv6, &addr) != 1) {
            return false;
        }
        parsed.localIpv6 = localIpv6;
    }
    *config = parsed;
    return true;
}

bool ReadLibConfigFromEnv(LibConfig* config) {
    return ParseLibConfig(std::getenv(kEnvBroadcastAddr), std::getenv(kEnvPort),
                          std::getenv(kEnvBindAddr), config, std::getenv(kEnvLocalIpv6));
}

}  // namespace ostrawick::lib
