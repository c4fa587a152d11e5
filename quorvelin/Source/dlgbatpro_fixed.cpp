// The pages of one fixed command: reboot, factory reset, black/white list and SSH.
#include "dlgbatpro_fixed.h"

#include <QApplication>
#include <QComboBox>

#include <compat/message_box.h>

#include "devcell_text.h"
#include "langxml.h"
#include "public.h"

namespace {

// Runs a batch page from one row of kFixedPages: the constructor binds the row, OnInitDialog
// applies its button text and width, and SendToChecked passes its command to the base send loop.
// BeginSend has to come before RunSendLoop, because it takes the typed password and fills the list
// of devices whose answers OnAck accepts. The answers then go to the base handler or, for SSH,
// only change the status text.
constexpr int kLangFrench = 3;
constexpr int kLangGerman = 4;
constexpr int kLangItalian = 5;
constexpr int kLangPolish = 6;
constexpr int kLangSpanish = 7;
constexpr int kLangRussian = 10;
constexpr TLangWiden kNoWiden = {-1, 0};

}  // namespace

// Rows are found by position, so their order must follow EFixedPage: FIXED_BWLIST is 2 and takes
// the third row, the one with "idreset".
const TFixedPageDef kFixedPages[FIXED_COUNT] = {
    {"idreboot",
     {{{kLangPolish, 25}, {kLangRussian, 15}, kNoWiden}},
     &ostrawick::SendRebootMsgS,
     EBatPwdRule::SavedOrTyped,
     WM_DEV_REBOOT_ACK,
     true,
     EFixedAnswer::Base},
    {"idrecover",
     {{{kLangGerman, 25}, {kLangItalian, 25}, kNoWiden}},
     &ostrawick::SendResetMsgS,
     EBatPwdRule::SavedOrTyped,
     WM_DEV_CMD_ACK,
     false,
     EFixedAnswer::Base},
    {"idreset",
     {{{kLangFrench, 25}, {kLangGerman, 35}, {kLangSpanish, 25}}},
     &ostrawick::SendBWListMsgS,
     EBatPwdRule::TypedOnly,
     WM_DEV_CMD_ACK,
     false,
     EFixedAnswer::Base},
    {nullptr,
     {{kNoWiden, kNoWiden, kNoWiden}},
     &ostrawick::SendSSHMsgS,
     EBatPwdRule::SavedOrTyped,
     WM_DEV_SSH_ACK,
     false,
     EFixedAnswer::Ssh},
};

CDlgBatProFixed::CDlgBatProFixed(EFixedPage page, QWidget* parent)
    : CDlgBatPro(parent), m_def(kFixedPages[page]) {}

bool CDlgBatProFixed::OnInitDialog() {
    CDlgBatPro::OnInitDialog();
    if (m_def.sendKey != nullptr) {
        SetSendText(m_def.sendKey);
    }
    // With g_nLangType 4 the second row widens the button by 25 and the third by 35; a language
    // that is not in the row keeps the base width.
    for (const TLangWiden& widen : m_def.widen) {
        if (widen.lang == g_nLangType) {
            WidenSendButton(widen.px);
        }
    }
    m_cmbType->hide();
    m_grpUser.ShowWindow(true);
    m_grpPwd.ShowWindow(true);
    return true;
}

void CDlgBatProFixed::RelayoutControls() {
    CDlgBatPro::RelayoutControls();
    // bottom() is the last pixel row inside the list, hence the 1: a list at 10 with height 200
    // ends at 209 and the groups start at 240.
    PlaceGroupRow(ListRect().bottom() + 1 + 30, m_grpUser, &m_grpPwd);
}

bool CDlgBatProFixed::RefusesReboot(const TBatSendRow& row) {
    const TDevItem& item = *row.item;
    // Flags that are not valid prove nothing, so such a device is still sent the command.
    if (item.dwAbilityValid == 0 || (item.byAbility & DEV_ABILITY_REBOOT) != 0) {
        return false;
    }
    // The address as the row's first column shows it.
    const std::string address = DevCellText(item, DEVCOL_ADDRESS, row.index);
    const std::string text = FormatWithArg(BatText("noreboot").toStdString(), 's', address);
    compat::MessageBoxText(this, QString::fromStdString(text),
                           QApplication::applicationDisplayName(), compat::MB_OK);
    return true;
}

void CDlgBatProFixed::SendToChecked() {
    BeginSend();
    RunSendLoop(m_def.rule, [this](TBatSendRow& row) {
        // Stop ends the whole run: rows already sent keep their result, later rows get nothing.
        if (m_def.checkReboot && RefusesReboot(row)) {
            return EBatRowResult::Stop;
        }
        return SentIf((*m_def.command)(&row.sendItem, "admin", row.password.c_str()));
    });
}

intptr_t CDlgBatProFixed::OnAck(uintptr_t wParam, intptr_t lParam) {
    if (m_def.answer == EFixedAnswer::Base) {
        return CDlgBatPro::OnAck(wParam, lParam);
    }
    TDevAck ack;
    if (!PendingAnswer(lParam, &ack)) {
        return 0;
    }
    const int result = static_cast<int>(wParam);
    SetOperaTextOf(ack.tMac.abyMac, result == 0 ? BatText("sucessedSSH")
                                                : QString::fromStdString(GetResultText(result)));
    return 0;
}
