#pragma once
// The batch recovery codes dialog: lists the recovery codes of the devices ticked on its owner
// (the batch password-recovery page) and offers them for copying, links the recovery web page,
// and takes back the security codes the user received there, one per line in the same order.
// On OK the codes text goes to the owner. The dialog has no Cancel button; its close box ends it
// without a result.
#include <QString>

#include <vector>

#include "devitem.h"
#include "dlgparent.h"
#include "langxml.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class CUrlLinkButton;

// What the dialog needs of the page that opens it.
class CPwdRecoverBatOwner {
public:
    virtual ~CPwdRecoverBatOwner() = default;
    // The device records of the page's ticked rows that its device view finds, in list order.
    virtual std::vector<TDevItem> GetTickedDevices() const = 0;
    // Stores the codes text of an OK: one line per code, every line ending in "\r\n".
    virtual void SetCodesText(const QString& codes) = 0;
};

class CDlgPwdRecoverBat : public CDlgParent {
public:
    static constexpr int IDD = 146;

    // Control ids (object names).
    static constexpr int IDC_CODES_CAPTION = 1034;
    static constexpr int IDC_MAIL_CAPTION = 1021;
    static constexpr int IDC_MAIL = 1036;
    static constexpr int IDC_COPY = 1040;
    static constexpr int IDC_LINK = 1080;
    static constexpr int IDC_HOTLINE = 1039;
    static constexpr int IDC_COMMAND = 1038;
    static constexpr int IDC_CODE_LIST = 1101;
    static constexpr int IDC_SECURITY_CODES = 1077;

    // The owner must outlive the dialog.
    explicit CDlgPwdRecoverBat(CPwdRecoverBatOwner* owner, QWidget* parent = nullptr);
    ~CDlgPwdRecoverBat() override;
    CDlgPwdRecoverBat(const CDlgPwdRecoverBat&) = delete;
    CDlgPwdRecoverBat& operator=(const CDlgPwdRecoverBat&) = delete;

    // Texts, the link to the recovery page, the codes of the ticked devices and the first mail
    // address among them.
    bool OnInitDialog() override;

    // Button 1040: every listed code, one per line, onto the clipboard.
    void OnCopySerials();

    // Button 1: the security codes with their trailing line breaks replaced by exactly one
    // "\r\n" go to the owner, and the dialog ends with OK.
    void OnOK();

    const QString& GetLink() const { return m_strLink; }

protected:
    void accept() override;

private:
    void CreateControls();

    CUrlLinkButton* m_btnLink = nullptr;    // 1080
    QListWidget* m_lbCodes = nullptr;       // 1101
    QPlainTextEdit* m_editCodes = nullptr;  // 1077
    QLineEdit* m_pMail = nullptr;           // 1036
    CLangXml m_lang;                        // "PwdReset.xml"
    QString m_strLink;
    CPwdRecoverBatOwner* m_pOwnerPage;
};
