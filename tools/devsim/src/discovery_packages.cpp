// The discovery side's packages: a device fetches the package an upgrade or import command
// names on a thread of its own, then sends its reports one step apart and restarts.
#include <sys/eventfd.h>

#include <algorithm>
#include <cstring>

#include "discovery_slots.h"
#include "devsim/discovery_server.h"

namespace devsim {

namespace {

// Takes a device's package from the upgrade or import command to the closing restart. StartFetch
// downloads on a new thread, which posts a Completion and wakes the server loop; FinishFetch turns
// that into a list of reports, and BurnStep sends one report per timer tick. The slot's phase
// records how far the device has come, and the epoch taken when the fetch began lets a late result
// be dropped. StartFetch, FinishFetch and BurnStep take no lock themselves and count on m_mutex
// being held, while the setters and the Release methods lock it.
constexpr uint32_t kReportProgress = 1;
constexpr uint32_t kReportResult = 2;
constexpr uint32_t kReportUpgradeTime = 3;

}  // namespace

void DiscoveryServer::SetFetchHook(FetchHook hook) {
    std::lock_guard lock(m_mutex);
    m_fetchHook = std::move(hook);
}

void DiscoveryServer::SetExpectedPackage(std::optional<ExpectedPackage> expected) {
    std::lock_guard lock(m_mutex);
    m_expected = std::move(expected);
}

void DiscoveryServer::SetDeviceExpectedPackage(size_t index,
                                               std::optional<ExpectedPackage> expected) {
    std::lock_guard lock(m_mutex);
    if (index < m_devices.size()) {
        m_devices[index]->expected = std::move(expected);
    }
}

// True means the device was fetching and its gate has been let go, whether or not the fetch had
// already come to wait there.
bool DiscoveryServer::ReleaseFetch(size_t index) {
    std::lock_guard lock(m_mutex);
    if (index >= m_devices.size() || !m_devices[index]->gate ||
        m_devices[index]->phase != PackagePhase::Fetching) {
        return false;
    }
    m_devices[index]->gate->Release();
    return true;
}

bool DiscoveryServer::ReleaseBurn(size_t index) {
    {
        std::lock_guard lock(m_mutex);
        if (index >= m_devices.size() || !m_devices[index]->resumeBurn) {
            return false;
        }
        Slot& slot = *m_devices[index];
        slot.phase = PackagePhase::Burning;
        // The step goes through the timers instead of being called here, so that it runs on the
        // loop thread. Schedule is enough, as the stored action compares the epoch itself.
        Schedule(NowMs(), std::move(slot.resumeBurn));
        slot.resumeBurn = nullptr;
    }
    // The loop may be asleep with no timeout or a later one, and would not see the new timer
    // without this.
    SignalEventFd(m_wake.Get());
    return true;
}

void DiscoveryServer::StartFetch(size_t index, bool upgrade, const TFtpUpgradeInfo& info,
                                 uint32_t seq, uint32_t ip, uint16_t port) {
    Slot& slot = *m_devices[index];
    Completion done;
    done.index = index;
    done.epoch = slot.sim.Epoch();
    done.record.upgrade = upgrade;
    done.record.path = FieldText(info.szFilePath);
    done.seq = seq;
    done.ip = ip;
    done.port = port;
    FetchRequest request;
    request.mac = slot.sim.Settings().mac;
    request.deviceIp = slot.sim.Settings().ip;
    request.upgrade = upgrade;
    request.info = info;
    if (!m_fetchStop) {
        // Made with the first fetch: a fleet that fetches nothing holds no descriptor for it.
        m_fetchStop.Reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    }
    slot.phase = PackagePhase::Fetching;
    if (slot.gate) {
        slot.gate->Release();  // a fetch still held from before is let go
    }
    slot.gate = std::make_shared<FetchGate>();
    const FetchFaults faults = FaultsOf(index).fetch;
    // The device's own expectation wins over the common one. The thread gets a copy, so a later
    // setter call affects only fetches started after it.
    const std::optional<ExpectedPackage> expected = slot.expected ? slot.expected : m_expected;
    // The thread keeps a reference to this entry, so the entry must stay in place until the thread
    // is joined. The caller's hold on m_mutex also keeps the thread from setting done before
    // job.thread is assigned.
    FetchJob& job = m_fetches.emplace_back();
    job.thread = std::thread([this, &job, hook = m_fetchHook, request, done, faults, expected,
                              gate = slot.gate, stopFd = m_fetchStop.Get()]() mutable {
        if (hook) {
            // The hook or download runs without m_mutex, so the loop goes on serving the other
            // devices meanwhile.
            done.record.ok = hook(request);
            if (!done.record.ok) {
                done.record.problem = "the fetch hook failed";
            }
        } else {
            const FetchOutcome got =
                FetchPackage(request.info, request.deviceIp, faults, expected, *gate, stopFd);
            done.record.ok = got.ok;
            done.record.problem = got.problem;
            done.record.received = got.received;
            done.record.sha256 = got.sha256;
            done.record.version = got.version;
        }
        {
            std::lock_guard lock(m_mutex);
            m_completions.push_back(done);
            job.done = true;
        }
        SignalEventFd(m_wake.Get());
    });
}

void DiscoveryServer::FinishFetch(const Completion& done) {
    // An epoch that has moved on means the device is no longer in the run that asked for this
    // package, so the result is not even recorded.
    if (done.index >= m_devices.size() || m_devices[done.index]->sim.Epoch() != done.epoch) {
        return;
    }
    const size_t index = done.index;
    Slot& slot = *m_devices[index];
    slot.sim.RecordFetch(done.record);
    auto plan = std::make_shared<BurnPlan>();
    plan->upgrade = done.record.upgrade;
    plan->seq = done.seq;
    plan->ip = done.ip;
    plan->port = done.port;
    slot.phase = PackagePhase::Burning;
    if (!done.record.ok) {
        plan->reports.emplace_back(kReportResult, 0);
    } else {
        if (done.record.upgrade) {
            plan->reports.emplace_back(kReportUpgradeTime, slot.sim.Settings().upgradeTimeSec);
            plan->version = done.record.version;
        }
        const unsigned steps = std::max(1u, m_settings.burnReports);
        for (unsigned k = 1; k <= steps; ++k) {
            if (k == steps) {
                // The index of the last progress report, where holdBurn stops. With an upgrade and
                // 4 steps the reports are time, 25, 50, 75, 100 and result, so this is 4; an
                // import has no time report and gets 3.
                plan->holdBefore = plan->reports.size();
            }
            plan->reports.emplace_back(kReportProgress, 100 * k / steps);
        }
        const uint32_t result = FaultsOf(index).resultValue;
        plan->reports.emplace_back(kReportResult, result);
        plan->reboot = result == 1;
    }
    ScheduleForEpoch(index, NowMs() + m_settings.upgradeStepMs,
                     [this, index, plan] { BurnStep(index, plan, 0, false); });
}

void DiscoveryServer::BurnStep(size_t index, std::shared_ptr<const BurnPlan> plan, size_t step,
                               bool released) {
    Slot& slot = *m_devices[index];
    // The resumed call passes released as true, otherwise it would stop at this same step again.
    if (step == plan->holdBefore && !released && FaultsOf(index).holdBurn) {
        slot.phase = PackagePhase::BurnHeld;
        const uint64_t epoch = slot.sim.Epoch();
        slot.resumeBurn = [this, index, plan, step, epoch] {
            if (m_devices[index]->sim.Epoch() == epoch) {
                BurnStep(index, plan, step, true);
            }
        };
        return;
    }
    TDevUpgradeState report{};
    std::memcpy(report.tMac.abyMac, slot.sim.Settings().mac.data(), 6);
    report.dwState = plan->reports[step].first;
    report.dwValue = plan->reports[step].second;
    const uint64_t sentAt = SendAnswer(index, plan->seq, DEV_ACK_UPGRADE_STATE, &report,
                                       sizeof(report), plan->ip, plan->port);
    if (step + 1 < plan->reports.size()) {
        ScheduleForEpoch(index, NowMs() + m_settings.upgradeStepMs,
                         [this, index, plan, step] { BurnStep(index, plan, step + 1, false); });
        return;
    }
    if (!plan->reboot) {
        slot.phase = PackagePhase::Failed;
        return;
    }
    // Set before StartReboot, which looks at the phase and puts a busy one back to Idle.
    slot.phase = PackagePhase::Finished;
    if (plan->upgrade) {
        slot.sim.InstallFirmware(plan->version);
    }
    // The new firmware or configuration takes effect with a restart once the result is out.
    StartReboot(index, sentAt);
}

}  // namespace devsim
