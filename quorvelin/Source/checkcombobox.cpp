// The check combo box on Qt Widgets.
#include "checkcombobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <algorithm>

namespace {

// The check of an entry lives in its item data.
constexpr int kCheckRole = Qt::UserRole;

// Leading may be negative in some fonts and is then counted as zero, so the result never falls
// below the font height: height 16 with leading 2 gives 18, with leading -1 it gives 16.
int TextHeight(const QFontMetrics& fm) {
    return fm.height() + std::max(0, fm.leading());
}

// Draws an entry of the open list: a check-box square at the left (checked by the entry's item
// data), then the text on one line, vertically centred, with an ellipsis when it does not fit.
class CCheckItemDelegate : public QStyledItemDelegate {
public:
    explicit CCheckItemDelegate(const CCheckComboBox& combo) : m_combo(combo) {}

    // Keeps the width that Qt works out from the text and replaces only the height, so that the
    // rows of the list follow the combo box's font and not the style's own row height.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(m_combo.EntryHeight());
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        const QRect rc = option.rect;
        // With a text height of 18 a row is 20 high: the square area is 24 wide and 18 high, and
        // the check box takes the smaller side, 18, centred with about 3 pixels free on its left
        // and right.
        const int squareWidth = TextHeight(option.fontMetrics) + 6;
        const QRect square(rc.left(), rc.top() + 1, squareWidth, std::max(0, rc.height() - 2));

        // The pen is changed below, and the view goes on using the same painter for other rows, so
        // its state is put back at the end.
        painter->save();
        painter->fillRect(square, option.palette.color(QPalette::Base));
        QStyleOptionButton box;
        const int side = std::min(square.width(), square.height());
        box.rect = QRect(0, 0, side, side);
        box.rect.moveCenter(square.center());
        box.palette = option.palette;
        // The state is built from scratch, not copied from the option, so the box looks enabled
        // whatever the state of the row. A missing check reads as 0 and is drawn as cleared.
        box.state = QStyle::State_Enabled |
                    (index.data(kCheckRole).toInt() != 0 ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);

        const bool selected = (option.state & QStyle::State_Selected) != 0;
        // QRect::right() is the last pixel inside the rectangle, hence the + 1 for the start and
        // none in the width. For a row 100 wide from x = 0 and a square 24 wide, the text starts
        // at 24 and is 99 - 23 = 76 wide, ending exactly at the row's edge.
        const QRect textRect(square.right() + 1, rc.top(), rc.right() - square.right(),
                             rc.height());
        painter->fillRect(textRect,
                          option.palette.color(selected ? QPalette::Highlight : QPalette::Base));
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QString text = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(),
                                                           Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        if (selected && (option.state & QStyle::State_HasFocus) != 0) {
            QStyleOptionFocusRect focus;
            focus.rect = textRect;
            focus.palette = option.palette;
            focus.backgroundColor = option.palette.color(QPalette::Highlight);
            style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
        }
        painter->restore();
    }

    // Ticks are made by the combo box itself, never by the view's editing.
    bool editorEvent(QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&,
                     const QModelIndex&) override {
        return false;
    }

private:
    // The combo box owns this delegate through m_pDelegate, so the reference stays valid for the
    // delegate's whole life.
    const CCheckComboBox& m_combo;
};

}  // namespace

// The delegate receives the combo box while that is still being constructed. This works because
// its constructor only keeps the reference; fonts and entries are first read when the list is
// measured or drawn.
CCheckComboBox::CCheckComboBox(QWidget* parent, int nID)
    : QComboBox(parent), m_pDelegate(std::make_unique<CCheckItemDelegate>(*this)) {
    setObjectName(QString::number(nID));
    setEditable(false);
    // The view does not take ownership of a delegate; m_pDelegate keeps it alive and the
    // destructor has to detach it.
    view()->setItemDelegate(m_pDelegate.get());
    // Entries added, removed or changed in any way make the text stale.
    QAbstractItemModel* items = model();
    auto stale = [this]() {
        // Only marks the text; it is joined again when GetWindowText is next called, so filling
        // the list with many entries does not rebuild it once per entry.
        m_bTextUpdated = false;
        update();
    };
    connect(items, &QAbstractItemModel::dataChanged, this, stale);
    connect(items, &QAbstractItemModel::rowsInserted, this, stale);
    connect(items, &QAbstractItemModel::rowsRemoved, this, stale);
    connect(items, &QAbstractItemModel::rowsMoved, this, stale);
    connect(items, &QAbstractItemModel::modelReset, this, stale);
    connect(items, &QAbstractItemModel::layoutChanged, this, stale);
}

// Members are destroyed before the QComboBox base, which still holds the view. Detaching first
// keeps the view from being left with a pointer to a deleted delegate.
CCheckComboBox::~CCheckComboBox() {
    view()->setItemDelegate(nullptr);
}

// A German default locale writes 1,5 and so gives ";", an English one writes 1.5 and gives ",".
// Otherwise a list of decimal numbers could not be told apart from its separators.
QString CCheckComboBox::GetListSeparator() {
    // Locales that write decimals with a comma separate list items with a semicolon.
    const QString sep =
        QLocale().decimalPoint() == QLatin1String(",") ? QStringLiteral(";") : QStringLiteral(",");
    return sep;
}

// Stores the number as given, and every nonzero value counts as checked. It does not call the
// selection-change handler: that is done by the paths that start in eventFilter, so an owner may
// set checks in code without being notified.
bool CCheckComboBox::SetCheck(int index, int check) {
    if (index < 0 || index >= count()) {
        return false;
    }
    setItemData(index, check, kCheckRole);
    m_bTextUpdated = false;
    update();
    return true;
}

int CCheckComboBox::GetCheck(int index) const {
    if (index < 0 || index >= count()) {
        return 0;
    }
    return itemData(index, kCheckRole).toInt();
}

// Joins the texts only when they are stale and otherwise returns the stored string; both cache
// fields are mutable so that this works in a const method. With entries A, B, C checked 1, 0, 1
// and a comma as separator the result is "A,C"; with nothing checked it is empty.
QString CCheckComboBox::GetWindowText() const {
    if (!m_bTextUpdated) {
        const QString sep = GetListSeparator();
        QString text;
        // A flag and not a test for empty text, because a checked entry may itself have an empty
        // text and must still be followed by a separator.
        bool first = true;
        for (int i = 0; i < count(); ++i) {
            if (GetCheck(i) == 0) {
                continue;
            }
            if (!first) {
                text += sep;
            }
            text += itemText(i);
            first = false;
        }
        m_strText = text;
        m_bTextUpdated = true;
    }
    return m_strText;
}

// The 2 extra pixels are the free lines the delegate leaves above and below the square.
int CCheckComboBox::EntryHeight() const {
    return TextHeight(fontMetrics()) + 2;
}

void CCheckComboBox::showPopup() {
    // The popup opens many times, but the filters are needed only once.
    if (!m_bListHooked) {
        // Installed after the combo box's own filters, so these run first.
        view()->installEventFilter(this);
        view()->viewport()->installEventFilter(this);
        m_bListHooked = true;
    }
    QComboBox::showPopup();
}

void CCheckComboBox::hidePopup() {
    // Has to be read before the base call, which hides the list. A call while the list is already
    // closed then does not reach the close-up handler.
    const bool wasOpen = view()->isVisible();
    QComboBox::hidePopup();
    if (wasOpen && m_onCloseUp) {
        m_onCloseUp();
    }
}

void CCheckComboBox::RefreshEntry(int index) {
    view()->update(model()->index(index, modelColumn(), rootModelIndex()));
}

void CCheckComboBox::NotifySelChange(int index) {
    if (m_onSelChange) {
        m_onSelChange(index);
    }
}

void CCheckComboBox::ToggleEntry(int index) {
    // This only schedules a repaint, so the row is drawn later with the new check although the
    // request comes before the change.
    RefreshEntry(index);
    // Any nonzero check becomes 0, and 0 becomes 1. The handler runs after this, so it can already
    // read the new state with GetCheck.
    SetCheck(index, GetCheck(index) != 0 ? 0 : 1);
    NotifySelChange(index);
}

// Keys are taken from the view and mouse events from its viewport, as Qt delivers them to these
// two different objects. Returning true ends the event here; returning false lets the list handle
// it too.
bool CCheckComboBox::eventFilter(QObject* watched, QEvent* event) {
    QAbstractItemView* list = view();
    if (watched == list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Space: {
                // The row is -1 when the list has no current entry; the key is then swallowed
                // without changing anything.
                const int row = list->currentIndex().row();
                if (row >= 0 && row < count()) {
                    ToggleEntry(row);
                }
                return true;
            }
            case Qt::Key_Enter:
            case Qt::Key_Return:
                // Closes the list without choosing an entry: the box keeps its text.
                hidePopup();
                return true;
            default:
                return QComboBox::eventFilter(watched, event);
        }
    }
    if (watched == list->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            return true;  // the list stays open while the user ticks entries
        }
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                // A press below the last entry gives an invalid index with row -1 and ticks
                // nothing.
                const int row = list->indexAt(mouse->position().toPoint()).row();
                if (row >= 0 && row < count()) {
                    ToggleEntry(row);
                    // The last entry gives every entry before it its own check.
                    if (row == count() - 1) {
                        // Read after the toggle, so the others receive the new value. With four
                        // entries and the last one going from 0 to 1, rows 0 to 2 become 1 and the
                        // handler is called for 3, 0, 1 and 2 in that order, also for rows that
                        // already held that check.
                        const int check = GetCheck(row);
                        for (int i = 0; i < row; ++i) {
                            RefreshEntry(i);
                            SetCheck(i, check);
                            NotifySelChange(i);
                        }
                    }
                }
            }
            return false;  // the list still moves its current entry
        }
    }
    return QComboBox::eventFilter(watched, event);
}

// Replaces the base painting, which would show the text of the current entry, with the joined
// texts of the checked entries.
void CCheckComboBox::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    // The style decides how much room the arrow and frame take, so the width for the ellipsis is
    // asked from it.
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    opt.currentText = fontMetrics().elidedText(GetWindowText(), Qt::ElideRight, field.width());
    // initStyleOption fills in the icon of the current entry, which has no meaning beside a text
    // made of several entries.
    opt.currentIcon = QIcon();
    painter.drawControl(QStyle::CE_ComboBoxLabel, opt);
}
