// Control groups on Qt Widgets.
#include "ctrlgroup.h"

#include <algorithm>

// Keeps one bounding rectangle for a set of widgets and moves them as a block. AddCtrl measures
// each widget in the owner's coordinates and widens the rectangle; MoveTo turns a target into an
// offset, and ApplyOffset hands it to the widgets that still exist. The rectangle is measured only
// when a widget is added, so moves made outside the group do not change it.
QRect CCtrlGroup::RectInOwner(const QWidget& ctrl) const {
    const QWidget* parent = ctrl.parentWidget();
    if (m_pOwner == nullptr || parent == nullptr || parent == m_pOwner) {
        return ctrl.geometry();
    }
    // mapTo needs the owner to be an ancestor; for other widgets the way leads through screen
    // coordinates.
    if (m_pOwner->isAncestorOf(&ctrl)) {
        return QRect(parent->mapTo(m_pOwner, ctrl.pos()), ctrl.size());
    }
    return QRect(m_pOwner->mapFromGlobal(parent->mapToGlobal(ctrl.pos())), ctrl.size());
}

void CCtrlGroup::AddCtrl(QWidget* ctrl) {
    if (ctrl == nullptr) {
        return;
    }
    m_arrCtrls.emplace_back(ctrl);
    const QRect rc = RectInOwner(*ctrl);
    const int right = rc.x() + rc.width();
    const int bottom = rc.y() + rc.height();
    // The first member sets the rectangle, whatever its position (a member at x = 0 or y = 0
    // included); later ones widen it.
    if (!m_bRectSet) {
        m_nLeft = rc.x();
        m_nTop = rc.y();
        m_nRight = right;
        m_nBottom = bottom;
        m_bRectSet = true;
        return;
    }
    m_nLeft = std::min(m_nLeft, rc.x());
    m_nTop = std::min(m_nTop, rc.y());
    m_nRight = std::max(m_nRight, right);
    m_nBottom = std::max(m_nBottom, bottom);
}

void CCtrlGroup::MoveTo(int x, int y) {
    if (IsEmpty()) {
        return;
    }
    // The offset must be taken before the left and top edges are overwritten. With edges 10 to
    // 110, a move to x = 30 gives an offset of 20 and a right edge of 130.
    m_dx = x - m_nLeft;
    m_dy = y - m_nTop;
    m_nRight += m_dx;
    m_nBottom += m_dy;
    m_nLeft = x;
    m_nTop = y;
    ApplyOffset();
}

void CCtrlGroup::ApplyOffset() {
    if (m_dx == 0 && m_dy == 0) {
        return;
    }
    const QPoint offset(m_dx, m_dy);
    for (const QPointer<QWidget>& ctrl : m_arrCtrls) {
        if (ctrl == nullptr) {
            continue;
        }
        // Same offset in the parent's coordinates as in the owner's.
        ctrl->move(ctrl->pos() + offset);
        ctrl->update();
    }
    // Cleared so that another call does not move the members a second time.
    m_dx = 0;
    m_dy = 0;
    if (m_pOwner != nullptr) {
        m_pOwner->update();
    }
}

void CCtrlGroup::ShowWindow(bool show) {
    for (const QPointer<QWidget>& ctrl : m_arrCtrls) {
        if (ctrl != nullptr) {
            ctrl->setVisible(show);
        }
    }
}

void CCtrlGroup::EnableWindow(bool enable) {
    for (const QPointer<QWidget>& ctrl : m_arrCtrls) {
        if (ctrl != nullptr) {
            ctrl->setEnabled(enable);
        }
    }
}
