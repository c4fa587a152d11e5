// Command line of the devsim executable.
#include "devsim/options.h"

#include <arpa/inet.h>

#include <charconv>

namespace devsim {

std::optional<CameraSettings> ParseOptions(const std::vector<std::string>& args,
                                           std::string* error) {
    CameraSettings settings;
    bool haveAddress = false;
    bool havePort = false;
    bool haveUser = false;
    bool havePassword = false;
    for (size_t i = 0; i < args.size(); i += 2) {
        const std::string& name = args[i];
        if (i + 1 >= args.size()) {
            *error = "option " + name + " needs a value";
            return std::nullopt;
        }
        const std::string& value = args[i + 1];
        if (name == "--address") {
            in_addr addr{};
            if (inet_pton(AF_INET, value.c_str(), &addr) != 1 ||
                (ntohl(addr.s_addr) >> 24) != 127) {
                *error = "address " + value +
                         " refused: the simulator binds only loopback addresses (127.0.0.0/8)";
                return std::nullopt;
            }
            settings.address = value;
            haveAddress = true;
        } else if (name == "--port") {
            unsigned port = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (ec != std::errc() || end != value.data() + value.size() || port > 65535) {
                *error = "port " + value + " is not a number from 0 to 65535";
                return std::nullopt;
            }
            settings.port = static_cast<uint16_t>(port);
            havePort = true;
        } else if (name == "--user") {
            settings.user = value;
            haveUser = true;
        } else if (name == "--password") {
            settings.password = value;
            havePassword = true;
        } else if (name == "--cgi-version") {
            settings.cgiVersion = value;
        } else {
            *error = "unknown option " + name;
            return std::nullopt;
        }
    }
    if (!haveAddress || !havePort || !haveUser || !havePassword) {
        *error = "--address, --port, --user and --password are required";
        return std::nullopt;
    }
    return settings;
}

}  // namespace devsim
