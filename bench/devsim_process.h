#pragma once
// The simulated devices in a process of their own (devsim), answering on an ephemeral port of
// the loopback broadcast address, so the benchmark process's CPU time is the receiver's.
#include <signal.h>

#include <string>

#include "support/child_process.h"

class DevsimProcess {
public:
    DevsimProcess(size_t count, unsigned spreadMs) {
        if (!m_child.Start({DEVSIM_PATH, "--generate", std::to_string(count), "--discovery-port",
                            "0", "--broadcast", "127.255.255.255", "--spread-ms",
                            std::to_string(spreadMs)}) ||
            !m_child.WaitForLine("discovery on")) {
            return;
        }
        // "devsim: discovery on 127.255.255.255 port P, N devices"
        const std::string& out = m_child.Output();
        const size_t at = out.find(" port ", out.find("discovery on"));
        if (at != std::string::npos) {
            m_port = static_cast<uint16_t>(std::stoul(out.substr(at + 6)));
        }
    }

    ~DevsimProcess() {
        m_child.Signal(SIGTERM);
        m_child.Wait();
    }

    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    // 0 when devsim did not start.
    uint16_t Port() const { return m_port; }

private:
    testsupport::ChildProcess m_child;
    uint16_t m_port = 0;
};
