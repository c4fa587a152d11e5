// The device list control: a table view over a model of text rows with item data, a delegate
// that draws row colours and progress cells from the plain decisions, and the control's timers.
#include "listctrlex.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <compat/msg_target.h>

#include <algorithm>
#include <numeric>

#include "langxml.h"

QColor ColorFromRef(COLORREF color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

namespace {

COLORREF RefFromColor(const QColor& color) {
    return RGB(static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
               static_cast<uint8_t>(color.blue()));
}

}  // namespace

// ---------------------------------------------------------------- the model

// Rows of texts, one per shown column, each row with its item data and check state.
class CListModel : public QAbstractTableModel {
public:
    struct Row {
        std::vector<QString> cells;
        intptr_t data = 0;
        bool checked = false;
    };

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override {
        return parent.isValid() ? 0 : static_cast<int>(m_captions.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!IsCell(index.row(), index.column())) {
            return {};
        }
        const Row& row = m_rows[index.row()];
        if (role == Qt::DisplayRole) {
            return row.cells[index.column()];
        }
        if (role == Qt::CheckStateRole && m_bCheckable && index.column() == 0) {
            return row.checked ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        if (role != Qt::CheckStateRole || !m_bCheckable || index.column() != 0 ||
            !IsCell(index.row(), 0)) {
            return false;
        }
        SetChecked(index.row(), value.toInt() == Qt::Checked);
        return true;
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < static_cast<int>(m_captions.size())) {
            return m_captions[section];
        }
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (m_bCheckable && index.column() == 0) {
            f |= Qt::ItemIsUserCheckable;
        }
        return f;
    }

    bool IsCell(int row, int col) const {
        return row >= 0 && row < static_cast<int>(m_rows.size()) && col >= 0 &&
               col < static_cast<int>(m_captions.size());
    }
    bool IsRow(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()); }

    int InsertColumn(int col, const QString& caption) {
        col = std::clamp(col, 0, static_cast<int>(m_captions.size()));
        beginInsertColumns(QModelIndex(), col, col);
        m_captions.insert(m_captions.begin() + col, caption);
        for (Row& row : m_rows) {
            row.cells.insert(row.cells.begin() + col, QString());
        }
        endInsertColumns();
        return col;
    }

    void RemoveAllColumns() {
        beginResetModel();
        m_captions.clear();
        for (Row& row : m_rows) {
            row.cells.clear();
        }
        endResetModel();
    }

    int InsertRow(int row) {
        row = std::clamp(row, 0, static_cast<int>(m_rows.size()));
        beginInsertRows(QModelIndex(), row, row);
        Row fresh;
        fresh.cells.resize(m_captions.size());
        m_rows.insert(m_rows.begin() + row, std::move(fresh));
        endInsertRows();
        return row;
    }

    bool RemoveRow(int row) {
        if (!IsRow(row)) {
            return false;
        }
        beginRemoveRows(QModelIndex(), row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
        return true;
    }

    void RemoveAllRows() {
        beginResetModel();
        m_rows.clear();
        endResetModel();
    }

    const QString& Text(int row, int col) const { return m_rows[row].cells[col]; }

    void SetText(int row, int col, const QString& text) {
        m_rows[row].cells[col] = text;
        const QModelIndex cell = index(row, col);
        emit dataChanged(cell, cell, {Qt::DisplayRole});
    }

    intptr_t Data(int row) const { return m_rows[row].data; }
    void SetDataValue(int row, intptr_t data) { m_rows[row].data = data; }

    bool Checked(int row) const { return m_rows[row].checked; }
    void SetChecked(int row, bool checked) {
        m_rows[row].checked = checked;
        const QModelIndex cell = index(row, 0);
        emit dataChanged(cell, cell, {Qt::CheckStateRole});
    }

    void SetCheckable(bool on) {
        beginResetModel();
        m_bCheckable = on;
        endResetModel();
    }

    // Reorders the rows: new row i is old row order[i]. Selection and current row follow.
    void Permute(const std::vector<int>& order) {
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        std::vector<int> newRowOf(order.size());
        std::vector<Row> sorted;
        sorted.reserve(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            newRowOf[order[i]] = static_cast<int>(i);
            sorted.push_back(std::move(m_rows[order[i]]));
        }
        m_rows = std::move(sorted);
        const QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& old : from) {
            to.append(index(newRowOf[old.row()], old.column()));
        }
        changePersistentIndexList(from, to);
        emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    }

private:
    std::vector<Row> m_rows;
    std::vector<QString> m_captions;
    bool m_bCheckable = false;
};

// ---------------------------------------------------------------- timers

class CListTimerTarget : public compat::CMsgTarget {
public:
    explicit CListTimerTarget(CListCtrlEx* list) : m_list(list) {}
    void OnTimer(uint32_t id) override { m_list->OnTimer(id); }

private:
    CListCtrlEx* m_list;
};

// ---------------------------------------------------------------- drawing

// Draws every cell with the row's colours, and the progress column as a bar.
class CListCellDelegate : public QStyledItemDelegate {
public:
    explicit CListCellDelegate(CListCtrlEx* list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const int row = index.row();
        if (m_list->IsProgressCell(row, index.column())) {
            PaintProgress(painter, option, m_list->m_pModel->Text(row, index.column()));
            return;
        }
        const CellColors colors = m_list->ColorsForRow(row, m_list->m_nPaintFirstSelected,
                                                       m_list->m_strPaintNotActivated);
        const QColor back = colors.back == CellBack::Highlight
                                ? option.palette.color(QPalette::Active, QPalette::Highlight)
                                : ColorFromRef(kListClrWhite);
        painter->fillRect(option.rect, back);
        QStyleOptionViewItem opt(option);
        opt.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        opt.palette.setColor(QPalette::Text, ColorFromRef(colors.clrText));
        QStyledItemDelegate::paint(painter, opt, index);
    }

private:
    void PaintProgress(QPainter* painter, const QStyleOptionViewItem& option,
                       const QString& text) const {
        painter->save();
        QRect rc = option.rect;
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        painter->fillRect(rc, ColorFromRef(selected ? m_list->m_clrSelBack : m_list->m_clrBack));
        rc.adjust(2, 1, -2, -1);
        const int percent = ParseProgressPercent(text.toStdString());
        painter->setPen(QPen(ColorFromRef(g_clrAccent), 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(rc.adjusted(0, 0, -1, -1));
        rc.adjust(2, 2, -2, -2);
        const int fill = ProgressFillWidth(percent, rc.width());
        const QRect filled(rc.left(), rc.top(), fill, rc.height());
        const QRect rest(rc.left() + fill, rc.top(), rc.width() - fill, rc.height());
        painter->fillRect(filled, ColorFromRef(m_list->m_clrProgress));
        painter->fillRect(rest, ColorFromRef(m_list->m_clrProgressRest));
        // The text once over each part, in the colour that stands out on it.
        const int flags = Qt::AlignCenter | Qt::TextSingleLine;
        painter->setFont(option.font);
        painter->setClipRect(filled);
        painter->setPen(ColorFromRef(m_list->m_clrBack));
        painter->drawText(rc, flags, text);
        painter->setClipRect(rest);
        painter->setPen(ColorFromRef(m_list->m_clrText));
        painter->drawText(rc, flags, text);
        painter->restore();
    }

    CListCtrlEx* m_list;
};

// ---------------------------------------------------------------- the control

CListCtrlEx::CListCtrlEx(QWidget* parent)
    : QTableView(parent),
      m_pModel(std::make_unique<CListModel>()),
      m_pTimerTarget(std::make_unique<CListTimerTarget>(this)) {
    const QPalette pal = palette();
    m_clrText = RefFromColor(pal.color(QPalette::Active, QPalette::WindowText));
    m_clrBack = RefFromColor(pal.color(QPalette::Active, QPalette::Base));
    m_clrSelBack = RefFromColor(pal.color(QPalette::Active, QPalette::Highlight));
    m_clrProgress = g_clrAccent;
    m_clrProgressRest = RefFromColor(pal.color(QPalette::Active, QPalette::Button));

    setModel(m_pModel.get());
    // The view keeps a guarded pointer to its delegate; the delegate is a child of the view.
    setItemDelegate(std::make_unique<CListCellDelegate>(this).release());
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setShowGrid(true);
    setWordWrap(false);
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { OnHeaderClicked(section); });
}

CListCtrlEx::~CListCtrlEx() {
    m_pTimerTarget.reset();
    setModel(nullptr);
}

// ---- columns

void CListCtrlEx::ResetColumns() {
    std::fill(m_arrColMap.begin(), m_arrColMap.end(), -1);
    m_pModel->RemoveAllColumns();
    m_arrSortType.clear();
    m_nSortColumn = -1;
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);  // no column left to mark
}

int CListCtrlEx::AddShownColumn(int logicalCol, const QString& caption, int width) {
    if (logicalCol < 0 || logicalCol >= static_cast<int>(m_arrColMap.size())) {
        return -1;
    }
    const int shown = static_cast<int>(m_arrSortType.size());
    m_arrColMap[logicalCol] = shown;
    m_arrSortType.push_back(logicalCol);
    return InsertColumn(shown, caption, width);
}

int CListCtrlEx::InsertColumn(int shownCol, const QString& caption, int width) {
    const int col = m_pModel->InsertColumn(shownCol, caption);
    setColumnWidth(col, width);
    return col;
}

int CListCtrlEx::GetColumnCount() const {
    return m_pModel->columnCount();
}

int CListCtrlEx::ShownColumnOf(int logicalCol) const {
    if (logicalCol < 0 || logicalCol >= static_cast<int>(m_arrColMap.size())) {
        return -1;
    }
    const int shown = m_arrColMap[logicalCol];
    return shown >= 0 && shown < GetColumnCount() ? shown : -1;
}

// ---- rows and cells

int CListCtrlEx::GetItemCount() const {
    return m_pModel->rowCount();
}

int CListCtrlEx::InsertEmptyRow(int row) {
    const int inserted = m_pModel->InsertRow(row);
    SetTimer(kTimerScrollBars, kScrollBarDelayMs);
    return inserted;
}

bool CListCtrlEx::DeleteItem(int row) {
    return m_pModel->RemoveRow(row);
}

void CListCtrlEx::DeleteAllItems() {
    m_pModel->RemoveAllRows();
}

void CListCtrlEx::SetCellText(int logicalCol, int row, const QString& text) {
    Q_ASSERT_X(logicalCol >= 0 && logicalCol < static_cast<int>(m_arrColMap.size()),
               "CListCtrlEx::SetCellText", "logical column outside the column map");
    const int shown = ShownColumnOf(logicalCol);
    if (shown >= 0) {
        SetItemText(row, shown, text);
    }
}

QString CListCtrlEx::GetCellText(int logicalCol, int row) const {
    Q_ASSERT_X(logicalCol >= 0 && logicalCol < static_cast<int>(m_arrColMap.size()),
               "CListCtrlEx::GetCellText", "logical column outside the column map");
    const int shown = ShownColumnOf(logicalCol);
    return shown >= 0 ? GetItemText(row, shown) : QString();
}

void CListCtrlEx::SetItemText(int row, int shownCol, const QString& text) {
    if (m_pModel->IsCell(row, shownCol)) {
        m_pModel->SetText(row, shownCol, text);
    }
}

QString CListCtrlEx::GetItemText(int row, int shownCol) const {
    return m_pModel->IsCell(row, shownCol) ? m_pModel->Text(row, shownCol) : QString();
}

int CListCtrlEx::GetItemData(int row) const {
    return m_pModel->IsRow(row) ? static_cast<int>(m_pModel->Data(row)) : -1;
}

bool CListCtrlEx::SetItemData(int row, intptr_t data) {
    if (!m_pModel->IsRow(row)) {
        return false;
    }
    m_pModel->SetDataValue(row, data);
    return true;
}

void CListCtrlEx::SetCheckBoxes(bool bOn) {
    m_pModel->SetCheckable(bOn);
}

bool CListCtrlEx::GetCheck(int row) const {
    return m_pModel->IsRow(row) && m_pModel->Checked(row);
}

void CListCtrlEx::SetCheck(int row, bool bChecked) {
    if (m_pModel->IsRow(row)) {
        m_pModel->SetChecked(row, bChecked);
    }
}

int CListCtrlEx::GetFirstSelectedRow() const {
    const QItemSelectionModel* sel = selectionModel();
    if (sel == nullptr) {
        return -1;
    }
    int first = -1;
    for (const QItemSelectionRange& range : sel->selection()) {
        if (first < 0 || range.top() < first) {
            first = range.top();
        }
    }
    return first;
}

void CListCtrlEx::SelectRow(int row) {
    if (m_pModel->IsRow(row) && selectionModel() != nullptr) {
        selectionModel()->setCurrentIndex(
            m_pModel->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
}

// ---- sorting

void CListCtrlEx::EnableMarkSortedColumn(bool bMark) {
    m_bMarkSortedColumn = bMark;
    horizontalHeader()->setSortIndicatorShown(bMark);
}

void CListCtrlEx::Sort(int shownCol, bool bAscending) {
    m_nSortColumn = shownCol;
    m_bAscending = bAscending;
    if (m_bMarkSortedColumn) {
        horizontalHeader()->setSortIndicator(shownCol,
                                             bAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    SortRows(shownCol, bAscending);
}

void CListCtrlEx::SortNow() {
    if (m_bMarkSortedColumn && m_nSortColumn >= 0) {
        SortRows(m_nSortColumn, m_bAscending);
    }
}

int CListCtrlEx::OnCompareItems(intptr_t data1, intptr_t data2, int shownCol) {
    return m_pfnCompare != nullptr ? m_pfnCompare(data1, data2, shownCol, m_pCompareUser) : 0;
}

void CListCtrlEx::SortRows(int shownCol, bool bAscending) {
    const int count = GetItemCount();
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // A stable merge sort: a careless comparison can reorder rows oddly but never breaks it.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int result = OnCompareItems(m_pModel->Data(a), m_pModel->Data(b), shownCol);
        return bAscending ? result < 0 : result > 0;
    });
    m_pModel->Permute(order);
}

void CListCtrlEx::OnHeaderClicked(int shownCol) {
    const bool ascending = shownCol == m_nSortColumn ? !m_bAscending : true;
    Sort(shownCol, ascending);
}

// ---- drawing

void CListCtrlEx::SetEraseBkgnd(bool bErase) {
    m_bEraseBkgnd = bErase ? 1 : 0;
    viewport()->setUpdatesEnabled(bErase);
}

CellColors CListCtrlEx::ColorsForRow(int row, int firstSelected,
                                     const std::string& notActivatedText) const {
    const int stateShown = m_nStateCol != -1 ? ShownColumnOf(m_nStateCol) : -1;
    const bool hasState = stateShown >= 0 && m_pModel->IsCell(row, stateShown);
    const std::string state = hasState ? m_pModel->Text(row, stateShown).toStdString() : "";
    return DecideCellColors(row == firstSelected, hasState, state, notActivatedText);
}

CellColors CListCtrlEx::CellColorsAt(int row) const {
    return ColorsForRow(row, GetFirstSelectedRow(), g_langPublic.GetText("noactived"));
}

bool CListCtrlEx::IsProgressCell(int row, int shownCol) const {
    if (m_nProgressCol == -1) {
        return false;
    }
    const int shown = ShownColumnOf(m_nProgressCol);
    return shown >= 0 && shown == shownCol && m_pModel->IsCell(row, shownCol) &&
           m_pModel->Text(row, shownCol).endsWith(QLatin1Char('%'));
}

QString CListCtrlEx::ToolTipTextAt(int row, int shownCol) const {
    if (shownCol < 0 || shownCol >= static_cast<int>(m_arrSortType.size()) ||
        !m_pModel->IsCell(row, shownCol)) {
        return QString();
    }
    if (!ShowsVersionTip(m_arrSortType[shownCol], m_pModel->Text(row, shownCol).toStdString())) {
        return QString();
    }
    return QString::fromStdString(g_langPublic.GetText("vertip"));
}

void CListCtrlEx::paintEvent(QPaintEvent* event) {
    m_nPaintFirstSelected = GetFirstSelectedRow();
    m_strPaintNotActivated = g_langPublic.GetText("noactived");
    QTableView::paintEvent(event);
}

bool CListCtrlEx::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex cell = indexAt(help->pos());
        const QString tip = m_bToolTip != 0 && cell.isValid()
                                ? ToolTipTextAt(cell.row(), cell.column())
                                : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), tip, viewport());
        }
        return true;
    }
    return QTableView::viewportEvent(event);
}

void CListCtrlEx::mouseMoveEvent(QMouseEvent* event) {
    if (m_bToolTip != 0) {
        const QModelIndex cell = indexAt(event->position().toPoint());
        const int row = cell.isValid() ? cell.row() : -1;
        const int col = cell.isValid() ? cell.column() : -1;
        if (row != m_nHoverItem || col != m_nHoverSubItem) {
            m_nHoverItem = row;
            m_nHoverSubItem = col;
            // The tip of the new cell shows after the next hover pause.
            QToolTip::hideText();
        }
    }
    QTableView::mouseMoveEvent(event);
}

void CListCtrlEx::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    RefreshScrollBars();
}

void CListCtrlEx::CreateScrollBars() {
    m_bScrollBars = true;
    RefreshScrollBars();
}

void CListCtrlEx::RefreshScrollBars() {
    if (!m_bScrollBars) {
        return;
    }
    // The bars' ranges from the rows and columns as they are now, not at the next layout.
    updateGeometries();
    // Two passes: showing or hiding one bar changes the page of the other.
    for (int pass = 0; pass < 2; ++pass) {
        bool changed = false;
        const auto apply = [&changed](QScrollBar* bar, Qt::ScrollBarPolicy current,
                                      const auto& setPolicy) {
            const int page = bar->pageStep();
            // The last unit of the content is the bar's maximum plus its page, less one.
            const bool shown = ScrollBarShown(bar->maximum() + page - 1, page) && page > 0;
            const Qt::ScrollBarPolicy wanted =
                shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
            if (wanted != current) {
                setPolicy(wanted);
                changed = true;
            }
        };
        apply(verticalScrollBar(), verticalScrollBarPolicy(),
              [this](Qt::ScrollBarPolicy p) { setVerticalScrollBarPolicy(p); });
        apply(horizontalScrollBar(), horizontalScrollBarPolicy(),
              [this](Qt::ScrollBarPolicy p) { setHorizontalScrollBarPolicy(p); });
        horizontalScrollBar()->setSingleStep(ScrollLineStep(horizontalScrollBar()->pageStep()));
        if (!changed) {
            break;
        }
        updateGeometries();
    }
}

// ---- timers

bool CListCtrlEx::SetTimer(uint32_t id, int ms) {
    return m_pTimerTarget != nullptr && m_pTimerTarget->SetTimer(id, ms);
}

bool CListCtrlEx::KillTimer(uint32_t id) {
    return m_pTimerTarget != nullptr && m_pTimerTarget->KillTimer(id);
}

void CListCtrlEx::OnTimer(uint32_t id) {
    if (id == kTimerScrollBars) {
        KillTimer(kTimerScrollBars);
        RefreshScrollBars();
    } else if (id == kTimerSort) {
        KillTimer(kTimerSort);
        if (m_nSortColumn >= 0) {
            SortRows(m_nSortColumn, m_bAscending);
        }
    }
}
