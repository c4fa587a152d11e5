// The main window's commands on the selected device: the hidden reboot, the web page and the
// batch window, and how the buttons, the help menu and the list's notifications reach them.
#include <QMenu>
#include <QPushButton>

#include <compat/clock.h>

#include "batchwnd_tabs.h"
#include "dlgbatchwnd.h"
#include "mainwnd_rules.h"
#include "ostrawick_binding.h"
#include "program_globals.h"
#include "public.h"
#include "quorvelinapp.h"
#include "quorvelindlg.h"
#include "shell_open.h"

// Connects buttons, help sub-menus and list notifications to their handlers, and carries out the
// commands on the device of the first selected row. The device is looked up afresh for a command,
// and a null result is the ordinary case of nothing being selected. ConnectCommands needs the
// buttons and m_helpSubMenus to exist already, because it goes through them once. Web pages are
// opened through ShellOpen, while the batch commands meet in OpenBatchWindow, which passes the
// selection on through globals.
void CQuorvelinDlg::ConnectCommands() {
    const auto onClick = [this](int id, void (CQuorvelinDlg::*handler)()) {
        // The cast gives null both for a missing control and for one that is no push button, and
        // such an id is skipped quietly.
        if (auto* button = qobject_cast<QPushButton*>(Control(id))) {
            connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        }
    };
    onClick(IDC_HIDDEN_REBOOT, &CQuorvelinDlg::OnHiddenReboot);
    onClick(IDC_LOGIN, &CQuorvelinDlg::OnLogin);
    onClick(IDC_BATPRO, &CQuorvelinDlg::OnBatPro);
    ConnectWorkbookCommands();
    // Reset Password (1006) and the column button (1010) are connected where the controls are
    // made.
    // The help button shows the sub-menu of the window's language; its chosen command comes here.
    for (QMenu* sub : m_helpSubMenus) {
        // The object name carries the command number as text, so relabelling the actions later
        // does not disturb this connection.
        connect(sub, &QMenu::triggered, this,
                [this](QAction* action) { OnHelp(action->objectName().toInt()); });
    }
    connect(&m_listDev, &QAbstractItemView::doubleClicked, this, [this] { OnLogin(); });
    // The list emits customContextMenuRequested only under this policy.
    m_listDev.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&m_listDev, &QWidget::customContextMenuRequested, this, [this] { OnDevRClick(); });
    m_listDev.SetBeginDragHandler([this] { OnDevBeginDrag(); });
}

void CQuorvelinDlg::RedrawButton(int id) {
    if (QWidget* button = Control(id)) {
        button->update();
    }
}

TDevItem* CQuorvelinDlg::GetSelectedDevice() {
    const int row = m_listDev.GetFirstSelectedRow();
    return row >= 0 ? m_devMap.GetItemOfRow(row) : nullptr;
}

void CQuorvelinDlg::OnHiddenReboot() {
    if (const TDevItem* item = GetSelectedDevice()) {
        // Copied so that the MAC and mode passed to RemoveDevice do not depend on the entry being
        // removed.
        const TDevItem device = *item;
        const std::string password =
            theApp.GetString(kRebootPwdEntry, QString::fromLatin1(kDefaultRebootPwd)).toStdString();
        if (ostrawick::SendRebootMsgS(&device, "admin", password.c_str()) != 0) {
            // The next search lists it again once it is back.
            m_devMap.RemoveDevice(device.tMac.abyMac, device.tIpv6.byIpv6Mode == 1 ? 1 : 0);
        }
    }
    RedrawButton(IDC_HIDDEN_REBOOT);
}

void CQuorvelinDlg::OnLogin() {
    if (const TDevItem* item = GetSelectedDevice()) {
        const std::string address = DevWebAddress(*item, compat::MonotonicMs());
        if (item->wExtMark == DEV_EXT_MARK) {
            const std::string url = "http://" + address;
            const bool started = ShellOpen(url);
            MainLogInfo("Result:%d,打开设备的web地址:%s", started ? 1 : 0, url.c_str());
            // The second attempt builds the same http URL, but gives up at once on an empty
            // address.
            if (!started) {
                OpenInInternetExplorer(address);
            }
        } else {
            OpenInInternetExplorer(address);
        }
        m_listDev.setFocus();
    }
    RedrawButton(IDC_LOGIN);
}

int CQuorvelinDlg::OpenInInternetExplorer(const std::string& address) {
    if (address.empty()) {
        return 0;
    }
    // The desktop picks the browser by the scheme.
    return ShellOpen("http://" + address) ? 1 : 0;
}

void CQuorvelinDlg::OnBatPro() {
    OpenBatchWindow(BATTAB_REBOOT);
    RedrawButton(IDC_BATPRO);
}

void CQuorvelinDlg::OpenBatchWindow(int page) {
    // Without a selection the window still opens, on the page asked for, and the three globals
    // keep what they held.
    if (const TDevItem* item = GetSelectedDevice()) {
        g_arrBatchSelKeys.append(QString::fromStdString(FieldText(item->szDevKey)));
        g_bBatchIpv6 = item->tIpv6.byIpv6Mode != 0 ? 1 : 0;
        g_strBatchDevType =
            QString::fromStdString(GetDevTypeName(*item, g_langPublic.GetText("unknowdev")));
        // A device that is not activated overrides the caller's page: Reboot from the context menu
        // asks for BATTAB_REBOOT and ends on BATTAB_ACTIVE.
        if (item->wActState == DEV_ACT_NOT_ACTIVATED) {
            page = BATTAB_ACTIVE;
        }
    }
    CDlgBatchWnd dlg(page, &m_devMap, this);
    dlg.exec();
}

void CQuorvelinDlg::OnDevMenuCommand(int command) {
    switch (command) {
        case ID_DEVMENU_NETPARAM:
            OnNetModify();
            break;
        case ID_DEVMENU_REBOOT:
            OpenBatchWindow(BATTAB_REBOOT);
            break;
        case ID_DEVMENU_LOGIN:
            OnLogin();
            break;
        case ID_DEVMENU_UPGRADE:
            OpenBatchWindow(BATTAB_UPGRADE);
            break;
        case ID_DEVMENU_ACTIVE:
            OpenBatchWindow(BATTAB_ACTIVE);
            break;
        default:
            break;
    }
}
