#pragma once
// The password page (tab 3): changes the password of every checked device to one new password,
// given the current password as typed (a password saved with a device is not used). It lists
// only devices with the extended marker.
#include "dlgbatpro.h"

class CDlgBatProPwd : public CDlgBatPro {
public:
    using CDlgBatPro::CDlgBatPro;

    // The base set-up, the send button "idmodify", and the user, password and new-password
    // groups.
    bool OnInitDialog() override;
    unsigned GetAckMsgId() const override { return WM_DEV_NEWPWD_ACK; }
    // User and current password 23 pixels below the list, the new password and its
    // confirmation 5 pixels below them.
    void RelayoutControls() override;
    // Checks the new password, then sends the change to every checked device, in row order.
    void SendToChecked() override;
};
