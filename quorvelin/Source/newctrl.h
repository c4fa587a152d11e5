#pragma once
// The column chooser: a framed block with a header strip holding a three-state "all" box and
// up/down buttons, above a check list of columns. Each entry is one column: its text is the
// caption, its data the logical column number, its check mark whether the column is shown; the
// order of the entries is the column order. The owner fills the list.
#include <QCheckBox>
#include <QListWidget>
#include <QRect>
#include <QString>
#include <QToolButton>
#include <QWidget>

class QPaintEvent;

class CNewCtrl : public QWidget {
public:
    // Child ids (object names "1" to "4").
    static constexpr int kIdUp = 1;
    static constexpr int kIdDown = 2;
    static constexpr int kIdAll = 3;
    static constexpr int kIdList = 4;

    // Up and down button images; the style's arrows when they are not in the resources.
    static constexpr const char* kUpImage = ":/res/140.png";
    static constexpr const char* kDownImage = ":/res/139.png";

    CNewCtrl() = default;
    ~CNewCtrl() override = default;
    CNewCtrl(const CNewCtrl&) = delete;
    CNewCtrl& operator=(const CNewCtrl&) = delete;

    // Makes the control a visible child of parent at rect (parent coordinates) with object name
    // nID, and its four children. The "all" text comes from "SetColumn.xml" of the current
    // language. Returns false when called a second time.
    bool Create(int nID, const QRect& rect, QWidget* parent);

    // Sets the "all" box from the entries: all checked (and at least one) -> checked, some ->
    // indeterminate, none or no entries -> unchecked. The owner calls it after filling the list.
    void UpdateAllCheck();

    // The commands of the header strip, as a click on them runs them.
    void OnUp();
    void OnDown();
    void OnAll();

    // The check list, for owners that work on it directly.
    QListWidget& GetList() { return m_list; }
    QCheckBox& GetAllBox() { return m_btnAll; }

    // Entries of the check list.
    int AddEntry(const QString& text, int data, bool checked);
    void ResetContent();
    int GetCount() const;
    QString GetText(int index) const;
    int GetItemData(int index) const;  // -1 for an invalid index
    bool GetCheck(int index) const;    // false for an invalid index
    void SetCheck(int index, bool checked);
    int GetCurSel() const;  // -1 when none
    void SetCurSel(int index);

    // Rectangles of the children in the control's coordinates.
    const QRect& HeaderRect() const { return m_rcHeader; }
    const QRect& AllRect() const { return m_rcAll; }
    const QRect& ListRect() const { return m_rcList; }
    const QRect& UpRect() const { return m_rcUp; }
    const QRect& DownRect() const { return m_rcDown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void MoveEntry(int from, int to);

    // "All" box that cycles unchecked, checked, indeterminate like a native three-state box.
    class CAllCheckBox : public QCheckBox {
    protected:
        void nextCheckState() override;
        // The whole box is clickable, not only the mark and its text.
        bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
    };

    CAllCheckBox m_btnAll;
    QToolButton m_btnUp;
    QToolButton m_btnDown;
    QListWidget m_list;
    bool m_bCreated = false;
    QRect m_rcHeader;
    QRect m_rcAll;
    QRect m_rcList;
    QRect m_rcUp;
    QRect m_rcDown;
};
