// The main window's commands on the selected device.
#include <QPushButton>

#include "dlgpwdrecover.h"
#include "quorvelindlg.h"

// Runs the password recovery dialog on the device of the first selected row; without a device the
// result stays Rejected, and a result other than Accepted switches the button off and on again,
// leaving it enabled.
void CQuorvelinDlg::OnPwdReset() {
    const int row = m_listDev.GetFirstSelectedRow();
    const TDevItem* item = row >= 0 ? m_devMap.GetItemOfRow(row) : nullptr;
    int result = QDialog::Rejected;
    if (item != nullptr) {
        CDlgPwdRecover dlg(*item, &m_devMap, this);
        result = dlg.exec();
    }
    if (result != QDialog::Accepted) {
        if (QWidget* button = Control(IDC_PWDRESET)) {
            button->setEnabled(false);
            button->setEnabled(true);
        }
    }
}
