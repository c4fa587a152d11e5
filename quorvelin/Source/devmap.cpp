// The device map: the array of found devices and the rows of the main list that show them.
#include "devmap.h"

#include <QCoreApplication>
#include <QString>

#include <compat/msg_target.h>

#include <algorithm>
#include <unordered_set>
#include <cstring>
#include <functional>
#include <numeric>
#include <optional>
#include <string_view>

#include "langxml.h"
#include "listctrlex.h"
#include "public.h"
#include "quorvelinapp.h"

// Runs work handed over from other threads on the thread that owns the main list, and the
// passes over the queued devices.
class CDevMapTarget : public compat::CMsgTarget {
public:
    // Private to the map: lParam points to a std::function<void()> on the sender's stack.
    static constexpr uint32_t kMsgRunOnUi = WM_APP_BASE + 1100;
    // Private to the map: take the queued devices.
    static constexpr uint32_t kMsgTakeQueued = WM_APP_BASE + 1101;

    explicit CDevMapTarget(CDevMap* map) : m_pMap(map) {}

    intptr_t OnMessage(uint32_t msg, uintptr_t, intptr_t lParam) override {
        if (msg == kMsgTakeQueued) {
            m_pMap->RunPass();
            return 1;
        }
        if (msg != kMsgRunOnUi || lParam == 0) {
            return 0;
        }
        (*reinterpret_cast<std::function<void()>*>(lParam))();
        return 1;
    }

private:
    CDevMap* m_pMap;
};

namespace {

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

// The array order of one sort type, ascending. typeA and typeB are the display types of the two
// records; they are read only for sort type 3.
int CompareBySortType(const TDevItem& a, const TDevItem& b, int sortType, const QString& typeA,
                      const QString& typeB) {
    switch (sortType) {
        case DEVCOL_ADDRESS:
            return ThreeWay(uint32_t{a.dwIp}, uint32_t{b.dwIp});
        case DEVCOL_NAME:
            return CompareNoCase(FieldText(a.szDevName), FieldText(b.szDevName));
        case DEVCOL_TYPE:
            return ThreeWay(typeA.compare(typeB, Qt::CaseInsensitive), 0);
        case DEVCOL_MASK:
            return ThreeWay(uint32_t{a.dwMask}, uint32_t{b.dwMask});
        case DEVCOL_GATEWAY:
            return ThreeWay(uint32_t{a.dwGateway}, uint32_t{b.dwGateway});
        case DEVCOL_MAC:
            return ThreeWay(std::memcmp(a.tMac.abyMac, b.tMac.abyMac, 6), 0);
        case DEVCOL_VERSION:
            return CompareNoCase(FieldText(a.szVersion), FieldText(b.szVersion));
        case DEVCOL_SERIAL:
            return CompareNoCase(FieldText(a.szSerial), FieldText(b.szSerial));
        case DEVCOL_RUNTIME:
            return ThreeWay(uint32_t{a.dwRunTime}, uint32_t{b.dwRunTime});
        case DEVCOL_STATE:
            return int{a.wActState} - int{b.wActState};
        default:
            return 0;
    }
}

// The sort type and direction of the list's current sort column; false without a list or a sort
// column.
bool ListSortType(const CListCtrlEx* list, int* sortType, bool* bAscending) {
    if (list == nullptr) {
        return false;
    }
    const int col = list->GetSortColumn();
    if (col < 0 || col >= static_cast<int>(list->m_arrSortType.size())) {
        return false;
    }
    *sortType = list->m_arrSortType[col];
    *bAscending = list->IsAscending();
    return true;
}

void ReadWords(const uint8_t bytes[16], uint32_t words[4]) {
    std::memcpy(words, bytes, 16);
}

// The row of the element at an array index.
CListCtrlEx::TListRow RowOf(const CDevCellFormatter& formatter, const TDevItem& item, int index) {
    CListCtrlEx::TListRow row;
    auto texts = formatter.Row(item, index);
    row.cells.assign(std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
    row.data = index;
    return row;
}

void LogInserted(const TDevItem& item) {
    if (IsIpv6Record(item)) {
        MainLogInfo("ipv6设备:%s,网关%s,前缀%u,ipv6设备link:%s,前缀link:%u,插入链表",
                    Ipv6ToText(item.tIpv6.abyAddr).c_str(),
                    Ipv6ToText(item.tIpv6.abyGateway).c_str(), uint32_t{item.tIpv6.dwPrefix},
                    Ipv6ToText(item.tIpv6.abyLinkLocal).c_str(), uint32_t{item.tIpv6.dwLinkPrefix});
    } else {
        MainLogInfo("ipv4设备ip:%s,插入链表", Ipv4ToText(item.dwIp).c_str());
    }
}

}  // namespace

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

CDevMap::CDevMap() : m_pTarget(std::make_unique<CDevMapTarget>(this)) {
    if (QCoreApplication::instance() != nullptr) {
        m_pTarget->moveToThread(QCoreApplication::instance()->thread());
    }
}

CDevMap::~CDevMap() = default;

void CDevMap::SetList(CListCtrlEx* list) {
    m_pList = list;
}

int CDevMap::AddOrUpdate(TDevItem& item) {
    int result = -1;
    std::vector<TAnnouncement> announcements;
    std::function<void()> work = [&] {
        std::vector<int> results;
        ApplyOnUi(std::span<TDevItem>(&item, 1), &results, &announcements);
        result = results.front();
    };
    // A direct call on the UI thread; from another thread a synchronous send that returns
    // without running the work once shutdown has closed the message gate.
    compat::SendMessageTo(m_pTarget.get(), CDevMapTarget::kMsgRunOnUi, 0,
                          reinterpret_cast<intptr_t>(&work));
    for (const TAnnouncement& a : announcements) {
        theApp.BroadcastMsg(a.msg, 0, reinterpret_cast<intptr_t>(a.item));
    }
    return result;
}

void CDevMap::Enqueue(const TDevItem& item) {
    bool post = false;
    {
        std::lock_guard lock(m_queueLock);
        m_queue.push_back(item);
        post = !m_bPassPosted;
        m_bPassPosted = true;
    }
    if (post) {
        compat::PostMessageTo(m_pTarget.get(), CDevMapTarget::kMsgTakeQueued, 0, 0);
    }
}

size_t CDevMap::QueuedCount() const {
    std::lock_guard lock(m_queueLock);
    return m_queue.size();
}

void CDevMap::SetPassHandler(std::function<void(size_t collected)> handler) {
    m_fnPass = std::move(handler);
}

size_t CDevMap::TakeQueued() {
    std::vector<TDevItem> batch;
    {
        std::lock_guard lock(m_queueLock);
        m_bPassPosted = false;
        if (m_queue.empty()) {
            return 0;  // the queue keeps its buffer
        }
        batch.swap(m_queue);
    }
    std::vector<int> results;
    std::vector<TAnnouncement> announcements;
    const bool deferred = IsDeferred();
    ApplyOnUi(batch, &results, &announcements);
    for (const TAnnouncement& a : announcements) {
        theApp.BroadcastMsg(a.msg, 0, reinterpret_cast<intptr_t>(a.item));
    }
    // The queue keeps the buffer of a pass that used a good part of it, so a steady stream of
    // answers does not allocate anew each pass; after a burst the next small pass lets the
    // large buffer go.
    if (batch.size() * 4 >= batch.capacity()) {
        std::lock_guard lock(m_queueLock);
        if (m_queue.empty() && m_queue.capacity() < batch.capacity()) {
            batch.clear();
            m_queue.swap(batch);
        }
    }
    return deferred ? static_cast<size_t>(std::count(results.begin(), results.end(), -1)) : 0;
}

void CDevMap::RunPass() {
    const size_t collected = TakeQueued();
    if (m_fnPass) {
        m_fnPass(collected);
    }
}

void CDevMap::ApplyOnUi(std::span<TDevItem> items, std::vector<int>* results,
                        std::vector<TAnnouncement>* announcements) {
    results->assign(items.size(), -1);
    CListCtrlEx* list = m_pList;
    if (list == nullptr) {
        return;
    }
    std::lock_guard lock(m_lock);
    const bool deferred = m_bDeferred != 0;
    // Elements from here on were added by this pass and get their rows at its end.
    const size_t firstNew = m_arrDevices.size();
    if (m_arrDevices.capacity() < firstNew + items.size()) {
        m_arrDevices.reserve(std::max(firstNew + items.size(), 2 * m_arrDevices.capacity()));
    }
    std::vector<int> fresh;
    std::optional<CDevCellFormatter> formatter;
    bool held = false;
    for (size_t i = 0; i < items.size(); ++i) {
        TDevItem& item = items[i];
        bool bDrop = false;
        const int index = MatchIndex(item, &bDrop);
        if (bDrop) {
            continue;  // a placeholder for an address a found device already has
        }
        if (index >= 0) {
            (*results)[i] = index;
            if (deferred) {
                continue;  // a repeated answer during a search changes nothing
            }
            const bool waitingForRow = static_cast<size_t>(index) >= firstNew;
            const int row = waitingForRow ? -1 : list->FindRowByData(index);
            if (!waitingForRow && row < 0) {
                continue;
            }
            TDevItem& known = m_arrDevices[index];
            if (known.dwPwdSaved != 0) {
                item.dwPwdSaved = known.dwPwdSaved;
                std::memcpy(item.szPwd, known.szPwd, sizeof(item.szPwd));
            }
            if (IsUnboundPlaceholder(known) || !KeyEquals(known, item)) {
                m_bKeyIndexValid = false;
            }
            if (!waitingForRow) {
                if (!formatter) {
                    formatter.emplace();
                }
                if (!held) {
                    list->SetEraseBkgnd(false);
                    held = true;
                }
                WriteChangedCells(*formatter, index, row, known, item);
            }
            known = item;
            announcements->push_back({WM_DEV_UPDATED, &item});
            continue;
        }
        if (deferred) {
            // Collected only; the array is put in the list's order once, when the search ends.
            m_arrDevices.push_back(item);
            NoteAppended();
            m_bUnsorted = true;
            continue;
        }
        // Announced also when the record has no usable address and gets no row.
        if (HasUsableAddress(item)) {
            fresh.push_back(static_cast<int>(m_arrDevices.size()));
            m_arrDevices.push_back(item);
            NoteAppended();
            LogInserted(item);
        }
        announcements->push_back({WM_DEV_ADDED, &item});
    }
    if (!fresh.empty()) {
        if (!formatter) {
            formatter.emplace();
        }
        std::vector<CListCtrlEx::TListRow> rows;
        rows.reserve(fresh.size());
        for (const int index : fresh) {
            rows.push_back(RowOf(*formatter, m_arrDevices[index], index));
        }
        // In the list's order, as appending and sorting again would put them.
        list->InsertRowsInOrder(std::move(rows));
    }
    if (held) {
        list->SetEraseBkgnd(true);
    }
}

void CDevMap::WriteChangedCells(const CDevCellFormatter& formatter, int index, int row,
                                const TDevItem& before, const TDevItem& after) {
    CListCtrlEx* list = m_pList;
    // The number column does not change with the index; an IPv4 record without an address
    // leaves the address cells as they are.
    const bool address = IsIpv6Record(after) || after.dwIp != 0;
    for (int col = DEVCOL_NUMBER + 1; col < DEVCOL_COUNT; ++col) {
        const bool addressCell =
            col == DEVCOL_ADDRESS || col == DEVCOL_MASK || col == DEVCOL_GATEWAY;
        if ((addressCell && !address) || list->ShownColumnOf(col) < 0 ||
            !DevCellChanged(before, after, col)) {
            continue;
        }
        const QString text = formatter.Text(after, col, index);
        if (text != list->GetCellText(col, row)) {
            list->SetCellText(col, row, text);
        }
    }
}

int CDevMap::MatchIndex(const TDevItem& item, bool* pDrop) {
    EnsureKeyIndex();
    // The usual case, a found device while no placeholder waits for its first answer: the first
    // element with the same key.
    if (item.dwPwdSaved != 1 && item.szDevKey[0] != '\0' && m_nUnboundPlaceholders == 0) {
        return m_keyIndex.Find(m_arrDevices, DevKeyOf(item));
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
    m_keyIndex.Clear();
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
        m_keyIndex.Add(m_arrDevices, static_cast<int>(i));  // keeps the first
    }
}

int CDevMap::CompareItems(const TDevItem* a, const TDevItem* b) const {
    int sortType = 0;
    bool ascending = true;
    if (a == nullptr || b == nullptr || !ListSortType(m_pList, &sortType, &ascending)) {
        return 0;
    }
    QString typeA;
    QString typeB;
    if (sortType == DEVCOL_TYPE) {
        const std::string unknown = g_langPublic.GetText("unknowdev");
        typeA = QString::fromStdString(GetDevTypeName(*a, unknown));
        typeB = QString::fromStdString(GetDevTypeName(*b, unknown));
    }
    const int result = CompareBySortType(*a, *b, sortType, typeA, typeB);
    return ascending ? result : -result;
}

void CDevMap::SortArrayIfNeeded() {
    if (!m_bUnsorted) {
        return;
    }
    m_bUnsorted = false;
    int sortType = 0;
    bool ascending = true;
    if (!ListSortType(m_pList, &sortType, &ascending) || sortType == DEVCOL_NUMBER) {
        return;  // every element compares equal: the order stays
    }
    // The order of CompareItems, with the display types made once per element and the elements
    // moved once.
    std::vector<QString> types;
    if (sortType == DEVCOL_TYPE) {
        const std::string unknown = g_langPublic.GetText("unknowdev");
        types.reserve(m_arrDevices.size());
        for (const TDevItem& item : m_arrDevices) {
            types.push_back(QString::fromStdString(GetDevTypeName(item, unknown)));
        }
    }
    const QString none;
    std::vector<int> order(m_arrDevices.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int result =
            CompareBySortType(m_arrDevices[a], m_arrDevices[b], sortType,
                              types.empty() ? none : types[a], types.empty() ? none : types[b]);
        return ascending ? result < 0 : result > 0;
    });
    std::vector<TDevItem> sorted;
    sorted.reserve(m_arrDevices.size());
    for (const int i : order) {
        sorted.push_back(m_arrDevices[i]);
    }
    m_arrDevices.swap(sorted);
    m_bKeyIndexValid = false;
}

void CDevMap::FillRows() {
    const CDevCellFormatter formatter;
    std::vector<CListCtrlEx::TListRow> rows;
    rows.reserve(m_arrDevices.size());
    for (size_t i = 0; i < m_arrDevices.size(); ++i) {
        rows.push_back(RowOf(formatter, m_arrDevices[i], static_cast<int>(i)));
    }
    m_pList->InsertRows(m_pList->GetItemCount(), std::move(rows));
}

void CDevMap::FlushToList() {
    CListCtrlEx* list = m_pList;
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
    CListCtrlEx* list = m_pList;
    if (list == nullptr || !HasUsableAddress(item)) {
        return;
    }
    std::lock_guard lock(m_lock);
    const int index = static_cast<int>(m_arrDevices.size());
    std::vector<CListCtrlEx::TListRow> rows;
    rows.push_back(RowOf(CDevCellFormatter(), item, index));
    list->InsertRows(list->GetItemCount(), std::move(rows));
    LogInserted(item);
    list->SetEraseBkgnd(true);
    m_arrDevices.push_back(item);
    NoteAppended();
}

void CDevMap::RefreshRow(int index, int row, const TDevItem& item) {
    CListCtrlEx* list = m_pList;
    if (list == nullptr || row < 0 || row >= list->GetItemCount()) {
        return;
    }
    list->SetEraseBkgnd(false);
    const CDevCellFormatter formatter;
    const auto put = [&](int col) {
        if (list->ShownColumnOf(col) < 0) {
            return;
        }
        const QString text = formatter.Text(item, col, index);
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
    CListCtrlEx* list = m_pList;
    if (list == nullptr) {
        return;
    }
    std::lock_guard lock(m_lock);
    list->DeleteAllItems();
    FillRows();
    list->SortNow();
}

void CDevMap::Clear() {
    {
        std::lock_guard lock(m_queueLock);
        m_queue.clear();
    }
    CListCtrlEx* list = m_pList;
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
    const std::string key = FormatDevKey(mac, ipv6 != 0);
    RemoveDevices(std::span<const std::string>(&key, 1));
}

void CDevMap::RemoveDevices(std::span<const std::string> keys) {
    CListCtrlEx* list = m_pList;
    if (list == nullptr || keys.empty()) {
        return;
    }
    std::lock_guard lock(m_lock);
    // The element of the first row with each key, as FindRow finds it.
    std::unordered_set<std::string> wanted(keys.begin(), keys.end());
    std::vector<int> indices;
    const int count = list->GetItemCount();
    for (int row = 0; row < count && !wanted.empty(); ++row) {
        const int index = list->GetItemData(row);
        if (index < 0 || index >= static_cast<int>(m_arrDevices.size())) {
            continue;
        }
        const auto it = wanted.find(FieldText(m_arrDevices[index].szDevKey));
        if (it != wanted.end()) {
            indices.push_back(index);
            wanted.erase(it);
        }
    }
    if (indices.empty()) {
        return;
    }
    std::sort(indices.begin(), indices.end(), std::greater<>());
    for (const int index : indices) {
        m_arrDevices.erase(m_arrDevices.begin() + index);
    }
    m_bKeyIndexValid = false;
    RebuildList();
}

int CDevMap::FindRowByIndex(int index) const {
    const CListCtrlEx* list = m_pList;
    return list != nullptr ? list->FindRowByData(index) : -1;
}

TDevItem* CDevMap::GetItemOfRow(int row) {
    const CListCtrlEx* list = m_pList;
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

const TDevItem* CDevMap::GetItemOfIndex(int index) const {
    std::lock_guard lock(m_lock);
    if (index < 0 || index >= static_cast<int>(m_arrDevices.size())) {
        return nullptr;
    }
    return &m_arrDevices[index];
}
TDevItem* CDevMap::FindDevice(const uint8_t mac[6], int ipv6) {
    const CListCtrlEx* list = m_pList;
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
    const CListCtrlEx* list = m_pList;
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
    if (m_pList == nullptr) {
        return false;
    }
    std::lock_guard lock(m_lock);
    return std::any_of(m_arrDevices.begin(), m_arrDevices.end(), [&](const TDevItem& known) {
        return !KeyEquals(known, item) && known.dwIp == item.dwIp;
    });
}

bool CDevMap::IsIpv6InUse(const TDevItem& item, const uint8_t addr[16]) const {
    if (m_pList == nullptr) {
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
