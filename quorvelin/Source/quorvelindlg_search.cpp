// The main window's search: the Search button and its progress, the discovery callback, the
// settling of a search, the periodic re-search, the unicast range scan and the row order.
#include <QProgressBar>
#include <QPushButton>

#include <arpa/inet.h>

#include <compat/msg_target.h>

#include <algorithm>
#include <cctype>
#include <system_error>
#include <cstring>

#include "ostrawick_binding.h"
#include "public.h"
#include "quorvelinapp.h"
#include "quorvelindlg.h"

namespace {

// The window the discovery callback may deliver to, and the callbacks running now. Lives for
// the whole process, so a callback arriving after the window is gone finds no target.
struct AckGate {
    // Guards target and running together, so checking the target and counting a callback in form
    // one step for every other thread.
    std::mutex lock;
    // Signalled when running falls to zero; UnregisterAckTarget waits on it.
    std::condition_variable idle;
    CQuorvelinDlg* target = nullptr;
    int running = 0;
};

AckGate& TheAckGate() {
    // A function-local static is initialized once even when several threads make the first call
    // together.
    static AckGate gate;
    return gate;
}

// Byte-wise comparison of two texts with ASCII letters folded to lower case; the difference of
// the first differing bytes.
int CompareNoCase(std::string_view a, std::string_view b) {
    // Only the common length is compared here; a difference in length counts only once that whole
    // prefix is equal.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes above 127 would be where char is signed.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) {
            return ca - cb;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    // The shorter text sorts first, as if it ended in a zero byte: "ab" against "abc" gives -99,
    // the reverse gives 99.
    return a.size() < b.size() ? -static_cast<unsigned char>(b[n])
                               : static_cast<unsigned char>(a[n]);
}

// An IPv4 address (host order) compared byte by byte from the most significant byte.
int CompareAddress(uint32_t a, uint32_t b) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        const int ba = static_cast<int>((a >> shift) & 0xFF);
        const int bb = static_cast<int>((b >> shift) & 0xFF);
        if (ba != bb) {
            return ba - bb;
        }
    }
    return 0;
}

// Returns only -1, 0 or 1; a 64-bit difference narrowed to int could lose its sign.
int CompareNumber(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

// ---------------------------------------------------------------- pure decisions

ScanStep DecideScanStep(uint32_t next, uint32_t begin, uint32_t end, uint32_t localIp,
                        uint32_t localMask) {
    // Tested first, so an address outside the range is neither probed nor skipped. With begin
    // above end this holds for every next, and such a range yields nothing but Restart.
    if (next > end || next < begin) {
        return ScanStep::Restart;
    }
    if (localIp != 0 && next != 0 && localMask != 0 &&
        (next & localMask) == (localIp & localMask)) {
        return ScanStep::Skip;  // the broadcast search covers the local subnet
    }
    return ScanStep::Probe;
}

// Callers may rely on the sign only, since the size of the result differs by column. An unhandled
// column makes all records equal. The indices matter for DEVCOL_NUMBER alone, and unknownText for
// DEVCOL_TYPE alone.
int CompareDeviceRecords(const TDevItem& a, int indexA, const TDevItem& b, int indexB,
                         int logicalCol, std::string_view unknownText) {
    switch (logicalCol) {
        case DEVCOL_NUMBER:
            return indexA - indexB;
        case DEVCOL_ADDRESS:
            return CompareAddress(a.dwIp, b.dwIp);
        case DEVCOL_NAME:
            return CompareNoCase(FieldText(a.szDevName), FieldText(b.szDevName));
        case DEVCOL_TYPE:
            return CompareNoCase(GetDevTypeName(a, unknownText), GetDevTypeName(b, unknownText));
        case DEVCOL_MASK:
            return CompareAddress(a.dwMask, b.dwMask);
        case DEVCOL_GATEWAY:
            return CompareAddress(a.dwGateway, b.dwGateway);
        case DEVCOL_MAC:
            // The first differing byte decides, so addresses sort by their leading bytes first.
            for (int i = 0; i < 6; ++i) {
                if (a.tMac.abyMac[i] != b.tMac.abyMac[i]) {
                    return static_cast<int>(a.tMac.abyMac[i]) - static_cast<int>(b.tMac.abyMac[i]);
                }
            }
            return 0;
        case DEVCOL_VERSION:
            return CompareNoCase(FieldText(a.szVersion), FieldText(b.szVersion));
        case DEVCOL_SERIAL:
            return CompareNoCase(FieldText(a.szSerial), FieldText(b.szSerial));
        case DEVCOL_RUNTIME:
            return CompareNumber(a.dwRunTime, b.dwRunTime);
        case DEVCOL_STATE:
            return static_cast<int>(a.wActState) - static_cast<int>(b.wActState);
        default:
            return 0;
    }
}

// ---------------------------------------------------------------- discovery callback

void CQuorvelinDlg::RegisterAckTarget(CQuorvelinDlg* dlg) {
    AckGate& gate = TheAckGate();
    std::lock_guard lock(gate.lock);
    gate.target = dlg;
}

// Once this returns, no callback is still using the window, so it can be torn down. It must not be
// called from inside MsgAckCB on the same thread: it would wait for a count that its own caller
// holds up.
void CQuorvelinDlg::UnregisterAckTarget(CQuorvelinDlg* dlg) {
    AckGate& gate = TheAckGate();
    std::unique_lock lock(gate.lock);
    // A window that is no longer the registered target leaves the current registration alone.
    if (gate.target == dlg) {
        gate.target = nullptr;
    }
    // The wait releases the lock while it sleeps, which lets running callbacks take it to count
    // themselves out. Clearing the target first keeps new callbacks from entering for this window.
    gate.idle.wait(lock, [&] { return gate.running == 0; });
}

void CQuorvelinDlg::MsgAckCB(uint32_t type, const void* payload, void* user) {
    AckGate& gate = TheAckGate();
    {
        std::lock_guard lock(gate.lock);
        // The user pointer is only compared here, not dereferenced, so a stale one from a closed
        // window is harmless and the call is dropped.
        if (gate.target == nullptr || gate.target != user || payload == nullptr) {
            return;
        }
        // Counted under the same lock as the check; otherwise the window could unregister between
        // the two and be gone while this callback uses it. The work below runs without the lock,
        // so callbacks can overlap.
        ++gate.running;
    }
    auto* self = static_cast<CQuorvelinDlg*>(user);
    if (type == DEV_ACK_FOUND) {
        // Queued for the device map's next pass on the UI thread; the settle timer is re-armed
        // there (OnDevicesTaken).
        TDevItem item;
        // The payload is untyped, so its bytes are copied into a properly aligned object. It must
        // hold at least a whole TDevItem.
        std::memcpy(&item, payload, sizeof(item));
        self->m_devMap.Enqueue(item);
    } else if (type == DEV_ACK_UPGRADE_STATE) {
        TDevUpgradeState state;
        std::memcpy(&state, payload, sizeof(state));
        // Points into this call's stack frame, so a receiver may use it only until the callback
        // returns. The same address goes out in both message parameters.
        const auto param = reinterpret_cast<intptr_t>(&state);
        theApp.BroadcastMsg(WM_DEV_UPGRADE_STATE, static_cast<uintptr_t>(param), param);
    } else if (const unsigned msg = AckTypeToMessage(type); msg != 0) {
        TDevAck ack;
        std::memcpy(&ack, payload, sizeof(ack));
        uint32_t result = 0;
        std::memcpy(&result, reinterpret_cast<const char*>(&ack) + offsetof(TDevAck, dwResult),
                    sizeof(result));
        // The result travels by value in the first parameter, the whole acknowledgement by address
        // in the second; that address too is valid only during this callback.
        theApp.BroadcastMsg(static_cast<uint16_t>(msg), result, reinterpret_cast<intptr_t>(&ack));
    }
    std::lock_guard lock(gate.lock);
    // Only the last callback to leave wakes the waiter, because the waiter needs the count at
    // zero.
    if (--gate.running == 0) {
        gate.idle.notify_all();
    }
}

// ---------------------------------------------------------------- search

void CQuorvelinDlg::OnSearch() {
    if (QWidget* button = Control(IDC_SEARCH)) {
        button->setEnabled(false);
    }
    // Collecting is switched on before the map is emptied, so devices found from here on are held
    // back until OnSettleTimer flushes them to the list.
    m_devMap.SetDeferred(true);
    m_devMap.Clear();
    // The progress bar runs on time alone: it advances, and later enables the button again, even
    // when the library is not loaded and nothing is sent.
    m_pTarget->SetTimer(kTimerProgress, kProgressMs);
    if (g_hOstrawick.load() != nullptr) {
        ostrawick::SendDevDetectMsg(1);
    }
}

void CQuorvelinDlg::OnTimer(uint32_t id) {
    // A timer message can still arrive while the window is being torn down; nothing it would touch
    // may be used then.
    if (m_bDestroyed) {
        return;
    }
    switch (id) {
        case kTimerProgress:
            OnProgressTimer();
            break;
        case kTimerTimedSearch:
            OnTimedSearch();
            break;
        case kTimerSettle:
            OnSettleTimer();
            break;
        case kTimerImport:
            OnImportTimer();
            break;
        default:
            break;
    }
}

void CQuorvelinDlg::OnProgressTimer() {
    // The value is set before the step is advanced, so a run starting at zero shows 0 up to
    // kProgressSteps - 1.
    m_progress->setValue(m_nProgressStep);
    ++m_nProgressStep;
    m_progress->update();
    if (m_nProgressStep >= kProgressSteps) {
        m_pTarget->KillTimer(kTimerProgress);
        // Reset so that the next search starts its bar from the beginning.
        m_nProgressStep = 0;
        if (QWidget* button = Control(IDC_SEARCH)) {
            button->setEnabled(true);
        }
        m_listDev.setFocus();
        // Runs once per window, after the first completed progress run; later searches pass it by.
        if (!m_bFirstSearchDone) {
            m_bFirstSearchDone = true;
            TakeScreenshotIfAsked();
        }
    }
}

void CQuorvelinDlg::StartTimedSearch(bool on) {
    if (on) {
        m_pTarget->SetTimer(kTimerTimedSearch, m_nTimedSearchMs);
    } else {
        m_pTarget->KillTimer(kTimerTimedSearch);
    }
}

void CQuorvelinDlg::OnTimedSearch() {
    if (g_hOstrawick.load() == nullptr) {
        return;
    }
    // Unlike OnSearch, this neither clears the map nor defers it, so the rows already listed stay.
    ostrawick::SendDevDetectMsg(0);
    for (const std::string& text : m_vecImportIp) {
        in_addr addr{};
        if (inet_pton(AF_INET, text.c_str(), &addr) == 1) {
            ostrawick::SendDevDetectUniMsg(0, ntohl(addr.s_addr), 0);
        }
    }
}

void CQuorvelinDlg::OnDevicesTaken(size_t collected) {
    // A device not yet in the map arrived while a search collects: the search settles 500 ms
    // after the last such device.
    if (collected > 0 && !m_bDestroyed) {
        m_pTarget->SetTimer(kTimerSettle, m_nSettleMs);
    }
}

void CQuorvelinDlg::OnSettleTimer() {
    // The timer would otherwise repeat; settling is meant to happen once after the last new
    // device.
    m_pTarget->KillTimer(kTimerSettle);
    m_devMap.SetDeferred(false);
    // Rows must exist before the sorting and selecting below can work on them.
    m_devMap.FlushToList();
    const int sortCol = m_listDev.GetSortColumn();
    // The sort column is a position in the list, and m_arrSortType translates it to a DEVCOL
    // value. The bounds check covers a list without a sort column or with one outside that table.
    if (sortCol >= 0 && sortCol < static_cast<int>(m_listDev.m_arrSortType.size()) &&
        m_listDev.m_arrSortType[sortCol] == DEVCOL_NUMBER) {
        m_listDev.SortNow();
    }
    SelectRememberedDevice();
    // A reading the user asked for and that has not run yet reads the new placeholders in.
    if (!m_vecImportIp.empty() && !m_bImportAsked) {
        m_bSilentImport = 1;
        m_pTarget->SetTimer(kTimerImport, kImportMs);
    }
}

void CQuorvelinDlg::SelectRememberedDevice() {
    const std::string key = FieldText(m_szSelKey);
    if (key.empty()) {
        return;
    }
    // Works on a copy of the devices. The loop continues after a match, so when several records
    // share the key, each that has a row is selected in turn.
    for (const TDevItem& item : m_devMap.CopyDevices()) {
        if (FieldText(item.szDevKey) != key) {
            continue;
        }
        const int row = m_devMap.FindRow(item.tMac.abyMac, item.tIpv6.byIpv6Mode == 1 ? 1 : 0);
        if (row >= 0) {
            m_listDev.SelectRow(row);
            m_listDev.setFocus();
        }
    }
}

// ---------------------------------------------------------------- search settings and scan

void CQuorvelinDlg::OnBroadSet() {
    // The dialog edits a separate copy, so cancelling leaves the settings in force untouched.
    TBroadSetParam param{};
    param.bTimedSearch = m_broadSet.bTimedSearch;
    param.bRangeOn = m_broadSet.bRangeOn;
    CDlgBroadSet dlg(&param, this);
    if (dlg.exec() == QDialog::Accepted) {
        m_broadSet = param;
        StartTimedSearch(m_broadSet.bTimedSearch != 0);
        StartRangeScan();
    }
    if (QWidget* button = Control(IDC_BROADSET)) {
        button->setEnabled(false);
        button->setEnabled(true);
    }
}

void CQuorvelinDlg::StartRangeScan() {
    m_atRangeBegin = m_broadSet.dwRangeBegin;
    m_atRangeEnd = m_broadSet.dwRangeEnd;
    m_atRangeLimit = CDlgBroadSet::GetRangeLimit();
    m_atRangeOn = m_broadSet.bRangeOn;
    m_scanWake.notify_all();
    // A running scan reads the values stored above on its next pass and needs no new thread.
    // Switching the range off also ends here: the thread stops by itself and is joined later.
    if (m_broadSet.bRangeOn == 0 || m_bScanRunning.load()) {
        return;
    }
    // A thread that ended by itself is joined before a new one starts.
    if (m_pScanThread && m_pScanThread->joinable()) {
        m_pScanThread->join();
    }
    m_pScanThread.reset();
    m_dwLocalMask = 0;
    m_dwLocalIp = 0;
    // Without an adapter lookup both values stay zero, and DecideScanStep then skips no address.
    if (m_fnLocalAdapter) {
        m_fnLocalAdapter(&m_dwLocalIp, &m_dwLocalMask);
    }
    m_atLocalIp = m_dwLocalIp;
    m_atLocalMask = m_dwLocalMask;
    // Set before the thread exists, because the thread clears it on exit; setting it afterwards
    // could overwrite that and leave a finished scan marked as running.
    m_bScanRunning = true;
    try {
        m_pScanThread = std::make_unique<std::thread>(&CQuorvelinDlg::UnicastScanThread, this);
    } catch (const std::system_error&) {
        m_bScanRunning = false;  // the settings stay in force; no scan runs
    }
}

void CQuorvelinDlg::StopRangeScan() {
    // Must precede the join, since the scan loop ends only when it sees this or finds a range it
    // will not scan.
    m_atRangeOn = 0;
    m_scanWake.notify_all();
    if (m_pScanThread && m_pScanThread->joinable()) {
        m_pScanThread->join();
    }
    m_pScanThread.reset();
}

bool CQuorvelinDlg::SleepScan(int ms) {
    std::unique_lock lock(m_scanLock);
    // Only switching the range off ends the sleep early. A notification for changed settings finds
    // the condition false, and the wait goes on for the rest of its time.
    m_scanWake.wait_for(lock, std::chrono::milliseconds(ms),
                        [this] { return m_atRangeOn.load() == 0; });
    return m_atRangeOn.load() != 0;
}

void CQuorvelinDlg::UnicastScanThread(CQuorvelinDlg* self) {
    uint32_t next = self->m_atRangeBegin.load();
    while (self->m_atRangeOn.load() != 0) {
        // The limits are read again on every pass, so new settings apply during a scan. The
        // position is kept: if next still lies in the new range, scanning continues from there.
        const uint32_t end = self->m_atRangeEnd.load();
        const uint32_t begin = self->m_atRangeBegin.load();
        if (end == 0 || begin == 0) {
            break;
        }
        // A range wider than the limit is not scanned at all.
        const uint64_t span = (end >= begin ? end - begin : begin - end) + uint64_t{1};
        if (span > self->m_atRangeLimit.load()) {
            MainLogInfo("range scan refused: %llu addresses",
                        static_cast<unsigned long long>(span));
            break;
        }
        switch (DecideScanStep(next, begin, end, self->m_atLocalIp.load(),
                               self->m_atLocalMask.load())) {
            case ScanStep::Restart:
                // The pause separates two rounds of the range and keeps a reversed range from
                // spinning, as that one restarts on every pass.
                self->SleepScan(1000);
                next = self->m_atRangeBegin.load();
                // Goes back to the while loop past the increment, so the first address of the
                // range is not missed. The breaks below leave only the switch and do reach it.
                continue;
            case ScanStep::Skip:
                break;
            case ScanStep::Probe:
                if (g_hOstrawick.load() != nullptr) {
                    ostrawick::SendDevDetectUniMsg(0, next, 0);
                }
                // Counts addresses reached, including those for which no library was loaded to
                // send the probe.
                ++self->m_nScanProbes;
                // Limits the rate to about 20 addresses a second; 254 addresses take roughly 12.7
                // seconds. Skipped addresses cost no wait.
                self->SleepScan(50);
                break;
        }
        ++next;
    }
    // Tells StartRangeScan that a new thread may be started; the ended one stays joinable until it
    // is joined there or in StopRangeScan.
    self->m_bScanRunning = false;
}

// ---------------------------------------------------------------- row order

int CQuorvelinDlg::CompareDevices(intptr_t a, intptr_t b, int column, void* user) {
    auto* self = static_cast<CQuorvelinDlg*>(user);
    // Every case that cannot be compared returns 0, leaving the two rows equal rather than failing
    // the sort.
    if (self == nullptr || column < 0 ||
        column >= static_cast<int>(self->m_listDev.m_arrSortType.size())) {
        return 0;
    }
    const int logical = self->m_listDev.m_arrSortType[column];
    if (logical < DEVCOL_NUMBER || logical >= DEVCOL_COUNT) {
        return 0;
    }
    // The item data are indices into the device map's array.
    const TDevItem* itemA = self->m_devMap.GetItemOfIndex(static_cast<int>(a));
    const TDevItem* itemB = self->m_devMap.GetItemOfIndex(static_cast<int>(b));
    if (itemA == nullptr || itemB == nullptr) {
        return 0;
    }
    // The text is looked up only for the type column, which spares the other columns a lookup on
    // every comparison.
    const std::string unknown =
        logical == DEVCOL_TYPE ? g_langPublic.GetText("unknowdev") : std::string();
    return CompareDeviceRecords(*itemA, static_cast<int>(a), *itemB, static_cast<int>(b), logical,
                                unknown);
}
