// The batch password recovery page.
#include "dlgbatpropwdrecover.h"

#include <QComboBox>

#include <algorithm>
#include <cstring>

#include "devmap.h"
#include "listctrlex.h"
#include "ostrawick_binding.h"
#include "program_globals.h"
#include "public.h"
#include "text_conversions.h"

namespace {

// The codes text ends every line with this.
constexpr const char* kLineEnd = "\r\n";

QString MacText(const uint8_t mac[6]) {
    return QString::fromStdString(MacToText(mac));
}

// Languages whose text of the send button needs more room.
bool WideSendLanguage(unsigned lang) {
    return lang == 3 || lang == 4 || lang == 7;
}

}  // namespace

// The sender is a replaceable function whose default calls the discovery library. The filter is
// set here, ahead of OnInitDialog, so it applies from the first listing.
CDlgBatProPwdRecover::CDlgBatProPwdRecover(QWidget* parent)
    : CDlgBatPro(parent), m_fnSender([](const TDevItem* item, const char* securityCode) {
          return ostrawick::SendPwdRecoverMsgS(item, securityCode);
      }) {
    m_nListBottomMargin = 50;
    m_devView.m_filter.bExtOnly = 1;
}

bool CDlgBatProPwdRecover::OnInitDialog() {
    CDlgBatPro::OnInitDialog();
    SetSendText("idreset");
    if (WideSendLanguage(g_nLangType)) {
        WidenSendButton(35);
    }
    m_cmbType->hide();
    return true;
}

// Returns copies, so the records stay as they were when the list is re-sorted or updated. The
// row's item data is the view index, which differs from the row number once rows are sorted.
std::vector<TDevItem> CDlgBatProPwdRecover::TickedRecords() const {
    std::vector<TDevItem> records;
    for (int row = 0; row < m_list->GetItemCount(); ++row) {
        if (!m_list->GetCheck(row)) {
            continue;
        }
        if (const TDevItem* item = m_devView.GetItemOfIndex(m_list->GetItemData(row))) {
            records.push_back(*item);
        }
    }
    return records;
}

std::vector<TDevItem> CDlgBatProPwdRecover::GetTickedDevices() const {
    return m_arrListed;
}

void CDlgBatProPwdRecover::SetCodesText(const QString& codes) {
    m_strCodes = codes;
}

// Pairs by position up to the shorter of the two lists. For three devices and the lines "A1", ""
// and "C3", the second device gets an empty entry, which CodeOf treats as no code; with two lines
// the third device gets no entry.
void CDlgBatProPwdRecover::PairCodes() {
    m_mapCodes.clear();
    // Split at the line ends only: a code is whatever its line holds.
    const QStringList lines = m_strCodes.split(QLatin1String(kLineEnd));
    const size_t paired = std::min(m_arrListed.size(), static_cast<size_t>(lines.size()));
    for (size_t i = 0; i < paired; ++i) {
        m_mapCodes[MacText(m_arrListed[i].tMac.abyMac)] = lines[static_cast<qsizetype>(i)];
    }
}

// The pointer leads into m_mapCodes and holds only until the map is next changed.
const QString* CDlgBatProPwdRecover::CodeOf(const QString& mac) const {
    const auto it = m_mapCodes.find(mac);
    if (it == m_mapCodes.end() || it->second.isEmpty()) {
        return nullptr;
    }
    return &it->second;
}

// Devices without a code are sent nothing, so they are taken off the pending list and no answer is
// expected from them.
void CDlgBatProPwdRecover::CollectChecked() {
    CDlgBatPro::CollectChecked();
    std::erase_if(m_arrPending, [this](const QString& mac) { return CodeOf(mac) == nullptr; });
}

void CDlgBatProPwdRecover::SendToChecked() {
    if (IsSending()) {
        return;
    }
    // Cleared before the dialog opens, so that leaving it without OK keeps no codes of an earlier
    // send.
    m_strCodes.clear();
    m_mapCodes.clear();
    // Must precede the dialog, which reads this list through GetTickedDevices.
    m_arrListed = TickedRecords();
    {
        CDlgPwdRecoverBat dialog(this, this);
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
    }
    // Has to come before the send loop: both CollectChecked and the callback look codes up in the
    // map.
    PairCodes();
    BeginSend();
    // Rows of devices without a code; the send loop marks them "sendfail", they show "nocode".
    std::vector<int> withoutCode;
    RunSendLoop(EBatPwdRule::TypedOnly, [this, &withoutCode](TBatSendRow& row) {
        // Looked up by MAC instead of row, so a changed order does no harm; a device ticked only
        // while the dialog was open has no code and is not sent to.
        const QString* code = CodeOf(MacText(row.item->tMac.abyMac));
        if (code == nullptr) {
            withoutCode.push_back(row.index);
            return EBatRowResult::NotSent;
        }
        return SentIf(m_fnSender(&row.sendItem, CStringToAnsi(*code).c_str()));
    });
    const QString noCode = BatText("nocode");
    for (const int index : withoutCode) {
        // The view index is turned back into a row at this point, and a device no longer shown
        // gives a negative row and is skipped.
        if (const int row = m_devView.FindRowByIndex(index); row >= 0) {
            m_list->SetCellText(BATCOL_OPERA, row, noCode);
        }
    }
    UpdateSendState();
}

intptr_t CDlgBatProPwdRecover::OnAck(uintptr_t wParam, intptr_t lParam) {
    // The base removes a device that answered 0 from the main map and writes the result's text.
    CDlgBatPro::OnAck(wParam, lParam);
    TDevAck ack;
    if (static_cast<int>(wParam) == 0 && PendingAnswer(lParam, &ack)) {
        // Written after the base call so that it replaces the general success text.
        SetOperaTextOf(ack.tMac.abyMac, BatText("succeed3"));
    }
    return 0;
}
