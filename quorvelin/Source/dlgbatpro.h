#pragma once
// The base of every page of the batch window. A page shows the devices of the main device map
// in its own checkable list (through its CDevListView), filters them by device type, offers
// every input control a page may need in control groups that each page shows or hides, and
// carries what all pages share: the typed password and the password rule, the send loop over
// the checked rows with a result text per row, the list of devices waiting for an answer, the
// answer handler, the handlers for devices that appear again or change in the main device map,
// the time-out of devices that do not answer, and the layout.
//
// Writing a page:
//   - Derive from CDlgBatPro. In the constructor, change the device view's filters
//     (DevView().m_filter) and m_nListBottomMargin where the page needs it.
//   - OnInitDialog: call the base first, then set the send button's text (SetSendText,
//     WidenSendButton), hide the plain type list 1115 when the page uses the check combo box,
//     and show the control groups the page uses (m_grpUser.ShowWindow(true), ...).
//   - GetAckMsgId: the window message of the page's answers (2026 for reboot, ...).
//   - RelayoutControls: call the base, then place the page's groups relative to the list
//     (ListRect()) with CCtrlGroup::MoveTo.
//   - SendToChecked: check the inputs, call BeginSend (reads user and password, subscribes the
//     answers, records the pending list), then RunSendLoop with the password rule and a step
//     that sends one device, e.g.
//         RunSendLoop(EBatPwdRule::SavedOrTyped, [](TBatSendRow& r) {
//             return SentIf(ostrawick::SendRebootMsgS(&r.sendItem, "admin", r.password.c_str()));
//         });
//     The loop writes "cmdsend" or "sendfail" per row, awaits the answers of the devices sent
//     to, and at its end clears m_bPwdTyped and updates the send button.
//   - OnAck: the base writes the result text of a pending device's answer and removes a device
//     that answered 0 from the main map (it is listed again when found, then shows "doned");
//     pages whose answers mean something else override it.
//   - Other numbered messages sent straight to the page (FTP progress, WM_QUERY_UPLOADING) go
//     to OnPageMessage.
//
// Threads: everything runs on the UI thread. Answers and device events reach the page through
// the subscriber registry, sent synchronously from the discovery library's thread; the page's
// message target runs them on the UI thread, and the records they point to are valid only
// during the call. Nothing of the page waits: the send loop never waits for answers, a step that
// needs to wait (a ping, say) answers Later and finishes the row when its work is done, and
// devices that do not answer are marked by a timer. Destroying the page drops its subscriptions
// first, so answers still on their way reach nothing.
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ctrlgroup.h"
#include "devitem.h"
#include "devlistview.h"
#include "dlgparent.h"

class CCheckComboBox;
class CDevMap;
class CIpAddressEdit;
class CListCtrlEx;
class CBatProTarget;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace compat {
class CMsgTarget;
}

// How a page's send chooses the password of each device.
enum class EBatPwdRule {
    SavedOrTyped,  // a password saved with the device (dwPwdSaved and szPwd set), else the typed
    TypedOnly,     // always the typed password
};

// What a page's send step did with one device.
enum class EBatRowResult {
    Sent,     // the command went out: "cmdsend", and the device's answer is awaited
    NotSent,  // the command failed: "sendfail"
    Stop,     // end the whole send here: this row and the rest stay as they are, and the closing
              // step (m_bPwdTyped cleared) does not run
    Later,    // the page finishes this row later with FinishLaterRow
};

// One checked row as the send loop hands it to the page's step.
struct TBatSendRow {
    int row = -1;                    // row of the list
    int index = -1;                  // index of the device in the view's array
    const TDevItem* item = nullptr;  // the page's own record of the device
    // The record to hand to the discovery library: a copy of *item whose IPv6 address is in the
    // word form (four host-order words, the first group of each pair in the upper half).
    TDevItem sendItem{};
    std::string password;  // chosen by the page's rule, UTF-8
};

class CDlgBatPro : public CDlgParent {
public:
    static constexpr int IDD = 133;

    // Control ids (object names).
    static constexpr int IDC_LIST = 1008;
    static constexpr int IDC_INFO = 1037;
    static constexpr int IDC_TYPE_LABEL = 1081;
    static constexpr int IDC_TYPE_CHECK = 1014;
    static constexpr int IDC_TYPE = 1115;
    static constexpr int IDC_REFRESH = 1026;
    static constexpr int IDC_CHECKALL = 1015;
    static constexpr int IDC_USER_LABEL = 1017;
    static constexpr int IDC_USER = 1016;
    static constexpr int IDC_NEWPWD_LABEL = 1024;
    static constexpr int IDC_NEWPWD = 1019;
    static constexpr int IDC_PWD_LABEL = 1023;
    static constexpr int IDC_PWD = 1018;
    static constexpr int IDC_NEWPWDCONF_LABEL = 1025;
    static constexpr int IDC_NEWPWDCONF = 1020;
    static constexpr int IDC_MAIL_LABEL = 1021;
    static constexpr int IDC_MAIL = 1022;
    static constexpr int IDC_FILE_LABEL = 1029;
    static constexpr int IDC_FILE = 1028;
    static constexpr int IDC_FILE_BROWSE = 1030;
    static constexpr int IDC_WARNING = 1031;
    static constexpr int IDC_ADDR_LABEL = 1032;
    static constexpr int IDC_IPV4_ADDR = 1046;
    static constexpr int IDC_MASK_LABEL = 1044;
    static constexpr int IDC_IPV4_MASK = 1047;
    static constexpr int IDC_GATEWAY_LABEL = 1045;
    static constexpr int IDC_IPV4_GATEWAY = 1048;
    static constexpr int IDC_IPV6_ADDR = 1058;
    static constexpr int IDC_IPV6_PREFIX = 1057;
    static constexpr int IDC_IPV6_GATEWAY = 1056;
    static constexpr int IDC_PORT_LABEL = 1063;
    static constexpr int IDC_PORT = 1055;
    static constexpr int IDC_ENABLE = 1033;
    static constexpr int IDC_SEND = 1027;
    static constexpr int IDC_LANGPACK = 1105;
    static constexpr int IDC_UNLOCK = 1080;

    // The timer that marks devices whose answer did not come.
    static constexpr uint32_t kTimerAckTimeout = 1;
    // How long a device that was sent a command is awaited: the setting (section "Settings"),
    // or the default. 0 awaits without end.
    static constexpr const char* kAckTimeoutEntry = "BatchAckTimeoutMs";
    static constexpr int kDefaultAckTimeoutMs = 10000;
    // The timer that takes the devices of a batch of answers out of the main list together, and
    // the longest a device that answered stays listed while more answers come.
    static constexpr uint32_t kTimerRemovals = 2;
    static constexpr int kRemovalBatchMs = 50;

    explicit CDlgBatPro(QWidget* parent = nullptr);
    ~CDlgBatPro() override;
    CDlgBatPro(const CDlgBatPro&) = delete;
    CDlgBatPro& operator=(const CDlgBatPro&) = delete;

    // The main window's device map: source of the list, and the map the answers change. Set
    // before the page is initialised (the batch window does).
    void SetDevMap(CDevMap* devMap);
    CDevMap* GetDevMap() const { return m_pDevMap; }

    // Texts, columns, control groups and the link of the device view. Pages call it first.
    bool OnInitDialog() override;

    // ---- what pages override ----
    // Enables the send button 1027 when rows are checked and either every checked row's
    // operation cell is empty or the password was typed since the last send (never while a send
    // runs), and sets the select-all box 1015 from the check marks.
    virtual void UpdateSendState();
    // Refills the view and the list from the main map, ticks the devices the main window
    // preselected, ends a running send and drops the subscriptions of the last send.
    virtual void ReloadDevices();
    // The window message of the page's answers; 0 in the base.
    virtual unsigned GetAckMsgId() const { return 0; }
    // Places the list and the bottom groups for the page's size; pages place their own groups
    // after calling it.
    virtual void RelayoutControls();
    // Button 1026: reload, clear every check mark, disable the send button.
    virtual void OnRefreshDevices();
    // A type chosen in the plain type list 1115, or the check combo box 1014 closed: refill.
    virtual void OnTypeFilterChanged();
    virtual void OnTypeComboCloseUp();
    // Button 1027. The base only clears m_bPwdTyped and updates the send button.
    virtual void SendToChecked();
    // Stops what is left of a running batch (upgrade and import pages); the base body is the
    // base SendToChecked's.
    virtual void CancelRemaining();
    // The page's answer (wParam = result code, lParam = TDevAck*, valid during the call).
    virtual intptr_t OnAck(uintptr_t wParam, intptr_t lParam);
    // WM_DEV_ADDED (lParam = TDevItem*): a device of the list found again shows "doned".
    virtual intptr_t OnDevNewAck(uintptr_t wParam, intptr_t lParam);
    // WM_DEV_UPDATED (lParam = TDevItem*): the view follows the change (CDevListView::AddOrUpdate).
    virtual intptr_t OnDevUpdateAck(uintptr_t wParam, intptr_t lParam);
    // Fills m_arrPending with the MAC texts of the checked rows that have a device, row order.
    virtual void CollectChecked();
    // Any other numbered message sent to the page; 0 in the base.
    virtual intptr_t OnPageMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);
    // A timer of the page's own (ids above kTimerRemovals); nothing in the base.
    virtual void OnPageTimer(uint32_t id);
    // How long an answer is awaited after a device was sent a command; 0 awaits without end
    // (pages that follow their devices otherwise, like the upgrade page).
    virtual int AckTimeoutMs() const;

    // ---- what pages use ----
    // The password rule; shows the message of the rule broken and returns 0, else returns 1.
    int CheckPassword(const QString& newPwd, const QString& confirm);
    // Reads user and password, subscribes the page to WM_DEV_ADDED and its answer message, and
    // records the checked devices as pending (CollectChecked). Returns 1.
    int BeginSend();
    // Writes "cmdsend" (sent nonzero) or "sendfail" into the row's operation cell.
    void SetSendResult(int sent, int row);
    // The send loop: for every checked row with a device, in row order, hands the row to step
    // and shows its result; then clears m_bPwdTyped and updates the send button. Runs until it
    // ends or a step answers Later. Nothing happens while another send runs.
    using SendStep = std::function<EBatRowResult(TBatSendRow& row)>;
    void RunSendLoop(EBatPwdRule rule, SendStep step);
    // Ends the row a step answered Later with (sent: the command went out) and goes on with the
    // next row.
    void FinishLaterRow(bool sent);
    // Ends a running send where it is, as a step's Stop does.
    void StopSend();
    bool IsSending() const { return m_pSend != nullptr; }
    // Sent for a nonzero result of a discovery-library command, NotSent for 0.
    static EBatRowResult SentIf(int32_t result) {
        return result != 0 ? EBatRowResult::Sent : EBatRowResult::NotSent;
    }
    // Marks the devices whose answer is overdue (the timer calls it; so may a test that moved
    // the page's clock).
    void CheckAckTimeouts();
    // The clock of the time-outs (and of the upgrade page's reboot wait), in milliseconds
    // (monotonic by default).
    void SetClock(std::function<uint64_t()> nowMs) { m_fnNowMs = std::move(nowMs); }
    // Devices sent to whose answer has not come yet, by MAC text.
    size_t AwaitedCount() const { return m_mapAwaited.size(); }
    // Takes the devices waiting for removal out of the main list now (the timer calls it).
    void FlushRemovals();

    // Select-all box 1015 clicked, a row changed, the password edit changed.
    void OnCheckAll();
    void OnListItemChanged();
    void OnPasswordChanged();

    // Subscribes or unsubscribes the page's window to a message; the page drops what it holds
    // when it is destroyed.
    void SubscribeMsg(uint16_t msg);
    void UnsubscribeMsg(uint16_t msg);
    // The page's window for numbered messages (the subscriber registry and direct sends).
    compat::CMsgTarget* MsgTarget() const;
    // Runs a numbered message as the page's window does.
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);

    // The row of user name and password below the list, as the pages lay it out: m_grpUser at the
    // list's left edge, gap pixels below the list, and m_grpPwd on its line in the right column.
    // Returns the right column's x: the list's right edge less the width of m_grpUser, but never
    // right of 500.
    int PlaceLoginRow(int gap);
    // Moves the control of each (label, control) pair of a column right, so that every control
    // stands as far right of its label as the farthest one does. Call it before the groups are
    // placed: a group moves its label and control together.
    void AlignLabelledControls(std::initializer_list<std::pair<int, int>> rows);
    // The send button's text from a language key, and widening it to the left by px pixels (its
    // right edge stays).
    void SetSendText(const char* key);
    void WidenSendButton(int px);

    // Access for pages and tests.
    CListCtrlEx& List() { return *m_list; }
    CDevListView& DevView() { return m_devView; }
    QWidget* Control(int id) const;
    QRect ListRect() const;
    int IsPwdTyped() const { return m_bPwdTyped; }
    const std::vector<QString>& Pending() const { return m_arrPending; }
    int IsIpv6Page() const { return m_bIpv6; }
    // The operation-state text of a row (column D).
    QString OperaText(int row) const;
    // A text of BatchPro.xml.
    static QString BatText(const char* key);
    // Sort order of the batch lists: two view indices, a shown column, the page.
    static int CompareDevices(intptr_t a, intptr_t b, int shownCol, void* user);

protected:
    // The page's clock (SetClock), in milliseconds.
    uint64_t NowMs() const;
    void resizeEvent(QResizeEvent* event) override;

    // Shows a text of BatchPro.xml in the themed message box.
    void ShowMessage(const char* key, unsigned type);
    // Removes a device of the page's family that answered from the main list, so the next
    // search lists it anew. Removals of one batch of answers go together, rebuilding the main
    // list once: at once when no other device is awaited, else within kRemovalBatchMs.
    void RemoveFromMainList(const uint8_t mac[6]);
    // The answer an answer message points to (lParam), copied, when it comes from a device of
    // the last send; false for any other answer.
    bool PendingAnswer(intptr_t lParam, TDevAck* ack) const;
    // Writes a text into the operation cell of the device's row (by MAC and the page's family)
    // when the device is listed.
    void SetOperaTextOf(const uint8_t mac[6], const QString& text);
    // A row of the page's groups below the list, their tops at y: left at the list's left edge,
    // right (when given) in the right column, whose left edge is the list's right edge minus the
    // width of the user group, never further right than x = 500.
    void PlaceGroupRow(int y, CCtrlGroup& left, CCtrlGroup* right);
    // The rows of the pages that set a new password: the user group and besideUser 23 pixels
    // below the list, the new password and its confirmation 5 pixels below them.
    void PlaceNewPasswordRows(CCtrlGroup& besideUser);

    // Controls (owned by the page as Qt children).
    CListCtrlEx* m_list = nullptr;
    CCheckComboBox* m_cmbTypeCheck = nullptr;
    QComboBox* m_cmbType = nullptr;
    QLineEdit* m_editUser = nullptr;
    QLineEdit* m_editPwd = nullptr;
    QLineEdit* m_editNewPwd = nullptr;
    QLineEdit* m_editNewPwdConf = nullptr;
    QLineEdit* m_editMail = nullptr;
    QLineEdit* m_editPath = nullptr;
    QLineEdit* m_editPort = nullptr;
    QLineEdit* m_editAddr6 = nullptr;
    QLineEdit* m_editPrefix6 = nullptr;
    QLineEdit* m_editGateway6 = nullptr;
    CIpAddressEdit* m_editAddr4 = nullptr;
    CIpAddressEdit* m_editMask4 = nullptr;
    CIpAddressEdit* m_editGateway4 = nullptr;
    QCheckBox* m_chkCheckAll = nullptr;
    QCheckBox* m_chkEnable = nullptr;
    QPushButton* m_btnSend = nullptr;

    // Control groups; every group but m_grpCheckAll and m_grpSend starts hidden, m_grpUser also
    // disabled.
    CCtrlGroup m_grpCheckAll, m_grpUser, m_grpPwd, m_grpNewPwd, m_grpNewPwdConf, m_grpMail,
        m_grpFile, m_grpIpv4Addr, m_grpIpv4Mask, m_grpIpv4Gateway, m_grpIpv6Addr, m_grpIpv6Prefix,
        m_grpIpv6Gateway, m_grpWarning, m_grpSend, m_grpPort, m_grpUnlock, m_grpEnable, m_grpServer;

    int m_nColWidth[BATCOL_COUNT] = {125, 100, 160, 160, 130, 100, 110, 70};
    CDevMap* m_pDevMap = nullptr;  // not owned
    CDevListView m_devView;
    QString m_strUser;  // read from 1016 when sending starts
    QString m_strPwd;   // read from 1018 when sending starts
    int m_bPwdTyped = 0;
    QString m_strTypeFilter;
    int m_bIpv6 = 0;
    std::vector<QString> m_arrPending;  // MAC texts of the devices of the last send
    int m_nListBottomMargin = 120;

private:
    // The send loop while it runs: the page's step, its password rule, the devices to send to
    // (view indices of the rows checked when it started, in row order) and the row a step
    // finishes later.
    struct TSendRun {
        EBatPwdRule rule = EBatPwdRule::SavedOrTyped;
        SendStep step;
        std::vector<int> indices;
        size_t next = 0;
        int laterIndex = -1;   // view index of the row a step answered Later for
        int ackTimeoutMs = 0;  // how long each device sent to is awaited; 0: without end
    };

    void CreateControls();
    void InitDeviceList();
    void LoadLanguage();
    void PlaceControls();
    void FitTexts();
    void BuildGroups();
    void ApplyColumns();
    void ContinueSend();
    void FinishSend();
    void Await(const TDevItem& item, int timeoutMs);
    void NoteAnswer(intptr_t lParam);
    void ArmAckTimer();
    QString ChoosePassword(const TDevItem& item, EBatPwdRule rule) const;

    std::unique_ptr<CBatProTarget> m_pTarget;
    std::vector<uint16_t> m_subscribed;        // messages the page's window is subscribed to
    std::unique_ptr<TSendRun> m_pSend;         // the running send, if any
    std::map<QString, uint64_t> m_mapAwaited;  // MAC text -> deadline
    std::vector<std::string> m_arrRemovals;    // device keys to take out of the main list
    std::function<uint64_t()> m_fnNowMs;
    bool m_bControlsReady = false;
    bool m_bBulkCheck = false;  // many check marks change at once; one update afterwards
};
