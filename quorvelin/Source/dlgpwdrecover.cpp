// The password recovery dialog.
#include "dlgpwdrecover.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <compat/message_box.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "control_texts.h"
#include "devitem_sendcopy.h"
#include "devmap.h"
#include "ostrawick_binding.h"
#include "public.h"
#include "pwdrecover_link.h"
#include "qrcode_encoder.h"
#include "quorvelinapp.h"
#include "text_conversions.h"
#include "urllinkbutton.h"
#include "window_helpers.h"

namespace {

constexpr const char* kLangFile = "PwdReset.xml";

// Side of the QR Code's picture control; a symbol of the recovery address fits at three
// pixels a module.
constexpr int kQrFrameSide = 230;
// Light modules around the symbol on each side.
constexpr int kQuietZone = 4;

// Models whose reset ends with the user logging in to set a new password ("succeed3"), and
// models that take a new password on their local interface ("succeed4"). Both stay listed:
// their reset does not restart them.
constexpr std::string_view kLoginAfterReset[] = {"QDB-2110", "QDB-2120"};
constexpr std::string_view kLocalAfterReset[] = {"QDB-3110", "QDB-3120", "QTH-0384",
                                                 "QFE-360A", "QFE-360B", "QX-2121"};

template <size_t N>
bool OneOf(std::string_view text, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), text) != std::end(names);
}

}  // namespace

CDlgPwdRecover::CDlgPwdRecover(const TDevItem& item, CDevMap* devMap, QWidget* parent)
    : CDlgParent(IDD, parent),
      m_pDevMap(devMap),
      m_fnSender([](const TDevItem* dev, const char* code) {
          return ostrawick::SendPwdRecoverMsgS(dev, code);
      }),
      m_ackSubscription(
          static_cast<uint16_t>(WM_DEV_CMD_ACK),
          [this](uintptr_t wParam, intptr_t lParam) { OnPwdRecoverAck(wParam, lParam); }) {
    std::memcpy(&m_devItem, &item, sizeof(m_devItem));
    CreateControls();
}

CDlgPwdRecover::~CDlgPwdRecover() = default;

void CDlgPwdRecover::CreateControls() {
    auto* codeCaption = Named(new QLabel(this), IDC_CODE_CAPTION);
    m_pCode = Named(new QLineEdit(this), IDC_CODE);
    m_pCode->setReadOnly(true);
    auto* buttonCopy = Named(new QPushButton(this), IDC_COPY);
    auto* mailCaption = Named(new QLabel(this), IDC_MAIL_CAPTION);
    m_pMail = Named(new QLineEdit(this), IDC_MAIL);
    m_pMail->setReadOnly(true);
    m_btnLink = Named(new CUrlLinkButton(this), IDC_LINK);
    auto* command = Named(new QLabel(this), IDC_COMMAND);
    m_pSecurityCode = Named(new QLineEdit(this), IDC_SECURITY_CODE);
    auto* hotline = Named(new QLabel(this), IDC_HOTLINE);
    hotline->setWordWrap(true);
    auto* qrFrame = Named(new QFrame(this), IDC_QRCODE);
    qrFrame->setFrameShape(QFrame::Box);
    qrFrame->setFixedSize(kQrFrameSide, kQrFrameSide);
    m_pQrFrame = qrFrame;
    auto* buttonOk = Named(new QPushButton(this), 1);
    auto* buttonCancel = Named(new QPushButton(this), 2);
    buttonOk->setDefault(true);

    auto* fields = new QGridLayout;
    fields->addWidget(codeCaption, 0, 0);
    fields->addWidget(m_pCode, 0, 1);
    fields->addWidget(buttonCopy, 0, 2);
    fields->addWidget(mailCaption, 1, 0);
    fields->addWidget(m_pMail, 1, 1, 1, 2);
    fields->addWidget(m_btnLink, 2, 0, 1, 3, Qt::AlignLeft);
    fields->addWidget(command, 3, 0);
    fields->addWidget(m_pSecurityCode, 3, 1, 1, 2);
    fields->addWidget(hotline, 4, 0, 1, 3);
    fields->setRowStretch(5, 1);
    fields->setColumnStretch(1, 1);

    auto* top = new QHBoxLayout;
    top->addLayout(fields, 1);
    top->addSpacing(12);
    top->addWidget(qrFrame, 0, Qt::AlignTop);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonOk);
    buttons->addWidget(buttonCancel);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top);
    main->addLayout(buttons);
    main->setSizeConstraint(QLayout::SetFixedSize);

    QObject::connect(buttonCopy, &QPushButton::clicked, this, [this] { OnCopyLink(); });
    QObject::connect(buttonOk, &QPushButton::clicked, this, [this] { OnOK(); });
    QObject::connect(buttonCancel, &QPushButton::clicked, this, [this] { reject(); });
}

bool CDlgPwdRecover::OnInitDialog() {
    CDlgParent::OnInitDialog();

    const TControlText captions[] = {
        {IDC_CODE_CAPTION, "serial"},
        {IDC_MAIL_CAPTION, "mail"},
        {IDC_COPY, "copy"},
        {IDC_LINK, "link"},
        {IDC_COMMAND, "command"},
        {IDC_HOTLINE, "hotline"},
        {1, "idok"},
        {2, "idcancel"},
    };
    LoadDialogTexts(this, m_lang, kLangFile, captions);

    // The whole code is shown.
    const QString code = RecoveryCodeText(m_devItem);
    m_pCode->setText(code);
    m_pCode->setMinimumWidth(m_pCode->fontMetrics().horizontalAdvance(code) + 16);
    m_pCode->setCursorPosition(0);

    const std::string host = GetRecoveryHost();
    m_strLink = QString::fromStdString(
        RecoveryPageAddress(host, TRecoveryPage::Computer, g_nLangType, m_devItem));
    m_strQrText = QString::fromStdString(
        RecoveryPageAddress(host, TRecoveryPage::Phone, g_nLangType, m_devItem));
    m_pMail->setText(Utf8ToCString(FieldText(m_devItem.szMail)));
    m_btnLink->SetUrl(m_strLink);
    m_pSecurityCode->setFocus();

    layout()->activate();
    m_rcQr = m_pQrFrame->geometry();
    BuildQrImage();
    return true;
}

void CDlgPwdRecover::BuildQrImage() {
    m_imgQr = QImage();
    m_nQrSize = 0;
    const std::string text = CStringToAnsi(m_strQrText);
    // The encoder is a large fixed record; it is kept off the UI thread's stack.
    const auto encoder = std::make_unique<CQrCodeEncoder>();
    if (CQrCodeEncoder::EncodeText(text.data(), static_cast<int>(text.size()), encoder.get()) !=
        1) {
        return;  // no picture; everything else works
    }
    // One pixel a module and a quiet zone of four modules on each side.
    const int modules = encoder->Size();
    QImage image(modules + 2 * kQuietZone, modules + 2 * kQuietZone, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (encoder->IsDark(x, y)) {
                image.setPixel(x + kQuietZone, y + kQuietZone, qRgb(0, 0, 0));
            }
        }
    }
    m_imgQr = image;
    m_nQrSize = image.width();
}

QRect CDlgPwdRecover::QrDrawRect() const {
    if (m_imgQr.isNull() || m_nQrSize <= 0) {
        return QRect();
    }
    // The largest whole number of pixels a module that fits, centred in the control.
    const int scale = std::max(1, std::min(m_rcQr.width(), m_rcQr.height()) / m_nQrSize);
    const int side = m_nQrSize * scale;
    return QRect(m_rcQr.left() + (m_rcQr.width() - side) / 2,
                 m_rcQr.top() + (m_rcQr.height() - side) / 2, side, side);
}

void CDlgPwdRecover::paintEvent(QPaintEvent* event) {
    CDlgParent::paintEvent(event);
    const QRect target = QrDrawRect();
    if (target.isEmpty()) {
        return;
    }
    QPainter dc(this);
    dc.setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc.drawImage(target,
                 m_imgQr.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

void CDlgPwdRecover::OnCopyLink() {
    CopyTextToClipboard(m_pCode->text());
}

void CDlgPwdRecover::OnOK() {
    m_ackSubscription.Subscribe();
    // No test is made on the code; an empty code is sent as an empty text.
    const std::string code = CStringToAnsi(m_pSecurityCode->text());
    // Made afresh from the kept record at every OK, so every send carries the same address.
    const TDevItem copy = DevItemForSend(m_devItem);
    if (m_fnSender) {
        m_fnSender(&copy, code.c_str());
    }
}

void CDlgPwdRecover::accept() {
    // Enter sends the code as OK does; only a successful answer ends the dialog.
    OnOK();
}

void CDlgPwdRecover::done(int result) {
    // A dialog that has ended takes no more answers.
    m_ackSubscription.Unsubscribe();
    CDlgParent::done(result);
}

void CDlgPwdRecover::OnPwdRecoverAck(uintptr_t wParam, intptr_t lParam) {
    if (lParam == 0) {
        return;
    }
    TDevAck ack;
    std::memcpy(&ack, reinterpret_cast<const void*>(lParam), sizeof(ack));
    if (MacToText(ack.tMac.abyMac) != MacToText(m_devItem.tMac.abyMac)) {
        return;
    }
    m_ackSubscription.Unsubscribe();

    const int result = static_cast<int>(static_cast<uint32_t>(wParam));
    if (result != 0) {
        // Shown once the answer's handler has returned: the library's thread does not wait.
        MessageBoxLater(this, QString::fromStdString(GetResultText(result)));
        return;
    }

    bool keepListed = false;
    const std::string version = FieldText(m_devItem.szVersion);
    const char* key = SuccessTextKey(GetDevTypeName(m_devItem, g_langPublic.GetText("unknowdev")),
                                     version.c_str(), &keepListed);
    if (!keepListed && m_pDevMap != nullptr) {
        // Listed again when the next search finds it.
        m_pDevMap->RemoveDevice(m_devItem.tMac.abyMac, m_devItem.tIpv6.byIpv6Mode == 1 ? 1 : 0);
    }
    const QString text = QString::fromStdString(m_lang.GetText(key));
    QWidget* owner = parentWidget();
    done(QDialog::Accepted);
    // Shown once the answer's handler has returned: the library's thread does not wait for it.
    MessageBoxLater(owner, text);
}

const char* CDlgPwdRecover::SuccessTextKey(std::string_view displayType, const char* version,
                                           bool* keepListed) {
    if (OneOf(displayType, kLoginAfterReset)) {
        *keepListed = true;
        return "succeed3";
    }
    if (OneOf(displayType, kLocalAfterReset)) {
        *keepListed = true;
        return "succeed4";
    }
    *keepListed = false;
    int a = 0;
    int b = 0;
    int c = 0;
    int d = 0;
    std::sscanf(version, "%d.%d.%d.%d", &a, &b, &c, &d);
    // Versions after 7.1.4.164 (and every 7.x of a family other than VYK) reset to an inactive
    // device; older ones restart with the default password.
    const bool after7_1_4_164 = b > 1 || (b == 1 && c > 4) || (b == 1 && c == 4 && d >= 165);
    const bool vyk = displayType.substr(0, 3) == "VYK";
    if (a > 7 || (a == 7 && (after7_1_4_164 || !vyk))) {
        return "succeed";
    }
    return "succeed2";
}
