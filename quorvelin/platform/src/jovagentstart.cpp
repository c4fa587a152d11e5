// Start of the self-test agent: the library, the node server and the two agent applications
// with their aliases.
#include <cstdio>
#include <cstring>

#include "jov/jovagent.h"
#include "jov/jovinit.h"
#include "jov/jovlog.h"
#include "jov/jovnode.h"
#include "src/jovcontext.h"

namespace {

constexpr uint8_t kAgtPriority = 100;
constexpr uint16_t kAgtMaxWaiting = 100;
constexpr uint32_t kAgtStack = 204800;

CJovAgtApp g_tJovTestServer;
CJovAgtApp g_tJovTestClient;

// Creates one agent application and names its daemon and instances. An application that
// already runs is left as it is: a second task on the same object would orphan the first.
void StartAgentApp(CJovAgtApp& app, uint16_t appId, const char* name, const char* daemonAlias,
                   const char* instFormat) {
    if (JovCtx().FindApp(appId) == &app) {
        return;
    }
    if (app.CreateApp(name, appId, kAgtPriority, kAgtMaxWaiting, kAgtStack) != 0) {
        return;
    }
    // Every alias includes its terminating zero byte.
    app.InstanceAt(CInstance::DAEMON)
        ->SetAlias(daemonAlias, static_cast<uint8_t>(std::strlen(daemonAlias) + 1));
    for (uint16_t i = 1; i <= JOV_AGT_INST_NUM; ++i) {
        char alias[JOV_AGT_ALIAS_CAP];
        const int n = std::snprintf(alias, sizeof(alias), instFormat, static_cast<int>(i));
        if (n > 0 && n < static_cast<int>(sizeof(alias))) {
            app.InstanceAt(i)->SetAlias(alias, static_cast<uint8_t>(n + 1));
        }
    }
    JovSetLogLevel(appId, 0, 0);
    JovSetTrcFlag(appId, 0, 0);
}

}  // namespace

extern "C" {

uint16_t JovAgentStart(uint16_t port) {
    if (!IsJovInitd() && !JovInit(1, 0, nullptr, 512, 1024)) {
        return 0;
    }
    uint16_t result = jov::NodeServerPort();
    if (result == 0 && JovCreateTcpNode(0, port, 0) != INVALID_SOCKET) {
        result = jov::NodeServerPort();
    }
    StartAgentApp(g_tJovTestServer, JOV_AGT_SERVER_APP_ID, "JovTestServer", "JovServerDaemon",
                  "svrInst%d");
    StartAgentApp(g_tJovTestClient, JOV_AGT_CLIENT_APP_ID, "JovTestClient", "JovClientDaemon",
                  "cltInst%d");
    return result;
}

}  // extern "C"
