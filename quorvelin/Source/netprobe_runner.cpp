// Address probes away from the UI thread.
#include "netprobe_runner.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <sys/socket.h>

#include <string>
#include <utility>

#include "netaddr_probe.h"
#include "ping.h"

// Lives on the UI thread; a result reaches it there unless it is gone or the result belongs to
// probes started before the last DropStarted.
class CNetProbeRunner::CReceiver : public QObject {
public:
    explicit CReceiver(Done done) : m_done(std::move(done)) {}

    void Deliver(uint64_t round, const TNetAddr& addr, ENetProbe result) {
        if (round == m_nRound && m_done) {
            m_done(addr, result);
        }
    }

    uint64_t Round() const { return m_nRound; }
    void NextRound() { ++m_nRound; }

private:
    Done m_done;
    uint64_t m_nRound = 0;
};

namespace {

// On a pool thread.
ENetProbe RunProbe(const TNetAddr& addr, int count, int timeoutMs) {
    const std::string text = addr.Text();
    if (addr.ipv6 && !CPing::ResolveAddress(AF_UNSPEC, text.c_str())) {
        return ENetProbe::BadName;
    }
    return ProbeNetAddress(text.c_str(), addr.ipv6 ? 1 : 0, count, timeoutMs) != 0
               ? ENetProbe::Answered
               : ENetProbe::Silent;
}

}  // namespace

CNetProbeRunner::CNetProbeRunner(Done done)
    : m_pReceiver(std::make_unique<CReceiver>(std::move(done))) {}

CNetProbeRunner::~CNetProbeRunner() = default;

void CNetProbeRunner::Start(const TNetAddr& addr, int count, int timeoutMs) {
    QPointer<QObject> receiver(m_pReceiver.get());
    const uint64_t round = m_pReceiver->Round();
    // The application waits for the pool's tasks before it ends, so the report always finds it.
    QThreadPool::globalInstance()->start([receiver, round, addr, count, timeoutMs] {
        const ENetProbe result = RunProbe(addr, count, timeoutMs);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, round, addr, result] {
                if (receiver != nullptr) {
                    static_cast<CReceiver*>(receiver.data())->Deliver(round, addr, result);
                }
            },
            Qt::QueuedConnection);
    });
}

void CNetProbeRunner::DropStarted() {
    m_pReceiver->NextRound();
}
