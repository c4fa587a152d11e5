// The search settings dialog.
#include "dlgbroadset.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <compat/message_box.h>

#include "control_texts.h"
#include "ipaddressedit.h"
#include "quorvelinapp.h"

namespace {

constexpr const char* kLangFile = "BroadSet.xml";
constexpr const char* kEntryTimed = "BroadTimingDetect";
constexpr const char* kEntryBegin = "BroadAddrBegin";
constexpr const char* kEntryEnd = "BroadAddrEnd";

QString Id(int id) {
    return QString::number(id);
}

}  // namespace

// The dialog works on its own copy, m_param, and leaves the caller's record alone until OnOK has
// passed its checks. A null param is accepted: the dialog then starts from the defaults of
// TBroadSetParam, and OnOK writes the settings only.
CDlgBroadSet::CDlgBroadSet(TBroadSetParam* param, QWidget* parent)
    : CDlgParent(IDD, parent), m_pParam(param) {
    if (m_pParam != nullptr) {
        m_param = *m_pParam;
    }
    CreateControls();
}

CDlgBroadSet::~CDlgBroadSet() = default;

void CDlgBroadSet::CreateControls() {
    auto* labelTimed = Named(new QLabel(this), 1082);
    m_pChkTimed = Named(new QCheckBox(this), 1066);
    auto* labelBroadcast = Named(new QLabel(this), 1083);
    m_pChkBroadcast = Named(new QCheckBox(this), 1064);
    // The broadcast row is display only: it is disabled here, unchecked in OnInitDialog, and OnOK
    // does not read it.
    labelBroadcast->setEnabled(false);
    m_pChkBroadcast->setEnabled(false);

    auto* groupUnicast = Named(new QGroupBox(this), 1084);
    // The check box sits in the frame but is not added to m_groupRange, so it stays usable while
    // the range is off and can switch it on again.
    m_pChkUnicast = Named(new QCheckBox(groupUnicast), 1065);
    auto* labelBegin = Named(new QLabel(groupUnicast), 1069);
    auto* labelEnd = Named(new QLabel(groupUnicast), 1070);
    m_pIpBegin = Named(new CIpAddressEdit(groupUnicast), 1067);
    m_pIpEnd = Named(new CIpAddressEdit(groupUnicast), 1068);

    auto* buttonOk = Named(new QPushButton(this), 1);
    auto* buttonCancel = Named(new QPushButton(this), 2);
    buttonOk->setDefault(true);

    auto* top = new QGridLayout;
    top->addWidget(labelTimed, 0, 0);
    top->addWidget(m_pChkTimed, 0, 1);
    top->addWidget(labelBroadcast, 1, 0);
    top->addWidget(m_pChkBroadcast, 1, 1);
    top->setColumnStretch(1, 1);

    auto* range = new QGridLayout(groupUnicast);
    range->addWidget(m_pChkUnicast, 0, 0, 1, 2);
    range->addWidget(labelBegin, 1, 0);
    range->addWidget(m_pIpBegin, 1, 1);
    range->addWidget(labelEnd, 2, 0);
    range->addWidget(m_pIpEnd, 2, 1);
    range->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonOk);
    buttons->addWidget(buttonCancel);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addWidget(groupUnicast);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    QObject::connect(buttonOk, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(buttonCancel, &QPushButton::clicked, this, [this] { reject(); });
    // clicked() follows a user's action but not setChecked(), so OnInitDialog has to bring the
    // range controls into line itself.
    QObject::connect(m_pChkUnicast, &QCheckBox::clicked, this, [this] { OnUnicastCheck(); });
}

bool CDlgBroadSet::OnInitDialog() {
    CDlgParent::OnInitDialog();

    const TControlText captions[] = {
        {1082, "timedetect"}, {1066, "chktimedetect"}, {1083, "broadcast"}, {1064, "chkbroadcast"},
        {1069, "beginIP"},    {1070, "endIP"},         {1, "idok"},         {2, "idcancel"},
        {1084, "unicast"},
    };
    LoadDialogTexts(this, m_lang, kLangFile, captions);

    // The range group is measured once the layout has placed its members.
    layout()->activate();
    m_groupRange.SetOwner(this);
    // The lookup goes by object name, so each of these ids must match the one given to Named() in
    // CreateControls. findChild also searches inside the group box.
    for (int id : {1069, 1070, 1067, 1068}) {
        m_groupRange.AddCtrl(findChild<QWidget*>(Id(id)));
    }

    m_pChkBroadcast->setChecked(false);

    // For this switch the stored setting wins; the value in the caller's record is just the
    // default handed to GetInt.
    m_param.bTimedSearch =
        static_cast<uint32_t>(theApp.GetInt(kEntryTimed, static_cast<int>(m_param.bTimedSearch)));
    m_pChkTimed->setChecked(m_param.bTimedSearch != 0);
    m_pChkUnicast->setChecked(m_param.bRangeOn != 0);

    // Addresses are stored as 32-bit integers; the cast keeps every bit of the address.
    if (m_param.dwRangeBegin == 0) {
        // Addresses go the other way round: a nonzero address in the record wins, and the setting
        // fills in only where the record has 0, meaning not set.
        m_param.dwRangeBegin = static_cast<uint32_t>(theApp.GetInt(kEntryBegin, 0));
    }
    if (m_param.dwRangeEnd == 0) {
        m_param.dwRangeEnd = static_cast<uint32_t>(theApp.GetInt(kEntryEnd, 0));
    }
    m_pIpBegin->SetAddress(m_param.dwRangeBegin);
    m_pIpEnd->SetAddress(m_param.dwRangeEnd);

    m_groupRange.EnableWindow(m_param.bRangeOn != 0);
    return true;
}

void CDlgBroadSet::OnUnicastCheck() {
    m_groupRange.EnableWindow(m_pChkUnicast->isChecked());
}

uint32_t CDlgBroadSet::GetRangeLimit() {
    const int limit = theApp.GetInt(kRangeLimitEntry, static_cast<int>(kDefaultRangeLimit));
    // A setting of 0 or below cannot serve as a limit and falls back to the default, so -5 gives
    // 65536.
    return limit > 0 ? static_cast<uint32_t>(limit) : kDefaultRangeLimit;
}

void CDlgBroadSet::OnOK() {
    // The input is gathered in a local copy, so a refusal can return at any point with m_param and
    // the caller's record unchanged.
    TBroadSetParam param = m_param;
    param.bTimedSearch = m_pChkTimed->isChecked() ? 1 : 0;
    param.bRangeOn = m_pChkUnicast->isChecked() ? 1 : 0;
    m_pIpBegin->GetAddress(&param.dwRangeBegin);
    m_pIpEnd->GetAddress(&param.dwRangeEnd);

    auto refuse = [this](const QString& message) {
        compat::MessageBoxText(this, message, windowTitle(),
                               compat::MB_OK | compat::MB_ICONWARNING);
    };
    // The zero tests must come before the swap below: with the end left at 0, swapping first would
    // move the 0 to the beginning and the message would name the wrong field.
    if (param.bRangeOn == 1) {
        if (param.dwRangeBegin == 0) {
            refuse(QString::fromStdString(m_lang.GetText("beginiperror")));
            return;
        }
        if (param.dwRangeEnd == 0) {
            refuse(QString::fromStdString(m_lang.GetText("endiperror")));
            return;
        }
    }
    if (param.dwRangeBegin > param.dwRangeEnd) {
        std::swap(param.dwRangeBegin, param.dwRangeEnd);
    }
    if (param.bRangeOn == 1) {
        // The scan probes every address of the range in turn; a range that would take it hours
        // per pass (or reach far outside the local network) is refused.
        const uint64_t count = uint64_t{param.dwRangeEnd} - param.dwRangeBegin + 1;
        const uint32_t limit = GetRangeLimit();
        if (count > limit) {
            // The translated text names the limit with its one "%d"; it is filled by replacing
            // that mark, never used as a format.
            QString message = QString::fromStdString(m_lang.GetText("rangetoolarge"));
            message.replace(QLatin1String("%d"), QString::number(limit));
            refuse(message);
            return;
        }
    }

    m_param = param;
    if (m_pParam != nullptr) {
        *m_pParam = param;
    }
    theApp.WriteInt(kEntryTimed, static_cast<int>(param.bTimedSearch));
    theApp.WriteInt(kEntryBegin, static_cast<int>(param.dwRangeBegin));
    theApp.WriteInt(kEntryEnd, static_cast<int>(param.dwRangeEnd));
    // The base version is called by name because this class's accept() leads back to OnOK and
    // would recurse without end.
    QDialog::accept();
}

void CDlgBroadSet::accept() {
    // Every way of confirming the dialog goes through the checks of OK.
    OnOK();
}
