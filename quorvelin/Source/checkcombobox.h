#pragma once
// A drop-down list whose entries carry check boxes. The check of an entry is its item data
// (0 = not checked). The box shows the texts of the checked entries joined by the list
// separator. While the list is open, a click on an entry ticks or clears it and the list stays
// open; a click on the last entry (the "all" entry) gives every other entry its check; the space
// key toggles the current entry alone. Each change is reported to the owner as a selection
// change.
#include <QComboBox>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

class QPaintEvent;
class QStyledItemDelegate;

class CCheckComboBox : public QComboBox {
public:
    // Called once per entry whose check changed through the open list, with its index (the
    // owner's selection-change notification).
    using SelChangeHandler = std::function<void(int index)>;

    // nID becomes the object name.
    explicit CCheckComboBox(QWidget* parent = nullptr, int nID = 0);
    ~CCheckComboBox() override;
    CCheckComboBox(const CCheckComboBox&) = delete;
    CCheckComboBox& operator=(const CCheckComboBox&) = delete;

    // The user locale's list separator without trailing white space: ";" for locales that write
    // the decimal separator as a comma, "," for the others (QLocale's default locale).
    static QString GetListSeparator();

    // Stores check as the entry's item data and marks the text stale. False (nothing stored)
    // for an invalid index.
    bool SetCheck(int index, int check);
    // The entry's item data; 0 for an invalid index.
    int GetCheck(int index) const;

    // The texts of the checked entries in entry order, joined by the separator.
    QString GetWindowText() const;

    void SetSelChangeHandler(SelChangeHandler handler) { m_onSelChange = std::move(handler); }

    // Called each time the open list closes (the owner's close-up notification).
    void SetCloseUpHandler(std::function<void()> handler) { m_onCloseUp = std::move(handler); }

    void showPopup() override;
    void hidePopup() override;

    // Height of an entry of the list: font height + leading + 2.
    int EntryHeight() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ToggleEntry(int index);
    void NotifySelChange(int index);
    void RefreshEntry(int index);

    std::unique_ptr<QStyledItemDelegate> m_pDelegate;  // draws the entries with their squares
    bool m_bListHooked = false;  // the open list's mouse and keys go through eventFilter
    mutable QString m_strText;
    mutable bool m_bTextUpdated = false;
    SelChangeHandler m_onSelChange;
    std::function<void()> m_onCloseUp;
};
