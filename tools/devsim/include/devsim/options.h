#pragma once
// Command line of the devsim executable.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "devsim/camera_server.h"
#include "devsim/discovery_server.h"
#include "devsim/rtsp_server.h"

namespace devsim {

// Most devices --generate makes.
inline constexpr size_t kMaxGenerated = 50000;

struct DiscoveryOptions {
    std::string fixturePath;  // --devices FILE
    size_t generate = 0;      // --generate N, in place of a fixture
    DiscoverySettings settings;
};

struct RtspOptions {
    RtspSettings settings;
    std::string fault = "good";  // --rtsp-fault NAME (devsim/rtsp_faults.h)
    uint8_t padding = 0;         // --rtsp-padding N
};

struct DevsimOptions {
    std::optional<CameraSettings> camera;
    std::optional<DiscoveryOptions> discovery;
    std::optional<RtspOptions> rtsp;
};

// Reads the command line (the program name left out):
//   camera:    --address A --port P --user U --password W [--cgi-version V]
//   discovery: --devices FILE | --generate N, [--discovery-port P] [--broadcast ADDR]
//              [--reboot-ms MS] [--spread-ms MS] [--upgrade-step-ms MS]
//   RTSP:      --rtsp-port P [--rtsp-address A] [--rtsp-auth none|basic|digest]
//              [--rtsp-user U] [--rtsp-password W] [--rtsp-fault NAME] [--rtsp-padding N]
// Any side may be left out, not all. The RTSP side takes the camera's address, user and
// password unless its own are given (127.0.0.1 and "admin" without a camera). The camera needs all
// of its options but
// --cgi-version once one is given; addresses must lie in 127.0.0.0/8. On a fault: nothing,
// and a message for the user in error (never holding the password).
std::optional<DevsimOptions> ParseOptions(const std::vector<std::string>& args, std::string* error);

}  // namespace devsim
