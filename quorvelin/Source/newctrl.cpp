// The column chooser on Qt Widgets.
#include "newctrl.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QStyle>

#include <memory>

#include "langxml.h"
#include "program_images.h"

namespace {

// The image of a resource, or the style's standard icon when the resource is missing.
QIcon ButtonIcon(const char* resource, QStyle::StandardPixmap fallback, const QWidget& widget) {
    InitProgramImages();
    const QString path = QString::fromLatin1(resource);
    if (QFile::exists(path)) {
        return QIcon(path);
    }
    return widget.style()->standardIcon(fallback, nullptr, &widget);
}

// A rectangle given by its edges (right and bottom exclusive).
QRect Edges(int left, int top, int right, int bottom) {
    // QRect takes a width and a height, so the edges 5, 5, 120, 20 become a rectangle of 115 by
    // 15.
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace

// Replaces Qt's own three-state order, in which an unchecked box turns partially checked first.
// Here a click on an empty box ticks it at once. The new state is in place before clicked is
// emitted, so OnAll sees the result of this step.
void CNewCtrl::CAllCheckBox::nextCheckState() {
    // Unchecked -> checked -> indeterminate -> unchecked.
    switch (checkState()) {
        case Qt::Unchecked:
            setCheckState(Qt::Checked);
            break;
        case Qt::Checked:
            setCheckState(Qt::PartiallyChecked);
            break;
        default:
            setCheckState(Qt::Unchecked);
            break;
    }
}

bool CNewCtrl::Create(int nID, const QRect& rect, QWidget* parent) {
    // A second call would connect the signals again and run each handler twice per click.
    if (m_bCreated) {
        return false;
    }
    m_bCreated = true;

    setParent(parent);
    setObjectName(QString::number(nID));
    setGeometry(rect);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    const int w = rect.width();
    const int h = rect.height();
    m_rcHeader = Edges(0, 0, w, 23);
    m_rcAll = Edges(5, 5, 120, 20);
    // Starts below the header and stays one pixel inside the other edges, so the frame drawn by
    // paintEvent is not covered.
    m_rcList = Edges(1, 28, w - 1, h - 1);
    // The two buttons share the right end of the header: at a width of 200, up spans 160 to 180
    // and down 180 to 200.
    m_rcUp = Edges(w - 40, 1, w - 20, 23);
    m_rcDown = Edges(w - 20, 1, w, 23);

    m_list.setParent(this);
    m_list.setObjectName(QString::number(kIdList));
    m_list.setGeometry(m_rcList);
    m_list.setSelectionMode(QAbstractItemView::SingleSelection);
    m_list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A tick the user sets or clears updates the "all" box.
    QObject::connect(&m_list, &QListWidget::itemChanged, this,
                     [this](QListWidgetItem*) { UpdateAllCheck(); });

    CLangXml lang;
    lang.Load("SetColumn.xml", g_nLangType);
    m_btnAll.setParent(this);
    m_btnAll.setObjectName(QString::number(kIdAll));
    m_btnAll.setTristate(true);
    m_btnAll.setText(QString::fromStdString(lang.GetText("all")));
    m_btnAll.setGeometry(m_rcAll);
    // clicked comes from the user's clicks and not from setCheckState, so UpdateAllCheck can set
    // the box without triggering OnAll and overwriting the entries.
    QObject::connect(&m_btnAll, &QCheckBox::clicked, this, [this]() { OnAll(); });

    m_btnUp.setParent(this);
    m_btnUp.setObjectName(QString::number(kIdUp));
    m_btnUp.setGeometry(m_rcUp);
    m_btnUp.setIcon(ButtonIcon(kUpImage, QStyle::SP_ArrowUp, *this));
    QObject::connect(&m_btnUp, &QToolButton::clicked, this, [this]() { OnUp(); });

    m_btnDown.setParent(this);
    m_btnDown.setObjectName(QString::number(kIdDown));
    m_btnDown.setGeometry(m_rcDown);
    m_btnDown.setIcon(ButtonIcon(kDownImage, QStyle::SP_ArrowDown, *this));
    QObject::connect(&m_btnDown, &QToolButton::clicked, this, [this]() { OnDown(); });

    const QFont font = QApplication::font();
    // Qt hides a widget when its parent is set, so each child has to be shown explicitly.
    for (QWidget* child : {static_cast<QWidget*>(&m_list), static_cast<QWidget*>(&m_btnAll),
                           static_cast<QWidget*>(&m_btnUp), static_cast<QWidget*>(&m_btnDown)}) {
        child->setFont(font);
        child->show();
    }
    show();
    return true;
}

void CNewCtrl::UpdateAllCheck() {
    const int count = GetCount();
    int checked = 0;
    for (int i = 0; i < count; ++i) {
        if (GetCheck(i)) {
            ++checked;
        }
    }
    Qt::CheckState state = Qt::Unchecked;
    // The count is tested first because an empty list would otherwise match with 0 of 0 and tick
    // the box. With 3 of 5 entries ticked the box becomes partially checked.
    if (count > 0 && checked == count) {
        state = Qt::Checked;
    } else if (checked > 0) {
        state = Qt::PartiallyChecked;
    }
    m_btnAll.setCheckState(state);
}

void CNewCtrl::MoveEntry(int from, int to) {
    // The item carries its text, check and data with it.
    std::unique_ptr<QListWidgetItem> item(m_list.takeItem(from));
    // takeItem hands over ownership and returns null for a row that does not exist, in which case
    // nothing moves. insertItem takes ownership back. The target row is counted after the removal.
    if (item != nullptr) {
        m_list.insertItem(to, item.release());
    }
}

void CNewCtrl::OnUp() {
    m_list.setFocus();
    const int sel = GetCurSel();
    // Covers the top entry, which cannot go higher, and -1, which means that no entry is current.
    if (sel <= 0 || sel >= GetCount()) {
        return;
    }
    // The entry above goes below the selected one, so the selected entry moves up.
    MoveEntry(sel - 1, sel);
    // With A, B, C and C selected, B moves from row 1 to row 2, the order becomes A, C, B, and the
    // selection belongs on row 1.
    SetCurSel(sel - 1);
    m_list.update();
}

void CNewCtrl::OnDown() {
    m_list.setFocus();
    const int sel = GetCurSel();
    if (sel < 0 || sel >= GetCount() - 1) {
        return;
    }
    // Here the selected entry itself is taken out, which makes another entry current, so the
    // selection has to be put back on its new row.
    MoveEntry(sel, sel + 1);
    SetCurSel(sel + 1);
    m_list.update();
}

void CNewCtrl::OnAll() {
    m_list.setFocus();
    Qt::CheckState state = m_btnAll.checkState();
    // A click on a ticked box arrives here as partially checked and is turned into unchecked. For
    // the user the box thus switches between all and none, while the mixed state comes only from
    // UpdateAllCheck.
    if (state == Qt::PartiallyChecked) {
        state = Qt::Unchecked;
        m_btnAll.setCheckState(state);
    }
    // Without the blocker each changed entry would run UpdateAllCheck, and the box would show the
    // mixed state while the loop is still under way.
    const QSignalBlocker block(&m_list);
    for (int i = 0; i < GetCount(); ++i) {
        m_list.item(i)->setCheckState(state);
    }
    m_list.viewport()->update();
}

int CNewCtrl::AddEntry(const QString& text, int data, bool checked) {
    // Adding an entry does not refresh the "all" box; that takes a call of UpdateAllCheck or a
    // later tick by the user.
    const QSignalBlocker block(&m_list);
    auto item = std::make_unique<QListWidgetItem>(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setData(Qt::UserRole, data);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    // The list takes ownership of the entry, hence the release.
    m_list.addItem(item.release());
    return GetCount() - 1;
}

void CNewCtrl::ResetContent() {
    const QSignalBlocker block(&m_list);
    m_list.clear();
}

int CNewCtrl::GetCount() const {
    return m_list.count();
}

QString CNewCtrl::GetText(int index) const {
    const QListWidgetItem* item = m_list.item(index);
    return item != nullptr ? item->text() : QString();
}

int CNewCtrl::GetItemData(int index) const {
    const QListWidgetItem* item = m_list.item(index);
    // -1 stands for a row that does not exist, so it cannot be told apart from an entry stored
    // with -1.
    return item != nullptr ? item->data(Qt::UserRole).toInt() : -1;
}

bool CNewCtrl::GetCheck(int index) const {
    const QListWidgetItem* item = m_list.item(index);
    return item != nullptr && item->checkState() == Qt::Checked;
}

void CNewCtrl::SetCheck(int index, bool checked) {
    QListWidgetItem* item = m_list.item(index);
    if (item == nullptr) {
        return;
    }
    // Keeps a change made by code from running UpdateAllCheck, which is meant for ticks by the
    // user.
    const QSignalBlocker block(&m_list);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    m_list.viewport()->update();
}

int CNewCtrl::GetCurSel() const {
    return m_list.currentRow();
}

void CNewCtrl::SetCurSel(int index) {
    m_list.setCurrentRow(index);
}

void CNewCtrl::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    QPainter dc(this);
    const QColor frame = palette().color(QPalette::Mid);
    dc.setPen(frame);
    dc.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so both are
    // reduced to keep the right and bottom edges visible.
    dc.drawRect(rect().adjusted(0, 0, -1, -1));
    // A line one pixel high in the header's last row, 3 pixels short of either side.
    dc.fillRect(Edges(3, 22, width() - 3, 23), frame);
}
