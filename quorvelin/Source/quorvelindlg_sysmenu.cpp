// The main window's system menu: the skin dialog and the About box. The window manager owns the
// title bar, so the menu opens on a right click on the window outside its controls, or with
// Alt+Space.
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QMenu>
#include <QShortcut>

#include "dlgabout.h"
#include "dlgskin.h"
#include "quorvelindlg.h"

void CQuorvelinDlg::BuildSystemMenu() {
    if (m_menuSystem != nullptr) {
        return;
    }
    m_menuSystem = new QMenu(this);  // owned by the window
    m_menuSystem->addAction(QStringLiteral("Skin..."))->setData(ID_SYS_SKIN);
    m_menuSystem->addSeparator();
    m_menuSystem->addAction(QString::asprintf("&About %s(&A)...", "Quorvelin"))
        ->setData(ID_SYS_ABOUT);
    connect(m_menuSystem, &QMenu::triggered, this,
            [this](QAction* action) { OnSysCommand(action->data().toInt()); });
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(shortcut, &QShortcut::activated, this,
            [this] { m_menuSystem->popup(mapToGlobal(QPoint(0, 0))); });
}

void CQuorvelinDlg::contextMenuEvent(QContextMenuEvent* event) {
    if (m_menuSystem == nullptr) {
        CDlgParent::contextMenuEvent(event);
        return;
    }
    m_menuSystem->popup(event->globalPos());
    event->accept();
}

void CQuorvelinDlg::OnSysCommand(int nID) {
    if (nID == ID_SYS_SKIN) {
        CDlgSkin dlg(this, this);
        dlg.exec();
    } else if ((nID & 0xFFF0) == ID_SYS_ABOUT) {
        CAboutDlg dlg(this);
        dlg.exec();
    }
}
