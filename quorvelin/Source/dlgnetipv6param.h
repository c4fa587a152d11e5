#pragma once
// The IPv6 network parameter dialog: DHCP, or a fixed address, prefix length and gateway of one
// IPv6 device. OK checks the entries, probes a changed address with ICMPv6 and sends the
// parameters; the dialog then waits for the device's answer (see CDlgNetCommon).
#include <cstdint>
#include <string>

#include "dlgnetcommon.h"

class QLineEdit;

class CDlgNetIpv6Param : public CDlgNetCommon {
public:
    static constexpr int IDD = 156;

    // Controls of this dialog (object names).
    static constexpr int IDC_IPV6 = 1077;
    static constexpr int IDC_PREFIX = 1078;
    static constexpr int IDC_GATEWAY6 = 1079;

    // item: the selected device (copied); devMap: the main window's device map.
    CDlgNetIpv6Param(const TDevItem& item, CDevMap* devMap, QWidget* parent = nullptr);
    ~CDlgNetIpv6Param() override;

    bool OnInitDialog() override;

    // The parameters as last read from the controls, and the device's as the dialog opened.
    const TIpv6Param& Ipv6() const { return m_ipv6; }
    const TIpv6Param& Ipv6Init() const { return m_ipv6Init; }

protected:
    void OnOK() override;

private:
    struct TEntered {
        std::string addr;  // the edit texts as typed
        std::string gateway;
        std::string prefix;
    };

    void CreateControls();
    // Reads the controls into m_ipv6; *entered receives the texts and what could be read.
    void ReadParams(TEntered* entered);
    // The checks in order; false after the first refusal has been shown.
    bool CheckParams(const TEntered& entered);

    TIpv6Param m_ipv6;
    TIpv6Param m_ipv6Init;

    QLineEdit* m_pAddr = nullptr;
    QLineEdit* m_pPrefix = nullptr;
    QLineEdit* m_pGateway = nullptr;
};
