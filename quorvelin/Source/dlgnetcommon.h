#pragma once
// What the IPv4 and the IPv6 network parameter dialogs share: the device shown at the top, the
// login group (user and password, offered by extended devices only), the note and the buttons,
// the probe of a new address, sending the parameters through the discovery library and the wait
// for the device's answer (message 2034 through the subscriber registry), with what a
// successful answer does to the main window's device map.
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "ack_subscription.h"
#include "control_texts.h"
#include "ctrlgroup.h"
#include "devitem.h"
#include "dlgparent.h"
#include "langxml.h"
#include "netaddr_probe.h"

class QGroupBox;
class QRadioButton;
class QSpacerItem;
class CDevMap;

class CDlgNetCommon : public CDlgParent {
public:
    // Controls both dialogs have (object names).
    static constexpr int IDC_DEVNAME_CAPTION = 1057;
    static constexpr int IDC_MAC_CAPTION = 1058;
    static constexpr int IDC_DEVTYPE_CAPTION = 1059;
    static constexpr int IDC_DEVNAME = 1062;
    static constexpr int IDC_MAC = 1060;
    static constexpr int IDC_DEVTYPE = 1061;
    static constexpr int IDC_GRP_ADDRESS = 1084;
    static constexpr int IDC_DHCP_ON = 1041;
    static constexpr int IDC_DHCP_OFF = 1042;
    static constexpr int IDC_ADDR_CAPTION = 1043;
    static constexpr int IDC_MASK_CAPTION = 1044;
    static constexpr int IDC_GATEWAY_CAPTION = 1045;
    static constexpr int IDC_GRP_LOGIN = 1088;
    static constexpr int IDC_USER_CAPTION = 1017;
    static constexpr int IDC_USER = 1016;
    static constexpr int IDC_PWD_CAPTION = 1023;
    static constexpr int IDC_PWD = 1018;
    static constexpr int IDC_NOTE = 1056;

    // The user name every command carries.
    static constexpr const char* kUser = "admin";

    // Device classes whose address is never taken by DHCP (nor, in the IPv4 dialog, their
    // registration platform changed).
    static constexpr int kFixedClasses = 0x26;

    ~CDlgNetCommon() override;

    // Message 2034 (wParam the result code, lParam the TDevAck). An answer for another device
    // is ignored. Otherwise the wait ends: a failure shows its result text and the dialog stays
    // open; success removes the device from the device map (a device of protocol version 2
    // stays listed), ends the dialog with OK and then shows the result.
    void OnNetPrmAck(uintptr_t wParam, intptr_t lParam);

    // 1041 disables the address rows, 1042 enables them; the choice itself stays enabled.
    void OnDhcpOn();
    void OnDhcpOff();

    const TDevItem& GetDevItem() const { return m_devItem; }
    // True when the login group is shown and user name and password are required.
    bool IsAskLogin() const { return m_bAskLogin != 0; }
    // True while the dialog is subscribed to the answer.
    bool IsWaitingForAnswer() const { return m_ackSubscription.IsSubscribed(); }

protected:
    // devMap: the main window's device map (may be null: nothing is looked up or removed).
    CDlgNetCommon(int nIDTemplate, const TDevItem& item, CDevMap* devMap, bool bIpv6,
                  QWidget* parent);

    // Creates the shared controls and stacks the dialog top to bottom: the device, the given
    // groups, the login group, the note and the buttons. OK runs OnOK, Cancel ends the dialog.
    void CreateFrame(std::initializer_list<QWidget*> groups);

    // The address group 1084: the DHCP choice 1041 and 1042, then the captions 1043 to 1045
    // before the three given controls, which the group takes as its children. Its rows (not the
    // choice) form m_grpAddress.
    QGroupBox* CreateAddressGroup(QWidget* address, QWidget* second, QWidget* gateway);

    // The shared part of OnInitDialog: texts of "NetModify.xml", the device shown, "admin" in
    // the user edit, the login group shown only for an extended device, and the spacing of the
    // bottom group by language.
    void InitCommon();

    // Ticks DHCP or the fixed address and enables the address rows for a fixed address only.
    void ShowDhcp(bool bDhcp);

    // OK: checks, probes and sends; the dialog stays open waiting for the answer.
    virtual void OnOK() = 0;
    void accept() override;
    void done(int result) override;

    QString Text(const char* key) const;
    void SetCaption(int id, const char* key);
    template <typename T = QWidget>
    T* Ctrl(int id) const {
        return findChild<T*>(QString::number(id));
    }

    // Class bits of the device's display type.
    int DevClass() const;

    // User name and password required but one of them empty: refused ("noempty").
    bool CheckLogin();
    // Shows the text of key with the warning icon or none, then gives focus (when not null).
    void Refuse(const char* key, bool bWarning, QWidget* focus = nullptr);
    // Whether the probe (SetNetAddressProbe) finds the address answering: 3 requests of 200 ms
    // each, blocking the dialog for at most about 2 s.
    static int ProbeAddress(const char* address, int ipv6);

    void Subscribe();
    void Unsubscribe();

    // Sends the record with the user and the password of the login group; traces the result
    // and returns it (0 when the library or its entry is missing).
    int SendNetPrm(const TNetPrmInfo& prm, const uint32_t* ipv6Words);

    CDevMap* DevMap() const { return m_pDevMap; }

    TDevItem m_devItem;
    CLangXml m_lang;
    CCtrlGroup m_grpAddress;
    CCtrlGroup m_grpLogin;
    CCtrlGroup m_grpBottom;
    int32_t m_bAskLogin = 0;
    QRadioButton* m_pDhcpOn = nullptr;
    QRadioButton* m_pDhcpOff = nullptr;

private:
    CDevMap* m_pDevMap;
    bool m_bIpv6;
    QSpacerItem* m_pBottomGap = nullptr;
    CAckSubscription m_ackSubscription;  // to 2034 from OK until the answer or the end
};
