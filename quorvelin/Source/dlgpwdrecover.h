#pragma once
// The password recovery dialog for one device: its recovery code and bound mail address, the
// maker's recovery web page as a link and, for a phone, as a QR Code. The user exchanges code
// and mail on that page for a security code, types it here and presses OK; the dialog sends it
// to the device (SendPwdRecoverMsgS) and waits for the answer (WM_DEV_CMD_ACK, 2028). A failure
// shows its result text and the dialog stays open for another code; a success ends the dialog
// and shows the success text for the device's model and version.
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ack_subscription.h"
#include "devitem.h"
#include "dlgparent.h"
#include "langxml.h"

class QLineEdit;
class QPaintEvent;
class CDevMap;
class CUrlLinkButton;

class CDlgPwdRecover : public CDlgParent {
public:
    static constexpr int IDD = 134;

    // Control ids (object names).
    static constexpr int IDC_CODE_CAPTION = 1034;
    static constexpr int IDC_CODE = 1035;
    static constexpr int IDC_MAIL_CAPTION = 1021;
    static constexpr int IDC_MAIL = 1036;
    static constexpr int IDC_COPY = 1040;
    static constexpr int IDC_LINK = 1080;
    static constexpr int IDC_COMMAND = 1038;
    static constexpr int IDC_SECURITY_CODE = 1033;
    static constexpr int IDC_HOTLINE = 1039;
    static constexpr int IDC_QRCODE = 1079;

    // Sends the security code to the device (the copy of its record made for the send); the
    // discovery library's SendPwdRecoverMsgS unless a test sets another.
    using TSender = std::function<int32_t(const TDevItem* item, const char* securityCode)>;

    // item is copied. devMap is the main window's device map, from which a device that was
    // reset is removed (none: nothing is removed); it must outlive the dialog.
    CDlgPwdRecover(const TDevItem& item, CDevMap* devMap, QWidget* parent = nullptr);
    ~CDlgPwdRecover() override;
    CDlgPwdRecover(const CDlgPwdRecover&) = delete;
    CDlgPwdRecover& operator=(const CDlgPwdRecover&) = delete;

    // Texts, the code, the mail, both recovery addresses and the QR Code.
    bool OnInitDialog() override;

    // Button 1040: the recovery code onto the clipboard.
    void OnCopyLink();

    // Button 1: subscribes to the answer and sends the security code. The dialog stays open.
    void OnOK();

    // The answer (2028): wParam is the result, lParam the TDevAck. Answers of other devices are
    // ignored.
    void OnPwdRecoverAck(uintptr_t wParam, intptr_t lParam);

    // The language key of the text a successful reset shows, by the device's display type and
    // version; *keepListed tells whether the device stays in the device list.
    static const char* SuccessTextKey(std::string_view displayType, const char* version,
                                      bool* keepListed);

    void SetSender(TSender sender) { m_fnSender = std::move(sender); }

    const QString& GetLink() const { return m_strLink; }
    const QString& GetQrText() const { return m_strQrText; }
    // The QR Code as drawn: one pixel a module with a quiet zone of four modules; null when the
    // text could not be encoded.
    const QImage& GetQrImage() const { return m_imgQr; }
    // The picture control's rectangle and the square the QR Code is drawn into.
    const QRect& GetQrRect() const { return m_rcQr; }
    QRect QrDrawRect() const;

protected:
    void accept() override;
    void done(int result) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void CreateControls();
    void BuildQrImage();

    CUrlLinkButton* m_btnLink = nullptr;  // 1080
    CLangXml m_lang;                      // "PwdReset.xml"
    QString m_strLink;                    // the recovery page for a computer
    QString m_strQrText;                  // the recovery page for a phone: the QR Code's text
    TDevItem m_devItem;
    QRect m_rcQr;           // the picture control 1079 in the dialog's coordinates
    QImage m_imgQr;         // the QR Code, one pixel a module, quiet zone included
    int32_t m_nQrSize = 0;  // side of m_imgQr in pixels (modules + 8)

    CDevMap* m_pDevMap;
    TSender m_fnSender;
    CAckSubscription m_ackSubscription;    // to 2028 from OK until the answer or the end
    QLineEdit* m_pCode = nullptr;          // 1035
    QLineEdit* m_pMail = nullptr;          // 1036
    QLineEdit* m_pSecurityCode = nullptr;  // 1033
    QWidget* m_pQrFrame = nullptr;         // 1079
};
