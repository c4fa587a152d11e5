// The main window's Modify Network command.
#include "dlgnetipv6param.h"
#include "dlgnetparam.h"
#include "quorvelindlg.h"

#include <QPushButton>

void CQuorvelinDlg::OnNetModify() {
    const int row = m_listDev.GetFirstSelectedRow();
    const TDevItem* selected = row >= 0 ? m_devMap.GetItemOfRow(row) : nullptr;
    int result = QDialog::Rejected;
    if (selected != nullptr) {
        // The dialog takes a copy: the map may change while it is open.
        const TDevItem item = *selected;
        if (IsIpv6Set(item.tIpv6) != 0) {
            CDlgNetIpv6Param dlg(item, &m_devMap, this);
            result = dlg.exec();
        } else {
            CDlgNetParam dlg(item, &m_devMap, this);
            result = dlg.exec();
        }
    }
    // Redraws the button unless the dialog ended with OK.
    if (result != QDialog::Accepted) {
        if (QWidget* button = Control(IDC_NETMODIFY)) {
            button->setEnabled(false);
            button->setEnabled(true);
        }
    }
}
