// devsim: one simulated camera on a loopback address until SIGINT or SIGTERM.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "devsim/camera_server.h"
#include "devsim/options.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto settings = devsim::ParseOptions(args, &error);
    if (!settings) {
        std::fprintf(stderr,
                     "devsim: %s\nusage: devsim --address 127.0.0.x --port P --user U "
                     "--password W [--cgi-version V]\n",
                     error.c_str());
        return 2;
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
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    try {
        devsim::CameraServer camera(*settings);
        std::printf("devsim: camera on %s:%u, user %s, CGI version %s\n", camera.Address().c_str(),
                    static_cast<unsigned>(camera.Port()), settings->user.c_str(),
                    settings->cgiVersion.c_str());
        std::fflush(stdout);
        int signal = 0;
        sigwait(&stopSignals, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
