#pragma once
// A block of controls that a dialog moves, shows, hides or enables together, measured by the
// bounding rectangle of its members in the client coordinates of an owner window.
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <vector>

class CCtrlGroup {
public:
    CCtrlGroup() = default;
    explicit CCtrlGroup(QWidget* owner) : m_pOwner(owner) {}
    ~CCtrlGroup() = default;  // the members are not owned and stay as they are
    CCtrlGroup(const CCtrlGroup&) = delete;
    CCtrlGroup& operator=(const CCtrlGroup&) = delete;

    // The window in whose client coordinates the group is measured. Set it before adding
    // controls; without one, each control is measured in its own parent's coordinates.
    void SetOwner(QWidget* owner) { m_pOwner = owner; }
    QWidget* GetOwner() const { return m_pOwner; }

    // Appends the control and widens the bounding rectangle by its rectangle. A null control is
    // ignored.
    void AddCtrl(QWidget* ctrl);

    // Moves the whole group so that its bounding rectangle starts at (x, y) in the owner's
    // coordinates. An empty group (no width or no height) does not move.
    void MoveTo(int x, int y);

    // Moves every member by the pending offset and clears it; nothing when there is none.
    void ApplyOffset();

    // Shows or hides, enables or disables every member.
    void ShowWindow(bool show);
    void EnableWindow(bool enable);

    // Bounding rectangle; right and bottom are exclusive (left + width, top + height).
    int Left() const { return m_nLeft; }
    int Top() const { return m_nTop; }
    int Right() const { return m_nRight; }
    int Bottom() const { return m_nBottom; }
    int Width() const { return m_nRight - m_nLeft; }
    int Height() const { return m_nBottom - m_nTop; }
    QRect GetRect() const { return QRect(m_nLeft, m_nTop, Width(), Height()); }
    bool IsEmpty() const { return m_nRight == m_nLeft || m_nBottom == m_nTop; }

    // Members in the order added; a destroyed member reads as null.
    const std::vector<QPointer<QWidget>>& GetCtrls() const { return m_arrCtrls; }

private:
    QRect RectInOwner(const QWidget& ctrl) const;

    std::vector<QPointer<QWidget>> m_arrCtrls;
    int m_dx = 0;
    int m_dy = 0;
    QPointer<QWidget> m_pOwner;
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nRight = 0;
    int m_nBottom = 0;
    bool m_bRectSet = false;  // the rectangle holds at least one member
};
