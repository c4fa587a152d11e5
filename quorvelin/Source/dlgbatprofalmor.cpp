// The batch registration server page.
#include "dlgbatprofalmor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <compat/message_box.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "netprm_checks.h"
#include "ostrawick_binding.h"
#include "public.h"
#include "text_conversions.h"

namespace {

// Sends one block of server settings to every checked device. SendToChecked calls BeginSend, has
// ReadParams turn the entries into a TFalmorSvrPrm, and gives the send loop a step that holds its
// own copy of the block. OnAck then turns each pending device's result into a status text.
constexpr const char* kUser = "admin";

// Spaces of the page's rows, in pixels.
constexpr int kFirstRowGap = 22;
constexpr int kRowGap = 3;
constexpr int kLabelGap = 6;

}  // namespace

CDlgBatProFalmor::CDlgBatProFalmor(QWidget* parent) : CDlgBatPro(parent) {}

CDlgBatProFalmor::~CDlgBatProFalmor() = default;

bool CDlgBatProFalmor::OnInitDialog() {
    CDlgBatPro::OnInitDialog();
    // The start-address label names the server address here.
    auto* label = qobject_cast<QLabel*>(Control(IDC_ADDR_LABEL));
    label->setText(BatText("regaddr"));
    // The label only grows, and the edit field moves by the overlap alone: with the label's right
    // edge at 95 and the field at 90, the shift is 95 + 6 - 90 = 11.
    label->resize(std::max(label->width(), label->sizeHint().width() + 2), label->height());
    QWidget* edit = Control(IDC_IPV6_ADDR);
    if (const int shift = label->geometry().right() + kLabelGap - edit->x(); shift > 0) {
        edit->move(edit->x() + shift, edit->y());
    }
    m_cmbType->hide();
    m_chkEnable->setChecked(false);
    m_grpUser.ShowWindow(true);
    m_grpPwd.ShowWindow(true);
    m_grpEnable.ShowWindow(true);
    m_grpServer.ShowWindow(true);
    m_grpPort.ShowWindow(true);
    AlignLabelledControls({{IDC_USER_LABEL, IDC_USER}, {IDC_PORT_LABEL, IDC_PORT}});
    AlignLabelledControls({{IDC_PWD_LABEL, IDC_PWD}, {IDC_ADDR_LABEL, IDC_IPV6_ADDR}});
    // The rows are placed again because the longer label and the alignment have changed the
    // controls' geometry.
    RelayoutControls();
    return true;
}

void CDlgBatProFalmor::RelayoutControls() {
    CDlgBatPro::RelayoutControls();
    // The rows are stacked by the user group's position and height, so there is nothing to place
    // before it has controls.
    if (m_grpUser.IsEmpty()) {
        return;
    }
    const int left = ListRect().left();
    const int right = PlaceLoginRow(kFirstRowGap);
    // The step down uses the height of the IPv4 group, which this page does not show. With the
    // user group at 300 and 22 high and the IPv4 group 24 high, the second row is at 327 and the
    // port row at 352.
    const int secondRow = m_grpUser.Top() + m_grpIpv4Addr.Height() + kRowGap;
    m_grpEnable.MoveTo(left, secondRow);
    m_grpServer.MoveTo(right, secondRow);
    m_grpPort.MoveTo(left, secondRow + m_grpUser.Height() + kRowGap);
}

bool CDlgBatProFalmor::ReadParams(TFalmorSvrPrm* prm) {
    // The zeroed block also supplies the NUL behind the address, since only the text's own bytes
    // are copied in below.
    std::memset(prm, 0, sizeof(*prm));
    const QString addr = m_editAddr6->text();
    const std::string port = CStringToAnsi(m_editPort->text());
    // This page always sends the typed password, even to devices that have one saved.
    if (m_strPwd.isEmpty()) {
        ShowMessage("pwdempty", compat::MB_OK);
        return false;
    }
    // Address and port are required even when registration is being switched off.
    if (addr.isEmpty()) {
        ShowMessage("platerror", compat::MB_OK | compat::MB_ICONWARNING);
        return false;
    }
    if (port.empty()) {
        ShowMessage("regporterror", compat::MB_OK | compat::MB_ICONWARNING);
        return false;
    }
    prm->dwEnable = m_chkEnable->isChecked() ? 1 : 0;
    if (!IsValidPortText(port)) {
        ShowMessage("regporterror", compat::MB_OK | compat::MB_ICONWARNING);
        m_editPort->setFocus();
        return false;
    }
    // The field holds 63 bytes and the closing NUL; a longer address is refused, never cut.
    const std::string server = CStringToAnsi(addr);
    // The length is counted in converted bytes, which can be more than the characters typed: 63
    // bytes fit, 64 are refused.
    if (server.size() >= sizeof(prm->szSvrAddr)) {
        ShowMessage("regaddrlong", compat::MB_OK | compat::MB_ICONWARNING);
        m_editAddr6->setFocus();
        return false;
    }
    prm->wPort = static_cast<uint16_t>(PortTextValue(port));
    std::memcpy(prm->szSvrAddr, server.data(), server.size());
    return true;
}

void CDlgBatProFalmor::SendToChecked() {
    // BeginSend would replace the password and the pending devices of the send in progress.
    if (IsSending()) {
        return;
    }
    // Must come before ReadParams, which tests the m_strPwd that is taken from the edit field
    // here.
    BeginSend();
    TFalmorSvrPrm prm;
    if (!ReadParams(&prm)) {
        return;
    }
    RunSendLoop(EBatPwdRule::TypedOnly, [prm](TBatSendRow& row) {
        return SentIf(
            ostrawick::SendFalmorSvrPrmMsgS(&row.sendItem, kUser, row.password.c_str(), &prm));
    });
}

intptr_t CDlgBatProFalmor::OnAck(uintptr_t wParam, intptr_t lParam) {
    TDevAck ack;
    if (!PendingAnswer(lParam, &ack)) {
        return 0;
    }
    // The device stays listed: its addresses did not change.
    const int result = static_cast<int>(wParam);
    // Result 18 has its own text on this page; other failures use the general result texts.
    const QString text = result == 0                ? BatText("sucessedSSH")
                         : result == kResultSetFail ? BatText("setfail")
                                                    : QString::fromStdString(GetResultText(result));
    SetOperaTextOf(ack.tMac.abyMac, text);
    return 0;
}
