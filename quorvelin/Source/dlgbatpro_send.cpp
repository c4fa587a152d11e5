// The batch page base: the device list's reloads and filters, the send loop, the answers and
// the time-out of devices that do not answer.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <compat/message_box.h>
#include <compat/msg_target.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "batpro_rules.h"
#include "checkcombobox.h"
#include "devitem_sendcopy.h"
#include "devmap.h"
#include "dlgbatpro.h"
#include "listctrlex.h"
#include "program_globals.h"
#include "public.h"
#include "quorvelinapp.h"
#include "text_conversions.h"

namespace {

// Keeps two records of a send, both keyed by the MAC text made here: m_arrPending, the devices
// whose answers count, and m_mapAwaited, the deadlines of those yet to answer. A page calls
// BeginSend and then RunSendLoop, which walks the checked rows through ContinueSend and may pause
// at a row until FinishLaterRow. Answers come in through OnMessage, which clears the deadline
// before the page's OnAck sets the status text. Devices that answered 0 are queued and leave the
// device map in batches, while CheckAckTimeouts marks the silent ones.
QString MacText(const uint8_t mac[6]) {
    return QString::fromStdString(MacToText(mac));
}

}  // namespace

// ---------------------------------------------------------------- messages and subscriptions

intptr_t CDlgBatPro::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    if (msg == WM_DEV_ADDED) {
        return OnDevNewAck(wParam, lParam);
    }
    if (msg == WM_DEV_UPDATED) {
        return OnDevUpdateAck(wParam, lParam);
    }
    // An id of 0 means the page has no answer message, so it must not match a message numbered 0.
    if (const unsigned ack = GetAckMsgId(); ack != 0 && msg == ack) {
        // The deadline goes first and the flush comes after OnAck, so the last answer's own
        // removal is in the batch: when the third of three devices answers 0, all three keys go in
        // one call. With time-outs off nothing is ever awaited and each answer flushes at once.
        NoteAnswer(lParam);
        const intptr_t result = OnAck(wParam, lParam);
        if (m_mapAwaited.empty()) {
            FlushRemovals();  // the last answer awaited: no more to gather
        }
        UpdateSendState();
        return result;
    }
    return OnPageMessage(msg, wParam, lParam);
}

intptr_t CDlgBatPro::OnPageMessage(uint32_t, uintptr_t, intptr_t) {
    return 0;
}

void CDlgBatPro::OnPageTimer(uint32_t) {}

void CDlgBatPro::SubscribeMsg(uint16_t msg) {
    theApp.SubscribeMsg(MsgTarget(), msg);
    // BeginSend subscribes before every send, so an id already noted is not added twice.
    if (std::find(m_subscribed.begin(), m_subscribed.end(), msg) == m_subscribed.end()) {
        m_subscribed.push_back(msg);
    }
}

void CDlgBatPro::UnsubscribeMsg(uint16_t msg) {
    theApp.UnsubscribeMsg(msg, MsgTarget());
    m_subscribed.erase(std::remove(m_subscribed.begin(), m_subscribed.end(), msg),
                       m_subscribed.end());
}

// ---------------------------------------------------------------- list and filters

void CDlgBatPro::UpdateSendState() {
    if (!m_bControlsReady) {
        return;
    }
    const int rows = m_list->GetItemCount();
    int checked = 0;
    bool allEmpty = true;
    for (int row = 0; row < rows; ++row) {
        if (!m_list->GetCheck(row)) {
            continue;
        }
        ++checked;
        allEmpty = allEmpty && m_list->GetCellText(BATCOL_OPERA, row).isEmpty();
    }
    // After a finished send the checked rows carry a status text and m_bPwdTyped is 0, so the
    // button stays off until the password is edited or only rows without a status are checked.
    // This keeps the same command from going out twice by a second click.
    m_btnSend->setEnabled(!IsSending() && checked > 0 && (allEmpty || m_bPwdTyped != 0));
    // Zero is tested first, so an empty list shows an unchecked box although checked equals rows
    // there too.
    m_chkCheckAll->setCheckState(checked == 0      ? Qt::Unchecked
                                 : checked == rows ? Qt::Checked
                                                   : Qt::PartiallyChecked);
}

void CDlgBatPro::OnListItemChanged() {
    // Checking 200 rows in bulk would otherwise scan all 200 rows 200 times; whoever sets
    // m_bBulkCheck calls UpdateSendState once at the end.
    if (!m_bBulkCheck) {
        UpdateSendState();
    }
}

void CDlgBatPro::OnPasswordChanged() {
    m_bPwdTyped = 1;
    UpdateSendState();
}

void CDlgBatPro::OnCheckAll() {
    Qt::CheckState state = m_chkCheckAll->checkState();
    // A partial mark counts as off, so it clears every row.
    if (state == Qt::PartiallyChecked) {
        state = Qt::Unchecked;
        m_chkCheckAll->setCheckState(state);
    }
    m_bBulkCheck = true;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        m_list->SetCheck(row, state == Qt::Checked);
    }
    m_bBulkCheck = false;
    UpdateSendState();
}

void CDlgBatPro::ReloadDevices() {
    // Keys still queued are handed over before the view is filled again, not left to the timer.
    FlushRemovals();
    // The rows of a send still running and the devices awaited go with the old list.
    m_pSend.reset();
    m_mapAwaited.clear();
    MsgTarget()->KillTimer(kTimerAckTimeout);
    m_bBulkCheck = true;
    m_devView.FillTypeCombos(m_bIpv6);
    for (const QString& key : g_arrBatchSelKeys) {
        m_devView.CheckRowByKey(key);
    }
    m_bBulkCheck = false;
    // Answers to the old send are no longer wanted; BeginSend subscribes again for the next one.
    UnsubscribeMsg(static_cast<uint16_t>(WM_DEV_ADDED));
    if (const unsigned ack = GetAckMsgId(); ack != 0) {
        UnsubscribeMsg(static_cast<uint16_t>(ack));
    }
    UpdateSendState();
}

void CDlgBatPro::OnRefreshDevices() {
    // The reload checks the rows of g_arrBatchSelKeys again, so the marks can only be cleared
    // after it.
    ReloadDevices();
    m_bBulkCheck = true;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        m_list->SetCheck(row, false);
    }
    m_bBulkCheck = false;
    UpdateSendState();
    m_btnSend->setEnabled(false);
}

void CDlgBatPro::OnTypeFilterChanged() {
    // The index is -1 while the combo box has no selection, for example when it is emptied for
    // refilling; the filter in use is kept then.
    if (m_cmbType->currentIndex() < 0) {
        return;
    }
    m_strTypeFilter = m_cmbType->currentText();
    m_devView.Refill(m_strTypeFilter, m_bIpv6);
}

void CDlgBatPro::OnTypeComboCloseUp() {
    m_strTypeFilter = m_cmbTypeCheck->GetWindowText();
    m_devView.Refill(m_strTypeFilter, m_bIpv6);
}

// ---------------------------------------------------------------- sending

int CDlgBatPro::CheckPassword(const QString& newPwd, const QString& confirm) {
    // The rule check gives the key of the message to show, or null when the password is accepted.
    if (const char* key = PasswordRuleFailure(newPwd, confirm); key != nullptr) {
        ShowMessage(key, compat::MB_OK);
        return 0;
    }
    return 1;
}

int CDlgBatPro::BeginSend() {
    // User and password are taken once, so edits made while a send runs do not reach its remaining
    // rows.
    m_strUser = m_editUser->text();
    m_strPwd = m_editPwd->text();
    SubscribeMsg(static_cast<uint16_t>(WM_DEV_ADDED));
    if (const unsigned ack = GetAckMsgId(); ack != 0) {
        SubscribeMsg(static_cast<uint16_t>(ack));
    }
    // Subscriptions and the pending list must be complete before the first command goes out; an
    // answer from a device not in the list is dropped by PendingAnswer.
    CollectChecked();
    return 1;
}

void CDlgBatPro::CollectChecked() {
    m_arrPending.clear();
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        if (!m_list->GetCheck(row)) {
            continue;
        }
        if (const TDevItem* item = m_devView.GetItemOfRow(row)) {
            m_arrPending.push_back(MacText(item->tMac.abyMac));
        }
    }
}

void CDlgBatPro::SetSendResult(int sent, int row) {
    // The row is -1 when the device has left the view, and the result is then dropped.
    if (row >= 0 && row < m_list->GetItemCount()) {
        m_list->SetCellText(BATCOL_OPERA, row, BatText(sent != 0 ? "cmdsend" : "sendfail"));
    }
}

void CDlgBatPro::SendToChecked() {
    m_bPwdTyped = 0;
    UpdateSendState();
}

void CDlgBatPro::CancelRemaining() {
    m_bPwdTyped = 0;
    UpdateSendState();
}

QString CDlgBatPro::ChoosePassword(const TDevItem& item, EBatPwdRule rule) const {
    // A device marked as having a saved password but with an empty szPwd gets the typed one, as
    // does every device under TypedOnly.
    if (rule == EBatPwdRule::SavedOrTyped && item.dwPwdSaved != 0 && item.szPwd[0] != '\0') {
        return QString::fromStdString(FieldText(item.szPwd));
    }
    return m_strPwd;
}

void CDlgBatPro::RunSendLoop(EBatPwdRule rule, SendStep step) {
    // A second run would replace m_pSend and lose the rows the first has not reached.
    if (IsSending() || !step) {
        return;
    }
    auto run = std::make_unique<TSendRun>();
    run->rule = rule;
    run->step = std::move(step);
    run->ackTimeoutMs = AckTimeoutMs();
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        if (m_list->GetCheck(row) && m_devView.GetItemOfRow(row) != nullptr) {
            // Item data is kept instead of row numbers, because rows can move or vanish while a
            // step waits; ContinueSend looks the row up again.
            run->indices.push_back(m_list->GetItemData(row));
        }
    }
    m_pSend = std::move(run);
    UpdateSendState();
    ContinueSend();
}

void CDlgBatPro::ContinueSend() {
    // The position is advanced before the step runs, so the loop can be left and entered again.
    // With indices 4, 7, 9 and Later at 7, next is already 2 and laterIndex is 7; FinishLaterRow
    // then goes on with 9.
    while (m_pSend != nullptr && m_pSend->next < m_pSend->indices.size()) {
        const int index = m_pSend->indices[m_pSend->next++];
        const int row = m_devView.FindRowByIndex(index);
        const TDevItem* item = m_devView.GetItemOfIndex(index);
        // A row unchecked while a step waited is left out.
        if (row < 0 || item == nullptr || !m_list->GetCheck(row)) {
            continue;
        }
        TBatSendRow sendRow;
        sendRow.row = row;
        sendRow.index = index;
        sendRow.item = item;
        // The IPv6 address in the word form the discovery library's commands take.
        sendRow.sendItem = DevItemForSend(*item);
        sendRow.password = CStringToAnsi(ChoosePassword(*item, m_pSend->rule));
        // The step may show a message box, whose loop may run answers; the run stays ours.
        SendStep step = m_pSend->step;
        // The call goes through the local copy, since a reload during the message box destroys
        // m_pSend and the callable stored in it.
        const EBatRowResult result = step(sendRow);
        if (m_pSend == nullptr) {
            return;  // ended meanwhile (a reload, or StopSend)
        }
        switch (result) {
            case EBatRowResult::Sent:
                SetSendResult(1, row);
                Await(*item, m_pSend->ackTimeoutMs);
                break;
            case EBatRowResult::NotSent:
                SetSendResult(0, row);
                break;
            case EBatRowResult::Stop:
                StopSend();
                return;
            case EBatRowResult::Later:
                m_pSend->laterIndex = index;
                return;
        }
    }
    if (m_pSend != nullptr) {
        FinishSend();
    }
}

void CDlgBatPro::FinishLaterRow(bool sent) {
    // A completion that arrives after a reload or a stop finds no waiting row and does nothing.
    if (m_pSend == nullptr || m_pSend->laterIndex < 0) {
        return;
    }
    const int index = m_pSend->laterIndex;
    // Cleared before the loop goes on, because the next row may answer Later and set it again.
    m_pSend->laterIndex = -1;
    const int row = m_devView.FindRowByIndex(index);
    SetSendResult(sent ? 1 : 0, row);
    if (const TDevItem* item = m_devView.GetItemOfIndex(index); sent && item != nullptr) {
        Await(*item, m_pSend->ackTimeoutMs);
    }
    ContinueSend();
}

void CDlgBatPro::FinishSend() {
    m_pSend.reset();
    m_bPwdTyped = 0;
    UpdateSendState();
}

void CDlgBatPro::StopSend() {
    // Unlike FinishSend this keeps m_bPwdTyped, so a password typed before the stop still allows
    // another try.
    m_pSend.reset();
    UpdateSendState();
}

// ---------------------------------------------------------------- answers

bool CDlgBatPro::PendingAnswer(intptr_t lParam, TDevAck* ack) const {
    if (lParam == 0) {
        return false;
    }
    // The message must carry a full TDevAck. The copy is filled even when the device is not
    // pending, so callers use it only on true. A device stays pending after it has answered or
    // timed out, so a late answer still replaces the time-out text.
    std::memcpy(ack, reinterpret_cast<const void*>(lParam), sizeof(*ack));
    const QString mac = MacText(ack->tMac.abyMac);
    return std::find(m_arrPending.begin(), m_arrPending.end(), mac) != m_arrPending.end();
}

void CDlgBatPro::SetOperaTextOf(const uint8_t mac[6], const QString& text) {
    if (const int row = m_devView.FindRow(mac, m_bIpv6); row >= 0) {
        m_list->SetCellText(BATCOL_OPERA, row, text);
    }
}

intptr_t CDlgBatPro::OnAck(uintptr_t wParam, intptr_t lParam) {
    TDevAck ack;
    if (!PendingAnswer(lParam, &ack)) {
        return 0;
    }
    const int result = static_cast<int>(wParam);
    if (result == 0) {
        RemoveFromMainList(ack.tMac.abyMac);
    }
    SetOperaTextOf(ack.tMac.abyMac, QString::fromStdString(GetResultText(result)));
    return 0;
}

void CDlgBatPro::RemoveFromMainList(const uint8_t mac[6]) {
    if (m_pDevMap == nullptr) {
        return;
    }
    // Only the first key starts the timer; restarting it for each key would put the flush off for
    // as long as answers keep coming.
    if (m_arrRemovals.empty()) {
        MsgTarget()->SetTimer(kTimerRemovals, kRemovalBatchMs);
    }
    m_arrRemovals.push_back(FormatDevKey(mac, m_bIpv6 != 0));
}

void CDlgBatPro::FlushRemovals() {
    if (m_arrRemovals.empty()) {
        return;
    }
    if (m_pTarget != nullptr) {
        MsgTarget()->KillTimer(kTimerRemovals);
    }
    std::vector<std::string> keys;
    // The queue is emptied before the map is changed, so a removal requested meanwhile starts a
    // new batch and does not alter the keys being walked.
    keys.swap(m_arrRemovals);
    if (m_pDevMap != nullptr) {
        m_pDevMap->RemoveDevices(keys);
    }
}

intptr_t CDlgBatPro::OnDevNewAck(uintptr_t, intptr_t lParam) {
    if (lParam == 0) {
        return 0;
    }
    TDevItem item;
    std::memcpy(&item, reinterpret_cast<const void*>(lParam), sizeof(item));
    // Not matched against m_arrPending: a listed device reported as added gets this text whether
    // or not it was sent a command.
    SetOperaTextOf(item.tMac.abyMac, BatText("doned"));
    return 0;
}

intptr_t CDlgBatPro::OnDevUpdateAck(uintptr_t, intptr_t lParam) {
    if (lParam == 0) {
        return 0;
    }
    TDevItem item;
    std::memcpy(&item, reinterpret_cast<const void*>(lParam), sizeof(item));
    m_devView.AddOrUpdate(item);
    return 0;
}

// ---------------------------------------------------------------- time-outs

int CDlgBatPro::AckTimeoutMs() const {
    // A negative setting becomes 0, which Await takes as no time-out: the row keeps its sent text
    // until an answer comes.
    return std::max(0, theApp.GetInt(kAckTimeoutEntry, kDefaultAckTimeoutMs));
}

uint64_t CDlgBatPro::NowMs() const {
    // A clock set in m_fnNowMs takes precedence; the steady clock is not moved by changes of the
    // system time.
    if (m_fnNowMs) {
        return m_fnNowMs();
    }
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

void CDlgBatPro::Await(const TDevItem& item, int timeoutMs) {
    if (timeoutMs <= 0) {
        return;
    }
    const bool first = m_mapAwaited.empty();
    // Sending to the same device again replaces its deadline: at 1000 with a time-out of 5000 it
    // becomes 6000.
    m_mapAwaited[MacText(item.tMac.abyMac)] = NowMs() + static_cast<uint64_t>(timeoutMs);
    // Deadlines come in the order of the sends: only the first sets the timer.
    if (first) {
        ArmAckTimer();
    }
}

void CDlgBatPro::NoteAnswer(intptr_t lParam) {
    if (lParam == 0) {
        return;
    }
    TDevAck ack;
    std::memcpy(&ack, reinterpret_cast<const void*>(lParam), sizeof(ack));
    m_mapAwaited.erase(MacText(ack.tMac.abyMac));
    if (m_mapAwaited.empty()) {
        MsgTarget()->KillTimer(kTimerAckTimeout);
    }
}

void CDlgBatPro::ArmAckTimer() {
    if (m_mapAwaited.empty()) {
        MsgTarget()->KillTimer(kTimerAckTimeout);
        return;
    }
    uint64_t earliest = UINT64_MAX;
    for (const auto& [mac, deadline] : m_mapAwaited) {
        earliest = std::min(earliest, deadline);
    }
    const uint64_t now = NowMs();
    // The values are unsigned, so a deadline already past must give 0 and not wrap round: for 6000
    // the wait is 600 at 5400 and 0 at 6100.
    const uint64_t wait = earliest > now ? earliest - now : 0;
    // Qt timers take an int; a later deadline is looked at again after the longest wait.
    MsgTarget()->SetTimer(kTimerAckTimeout, static_cast<int>(std::min<uint64_t>(wait, 1u << 30)));
}

void CDlgBatPro::CheckAckTimeouts() {
    const uint64_t now = NowMs();
    const QString noAnswer = QString::fromStdString(GetResultText(13));
    for (auto it = m_mapAwaited.begin(); it != m_mapAwaited.end();) {
        // A deadline equal to now has expired. With deadlines 6000 and 6040, a check at 6010 marks
        // the first device and sets the timer to 30 for the second.
        if (it->second > now) {
            ++it;
            continue;
        }
        uint8_t mac[6];
        if (TextToMac(it->first.toStdString(), mac) != 0) {
            SetOperaTextOf(mac, noAnswer);
        }
        it = m_mapAwaited.erase(it);
    }
    // Nobody is left to wait for, so the queued removals need not wait for their timer.
    if (m_mapAwaited.empty()) {
        FlushRemovals();
    }
    ArmAckTimer();
    UpdateSendState();
}
