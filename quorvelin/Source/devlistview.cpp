// A batch page's filtered copy of the device list.
#include "devlistview.h"

#include <QComboBox>

#include <cstring>
#include <optional>

#include "checkcombobox.h"
#include "devcell_text.h"
#include "devkey_index.h"
#include "devmap.h"
#include "langxml.h"
#include "listctrlex.h"
#include "program_globals.h"
#include "public.h"

namespace {

// The main list's column whose text a batch column shows (the operation column has none).
constexpr int kMainColumnOf[BATCOL_COUNT] = {
    DEVCOL_ADDRESS, DEVCOL_NAME,    DEVCOL_TYPE,    -1,
    DEVCOL_MAC,     DEVCOL_VERSION, DEVCOL_RUNTIME, DEVCOL_STATE};

// Whether the address column shows an address: an IPv6 record, or an IPv4 record with one.
bool ShowsAddress(const TDevItem& item) {
    // A mode other than 0 or 1 shows no address, whatever dwIp holds.
    const uint8_t mode = item.tIpv6.byIpv6Mode;
    return mode == 1 || (mode == 0 && item.dwIp != 0);
}

QString CellText(const CDevCellFormatter& formatter, const TDevItem& item, int batchCol) {
    if (batchCol == BATCOL_ADDRESS && !ShowsAddress(item)) {
        return QString();
    }
    // Index 0 is a filler: it matters only to the number column, which no batch column maps to.
    return formatter.Text(item, kMainColumnOf[batchCol], 0);
}

CListCtrlEx::TListRow RowOf(const CDevCellFormatter& formatter, const TDevItem& item, int index) {
    CListCtrlEx::TListRow row;
    row.cells.resize(BATCOL_COUNT);
    for (int col = 0; col < BATCOL_COUNT; ++col) {
        // The operation column has no source in the main list, so its cell keeps the empty default
        // text.
        if (kMainColumnOf[col] >= 0) {
            row.cells[col] = CellText(formatter, item, col);
        }
    }
    // The row carries its position in m_arrDevices; look-ups go through this value because sorting
    // changes row numbers but not array positions.
    row.data = index;
    return row;
}

bool KeyIs(const TDevItem& item, const std::string& key) {
    return DevKeyOf(item) == key;
}

QString AllText() {
    return QString::fromStdString(g_langBatch.GetText("all"));
}

QStringList SplitTypes(const QString& text) {
    // Splitting an empty text with KeepEmptyParts would give one empty name; an empty list instead
    // makes the view filter refuse all devices.
    if (text.isEmpty()) {
        return {};
    }
    return text.split(CCheckComboBox::GetListSeparator(), Qt::KeepEmptyParts);
}

}  // namespace

bool DevPassesViewFilter(const TDevItem& item, const TDevViewFilter& filter,
                         const QStringList& typeNames, bool bAllTypes, int ipv6,
                         std::string_view unknownText) {
    const uint8_t mode = item.tIpv6.byIpv6Mode;
    // A nonzero ipv6 refuses mode 0 and a zero one refuses mode 1; other modes pass this test
    // either way.
    if ((ipv6 != 0 && mode == 0) || (ipv6 == 0 && mode == 1)) {
        return false;
    }
    // This comes before the all-types test, so an empty selection passes nothing. The "all" text
    // is itself split into a name and therefore gets past here.
    if (typeNames.isEmpty()) {
        return false;
    }
    const std::string type = GetDevTypeName(item, unknownText);
    if (!bAllTypes && !typeNames.contains(QString::fromStdString(type))) {
        return false;
    }
    // An abnormal device passes whatever state the page asks for, though the remaining tests still
    // apply to it.
    if (item.wActState != DEV_ACT_ABNORMAL && item.wActState != filter.wStateFilter) {
        return false;
    }
    if (filter.bExtOnly != 0 && item.wExtMark != kExtDeviceMark) {
        return false;
    }
    // A shared bit is enough; a class mask of 0 lets no device through.
    return (GetDevClass(type) & filter.dwClassMask) != 0;
}

bool CDevListView::HasList() const {
    return m_pList != nullptr;
}

void CDevListView::FillTypeCombos(int ipv6) {
    if (m_pTypeCheckCombo == nullptr || m_pTypeCombo == nullptr) {
        return;
    }
    // The selection has to be read before the boxes are cleared below. The global type is the
    // fallback when nothing is selected.
    QString remembered = m_pTypeCombo->currentText();
    if (remembered.isEmpty()) {
        remembered = g_strBatchDevType;
    }
    m_pTypeCheckCombo->clear();
    m_pTypeCombo->clear();

    const std::vector<TDevItem> devices =
        m_fnMainDevices ? m_fnMainDevices() : std::vector<TDevItem>();
    const std::string unknown = g_langPublic.GetText("unknowdev");
    // The plain combo box keeps its entries sorted, as a sorted drop-down list does.
    const auto addSorted = [this](const QString& text) {
        int at = 0;
        // Going past equal texts puts a new entry after those that differ only in case.
        while (at < m_pTypeCombo->count() &&
               QString::compare(m_pTypeCombo->itemText(at), text, Qt::CaseInsensitive) <= 0) {
            ++at;
        }
        m_pTypeCombo->insertItem(at, text);
    };
    for (const TDevItem& item : devices) {
        const std::string type = GetDevTypeName(item, unknown);
        if (type == unknown || (GetDevClass(type) & m_filter.dwClassMask) == 0) {
            continue;
        }
        const QString text = QString::fromStdString(type);
        // The search is exact and case-sensitive, so many devices of one type give a single entry.
        if (m_pTypeCheckCombo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
            m_pTypeCheckCombo->addItem(text);
        }
        if (m_pTypeCombo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
            addSorted(text);
        }
    }
    if (m_bOfferAll != 0) {
        // Last in the check combo box: the entry that checks or clears all others.
        m_pTypeCheckCombo->addItem(AllText());
        addSorted(AllText());
    }

    const int checkAt =
        m_pTypeCheckCombo->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const int plainAt =
        m_pTypeCombo->findText(remembered, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // When the remembered type is no longer offered, the rows and device copies stay as they were,
    // since Refill is not reached.
    if (checkAt < 0 && plainAt < 0) {
        return;
    }
    if (checkAt >= 0) {
        m_pTypeCheckCombo->SetCheck(checkAt, 1);
    }
    if (plainAt >= 0) {
        m_pTypeCombo->setCurrentIndex(plainAt);
    }
    Refill(remembered, ipv6);
}

// Applies the filter text and IP mode stored by the last Refill, so a device arriving later is
// judged as the listed ones were.
bool CDevListView::Passes(const TDevItem& item) const {
    const QStringList names = SplitTypes(m_strFilter);
    return DevPassesViewFilter(item, m_filter, names, m_strFilter == AllText(), m_bFilterIpv6,
                               g_langPublic.GetText("unknowdev"));
}

void CDevListView::Refill(const QString& filterText, int ipv6) {
    const std::vector<TDevItem> devices =
        m_fnMainDevices ? m_fnMainDevices() : std::vector<TDevItem>();
    m_strFilter = filterText;
    m_bFilterIpv6 = ipv6;
    m_bFiltered = true;
    m_arrDevices.clear();
    // The old rows must go together with m_arrDevices, because their data are positions in the
    // array just emptied.
    if (HasList()) {
        m_pList->DeleteAllItems();
    }
    const QStringList names = SplitTypes(filterText);
    const bool all = filterText == AllText();
    const std::string unknown = g_langPublic.GetText("unknowdev");
    std::vector<CListCtrlEx::TListRow> rows;
    const CDevCellFormatter formatter;
    for (const TDevItem& item : devices) {
        // Without a list control nothing is collected either, so m_arrDevices stays empty.
        if (!DevPassesViewFilter(item, m_filter, names, all, ipv6, unknown) || !HasList()) {
            continue;
        }
        // The size is read before the record is appended, so it equals the position the record is
        // about to take: 0 for the first, 1 for the second.
        rows.push_back(RowOf(formatter, item, static_cast<int>(m_arrDevices.size())));
        m_arrDevices.push_back(item);
    }
    if (HasList() && !rows.empty()) {
        m_pList->InsertRows(m_pList->GetItemCount(), std::move(rows));
    }
}

void CDevListView::InsertRow(const TDevItem& item) {
    if (!HasList()) {
        return;
    }
    std::vector<CListCtrlEx::TListRow> rows;
    rows.push_back(RowOf(CDevCellFormatter(), item, static_cast<int>(m_arrDevices.size())));
    // Until the record is appended below, the new row's data is one past the end of m_arrDevices;
    // GetItemOfRow answers nullptr for such a value.
    m_pList->InsertRows(m_pList->GetItemCount(), std::move(rows));
    m_arrDevices.push_back(item);
}

void CDevListView::RefreshRow(const TDevItem& item, int row) {
    if (!HasList() || row < 0 || row >= m_pList->GetItemCount()) {
        return;
    }
    // Switched off only after the checks above, so no early return can leave background erasing
    // disabled.
    m_pList->SetEraseBkgnd(false);
    const CDevCellFormatter formatter;
    // The MAC does not change for a key; an IPv4 record without an address keeps its cell.
    for (const int col :
         {BATCOL_ADDRESS, BATCOL_NAME, BATCOL_TYPE, BATCOL_VERSION, BATCOL_RUNTIME, BATCOL_STATE}) {
        if ((col == BATCOL_ADDRESS && !ShowsAddress(item)) || m_pList->ShownColumnOf(col) < 0) {
            continue;
        }
        const QString text = CellText(formatter, item, col);
        // Cells whose text is unchanged are not written again.
        if (text != m_pList->GetCellText(col, row)) {
            m_pList->SetCellText(col, row, text);
        }
    }
    m_pList->SetEraseBkgnd(true);
}

// Matches by device key. A device already held is updated in place without asking the filters or
// sorting again; a new one must pass the filters and is then appended and sorted.
void CDevListView::AddOrUpdate(const TDevItem& item) {
    if (!HasList()) {
        return;
    }
    const std::string key(DevKeyOf(item));
    for (size_t i = 0; i < m_arrDevices.size(); ++i) {
        if (!KeyIs(m_arrDevices[i], key)) {
            continue;
        }
        const int row = FindRowByIndex(static_cast<int>(i));
        // The stored record is replaced only when its row is found, so the array and the list do
        // not drift apart.
        if (row < 0) {
            return;
        }
        m_arrDevices[i] = item;
        RefreshRow(item, row);
        return;
    }
    // A device the page's filters leave out stays out, as it would after a refill.
    if (!m_bFiltered || !Passes(item)) {
        return;
    }
    InsertRow(item);
    m_pList->SortNow();
}

void CDevListView::CheckRowByKey(const QString& key) {
    if (!HasList()) {
        return;
    }
    const std::string wanted = key.toStdString();
    const int rows = m_pList->GetItemCount();
    // The loop goes on after a match, so all rows with this key are checked; no row is ever
    // unchecked here.
    for (int row = 0; row < rows; ++row) {
        const TDevItem* item = GetItemOfRow(row);
        if (item != nullptr && KeyIs(*item, wanted)) {
            m_pList->SetCheck(row, true);
        }
    }
}

// The pointer leads into m_arrDevices and must not be kept across Refill or InsertRow, which can
// move or drop the elements.
TDevItem* CDevListView::GetItemOfRow(int row) {
    if (!HasList() || row < 0 || row >= m_pList->GetItemCount()) {
        return nullptr;
    }
    const int index = m_pList->GetItemData(row);
    if (index < 0 || index >= static_cast<int>(m_arrDevices.size())) {
        return nullptr;
    }
    return &m_arrDevices[index];
}

const TDevItem* CDevListView::GetItemOfIndex(int index) const {
    if (index < 0 || index >= static_cast<int>(m_arrDevices.size())) {
        return nullptr;
    }
    return &m_arrDevices[index];
}

// Turns an array position into the current row, -1 when there is none; the two differ once the
// list is sorted.
int CDevListView::FindRowByIndex(int index) const {
    return HasList() ? m_pList->FindRowByData(index) : -1;
}

int CDevListView::FindRow(const uint8_t mac[6], int ipv6) const {
    if (!HasList()) {
        return -1;
    }
    // ipv6 takes part in forming the key, so the same MAC can be looked up separately for either
    // mode.
    const std::string key = FormatDevKey(mac, ipv6 != 0);
    const int rows = m_pList->GetItemCount();
    for (int row = 0; row < rows; ++row) {
        const int index = m_pList->GetItemData(row);
        if (index >= 0 && index < static_cast<int>(m_arrDevices.size()) &&
            KeyIs(m_arrDevices[index], key)) {
            return row;
        }
    }
    return -1;
}

TDevItem* CDevListView::FindDevice(const uint8_t mac[6], int ipv6) {
    if (!HasList()) {
        return nullptr;
    }
    const std::string key = FormatDevKey(mac, ipv6 != 0);
    const uint8_t mode = ipv6 != 0 ? 1 : 0;
    const int rows = m_pList->GetItemCount();
    for (int row = 0; row < rows; ++row) {
        TDevItem* item = GetItemOfRow(row);
        // Unlike FindRow, this also requires the record's own mode to be exactly 0 or 1 as asked,
        // so a record in another mode is not returned even when its key matches.
        if (item != nullptr && KeyIs(*item, key) && item->tIpv6.byIpv6Mode == mode) {
            return item;
        }
    }
    return nullptr;
}

// Searches the page's filtered copies, so a device the filters left out is not found; no list
// control is needed.
int CDevListView::IndexOfIpv4(uint32_t ip) const {
    return DevArrayIndexOfIpv4(m_arrDevices, ip);
}

int CDevListView::IndexOfIpv6(const char* text) const {
    return DevArrayIndexOfIpv6(m_arrDevices, text);
}
