#pragma once
// The page's table of upgrade states (m_mapState), keyed by MAC text: it owns the state objects,
// starts devices, hands the page's events on to the right state and steps every state on the
// page's timer.
//
// A state that changes or ends during an event is kept alive until the event has been handled,
// so a state never outlives its own call by accident and never is freed under it; and a next
// type or round that a device made due starts (IUpgradeStateHost::SendToChecked) only after
// that, once, so starting new devices never disturbs a walk over the table.
//
// How a page uses it (the page implements IUpgradeStateHost):
//   - starting a device: Start(mac, m_bIpv6) (sends the first command);
//   - timer 1 (5000 ms): ProcessAll, or BeginTick and then ProcessNext on a short timer so that
//     the commands of many devices go out spread over the tick; Empty() ends the timer;
//   - the answer of a pending device: OnAck(MAC text, result code);
//   - FTP progress of a device found by its address: OnFtpProgress(MAC text, percent);
//   - a device report that passed the page's filter: OnUpgradeStateReport(report);
//   - the close query of the batch window: AnyTransferRunning();
//   - import page: OnImportDeviceBack when the device is listed anew, and CImportProgress
//     (import_progress.h) for the import percent;
//   - destruction: Clear() (or the table's own destruction).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "upgrade_state.h"

class CUpgradeStates {
public:
    explicit CUpgradeStates(IUpgradeStateHost& page) : m_page(page) {}
    CUpgradeStates(const CUpgradeStates&) = delete;
    CUpgradeStates& operator=(const CUpgradeStates&) = delete;

    // Creates the waiting state of a device (replacing any state under its MAC text) and runs
    // its first Process, which sends the first command. Returns the device's state, or nullptr
    // when that first step already ended the device.
    CState* Start(const uint8_t mac[6], int ipv6);

    // The state of a MAC text, nullptr when there is none.
    CState* Find(const std::string& key) const;
    bool Empty() const { return m_mapState.empty(); }
    size_t Size() const { return m_mapState.size(); }
    // MAC texts of the states, in key order.
    std::vector<std::string> Keys() const;
    // Frees every state (the page's destruction, or an import run that starts anew).
    void Clear();

    // ---- the page's events ----
    // Timer 1: Process of every state that is in the table when the tick begins, in key order.
    // The page may instead pace the walk: BeginTick, then ProcessNext (one state per call)
    // until it returns false.
    void ProcessAll();
    void BeginTick();
    bool ProcessNext();

    // The device answered the command with a result code (only devices of the last send).
    void OnAck(const std::string& key, int code);
    // Transfer progress of the device from the FTP service; a negative percent marks a block
    // that could not be sent. A percent above the last one is kept and steps the state at every
    // multiple of 5; a failed block is kept and steps the state while the package has not been
    // fetched whole (a late failed block after 100 % changes nothing).
    void OnFtpProgress(const std::string& key, int percent);
    // The device's own upgrade-state report.
    void OnUpgradeStateReport(const TDevUpgradeState& report);
    // Import page: the device is listed anew after its reboot; the state sees 100 % and steps.
    void OnImportDeviceBack(const std::string& key);
    // Import page: the device's import percent reached 100; its state waits for the reboot.
    void ChangeToReboot(const std::string& key);

    // Some device shows a transfer percent above 0 and below 99: a transfer is running.
    bool AnyTransferRunning() const;

    // Runs fn for every state, in key order (ShowStatus after a refresh of the list, say).
    void ForEach(const std::function<void(CState&)>& fn);

    // ---- for the states ----
    // Puts next in place of the state under its key and runs its Process.
    void Replace(std::unique_ptr<CState> next);
    // Takes the state of a key out of the table.
    void Remove(const std::string& key);
    // Starting the next type or round is due (see the header comment).
    void RequestSendToChecked() { m_bSendDue = true; }

private:
    // Marks one event being handled; the outermost one frees the states that left the table
    // and then starts what became due.
    class CEvent {
    public:
        explicit CEvent(CUpgradeStates& states) : m_states(states) { ++m_states.m_nDepth; }
        ~CEvent();
        CEvent(const CEvent&) = delete;
        CEvent& operator=(const CEvent&) = delete;

    private:
        CUpgradeStates& m_states;
    };

    IUpgradeStateHost& m_page;
    std::map<std::string, std::unique_ptr<CState>> m_mapState;
    std::vector<std::unique_ptr<CState>> m_retired;  // left the table during the current event
    std::vector<std::string> m_tickKeys;             // the walk of the current tick
    size_t m_nTickNext = 0;
    int m_nDepth = 0;
    bool m_bSendDue = false;
};
