// The activation page.
#include "dlgbatproactive.h"

#include <QComboBox>
#include <QLineEdit>

#include <compat/message_box.h>

#include "batpro_rules.h"
#include "ostrawick_binding.h"
#include "text_conversions.h"

// Sends each checked device the same mail address and new password, both read once from the page
// and checked before the send begins. The state filter is set here, before the view is filled in
// the set-up.
CDlgBatProActive::CDlgBatProActive(QWidget* parent) : CDlgBatPro(parent) {
    m_devView.m_filter.wStateFilter = 0;
}

bool CDlgBatProActive::OnInitDialog() {
    CDlgBatPro::OnInitDialog();
    SetSendText("idactive");
    m_cmbType->hide();
    m_grpUser.ShowWindow(true);
    m_grpMail.ShowWindow(true);
    m_grpNewPwd.ShowWindow(true);
    m_grpNewPwdConf.ShowWindow(true);
    return true;
}

void CDlgBatProActive::RelayoutControls() {
    CDlgBatPro::RelayoutControls();
    PlaceNewPasswordRows(m_grpMail);
}

int CDlgBatProActive::CheckMail(const QString& mail) {
    return MailRuleAccepts(mail) ? 1 : 0;
}

void CDlgBatProActive::SendToChecked() {
    const QString mail = m_editMail->text();
    const QString newPwd = m_editNewPwd->text();
    // Both checks come before BeginSend, so a refused entry leaves the subscriptions and the
    // pending devices as they were.
    if (CheckPassword(newPwd, m_editNewPwdConf->text()) == 0) {
        return;
    }
    if (CheckMail(mail) == 0) {
        ShowMessage("mailerr", compat::MB_OK);
        return;
    }
    BeginSend();
    // The step owns converted copies of both texts, so it stays valid for as long as the run
    // lasts. It never uses row.password, which makes the password rule irrelevant to the command.
    RunSendLoop(EBatPwdRule::TypedOnly,
                [mail = CStringToAnsi(mail), newPwd = CStringToAnsi(newPwd)](TBatSendRow& row) {
                    return SentIf(ostrawick::SendActiveMsgS(&row.sendItem, "admin", mail.c_str(),
                                                            newPwd.c_str()));
                });
}
