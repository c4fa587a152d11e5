#pragma once
// The fixture file that lists the simulated discovery devices, and a generator of many varied
// devices for tests and benchmarks. tools/devsim/README.md describes the file's format.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/device_profile.h"

namespace devsim {

// Reads the fixture text. On a fault: nothing, and a message naming the line in error.
std::optional<std::vector<DeviceProfile>> ParseDeviceFixture(std::string_view text,
                                                             std::string* error);

// Reads the fixture file at path.
std::optional<std::vector<DeviceProfile>> ReadDeviceFixture(const std::string& path,
                                                            std::string* error);

// The admin password of every activated generated device.
inline constexpr const char* kGeneratedPassword = "Sim-admin-1";

struct GenerateOptions {
    size_t count = 0;
    // The first address; the following devices take the next addresses, skipping those whose
    // last octet is 0 or 255.
    uint32_t firstIp = 0x7F010001;  // 127.1.0.1
    // When nonzero, every device whose number is a multiple of it also has an IPv6 address.
    unsigned ipv6Every = 0;
};

// count devices that differ in model, type code, version, activation, abilities and the
// extended mark. Device i has the MAC 02-53-49-xx-xx-xx with i in the last three bytes, the
// name "Camera i", the serial "SIMi" (seven digits), the security code "SCi" (six digits) and,
// when activated, the password kGeneratedPassword. Every tenth device (i % 10 == 9) is not
// activated; every fifth (i % 5 == 4) lacks the extended mark.
std::vector<DeviceProfile> GenerateDevices(const GenerateOptions& options);

}  // namespace devsim
