#pragma once
// Where the library sends and listens, read from the environment when the library starts.
#include <cstdint>
#include <string>

namespace ostrawick::lib {

// Names of the environment variables.
constexpr const char* kEnvBroadcastAddr = "OSTRAWICK_BROADCAST_ADDR";
constexpr const char* kEnvPort = "OSTRAWICK_PORT";
constexpr const char* kEnvBindAddr = "OSTRAWICK_BIND_ADDR";
constexpr const char* kEnvLocalIpv6 = "OSTRAWICK_LOCAL_IPV6";

struct LibConfig {
    uint32_t broadcastAddr = 0xFFFFFFFF;  // host order; searches, challenges and commands go here
    uint16_t port = 0;                    // the devices' port
    uint32_t bindAddr = 0;                // host order; the library's own socket, ephemeral port
    // The local IPv6 address GetLocalIPV6 reports (the address the program's IPv6 services
    // listen on); empty: the first global address of the interfaces.
    std::string localIpv6;
};

// Reads the values; a null or empty text keeps the default (255.255.255.255, the datagram
// layer's default port, 0.0.0.0, no local IPv6 address). Addresses are dotted IPv4 texts, the
// port a decimal number 1 to 65535, the local IPv6 address a numeric IPv6 text; the broadcast
// address is not 0.0.0.0. False for anything else, with config untouched.
bool ParseLibConfig(const char* broadcastAddr, const char* port, const char* bindAddr,
                    LibConfig* config, const char* localIpv6 = nullptr);

// ParseLibConfig over the environment variables above.
bool ReadLibConfigFromEnv(LibConfig* config);

}  // namespace ostrawick::lib
