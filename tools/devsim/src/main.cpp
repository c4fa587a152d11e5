// devsim: a simulated camera and simulated discovery devices on loopback until SIGINT or
// SIGTERM.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "devsim/camera_server.h"
#include "devsim/device_fixture.h"
#include "devsim/discovery_server.h"
#include "devsim/options.h"
#include "devsim/rtsp_faults.h"
#include "devsim/rtsp_server.h"

// Runs the simulator in a fixed order: options, device list, signal mask, servers, then a wait for
// a stop signal. The camera, discovery and RTSP servers are each built only if their options are
// present, and they live until the try block ends. Bad options or an unreadable fixture return 2,
// an exception while the servers are set up returns 1, and a stop signal returns 0.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = devsim::ParseOptions(args, &error);
    if (!options) {
        std::fprintf(stderr,
                     "devsim: %s\n"
                     "usage: devsim [--address 127.0.0.x --port P --user U --password W "
                     "[--cgi-version V]]\n"
                     "              [--devices FILE | --generate N] [--discovery-port P] "
                     "[--broadcast 127.255.255.255]\n"
                     "              [--reboot-ms MS] [--spread-ms MS] [--upgrade-step-ms MS]\n"
                     "              [--rtsp-port P [--rtsp-address A] [--rtsp-auth "
                     "none|basic|digest]\n"
                     "               [--rtsp-user U] [--rtsp-password W] [--rtsp-fault NAME] "
                     "[--rtsp-padding N]]\n",
                     error.c_str());
        return 2;
    }
    std::vector<devsim::DeviceProfile> devices;
    if (options->discovery) {
        // A generate count above 0 takes precedence over the fixture path, which is read only when
        // the count is 0.
        if (options->discovery->generate > 0) {
            devsim::GenerateOptions generate;
            generate.count = options->discovery->generate;
            devices = devsim::GenerateDevices(generate);
        } else {
            auto read = devsim::ReadDeviceFixture(options->discovery->fixturePath, &error);
            if (!read) {
                std::fprintf(stderr, "devsim: %s\n", error.c_str());
                return 2;
            }
            devices = std::move(*read);
        }
    }
    // Block the stop signals before any thread starts, so that only sigwait below sees them.
    // A shell that starts us in the background may have set them to be ignored, which would
    // discard them before sigwait: take the default disposition back first.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // New threads inherit this mask from the thread that creates them. A stop signal that arrives
    // while the servers are still being built stays pending, and sigwait then returns at once.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        // Declared outside the ifs so that the servers outlive them and run during sigwait. They
        // are destroyed in reverse order: RTSP, discovery, camera.
        std::unique_ptr<devsim::CameraServer> camera;
        std::unique_ptr<devsim::DiscoveryServer> discovery;
        std::unique_ptr<devsim::RtspServer> rtsp;
        if (options->camera) {
            camera = std::make_unique<devsim::CameraServer>(*options->camera);
            std::printf("devsim: camera on %s:%u, user %s, CGI version %s\n",
                        camera->Address().c_str(), static_cast<unsigned>(camera->Port()),
                        options->camera->user.c_str(), options->camera->cgiVersion.c_str());
        }
        if (options->discovery) {
            // Taken before the move below, after which devices no longer holds the list to count.
            const size_t count = devices.size();
            discovery = std::make_unique<devsim::DiscoveryServer>(std::move(devices),
                                                                  options->discovery->settings);
            std::printf("devsim: discovery on %s port %u, %zu devices\n",
                        options->discovery->settings.broadcastAddress.c_str(),
                        static_cast<unsigned>(discovery->Port()), count);
        }
        if (options->rtsp) {
            devsim::RtspScript script;
            devsim::RtspFaultScript(options->rtsp->fault, options->rtsp->padding, &script);
            rtsp = std::make_unique<devsim::RtspServer>(options->rtsp->settings, script);
            std::printf("devsim: RTSP on %s, fault %s\n", rtsp->Url().c_str(),
                        options->rtsp->fault.c_str());
        }
        // When stdout is a pipe or a file it is buffered in full, so without this flush a reader
        // would not see the lines above while main waits.
        std::fflush(stdout);
        int signal = 0;
        // Either signal ends the wait, and its number is not used. The local variable hides the
        // signal function in this block.
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "devsim: %s\n", e.what());
        return 1;
    }
    return 0;
}
