#pragma once
// The upgrade state machine: one state object per device of an upgrade run (or an import run)
// remembers what the device has done so far, sends the command again when it is due, reads the
// device's answer, the FTP transfer progress and the device's own upgrade-state reports, shows a
// text in the device's row, and counts the device in its batch when it ends.
//
// The page drives the objects through CUpgradeStates (upgrade_states.h), its table of states by
// MAC text: it starts a device, hands on answers, FTP progress and reports, and steps every
// state on its 5000 ms timer. What the states need of the page is IUpgradeStateHost, so the
// machine runs without a window.
//
// States: the page starts every device in CStateUploadWait; every other state is a member-wise
// copy of the state it replaces (ChangeState), whose Process runs at once. The ending states
// (CStateUpLoadOver, CStateUploadFailed, CStateUpLoadOutTime, CStateUpLoadUnknow) count the
// device in the batch and leave the table on their first Process (the finished state one tick
// later when it first shows 100 %). Everything runs on the UI thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "devitem.h"
#include "upgrade_batch.h"

class CUpgradeStates;

// What the state machine needs of its page.
class IUpgradeStateHost {
public:
    virtual ~IUpgradeStateHost() = default;

    // The device's record in the main device map (by MAC and address family), nullptr when it
    // is not listed there.
    virtual const TDevItem* FindDevice(const uint8_t mac[6], int ipv6) = 0;
    // Takes the device off the main device map, so that it is listed anew (and announced with
    // WM_DEV_ADDED) when it answers a search after its reboot.
    virtual void RemoveDevice(const uint8_t mac[6], int ipv6) = 0;
    // Whether the device has a row in the page's list.
    virtual bool HasRow(const uint8_t mac[6], int ipv6) = 0;
    // Writes text (UTF-8) into the operation-state cell of the device's row; nothing when the
    // device has no row. key is the language key the text was made from (a result text's key
    // for a failure), for the page's tests and logs.
    virtual void ShowRowText(const uint8_t mac[6], int ipv6, const char* key,
                             const std::string& text) = 0;
    // Sends the upgrade command (on the import page: the import command) to the device again.
    virtual bool SendUpgradeCmd(const uint8_t mac[6]) = 0;
    // Starts the next device type or the next round of the batch. The table never calls it
    // while a state is being stepped: it is called once the event that made it due has been
    // handled, so the page may start and step new states from it.
    virtual void SendToChecked() = 0;
    // Millisecond tick count of a monotonic clock (wraps around; differences are unsigned).
    virtual uint32_t TickCount() = 0;
    // The counters of the batch, or nullptr on the import page, which runs no types and no
    // rounds (its devices are followed but not counted).
    virtual TUpgradeBatch* Batch() = 0;
};

// The states, for the page and for tests.
enum class EUpgradeState {
    UploadWait,
    Uploading,
    UploadFailed,
    UpLoadReboot,
    UpLoadOver,
    UpLoadOutTime,
    UpLoadUnknow,
};
const char* UpgradeStateName(EUpgradeState state);

// Failure codes the machine sets itself (the answer codes of the devices are the others).
constexpr int kUpgradeCodeFtpFail = 2;    // the package was not fetched
constexpr int kUpgradeCodeOperaFail = 7;  // the device reported a failed upgrade
constexpr int kUpgradeCodeNoAck = 13;     // the device never answered the command

// Time a rebooting device has to come back before it counts as timed out.
constexpr uint32_t kRebootWaitMs = 60000;

class CState {
public:
    CState(IUpgradeStateHost* page, CUpgradeStates* states, std::string key, int ipv6,
           const uint8_t mac[6]);
    CState(const CState&) = default;  // a new state is a member-wise copy of the old one
    CState& operator=(const CState&) = delete;
    virtual ~CState() = default;

    // One step: run when the state is entered and on every page timer tick.
    virtual void Process() = 0;
    // Writes the state's text into the device's row.
    virtual void ShowStatus() = 0;
    // The device answered the command (the table has set m_bAnswered and m_nErrCode).
    virtual void OnAck() {}
    virtual EUpgradeState Kind() const = 0;

    // Replaces this state in the table by next and runs next's Process. This object stays
    // valid until the event being handled returns, but must not be used after the call.
    void ChangeState(std::unique_ptr<CState> next);
    // ChangeState to a copy of this state in state T.
    template <typename T>
    void ChangeTo() {
        ChangeState(std::make_unique<T>(*this));
    }
    // Takes this state out of the table (the device's run is over).
    void RemoveSelf();

    IUpgradeStateHost* m_pPage;  // the upgrade or import page
    CUpgradeStates* m_pStates;   // the page's table of states, which owns this object
    std::string m_strKey;        // MAC text, the key in the table
    uint8_t m_mac[6];
    int m_nSendCount = 0;      // Process steps taken in the waiting state
    int m_bAnswered = 0;       // 1 once the device answered the command
    int m_nErrCode = -1;       // answer code or failure code
    int m_nReportPercent = 0;  // transfer percent from the FTP service; -1 for a failed block
    int m_nShowPercent = 0;    // percent shown in the row (0 to 100)
    int m_nStep = 0;           // ticks after the transfer; display flag of the finished state
    int m_nStepLimit = 1;      // ticks per shown percent after the transfer
    int m_nDevTimeout = 0;     // upgrade time in seconds the device reported; 0 = none
    int m_bIpv6;               // address family of the device
    uint32_t m_dwRebootStart = 0, m_dwRebootNow = 0;  // tick counts of the reboot wait
    bool m_bRebootTimed = false;                      // the reboot wait has taken its start tick
    // Whether the device was counted in the batch: 0 not yet, 1 success, 2 failure. A device
    // counts once, with the first way it ended.
    int m_nCounted = 0;

    // The row text of a language key of BatchPro.xml.
    void ShowKey(const char* key);
    // The percent form ("uppercent" with m_nShowPercent).
    void ShowPercent();
    // Counts the device in the batch once and asks the table for what is due.
    void CountSuccess();
    void CountFailure();
    void CountOnce(int outcome);  // 1 success, 2 failure
    // Clears both tick counts of the reboot wait; its next step starts the wait anew.
    void ClearRebootTicks();
};

// Sends the command (and again every tick while the device is silent), reads the answer.
class CStateUploadWait : public CState {
public:
    using CState::CState;
    void Process() override;
    void ShowStatus() override;  // "cmdsend"
    void OnAck() override;
    EUpgradeState Kind() const override { return EUpgradeState::UploadWait; }
};

// Follows the transfer, then counts the shown percent up to 99 while the device burns.
class CStateUploading : public CState {
public:
    explicit CStateUploading(const CState& from) : CState(from) {}
    void Process() override;
    void ShowStatus() override;  // "uppercent" with the shown percent
    EUpgradeState Kind() const override { return EUpgradeState::Uploading; }
};

// Shows the result text of m_nErrCode, counts the failure and ends.
class CStateUploadFailed : public CState {
public:
    explicit CStateUploadFailed(const CState& from) : CState(from) {}
    void Process() override;
    void ShowStatus() override;
    EUpgradeState Kind() const override { return EUpgradeState::UploadFailed; }
};

// Waits for the rebooting device to come back (or for its completion report).
class CStateUpLoadReboot : public CState {
public:
    explicit CStateUpLoadReboot(const CState& from);  // clears both tick counts
    void Process() override;
    void ShowStatus() override;  // "sucessed"
    EUpgradeState Kind() const override { return EUpgradeState::UpLoadReboot; }
};

// Shows 100 % (one tick) and then "doned", counts the success and ends.
class CStateUpLoadOver : public CState {
public:
    explicit CStateUpLoadOver(const CState& from);  // sets the shown percent to 100
    void Process() override;
    void ShowStatus() override {}
    EUpgradeState Kind() const override { return EUpgradeState::UpLoadOver; }
};

// Shows "uptimeout", counts the device as failed and ends.
class CStateUpLoadOutTime : public CState {
public:
    explicit CStateUpLoadOutTime(const CState& from) : CState(from) {}
    void Process() override;
    void ShowStatus() override;
    EUpgradeState Kind() const override { return EUpgradeState::UpLoadOutTime; }
};

// Shows "upunknow", counts the device as failed and ends.
class CStateUpLoadUnknow : public CState {
public:
    explicit CStateUpLoadUnknow(const CState& from) : CState(from) {}
    void Process() override;
    void ShowStatus() override;
    EUpgradeState Kind() const override { return EUpgradeState::UpLoadUnknow; }
};

// Applies a device's own upgrade-state report (status 1 progress, 2 result, 3 upgrade time) to
// its state, whatever state that is. The page filters and de-duplicates the reports first and
// hands them on through CUpgradeStates::OnUpgradeStateReport, which calls this.
void HandleUpgradeStateReport(CState* state, const TDevUpgradeState& report);

// A language text used as a format with (percent, "%"), as "uppercent" and "importpercent" are:
// the first "%d" takes the percent and the first "%s" the percent sign; "%%" reads as "%";
// anything else stays as written (FormatWithArgs).
std::string FormatPercentText(const std::string& pattern, int percent);
