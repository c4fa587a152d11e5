#pragma once
// The batch page that resets the passwords of several devices with security codes. The send
// button opens the batch recovery codes dialog over the page: it lists the recovery codes of the
// ticked devices in list order, the user exchanges them on the recovery web page for security
// codes and types or pastes those back, one per line in the same order. After OK each listed
// device is sent the code of its line (SendPwdRecoverMsgS of the discovery library). The page
// lists only devices with the extended marker.
//
// The codes go to the devices in the order the dialog listed them, whatever happens to the list
// while the dialog is open (an update that re-sorts it, say). A device without a code (its line
// is empty, or there are fewer lines than devices) is sent nothing and shows "nocode": an empty
// code can only be refused, and a device may count each refusal as a failed attempt. Lines
// beyond the last device are not used.
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "dlgbatpro.h"
#include "dlgpwdrecoverbat.h"

class CDlgBatProPwdRecover : public CDlgBatPro, public CPwdRecoverBatOwner {
public:
    // Sends one device its security code (ANSI code page); nonzero when the command went out.
    using TSender = std::function<int32_t(const TDevItem* item, const char* securityCode)>;

    explicit CDlgBatProPwdRecover(QWidget* parent = nullptr);

    // The base, the send button's text, and only the type filter with check marks: the page has
    // no input group.
    bool OnInitDialog() override;
    unsigned GetAckMsgId() const override { return WM_DEV_CMD_ACK; }
    // Button 1027: the codes dialog; after its OK one code to each listed device that has one.
    void SendToChecked() override;
    // Answer 0 removes the device from the main device map and shows "succeed3"; any other
    // result shows its text.
    intptr_t OnAck(uintptr_t wParam, intptr_t lParam) override;
    // The checked devices that have a code: the devices the send goes to.
    void CollectChecked() override;

    // For the codes dialog: the devices ticked when the send button was pressed, in list order.
    std::vector<TDevItem> GetTickedDevices() const override;
    // The codes text of the dialog's OK.
    void SetCodesText(const QString& codes) override;

    // The codes text of the last OK of the dialog (empty after any other end of it).
    const QString& CodesText() const { return m_strCodes; }
    // The command; SendPwdRecoverMsgS unless a test sets another.
    void SetSender(TSender sender) { m_fnSender = std::move(sender); }

private:
    // The device records of the ticked rows the view finds, in row order.
    std::vector<TDevItem> TickedRecords() const;
    // Gives the listed devices the lines of m_strCodes, in order.
    void PairCodes();
    // The code of the device with this MAC text, or null when it has none (no line, or an empty
    // one).
    const QString* CodeOf(const QString& mac) const;

    QString m_strCodes;
    std::vector<TDevItem> m_arrListed;      // the devices the dialog lists, in its order
    std::map<QString, QString> m_mapCodes;  // MAC text -> security code, after an OK
    TSender m_fnSender;
};
