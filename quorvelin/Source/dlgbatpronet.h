#pragma once
// The batch page that gives every checked device a new fixed address (tab 8). The user enters a
// start address with its mask and gateway (IPv4) or prefix length and gateway (IPv6); the page
// hands out consecutive addresses of the start's subnet, one per device in row order, passing
// over every address another device of the main list has and, with the ping check on, every
// address that answers a ping. Each device gets one SendNetPrmMsgS. The page works on the
// address family of the batch window.
//
// The pings run away from the UI thread: a device whose candidate address is being pinged
// finishes its row when the ping's result is in, and the pings of the next candidates run
// meanwhile. When the subnet has no address left, the remaining devices are refused with a
// message and keep their rows empty.
#include <memory>

#include "dlgbatpro.h"
#include "netaddr_picker.h"

class CNetProbeRunner;

class CDlgBatProNet : public CDlgBatPro {
public:
    // Echo requests and time-out of the ping check, by family.
    static constexpr int kPingCountV4 = 5;
    static constexpr int kPingTimeoutV4Ms = 400;
    static constexpr int kPingCountV6 = 3;
    static constexpr int kPingTimeoutV6Ms = 200;
    // Most pings running at once.
    static constexpr int kPingLookAhead = 8;

    explicit CDlgBatProNet(QWidget* parent = nullptr);
    ~CDlgBatProNet() override;

    bool OnInitDialog() override;
    unsigned GetAckMsgId() const override { return WM_DEV_NETPRM_ACK; }
    void RelayoutControls() override;
    void ReloadDevices() override;
    void SendToChecked() override;
    intptr_t OnAck(uintptr_t wParam, intptr_t lParam) override;

    // 1: probe each candidate with a ping before it is used; taken from 1033 at every send.
    int m_bPing = 1;

private:
    struct TRun;

    // Reads and checks the entries; the refusal's message is shown. A run with its picker and
    // record template when they pass.
    std::unique_ptr<TRun> ReadIpv4();
    std::unique_ptr<TRun> ReadIpv6();
    EBatRowResult SendRow(TBatSendRow& row);
    // Picks the address of the row's device and sends, or answers Later while a ping runs.
    EBatRowResult PickAndSend();
    void OnProbed(const TNetAddr& addr, ENetProbe result);
    // Whether a device other than this one (whatever its record's family) has the address.
    bool OtherDeviceHas(const TDevItem& device, const TNetAddr& addr) const;
    void LogPick(ENetPickEvent event, const TNetAddr& addr);
    void EndRun();

    std::unique_ptr<TRun> m_pRun;
    std::unique_ptr<CNetProbeRunner> m_pProbes;
};
