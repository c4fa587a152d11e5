// What the network parameter dialogs share.
#include "dlgnetcommon.h"

#include <QApplication>
#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <compat/message_box.h>

#include <utility>

#include "devmap.h"
#include "jov/jovlog.h"
#include "netprm_answer.h"
#include "ostrawick_binding.h"
#include "public.h"
#include "quorvelinapp.h"
#include "text_conversions.h"
#include "window_helpers.h"

namespace {

constexpr const char* kLangFile = "NetModify.xml";
constexpr const char* kBatchLangFile = "BatchPro.xml";

// Space between the lowest group and the note: English texts are shorter.
constexpr int kBottomGapEnglish = 3;
constexpr int kBottomGapOther = 12;

// Requests and time-out of the echo probe of a changed address.
constexpr int kProbeCount = 3;
constexpr int kProbeTimeoutMs = 200;

}  // namespace

// The callback captures this, so the subscription must not outlive the dialog. Unsubscribe() is
// therefore called from the destructor as well as from done() and OnNetPrmAck, and has to bear
// repeated calls.
CDlgNetCommon::CDlgNetCommon(int nIDTemplate, const TDevItem& item, CDevMap* devMap, bool bIpv6,
                             QWidget* parent)
    : CDlgParent(nIDTemplate, parent),
      m_devItem(item),
      m_pDevMap(devMap),
      m_bIpv6(bIpv6),
      m_ackSubscription(
          static_cast<uint16_t>(WM_DEV_NETPRM_ACK),
          [this](uintptr_t wParam, intptr_t lParam) { OnNetPrmAck(wParam, lParam); }) {}

CDlgNetCommon::~CDlgNetCommon() {
    Unsubscribe();
}

// Stacks the dialog from top to bottom: device header, the caller's groups in the given order,
// login, gap, note and buttons. It must run before InitCommon, which fills these controls and uses
// m_pBottomGap.
void CDlgNetCommon::CreateFrame(std::initializer_list<QWidget*> groups) {
    auto* header = new QGridLayout;
    const std::pair<int, int> rows[] = {{IDC_DEVNAME_CAPTION, IDC_DEVNAME},
                                        {IDC_MAC_CAPTION, IDC_MAC},
                                        {IDC_DEVTYPE_CAPTION, IDC_DEVTYPE}};
    for (int i = 0; i < 3; ++i) {
        header->addWidget(Named(new QLabel(this), rows[i].first), i, 0);
        header->addWidget(Named(new QLabel(this), rows[i].second), i, 1);
    }
    header->setColumnStretch(1, 1);

    auto* login = Named(new QGroupBox(this), IDC_GRP_LOGIN);
    auto* userCaption = Named(new QLabel(login), IDC_USER_CAPTION);
    auto* user = Named(new QLineEdit(login), IDC_USER);
    auto* pwdCaption = Named(new QLabel(login), IDC_PWD_CAPTION);
    auto* pwd = Named(new QLineEdit(login), IDC_PWD);
    // The user name is fixed: InitCommon fills it in and the user can only read it.
    user->setEnabled(false);
    pwd->setEchoMode(QLineEdit::Password);
    auto* loginGrid = new QGridLayout(login);
    loginGrid->addWidget(userCaption, 0, 0);
    loginGrid->addWidget(user, 0, 1);
    loginGrid->addWidget(pwdCaption, 1, 0);
    loginGrid->addWidget(pwd, 1, 1);
    loginGrid->setColumnStretch(1, 1);

    auto* note = Named(new QLabel(this), IDC_NOTE);
    note->setWordWrap(true);
    auto* ok = Named(new QPushButton(this), 1);
    auto* cancel = Named(new QPushButton(this), 2);
    ok->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);

    auto* main = new QVBoxLayout(this);
    main->addLayout(header);
    for (QWidget* group : groups) {
        main->addWidget(group);
    }
    main->addWidget(login);
    // The spacer is kept in a member because InitCommon sets its final height from the language.
    m_pBottomGap = new QSpacerItem(0, kBottomGapEnglish, QSizePolicy::Minimum, QSizePolicy::Fixed);
    main->addItem(m_pBottomGap);
    main->addWidget(note);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    // The frame and its contents are gathered in one group so that InitCommon can hide the whole
    // login when the device does not ask for it.
    for (QWidget* ctrl : {static_cast<QWidget*>(login), static_cast<QWidget*>(userCaption),
                          static_cast<QWidget*>(user), static_cast<QWidget*>(pwdCaption),
                          static_cast<QWidget*>(pwd)}) {
        m_grpLogin.AddCtrl(ctrl);
    }
    for (QWidget* ctrl :
         {static_cast<QWidget*>(note), static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel)}) {
        m_grpBottom.AddCtrl(ctrl);
    }

    QObject::connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

// Builds the frame with the DHCP choice and three rows for the widgets passed in. Adding those
// widgets to the grid makes them children of the frame, whatever parent they had before.
QGroupBox* CDlgNetCommon::CreateAddressGroup(QWidget* address, QWidget* second, QWidget* gateway) {
    auto* box = Named(new QGroupBox(this), IDC_GRP_ADDRESS);
    m_pDhcpOn = Named(new QRadioButton(box), IDC_DHCP_ON);
    m_pDhcpOff = Named(new QRadioButton(box), IDC_DHCP_OFF);
    auto* choice = new QButtonGroup(this);
    choice->addButton(m_pDhcpOn);
    choice->addButton(m_pDhcpOff);
    auto* grid = new QGridLayout(box);
    grid->addWidget(m_pDhcpOn, 0, 0, 1, 2);
    grid->addWidget(m_pDhcpOff, 1, 0, 1, 2);
    const std::pair<int, QWidget*> rows[] = {
        {IDC_ADDR_CAPTION, address}, {IDC_MASK_CAPTION, second}, {IDC_GATEWAY_CAPTION, gateway}};
    for (int i = 0; i < 3; ++i) {
        auto* caption = Named(new QLabel(box), rows[i].first);
        // Grid rows 0 and 1 hold the two radio buttons, so the address lands in row 2 and the
        // gateway in row 4.
        grid->addWidget(caption, i + 2, 0);
        grid->addWidget(rows[i].second, i + 2, 1);
        m_grpAddress.AddCtrl(caption);
    }
    for (const auto& row : rows) {
        m_grpAddress.AddCtrl(row.second);
    }
    grid->setColumnStretch(1, 1);
    // The choice sits in the frame and stays enabled, so neither the frame nor the choice is a
    // member of the address rows: disabling the frame would disable the choice too.
    QObject::connect(m_pDhcpOn, &QRadioButton::clicked, this, [this] { OnDhcpOn(); });
    QObject::connect(m_pDhcpOff, &QRadioButton::clicked, this, [this] { OnDhcpOff(); });
    return box;
}

void CDlgNetCommon::OnDhcpOn() {
    m_grpAddress.EnableWindow(false);
}

void CDlgNetCommon::OnDhcpOff() {
    m_grpAddress.EnableWindow(true);
}

// Sets the choice from code. setChecked() does not emit clicked(), so OnDhcpOn and OnDhcpOff do
// not run and the rows are switched here.
void CDlgNetCommon::ShowDhcp(bool bDhcp) {
    (bDhcp ? m_pDhcpOn : m_pDhcpOff)->setChecked(true);
    m_grpAddress.EnableWindow(!bDhcp);
}

// Fills the texts and device data into controls that must already exist. The captions of the
// address and mask rows are not set here, so a dialog using those rows has to supply them.
void CDlgNetCommon::InitCommon() {
    m_lang.Load(kLangFile, g_nLangType);
    setWindowTitle(Text("title"));
    SetCaption(IDC_DEVNAME_CAPTION, "devicename");
    SetCaption(IDC_DEVTYPE_CAPTION, "devietype");
    Ctrl<QLabel>(IDC_MAC_CAPTION)->setText(QStringLiteral("MAC"));
    SetCaption(IDC_USER_CAPTION, "user");
    SetCaption(IDC_PWD_CAPTION, "pwd");
    SetCaption(IDC_GRP_ADDRESS, "deviceaddr");
    SetCaption(IDC_DHCP_ON, "opendhcp");
    SetCaption(IDC_DHCP_OFF, "closedhcp");
    SetCaption(IDC_GATEWAY_CAPTION, "gateway");
    SetCaption(IDC_NOTE, "prompt");
    SetCaption(1, "idok");
    SetCaption(2, "idcancel");

    Ctrl<QLabel>(IDC_DEVNAME)->setText(Utf8ToCString(FieldText(m_devItem.szDevName)));
    Ctrl<QLabel>(IDC_MAC)->setText(QString::fromStdString(MacToText(m_devItem.tMac.abyMac)));
    Ctrl<QLabel>(IDC_DEVTYPE)
        ->setText(
            QString::fromStdString(GetDevTypeName(m_devItem, g_langPublic.GetText("unknowdev"))));
    // The name is set even if the login is about to be hidden, because SendNetPrm reads both edits
    // in either case.
    Ctrl<QLineEdit>(IDC_USER)->setText(QString::fromLatin1(kUser));

    // Only an extended device asks for the login; the others take "admin" and no password.
    m_bAskLogin = m_devItem.wExtMark == DEV_EXT_MARK ? 1 : 0;
    m_grpLogin.ShowWindow(m_bAskLogin != 0);

    // Language type 1 gets the gap of 3 pixels, any other value the gap of 12.
    m_pBottomGap->changeSize(0, g_nLangType == 1 ? kBottomGapEnglish : kBottomGapOther,
                             QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer already in a layout does not announce its new size; without this call the layout
    // could keep the old height.
    layout()->invalidate();
}

void CDlgNetCommon::accept() {
    // Every way of confirming the dialog goes through the checks of OK.
    OnOK();
}

// QDialog's reject() ends here as well, so cancelling stops the wait for an answer just as success
// does.
void CDlgNetCommon::done(int result) {
    // The window closes: no answer is waited for any more.
    Unsubscribe();
    CDlgParent::done(result);
}

QString CDlgNetCommon::Text(const char* key) const {
    return QString::fromStdString(m_lang.GetText(key));
}

void CDlgNetCommon::SetCaption(int id, const char* key) {
    const TControlText caption[] = {{id, key}};
    SetControlTexts(this, m_lang, caption);
}

// The class is derived from the type's name, not from a number; a type without a name goes in
// under the translated text for unknown devices.
int CDlgNetCommon::DevClass() const {
    return GetDevClass(GetDevTypeName(m_devItem, g_langPublic.GetText("unknowdev")));
}

// Passes at once for a device that does not ask for a login. Otherwise both fields must hold text;
// the user gets a message before false is returned.
bool CDlgNetCommon::CheckLogin() {
    if (m_bAskLogin != 0 && (Ctrl<QLineEdit>(IDC_USER)->text().isEmpty() ||
                             Ctrl<QLineEdit>(IDC_PWD)->text().isEmpty())) {
        Refuse("noempty", false);
        return false;
    }
    return true;
}

void CDlgNetCommon::Refuse(const char* key, bool bWarning, QWidget* focus) {
    compat::MessageBoxText(this, Text(key), QApplication::applicationDisplayName(),
                           compat::MB_OK | (bWarning ? compat::MB_ICONWARNING : 0u));
    // The focus is set after the message, so the user comes back to the field in question; a null
    // focus leaves it where it was.
    if (focus != nullptr) {
        focus->setFocus();
    }
}

int CDlgNetCommon::ProbeAddress(const char* address, int ipv6) {
    return ProbeNetAddress(address, ipv6, kProbeCount, kProbeTimeoutMs);
}

void CDlgNetCommon::Subscribe() {
    m_ackSubscription.Subscribe();
}

void CDlgNetCommon::Unsubscribe() {
    m_ackSubscription.Unsubscribe();
}

// Sends the change with the login taken from the edits and returns the send result for the caller
// to judge. The device's own answer comes separately, through OnNetPrmAck, and only while
// subscribed.
int CDlgNetCommon::SendNetPrm(const TNetPrmInfo& prm, const uint32_t* ipv6Words) {
    // The converted strings are held in locals so that the c_str() pointers stay valid throughout
    // the send call.
    const std::string user = CStringToAnsi(Ctrl<QLineEdit>(IDC_USER)->text());
    const std::string pwd = CStringToAnsi(Ctrl<QLineEdit>(IDC_PWD)->text());
    const int result =
        ostrawick::SendNetPrmMsgS(&m_devItem, user.c_str(), pwd.c_str(), &prm, ipv6Words);
    JovPrintf(1, 0, "修改参数修改发送:%d\n", result);
    return result;
}

void CDlgNetCommon::OnNetPrmAck(uintptr_t wParam, intptr_t lParam) {
    const auto* ack = reinterpret_cast<const TDevAck*>(lParam);
    if (ack == nullptr) {
        return;
    }
    uint8_t mac[6];
    // The address is copied bytewise from its offset, so this read does not depend on the
    // alignment of the record.
    std::memcpy(mac, reinterpret_cast<const char*>(ack) + offsetof(TDevAck, tMac), sizeof(mac));
    // Answers of other devices arrive under the same message. They are dropped and the dialog
    // stays subscribed, still waiting for its own device.
    if (MacToText(mac) != MacToText(m_devItem.tMac.abyMac)) {
        return;
    }
    // The first answer of this device settles the request; a repeated one is no longer handled.
    // After a failure the dialog stays open, so another attempt needs Subscribe() again.
    Unsubscribe();

    // Only the low 32 bits carry the result, read as a signed number: 0xFFFFFFFF becomes -1 even
    // where wParam is 64 bits wide.
    const int result = static_cast<int>(static_cast<uint32_t>(wParam));
    if (result != 0) {
        MessageBoxLater(this, QString::fromStdString(GetResultText(result)));
        return;
    }

    // Success. A device that is no longer listed still gets the text of success.
    std::string text = GetResultText(0);
    if (SettleNetChange(m_pDevMap, mac, m_bIpv6 ? 1 : 0) == ENetChangeListing::KeptListed) {
        // Such a device keeps its listing; it reports the change itself.
        CLangXml batch;
        batch.Load(kBatchLangFile, g_nLangType);
        text = batch.GetText("sucessedSSH");
    }
    // The message of success appears after this dialog has closed, so it needs the parent as its
    // owner. The parent is fetched before done(), and nothing of the dialog is used afterwards.
    QWidget* owner = parentWidget();
    // done() is called directly because accept() would lead to OnOK and start the checks again.
    done(QDialog::Accepted);
    MessageBoxLater(owner, QString::fromStdString(text));
}
