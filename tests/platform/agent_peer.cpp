// The other process of the agent tests: starts the library and the self-test agent with its node
// server on a free loopback port, prints "PORT <n>" and serves until its standard input closes.
#include <unistd.h>

#include <cstdio>

#include "jov/jovagent.h"
#include "jov/jovinit.h"

int main() {
    if (JovInit(0, 0, nullptr, 16, 1024) != 1) {
        return 2;
    }
    const uint16_t port = JovAgentStart(0);
    if (port == 0) {
        JovQuit();
        return 3;
    }
    std::printf("PORT %u\n", static_cast<unsigned>(port));
    std::fflush(stdout);
    char buf[64];
    while (read(STDIN_FILENO, buf, sizeof(buf)) > 0) {
    }
    JovQuit();
    return 0;
}
