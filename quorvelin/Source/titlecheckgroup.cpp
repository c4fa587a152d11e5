// The group box with a check box in its title.
#include "titlecheckgroup.h"

#include <QCheckBox>
#include <QEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>

CTitleCheckGroupBox::CTitleCheckGroupBox(QWidget* parent) : QGroupBox(parent) {
    // Assigned once made: making it already sends the box events that look at it.
    m_pCheck = new QCheckBox(this);
    // Not part of the box's layout: it sits in the frame's title row.
    connect(m_pCheck, &QCheckBox::toggled, this, [this] { update(); });
    PlaceCheck();
}

void CTitleCheckGroupBox::initStyleOption(QStyleOptionGroupBox* option) const {
    QGroupBox::initStyleOption(option);
    // Room for the check box before the title; the style also draws an indicator there, which
    // the check box covers, so its state is the check box's.
    option->subControls |= QStyle::SC_GroupBoxCheckBox;
    option->state &= ~(QStyle::State_On | QStyle::State_Off);
    option->state |=
        m_pCheck != nullptr && m_pCheck->isChecked() ? QStyle::State_On : QStyle::State_Off;
}

bool CTitleCheckGroupBox::event(QEvent* e) {
    const bool handled = QGroupBox::event(e);
    switch (e->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::StyleChange:
        case QEvent::FontChange:
        case QEvent::LayoutRequest:
            PlaceCheck();
            break;
        default:
            break;
    }
    return handled;
}

void CTitleCheckGroupBox::PlaceCheck() {
    if (m_pCheck == nullptr) {
        return;
    }
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    const QRect rc =
        style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, this);
    m_pCheck->setGeometry(rc);
    m_pCheck->raise();
}
