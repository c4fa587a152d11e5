// Command line of the devsim executable.
#include "devsim/options.h"

#include <charconv>

#include "devsim/device_profile.h"
#include "devsim/rtsp_faults.h"
#include "wire/ostrawick_wire.h"

namespace devsim {

namespace {

bool IsLoopbackText(const std::string& value) {
    uint32_t ip = 0;
    return ParseIpv4(value, &ip) && IsLoopbackIpv4(ip);
}

// The whole text has to be a decimal number of at most max. "80x" fails because the scan stops
// before the end, "-1" and "" because no digit comes first, and a value too large for unsigned
// long because from_chars reports it. *out is written only on success.
bool ParseUnsigned(const std::string& value, unsigned long max, unsigned long* out) {
    unsigned long n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc() || end != value.data() + value.size() || value.empty() || n > max) {
        return false;
    }
    *out = n;
    return true;
}

}  // namespace

// Works in two passes: the loop stores values and notes which options came, then the checks below
// it judge the combination, so the order of options does not matter. A side of the result is
// filled only if one of its options was given. On failure *error holds the reason and nothing is
// returned.
std::optional<DevsimOptions> ParseOptions(const std::vector<std::string>& args,
                                          std::string* error) {
    CameraSettings camera;
    // The any flags say that a side was asked for, the have flags that a particular option came.
    // They are kept apart from the values so that an option given with an empty value still counts
    // as given.
    bool anyCamera = false;
    bool haveAddress = false;
    bool havePort = false;
    bool haveUser = false;
    bool havePassword = false;
    DiscoveryOptions discovery;
    // Set before the loop, so that --discovery-port replaces it and its absence leaves the default
    // of the wire protocol.
    discovery.settings.port = ostrawick::wire::kDefaultPort;
    bool anyDiscovery = false;
    RtspOptions rtsp;
    bool anyRtsp = false;
    bool haveRtspPort = false;
    bool haveRtspAddress = false;
    bool haveRtspUser = false;
    bool haveRtspPassword = false;
    // Arguments are taken in pairs of name and value. The word after a name is its value even if
    // it starts with "--", and a repeated option overwrites the earlier one.
    for (size_t i = 0; i < args.size(); i += 2) {
        const std::string& name = args[i];
        // Has to come before args[i + 1] is read. It also runs before the name is looked at, so an
        // unknown name in last place is reported as lacking a value.
        if (i + 1 >= args.size()) {
            *error = "option " + name + " needs a value";
            return std::nullopt;
        }
        const std::string& value = args[i + 1];
        unsigned long number = 0;
        // The limit of 65535 is what makes the narrowing to uint16_t lossless. Port 0 passes.
        auto portValue = [&](uint16_t* port) {
            if (!ParseUnsigned(value, 65535, &number)) {
                *error = "port " + value + " is not a number from 0 to 65535";
                return false;
            }
            *port = static_cast<uint16_t>(number);
            return true;
        };
        // The limit is one hour, 60 * 60 * 1000 ms, and 0 is accepted. The option's name goes into
        // the message because several options share this check.
        auto msValue = [&](unsigned* ms) {
            if (!ParseUnsigned(value, 3600000, &number)) {
                *error = name + " " + value + " is not a number of milliseconds up to 3600000";
                return false;
            }
            *ms = static_cast<unsigned>(number);
            return true;
        };
        if (name == "--address") {
            if (!IsLoopbackText(value)) {
                *error = "address " + value +
                         " refused: the simulator binds only loopback addresses (127.0.0.0/8)";
                return std::nullopt;
            }
            camera.address = value;
            haveAddress = anyCamera = true;
        } else if (name == "--port") {
            if (!portValue(&camera.port)) {
                return std::nullopt;
            }
            havePort = anyCamera = true;
        } else if (name == "--user") {
            camera.user = value;
            haveUser = anyCamera = true;
        } else if (name == "--password") {
            camera.password = value;
            havePassword = anyCamera = true;
        } else if (name == "--cgi-version") {
            camera.cgiVersion = value;
            anyCamera = true;
        } else if (name == "--devices") {
            discovery.fixturePath = value;
            anyDiscovery = true;
        } else if (name == "--generate") {
            // ParseUnsigned lets 0 through, so it is refused here. The check after the loop
            // depends on that: there a generate of 0 means the option was not given.
            if (!ParseUnsigned(value, kMaxGenerated, &number) || number == 0) {
                *error = "--generate " + value + " is not a number from 1 to " +
                         std::to_string(kMaxGenerated);
                return std::nullopt;
            }
            discovery.generate = number;
            anyDiscovery = true;
        } else if (name == "--discovery-port") {
            if (!portValue(&discovery.settings.port)) {
                return std::nullopt;
            }
            anyDiscovery = true;
        } else if (name == "--broadcast") {
            if (!IsLoopbackText(value)) {
                *error = "broadcast address " + value +
                         " refused: the simulator lives on loopback (127.0.0.0/8)";
                return std::nullopt;
            }
            // Stored as text once it has passed the loopback check, as the camera and RTSP
            // addresses are.
            discovery.settings.broadcastAddress = value;
            anyDiscovery = true;
        } else if (name == "--reboot-ms") {
            if (!msValue(&discovery.settings.rebootMs)) {
                return std::nullopt;
            }
            anyDiscovery = true;
        } else if (name == "--spread-ms") {
            if (!msValue(&discovery.settings.answerSpreadMs)) {
                return std::nullopt;
            }
            anyDiscovery = true;
        } else if (name == "--upgrade-step-ms") {
            if (!msValue(&discovery.settings.upgradeStepMs)) {
                return std::nullopt;
            }
            anyDiscovery = true;
        } else if (name == "--rtsp-port") {
            if (!portValue(&rtsp.settings.port)) {
                return std::nullopt;
            }
            haveRtspPort = anyRtsp = true;
        } else if (name == "--rtsp-address") {
            if (!IsLoopbackText(value)) {
                *error = "address " + value +
                         " refused: the simulator binds only loopback addresses (127.0.0.0/8)";
                return std::nullopt;
            }
            rtsp.settings.address = value;
            haveRtspAddress = anyRtsp = true;
        } else if (name == "--rtsp-auth") {
            if (value == "none") {
                rtsp.settings.auth = RtspAuth::None;
            } else if (value == "basic") {
                rtsp.settings.auth = RtspAuth::Basic;
            } else if (value == "digest") {
                rtsp.settings.auth = RtspAuth::Digest;
            } else {
                *error = "--rtsp-auth " + value + " is not none, basic or digest";
                return std::nullopt;
            }
            anyRtsp = true;
        } else if (name == "--rtsp-user") {
            rtsp.settings.user = value;
            haveRtspUser = anyRtsp = true;
        } else if (name == "--rtsp-password") {
            rtsp.settings.password = value;
            haveRtspPassword = anyRtsp = true;
        } else if (name == "--rtsp-fault") {
            // The script is built merely to find out whether the name is known, then dropped. The
            // name alone is kept, since --rtsp-padding may still follow and the script takes the
            // padding as well; 0 stands in for it here.
            RtspScript unused;
            if (!RtspFaultScript(value, 0, &unused)) {
                std::string names;
                for (const std::string& n : RtspFaultNames()) {
                    // Puts the separator in front of every name but the first, giving "good,
                    // auth-loop, split-replies" and so on.
                    names += (names.empty() ? "" : ", ") + n;
                }
                *error = "--rtsp-fault " + value + " is not one of " + names;
                return std::nullopt;
            }
            rtsp.fault = value;
            anyRtsp = true;
        } else if (name == "--rtsp-padding") {
            if (!ParseUnsigned(value, 255, &number)) {
                *error = "--rtsp-padding " + value + " is not a number from 0 to 255";
                return std::nullopt;
            }
            rtsp.padding = static_cast<uint8_t>(number);
            anyRtsp = true;
        } else {
            *error = "unknown option " + name;
            return std::nullopt;
        }
    }
    DevsimOptions options;
    if (anyCamera) {
        // All four are needed as soon as any camera option came, so --cgi-version alone ends here
        // too.
        if (!haveAddress || !havePort || !haveUser || !havePassword) {
            *error = "--address, --port, --user and --password are required";
            return std::nullopt;
        }
        options.camera = camera;
    }
    if (anyDiscovery) {
        // The two sides are equal when both sources or neither were given, and both cases are
        // refused. A path with generate 0 compares false with true and passes, and so does no path
        // with generate 5. An empty --devices value counts as no path.
        if (discovery.fixturePath.empty() == (discovery.generate == 0)) {
            *error = "the discovery side needs either --devices FILE or --generate N";
            return std::nullopt;
        }
        options.discovery = discovery;
    }
    if (anyRtsp) {
        // Any RTSP option asks for the RTSP side, so --rtsp-fault without a port is an error and
        // is not ignored.
        if (!haveRtspPort) {
            *error = "the RTSP side needs --rtsp-port";
            return std::nullopt;
        }
        // Address, user and password fall back to the camera's one by one, so giving --rtsp-user
        // alone still takes over the camera's password. This has to wait until the loop is done,
        // as the camera options may come after the RTSP ones. Without a camera the defaults of
        // RtspSettings stand.
        if (anyCamera) {
            rtsp.settings.address = haveRtspAddress ? rtsp.settings.address : camera.address;
            rtsp.settings.user = haveRtspUser ? rtsp.settings.user : camera.user;
            rtsp.settings.password = haveRtspPassword ? rtsp.settings.password : camera.password;
        }
        options.rtsp = rtsp;
    }
    // Every accepted option sets one of the three flags, so this is reached only when there were
    // no arguments at all.
    if (!anyCamera && !anyDiscovery && !anyRtsp) {
        *error =
            "nothing to simulate: give the camera options, the discovery devices or the "
            "RTSP port";
        return std::nullopt;
    }
    return options;
}

}  // namespace devsim
