// The password page.
#include "dlgbatpropwd.h"

#include <QComboBox>
#include <QLineEdit>

#include "ostrawick_binding.h"
#include "text_conversions.h"

// Sends one new password to the checked devices, logging in with the typed current one;
// SendToChecked checks the new password and its confirmation before the send loop starts.
bool CDlgBatProPwd::OnInitDialog() {
    CDlgBatPro::OnInitDialog();
    SetSendText("idmodify");
    m_cmbType->hide();
    m_grpUser.ShowWindow(true);
    m_grpPwd.ShowWindow(true);
    m_grpNewPwd.ShowWindow(true);
    m_grpNewPwdConf.ShowWindow(true);
    return true;
}

void CDlgBatProPwd::RelayoutControls() {
    CDlgBatPro::RelayoutControls();
    PlaceNewPasswordRows(m_grpPwd);
}

void CDlgBatProPwd::SendToChecked() {
    const QString newPwd = m_editNewPwd->text();
    // A result of 0 ends the call before BeginSend, so a refused entry leaves the page's send
    // state unchanged.
    if (CheckPassword(newPwd, m_editNewPwdConf->text()) == 0) {
        return;
    }
    BeginSend();
    // The current password is the typed one for every device.
    RunSendLoop(EBatPwdRule::TypedOnly, [newPwd = CStringToAnsi(newPwd)](TBatSendRow& row) {
        // row.password is the current password and newPwd, converted once for the whole loop, the
        // replacement; the user name is fixed.
        return SentIf(ostrawick::SendNewPwdMsgS(&row.sendItem, "admin", row.password.c_str(),
                                                newPwd.c_str()));
    });
}
