#pragma once
// The batch page that tells every checked device which registration server to report to (tab
// 10): registration on or off, the server address and its port, sent to each device as one
// SendFalmorSvrPrmMsgS with the 70-byte TFalmorSvrPrm. The batch window lists only devices with
// the extended marker on it.
#include "dlgbatpro.h"

class CDlgBatProFalmor : public CDlgBatPro {
public:
    // The answer of a device that refused the parameters.
    static constexpr int kResultSetFail = 18;

    explicit CDlgBatProFalmor(QWidget* parent = nullptr);
    ~CDlgBatProFalmor() override;

    bool OnInitDialog() override;
    unsigned GetAckMsgId() const override { return WM_DEV_FALMOR_ACK; }
    void RelayoutControls() override;
    void SendToChecked() override;
    intptr_t OnAck(uintptr_t wParam, intptr_t lParam) override;

private:
    // Reads and checks the entries into *prm; the refusal's message is shown.
    bool ReadParams(TFalmorSvrPrm* prm);
};
