#pragma once
// The activation page (tab 6): activates new devices by sending each checked device its first
// password and a mail address (which the device uses for password recovery). It lists only
// devices that are not activated and carry the extended marker; the new password and the mail
// address are the same for every device.
#include "dlgbatpro.h"

class CDlgBatProActive : public CDlgBatPro {
public:
    // The view lists devices not activated (besides those in the abnormal state, which always
    // pass).
    explicit CDlgBatProActive(QWidget* parent = nullptr);

    // The base set-up, the send button "idactive", and the user, mail and new-password groups (a
    // new device has no password to type).
    bool OnInitDialog() override;
    unsigned GetAckMsgId() const override { return WM_DEV_ACTIVE_ACK; }
    // User and mail 23 pixels below the list, the new password and its confirmation 5 pixels
    // below them.
    void RelayoutControls() override;
    // Checks the new password and the mail address, then sends the activation to every checked
    // device, in row order.
    void SendToChecked() override;

    // 1 when the mail address is acceptable, else 0.
    static int CheckMail(const QString& mail);
};
