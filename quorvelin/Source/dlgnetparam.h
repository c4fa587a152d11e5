#pragma once
// The IPv4 network parameter dialog: DHCP or a fixed address, mask and gateway of one device
// and, where the device offers it, the registration platform it reports to. OK checks the
// entries, probes a changed address and sends the parameters; the dialog then waits for the
// device's answer (see CDlgNetCommon).
#include <cstdint>

#include "dlgnetcommon.h"

class CIpAddressEdit;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QRadioButton;

class CDlgNetParam : public CDlgNetCommon {
public:
    static constexpr int IDD = 103;

    // Controls of this dialog (object names).
    static constexpr int IDC_IP = 1046;
    static constexpr int IDC_MASK = 1047;
    static constexpr int IDC_GATEWAY = 1048;
    static constexpr int IDC_GRP_PLATFORM = 1087;
    static constexpr int IDC_PLATFORM = 1049;
    static constexpr int IDC_LOAD_BALANCE = 1050;
    static constexpr int IDC_PLAT_BY_IP = 1051;
    static constexpr int IDC_PLAT_BY_DOMAIN = 1052;
    static constexpr int IDC_PLAT_IP = 1053;
    static constexpr int IDC_PLAT_DOMAIN = 1054;
    static constexpr int IDC_PORT_CAPTION = 1063;
    static constexpr int IDC_PORT = 1055;

    // item: the selected device (copied); devMap: the main window's device map.
    CDlgNetParam(const TDevItem& item, CDevMap* devMap, QWidget* parent = nullptr);
    ~CDlgNetParam() override;

    bool OnInitDialog() override;

    void OnPlatformCheck();
    void OnLoadBalanceCheck();
    void OnPlatformIp();
    void OnPlatformDomain();

    // The record as last read from the controls, and as the dialog opened.
    const TNetPrmInfo& NetPrm() const { return m_netPrm; }
    const TNetPrmInfo& NetPrmInit() const { return m_netPrmInit; }

protected:
    void OnOK() override;

private:
    void CreateControls();
    // Reads the controls into m_netPrm.
    void ReadParams();
    // The checks in order; false after the first refusal has been shown.
    bool CheckParams();
    // Whether the platform may be changed on this device.
    bool PlatformLocked() const;

    CCtrlGroup m_grpPlatform;
    TNetPrmInfo m_netPrm;
    TNetPrmInfo m_netPrmInit;

    CIpAddressEdit* m_pIp = nullptr;
    CIpAddressEdit* m_pMask = nullptr;
    CIpAddressEdit* m_pGateway = nullptr;
    QCheckBox* m_pPlatform = nullptr;
    QCheckBox* m_pLoadBalance = nullptr;
    QRadioButton* m_pPlatByIp = nullptr;
    QRadioButton* m_pPlatByDomain = nullptr;
    CIpAddressEdit* m_pPlatIp = nullptr;
    QLineEdit* m_pPlatDomain = nullptr;
    QLineEdit* m_pPort = nullptr;
};
