// The other process of the node tests and the node bench: starts the library, runs an echo
// application and a node server on loopback, prints "PORT <n>" and serves until its standard
// input closes.
//   node_peer [--tick-ms N] [--accept-hb N]
// --accept-hb sets the heartbeat interval (ticks) of the nodes it accepts; 0 runs none.
// Echo application 60 (4 instances): a posted message goes back to its sender, on the node it
// came from, with the event + 1 and the same content; a synchronous message is answered with
// its content. Event 900 is only counted; event 901 answers with the count so far.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jov/jovapp.h"
#include "jov/jovinit.h"
#include "jov/jovmsg.h"
#include "jov/jovnode.h"

namespace {

constexpr uint16_t kEchoApp = 60;
constexpr uint16_t kSinkEvent = 900;
constexpr uint16_t kSinkCountEvent = 901;

uint32_t g_dwSunk = 0;

class CEchoInst : public CInstance {
public:
    void InstanceEntry(CMessage* const msg) override {
        if (msg->event == kSinkEvent) {
            ++g_dwSunk;
            return;
        }
        if (msg->event == kSinkCountEvent) {
            const uint32_t n = g_dwSunk;
            g_dwSunk = 0;
            post(msg->srcid, kSinkCountEvent, &n, sizeof(n), msg->srcnode);
            return;
        }
        if (msg->type == JOV_MSG_INST_SEND || msg->type == JOV_MSG_GLOBAL_SEND) {
            if (msg->length > 0) {
                SetSyncAck(msg->content, msg->length);
            }
            return;
        }
        post(msg->srcid, static_cast<uint16_t>(msg->event + 1), msg->content, msg->length,
             msg->srcnode);
    }
};

zTemplate<CEchoInst, 4> g_echo;

}  // namespace

int main(int argc, char** argv) {
    jov::TNodeSettings settings = jov::NodeSettings();
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--tick-ms") == 0) {
            settings.dwTickMs = static_cast<uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        } else if (std::strcmp(argv[i], "--accept-hb") == 0) {
            settings.wAcceptHbInterval =
                static_cast<uint16_t>(std::strtoul(argv[i + 1], nullptr, 10));
        }
    }
    jov::SetNodeSettings(settings);
    if (JovInit(0, 0, nullptr, 16, 1024) != 1) {
        return 2;
    }
    if (g_echo.CreateApp("echo", kEchoApp, 100, 4096, 0) != 0) {
        return 3;
    }
    if (JovCreateTcpNode(0, 0, 0) == INVALID_SOCKET) {
        return 4;
    }
    std::printf("PORT %u\n", static_cast<unsigned>(jov::NodeServerPort()));
    std::fflush(stdout);
    char buf[64];
    while (read(STDIN_FILENO, buf, sizeof(buf)) > 0) {
    }
    JovQuit();
    return 0;
}
