#pragma once
// A batch page of the tests' own on the page base: the reboot command to every checked device
// (saved-or-typed password, answers through the base handler), the layout of the fixed-command
// pages, and hooks a test can use: its own step in place of the command, the answer to the
// window's question whether a transfer runs, and counters of what reached the page.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <vector>

#include "dlgbatpro.h"
#include "ostrawick_binding.h"

class CTestRebootPage : public CDlgBatPro {
public:
    using CDlgBatPro::CDlgBatPro;

    unsigned GetAckMsgId() const override { return WM_DEV_REBOOT_ACK; }

    bool OnInitDialog() override {
        CDlgBatPro::OnInitDialog();
        SetSendText("idreboot");
        m_cmbType->hide();
        m_grpUser.ShowWindow(true);
        m_grpPwd.ShowWindow(true);
        return true;
    }

    void RelayoutControls() override {
        CDlgBatPro::RelayoutControls();
        PlaceLoginRow(30);
    }

    void SendToChecked() override {
        BeginSend();
        RunSendLoop(rule, [this](TBatSendRow& row) {
            sent.push_back(row);
            if (step) {
                return step(row);
            }
            return SentIf(ostrawick::SendRebootMsgS(&row.sendItem, "admin", row.password.c_str()));
        });
    }

    intptr_t OnPageMessage(uint32_t msg, uintptr_t, intptr_t lParam) override {
        if (msg == WM_QUERY_UPLOADING && lParam != 0) {
            ++queries;
            *reinterpret_cast<int32_t*>(lParam) = uploading;
        }
        return 0;
    }

    intptr_t OnDevUpdateAck(uintptr_t wParam, intptr_t lParam) override {
        ++updates;
        return CDlgBatPro::OnDevUpdateAck(wParam, lParam);
    }

    // The groups the test looks at.
    const CCtrlGroup& UserGroup() const { return m_grpUser; }
    const CCtrlGroup& PwdGroup() const { return m_grpPwd; }
    const CCtrlGroup& MailGroup() const { return m_grpMail; }

    EBatPwdRule rule = EBatPwdRule::SavedOrTyped;
    // In place of the reboot command when set.
    std::function<EBatRowResult(TBatSendRow&)> step;
    std::vector<TBatSendRow> sent;  // every row handed to the step, in order
    int32_t uploading = 0;          // the answer to WM_QUERY_UPLOADING
    int queries = 0;                // WM_QUERY_UPLOADING received
    int updates = 0;                // WM_DEV_UPDATED received
};

// A click on the select-all box's square (the box is wider than its text).
inline void ClickSelectAll(CDlgBatPro& page) {
    QWidget* box = page.Control(CDlgBatPro::IDC_CHECKALL);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Types a text into the emptied edit of the page, key by key; false when the control is no
// edit or did not take the text as typed.
inline bool TypeText(CDlgBatPro& page, int id, const QString& text) {
    auto* edit = qobject_cast<QLineEdit*>(page.Control(id));
    if (edit == nullptr) {
        return false;
    }
    edit->clear();
    QTest::keyClicks(edit, text);
    return edit->text() == text;
}

// Types a password into the emptied password edit, key by key.
inline void TypePassword(CDlgBatPro& page, const char* password) {
    TypeText(page, CDlgBatPro::IDC_PWD, QString::fromLatin1(password));
}

inline void ClickSend(CDlgBatPro& page) {
    QTest::mouseClick(page.Control(CDlgBatPro::IDC_SEND), Qt::LeftButton);
}
