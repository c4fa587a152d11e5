// The device map: the array of found devices and the rows of the main list that show them.
#include "devmap.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

#include <compat/msg_target.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

#include "langxml.h"
#include "listctrlex.h"
#include "public.h"
#include "quorvelinapp.h"

CListCtrlEx* g_pDevList = nullptr;

// Runs work handed over from other threads on the thread that owns the main list.
class CDevMapTarget : public compat::CMsgTarget {
public:
    // Private to the map: lParam points to a std::function<void()> on the sender's stack.
    static constexpr uint32_t kMsgRunOnUi = WM_APP_BASE + 1100;

    intptr_t OnMessage(uint32_t msg, uintptr_t, intptr_t lParam) override {
        if (msg != kMsgRunOnUi || lParam == 0) {
            return 0;
        }
        (*reinterpret_cast<std::function<void()>*>(lParam))();
        return 1;
    }
};

namespace {

// Formats up to three integers into a translated pattern. Only integer conversions (with flags
// and a width) take an argument and "%%" reads as "%"; anything else stays as written, so a
// translation can never make the formatting read arguments it was not given.
std::string FormatInts(const std::string& pattern, const int (&args)[3]) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        std::string spec = "%";
        while (j < pattern.size() && std::strchr("-0+ #", pattern[j]) != nullptr) {
            spec += pattern[j++];
        }
        size_t widthDigits = 0;
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') {
            if (widthDigits++ < 2) {
                spec += pattern[j];
            }
            ++j;
        }
        while (j < pattern.size() && (pattern[j] == 'l' || pattern[j] == 'h')) {
            ++j;
        }
        if (j < pattern.size() && std::strchr("diuxX", pattern[j]) != nullptr && next < 3) {
            spec += pattern[j];
            char field[32];
            std::snprintf(field, sizeof(field), spec.c_str(), args[next++]);
            out += field;
            i = j;
            continue;
        }
        out += pattern[i];
    }
    return out;
}

const char* StateKey(uint16_t state) {
    switch (state) {
        case DEV_ACT_NOT_ACTIVATED:
            return "noactived";
        case DEV_ACT_OFFLINE:
            return "offline";
        case DEV_ACT_ABNORMAL:
            return "actabnor";
        default:
            return "actived";
    }
}

// Keys compare byte for byte up to their terminator or the end of the field.
bool KeyEquals(const TDevItem& a, const TDevItem& b) {
    return std::strncmp(a.szDevKey, b.szDevKey, sizeof(a.szDevKey)) == 0;
}

bool KeyIs(const TDevItem& item, const std::string& key) {
    return std::strncmp(item.szDevKey, key.c_str(), sizeof(item.szDevKey)) == 0;
}

// A placeholder of the import that no device has answered for yet: it has a saved password but
// no key. Once a device has answered, the element carries that device's key and is matched by
// it, so the imported password never passes to another device that later takes the address.
bool IsUnboundPlaceholder(const TDevItem& item) {
    return item.dwPwdSaved == 1 && item.szDevKey[0] == '\0';
}

int CompareNoCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[i]);
        const int la = (ca >= 'A' && ca <= 'Z') ? ca + 32 : ca;
        const int lb = (cb >= 'A' && cb <= 'Z') ? cb + 32 : cb;
        if (la != lb) {
            return la < lb ? -1 : 1;
        }
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <typename T>
int ThreeWay(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

void ReadWords(const uint8_t bytes[16], uint32_t words[4]) {
    std::memcpy(words, bytes, 16);
}

}  // namespace

// ---------------------------------------------------------------- row texts

bool IsIpv6Record(const TDevItem& item) {
    return item.tIpv6.byIpv6Mode == 1;
}

std::string DevCellText(const TDevItem& item, int logicalCol, int index) {
    const bool v6 = IsIpv6Record(item);
    switch (logicalCol) {
        case DEVCOL_NUMBER:
            return std::to_string(index + 1);
        case DEVCOL_ADDRESS:
            return v6 ? Ipv6ToText(item.tIpv6.abyAddr) : Ipv4ToText(item.dwIp);
        case DEVCOL_NAME:
            return FieldText(item.szDevName);
        case DEVCOL_TYPE:
            return GetDevTypeName(item, g_langPublic.GetText("unknowdev"));
        case DEVCOL_MASK:
            return v6 ? std::to_string(uint32_t{item.tIpv6.dwPrefix}) : Ipv4ToText(item.dwMask);
        case DEVCOL_GATEWAY:
            return v6 ? Ipv6ToText(item.tIpv6.abyGateway) : Ipv4ToText(item.dwGateway);
        case DEVCOL_MAC:
            return MacToText(item.tMac.abyMac);
        case DEVCOL_VERSION:
            return FieldText(item.szVersion);
        case DEVCOL_SERIAL:
            return FieldText(item.szSerial);
        case DEVCOL_RUNTIME: {
            const uint32_t t = item.dwRunTime;
            const int hms[3] = {static_cast<int>(t / 3600), static_cast<int>((t % 3600) / 60),
                                static_cast<int>(t % 60)};
            return FormatInts(g_langPublic.GetText("hms"), hms);
        }
        case DEVCOL_STATE:
            return g_langPublic.GetText(StateKey(item.wActState));
        default:
            return std::string();
    }
}

// ---------------------------------------------------------------- array helpers

int DevArrayIndexOfIpv4(std::span<const TDevItem> devices, uint32_t ip) {
    for (size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].dwIp == ip) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int DevArrayIndexOfIpv6(std::span<const TDevItem> devices, const char* text) {
    uint32_t parsed[4];
    if (text == nullptr || ParseIpv6(parsed, text) == 0) {
        return -1;
    }
    // The parsed address as 16 bytes, each group of four read back as a big-endian number.
    uint8_t bytes[16];
    std::memcpy(bytes, parsed, sizeof(bytes));
    uint32_t wanted[4];
    for (int w = 0; w < 4; ++w) {
        wanted[w] = (uint32_t{bytes[4 * w]} << 24) | (uint32_t{bytes[4 * w + 1]} << 16) |
                    (uint32_t{bytes[4 * w + 2]} << 8) | bytes[4 * w + 3];
    }
    for (size_t i = 0; i < devices.size(); ++i) {
        uint32_t addr[4];
        uint32_t link[4];
        ReadWords(devices[i].tIpv6.abyAddr, addr);
        ReadWords(devices[i].tIpv6.abyLinkLocal, link);
        if (std::equal(addr, addr + 4, wanted) || std::equal(link, link + 4, wanted)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// ---------------------------------------------------------------- the map

CDevMap::CDevMap() : m_pTarget(std::make_unique<CDevMapTarget>()) {
    if (QCoreApplication::instance() != nullptr) {
        m_pTarget->moveToThread(QCoreApplication::instance()->thread());
    }
}

CDevMap::~CDevMap() = default;

int CDevMap::AddOrUpdate(TDevItem& item) {
    int result = -1;
    unsigned announce = 0;
    std::function<void()> work = [&] { result = AddOrUpdateOnUi(item, &announce); };
    // A direct call on the UI thread; from the discovery thread a synchronous send that returns
    // without running the work once shutdown has closed the message gate.
    compat::SendMessageTo(m_pTarget.get(), CDevMapTarget::kMsgRunOnUi, 0,
                          reinterpret_cast<intptr_t>(&work));
    if (announce != 0) {
        theApp.BroadcastMsg(static_cast<uint16_t>(announce), 0, reinterpret_cast<intptr_t>(&item));
    }
    return result;
}

int CDevMap::AddOrUpdateOnUi(TDevItem& item, unsigned* pAnnounce) {
    CListCtrlEx* list = g_pDevList;
    if (list == nullptr) {
        return -1;
    }
    std::lock_guard lock(m_lock);
    bool bDrop = false;
    const int index = MatchIndex(item, &bDrop);
    if (bDrop) {
        return -1;  // a placeholder for an address a found device already has
    }
    if (index >= 0) {
        if (m_bDeferred != 0) {
            return index;  // a repeated answer during a search changes nothing
        }
        const int row = FindRowByIndex(index);
        if (row < 0) {
            return index;
        }
        const TDevItem& known = m_arrDevices[index];
        if (known.dwPwdSaved != 0) {
            item.dwPwdSaved = known.dwPwdSaved;
            std::memcpy(item.szPwd, known.szPwd, sizeof(item.szPwd));
        }
        if (IsUnboundPlaceholder(known) || !KeyEquals(known, item)) {
            m_bKeyIndexValid = false;
        }
        m_arrDevices[index] = item;
        RefreshRow(index, row, item);
        *pAnnounce = WM_DEV_UPDATED;
        return index;
    }
    if (m_bDeferred != 0) {
        // Collected only; the array is put in the list's order once, when the search ends.
        m_arrDevices.push_back(item);
        NoteAppended();
        m_bUnsorted = true;
        return -1;
    }
    InsertRow(item);
    list->SortNow();
    *pAnnounce = WM_DEV_ADDED;
    return -1;
}

int CDevMap::MatchIndex(const TDevItem& item, bool* pDrop) {
    EnsureKeyIndex();
    // The usual case, a found device while no placeholder waits for its first answer: the first
    // element with the same key.
    if (item.dwPwdSaved != 1 && item.szDevKey[0] != '\0' && m_nUnboundPlaceholders == 0) {
        const auto it = m_keyIndex.find(FieldText(item.szDevKey));
        return it != m_keyIndex.end() ? it->second : -1;
    }
    // Otherwise the walk from the first element: a placeholder still waiting is matched by its
    // address; a new placeholder for an address that a found device has is dropped.
    for (size_t i = 0; i < m_arrDevices.size(); ++i) {
        const TDevItem& known = m_arrDevices[i];
        if (IsUnboundPlaceholder(known)) {
            if (known.dwIp == item.dwIp) {
                return static_cast<int>(i);
            }
            continue;
        }
        if (item.dwPwdSaved == 1 && known.dwIp == item.dwIp) {
            *pDrop = true;
            return -1;
        }
        if (KeyEquals(known, item)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CDevMap::EnsureKeyIndex() {
    if (m_bKeyIndexValid) {
        return;
    }
    m_keyIndex.clear();
    m_nUnboundPlaceholders = 0;
    m_bKeyIndexValid = true;
    for (size_t i = 0; i < m_arrDevices.size(); ++i) {
        IndexElement(i);
    }
}

void CDevMap::NoteAppended() {
    if (m_bKeyIndexValid) {
        IndexElement(m_arrDevices.size() - 1);
    }
}

void CDevMap::IndexElement(size_t i) {
    const TDevItem& known = m_arrDevices[i];
    if (IsUnboundPlaceholder(known)) {
        ++m_nUnboundPlaceholders;
    } else {
        m_keyIndex.emplace(FieldText(known.szDevKey), static_cast<int>(i));  // keeps the first
    }
}

int CDevMap::CompareItems(const TDevItem* a, const TDevItem* b) const {
    const CListCtrlEx* list = g_pDevList;
    if (list == nullptr || a == nullptr || b == nullptr) {
        return 0;
    }
    const int col = list->GetSortColumn();
    if (col < 0 || col >= static_cast<int>(list->m_arrSortType.size())) {
        return 0;
    }
    int result = 0;
    switch (list->m_arrSortType[col]) {
        case DEVCOL_ADDRESS:
            result = ThreeWay(uint32_t{a->dwIp}, uint32_t{b->dwIp});
            break;
        case DEVCOL_NAME:
            result = CompareNoCase(FieldText(a->szDevName), FieldText(b->szDevName));
            break;
        case DEVCOL_TYPE: {
            const std::string unknown = g_langPublic.GetText("unknowdev");
            result = QString::fromStdString(GetDevTypeName(*a, unknown))
                         .compare(QString::fromStdString(GetDevTypeName(*b, unknown)),
                                  Qt::CaseInsensitive);
            result = ThreeWay(result, 0);
            break;
        }
        case DEVCOL_MASK:
            result = ThreeWay(uint32_t{a->dwMask}, uint32_t{b->dwMask});
            break;
        case DEVCOL_GATEWAY:
            result = ThreeWay(uint32_t{a->dwGateway}, uint32_t{b->dwGateway});
            break;
        case DEVCOL_MAC:
            result = ThreeWay(std::memcmp(a->tMac.abyMac, b->tMac.abyMac, 6), 0);
            break;
        case DEVCOL_VERSION:
            result = CompareNoCase(FieldText(a->szVersion), FieldText(b->szVersion));
            break;
        case DEVCOL_SERIAL:
            result = CompareNoCase(FieldText(a->szSerial), FieldText(b->szSerial));
            break;
        case DEVCOL_RUNTIME:
            result = ThreeWay(uint32_t{a->dwRunTime}, uint32_t{b->dwRunTime});
            break;
        case DEVCOL_STATE:
            result = int{a->wActState} - int{b->wActState};
            break;
        default:
            break;
    }
    return list->IsAscending() ? result : -result;
}

void CDevMap::SortArrayIfNeeded() {
    if (!m_bUnsorted) {
        return;
    }
    std::stable_sort(
        m_arrDevices.begin(), m_arrDevices.end(),
        [this](const TDevItem& a, const TDevItem& b) { return CompareItems(&a, &b) < 0; });
    m_bUnsorted = false;
}

void CDevMap::FillRows() {
    CListCtrlEx* list = g_pDevList;
    for (size_t i = 0; i < m_arrDevices.size(); ++i) {
        const int index = static_cast<int>(i);
        list->InsertEmptyRow(index);
        RefreshRow(index, index, m_arrDevices[i]);
        list->SetItemData(index, index);
    }
}

void CDevMap::FlushToList() {
    CListCtrlEx* list = g_pDevList;
    if (list == nullptr) {
        return;
    }
    std::lock_guard lock(m_lock);
    SortArrayIfNeeded();
    // Rows left from before would carry indices of the array's old order.
    list->DeleteAllItems();
    FillRows();
}

void CDevMap::InsertRow(const TDevItem& item) {
    CListCtrlEx* list = g_pDevList;
    if (list == nullptr) {
        return;
    }
    const uint8_t mode = item.tIpv6.byIpv6Mode;
    if (mode == 1) {
        const uint8_t* addr = item.tIpv6.abyAddr;
        if ((addr[0] | addr[1] | addr[2] | addr[3]) == 0) {
            return;
        }
    } else if (mode != 0 || item.dwIp == 0) {
        return;
    }
    std::lock_guard lock(m_lock);
    const int row = list->InsertEmptyRow(list->GetItemCount());
    const int index = static_cast<int>(m_arrDevices.size());
    for (int col = 0; col < DEVCOL_COUNT; ++col) {
        // Column 0 numbers the rows.
        list->SetCellText(col, row, QString::fromStdString(DevCellText(item, col, row)));
    }
    if (mode == 1) {
        MainLogInfo("ipv6设备:%s,网关%s,前缀%u,ipv6设备link:%s,前缀link:%u,插入链表",
                    Ipv6ToText(item.tIpv6.abyAddr).c_str(),
                    Ipv6ToText(item.tIpv6.abyGateway).c_str(), uint32_t{item.tIpv6.dwPrefix},
                    Ipv6ToText(item.tIpv6.abyLinkLocal).c_str(), uint32_t{item.tIpv6.dwLinkPrefix});
    } else {
        MainLogInfo("ipv4设备ip:%s,插入链表", Ipv4ToText(item.dwIp).c_str());
    }
    list->SetEraseBkgnd(true);
    list->SetItemData(row, index);
    m_arrDevices.push_back(item);
    NoteAppended();
}

void CDevMap::RefreshRow(int index, int row, const TDevItem& item) {
    CListCtrlEx* list = g_pDevList;
    if (list == nullptr || row < 0 || row >= list->GetItemCount()) {
        return;
    }
    list->SetEraseBkgnd(false);
    const auto put = [&](int col) {
        if (list->ShownColumnOf(col) < 0) {
            return;
        }
        const QString text = QString::fromStdString(DevCellText(item, col, index));
        if (text != list->GetCellText(col, row)) {
            list->SetCellText(col, row, text);
        }
    };
    put(DEVCOL_NUMBER);
    if (IsIpv6Record(item) || item.dwIp != 0) {
        put(DEVCOL_ADDRESS);
        put(DEVCOL_GATEWAY);
        put(DEVCOL_MASK);
    }
    for (const int col : {DEVCOL_NAME, DEVCOL_TYPE, DEVCOL_MAC, DEVCOL_VERSION, DEVCOL_SERIAL,
                          DEVCOL_RUNTIME, DEVCOL_STATE}) {
        put(col);
    }
    list->SetEraseBkgnd(true);
}

void CDevMap::RebuildList() {
    CListCtrlEx* list = g_pDevList;
    if (list == nullptr) {
        return;
    }
    std::lock_guard lock(m_lock);
    list->DeleteAllItems();
    FillRows();
    list->SortNow();
}

void CDevMap::Clear() {
    CListCtrlEx* list = g_pDevList;
    if (list == nullptr) {
        return;
    }
    std::lock_guard lock(m_lock);
    list->DeleteAllItems();
    m_arrDevices.clear();
    m_bUnsorted = false;
    m_bKeyIndexValid = false;
}

void CDevMap::RemoveDevice(const uint8_t mac[6], int ipv6) {
    CListCtrlEx* list = g_pDevList;
    if (list == nullptr) {
        return;
    }
    std::lock_guard lock(m_lock);
    const int row = FindRow(mac, ipv6);
    if (row < 0) {
        return;
    }
    const int index = list->GetItemData(row);
    if (index < 0 || index >= static_cast<int>(m_arrDevices.size())) {
        return;
    }
    m_arrDevices.erase(m_arrDevices.begin() + index);
    m_bKeyIndexValid = false;
    list->DeleteItem(row);
    RebuildList();
}

int CDevMap::FindRowByIndex(int index) const {
    const CListCtrlEx* list = g_pDevList;
    if (list == nullptr) {
        return -1;
    }
    // Until the list is sorted, the row of index i is row i.
    if (list->GetItemData(index) == index) {
        return index;
    }
    const int count = list->GetItemCount();
    for (int row = 0; row < count; ++row) {
        if (list->GetItemData(row) == index) {
            return row;
        }
    }
    return -1;
}

TDevItem* CDevMap::GetItemOfRow(int row) {
    const CListCtrlEx* list = g_pDevList;
    if (list == nullptr || row < 0 || row >= list->GetItemCount()) {
        return nullptr;
    }
    std::lock_guard lock(m_lock);
    const int index = list->GetItemData(row);
    if (index < 0 || index >= static_cast<int>(m_arrDevices.size())) {
        return nullptr;
    }
    return &m_arrDevices[index];
}

TDevItem* CDevMap::FindDevice(const uint8_t mac[6], int ipv6) {
    const CListCtrlEx* list = g_pDevList;
    if (list == nullptr) {
        return nullptr;
    }
    const std::string key = FormatDevKey(mac, ipv6 != 0);
    const uint8_t mode = ipv6 != 0 ? 1 : 0;
    std::lock_guard lock(m_lock);
    const int count = list->GetItemCount();
    for (int row = 0; row < count; ++row) {
        TDevItem* item = GetItemOfRow(row);
        if (item != nullptr && KeyIs(*item, key) && item->tIpv6.byIpv6Mode == mode) {
            return item;
        }
    }
    return nullptr;
}

int CDevMap::FindRow(const uint8_t mac[6], int ipv6) const {
    const CListCtrlEx* list = g_pDevList;
    if (list == nullptr) {
        return -1;
    }
    const std::string key = FormatDevKey(mac, ipv6 != 0);
    std::lock_guard lock(m_lock);
    const int count = list->GetItemCount();
    for (int row = 0; row < count; ++row) {
        const int index = list->GetItemData(row);
        if (index >= 0 && index < static_cast<int>(m_arrDevices.size()) &&
            KeyIs(m_arrDevices[index], key)) {
            return row;
        }
    }
    return -1;
}

bool CDevMap::IsIpv4InUse(const TDevItem& item) const {
    if (g_pDevList == nullptr) {
        return false;
    }
    std::lock_guard lock(m_lock);
    return std::any_of(m_arrDevices.begin(), m_arrDevices.end(), [&](const TDevItem& known) {
        return !KeyEquals(known, item) && known.dwIp == item.dwIp;
    });
}

bool CDevMap::IsIpv6InUse(const TDevItem& item, const uint8_t addr[16]) const {
    if (g_pDevList == nullptr) {
        return false;
    }
    std::lock_guard lock(m_lock);
    return std::any_of(m_arrDevices.begin(), m_arrDevices.end(), [&](const TDevItem& known) {
        return !KeyEquals(known, item) && std::memcmp(known.tIpv6.abyAddr, addr, 16) == 0;
    });
}

void CDevMap::SetDeferred(bool bDeferred) {
    std::lock_guard lock(m_lock);
    m_bDeferred = bDeferred ? 1 : 0;
}

bool CDevMap::IsDeferred() const {
    std::lock_guard lock(m_lock);
    return m_bDeferred != 0;
}

std::vector<TDevItem> CDevMap::CopyDevices() const {
    std::lock_guard lock(m_lock);
    return m_arrDevices;
}

size_t CDevMap::GetDeviceCount() const {
    std::lock_guard lock(m_lock);
    return m_arrDevices.size();
}
