// The batch recovery codes dialog.
#include "dlgpwdrecoverbat.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "control_texts.h"
#include "pwdrecover_link.h"
#include "text_conversions.h"
#include "urllinkbutton.h"
#include "window_helpers.h"

namespace {

// Fills a list with a recovery code for each device the owner reports as ticked, and returns the
// typed security codes to that owner as one text. OnInitDialog asks the owner for its devices
// once, so ticks changed afterwards do not reach the list. Copying and OK work from what the
// widgets hold at that moment, and both put the same line end between codes. A call of accept is
// routed into OnOK, which closes the dialog through the base class.
constexpr const char* kLangFile = "PwdReset.xml";
constexpr const char* kLineEnd = "\r\n";

// Width that shows a 64-digit recovery code in full in a box with a scroll bar.
int CodeBoxWidth(const QWidget& box) {
    // In a proportional font digits differ in width, so a row of one wide letter is measured
    // instead of a real code.
    const int text = box.fontMetrics().horizontalAdvance(QString(64, u'D'));
    return text + box.style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 24;
}

}  // namespace

CDlgPwdRecoverBat::CDlgPwdRecoverBat(CPwdRecoverBatOwner* owner, QWidget* parent)
    : CDlgParent(IDD, parent), m_pOwnerPage(owner) {
    CreateControls();
}

CDlgPwdRecoverBat::~CDlgPwdRecoverBat() = default;

// The captions stay empty here; OnInitDialog fills them later by control id.
void CDlgPwdRecoverBat::CreateControls() {
    auto* codesCaption = Named(new QLabel(this), IDC_CODES_CAPTION);
    auto* buttonCopy = Named(new QPushButton(this), IDC_COPY);
    m_lbCodes = Named(new QListWidget(this), IDC_CODE_LIST);
    m_lbCodes->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* mailCaption = Named(new QLabel(this), IDC_MAIL_CAPTION);
    m_pMail = Named(new QLineEdit(this), IDC_MAIL);
    m_pMail->setReadOnly(true);
    m_btnLink = Named(new CUrlLinkButton(this), IDC_LINK);
    auto* command = Named(new QLabel(this), IDC_COMMAND);
    m_editCodes = Named(new QPlainTextEdit(this), IDC_SECURITY_CODES);
    // With wrapping off, one visible row is one code, which keeps the rows comparable with the
    // list above.
    m_editCodes->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* hotline = Named(new QLabel(this), IDC_HOTLINE);
    hotline->setWordWrap(true);
    auto* buttonOk = Named(new QPushButton(this), 1);
    buttonOk->setDefault(true);

    auto* codesRow = new QHBoxLayout;
    codesRow->addWidget(codesCaption, 1);
    codesRow->addWidget(buttonCopy);

    auto* mailRow = new QHBoxLayout;
    mailRow->addWidget(mailCaption);
    mailRow->addWidget(m_pMail, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonOk);

    auto* main = new QVBoxLayout(this);
    main->addLayout(codesRow);
    main->addWidget(m_lbCodes, 1);
    main->addLayout(mailRow);
    main->addWidget(m_btnLink, 0, Qt::AlignLeft);
    main->addWidget(command);
    main->addWidget(m_editCodes, 1);
    main->addWidget(hotline);
    main->addLayout(buttons);

    QObject::connect(buttonCopy, &QPushButton::clicked, this, [this] { OnCopySerials(); });
    QObject::connect(buttonOk, &QPushButton::clicked, this, [this] { OnOK(); });
}

bool CDlgPwdRecoverBat::OnInitDialog() {
    CDlgParent::OnInitDialog();

    const TControlText captions[] = {
        {IDC_CODES_CAPTION, "serial"},
        {IDC_MAIL_CAPTION, "mail"},
        {IDC_COPY, "copy"},
        {IDC_LINK, "link"},
        {IDC_HOTLINE, "hotline"},
        {IDC_COMMAND, "command"},
        {1, "idok"},
    };
    LoadDialogTexts(this, m_lang, kLangFile, captions);

    // The page without device values: the user enters the codes there.
    m_strLink = QString::fromStdString(
        RecoveryPageBase(GetRecoveryHost(), TRecoveryPage::Computer, g_nLangType));
    m_btnLink->SetUrl(m_strLink);

    // Clearing first keeps a repeated initialization from listing the devices twice.
    m_lbCodes->clear();
    QString mail;
    if (m_pOwnerPage != nullptr) {
        for (const TDevItem& item : m_pOwnerPage->GetTickedDevices()) {
            // The first non-empty address wins: records with "", "a" and "b" show "a".
            if (mail.isEmpty()) {
                mail = Utf8ToCString(FieldText(item.szMail));
            }
            m_lbCodes->addItem(RecoveryCodeText(item));
        }
    }
    m_pMail->setText(mail);

    // Codes and security codes are shown whole.
    m_lbCodes->setMinimumWidth(CodeBoxWidth(*m_lbCodes));
    m_editCodes->setMinimumWidth(CodeBoxWidth(*m_editCodes));
    return true;
}

void CDlgPwdRecoverBat::OnCopySerials() {
    QString text;
    for (int i = 0; i < m_lbCodes->count(); ++i) {
        text += m_lbCodes->item(i)->text() + QLatin1String(kLineEnd);
    }
    // Only the last line end goes: codes A and B are copied as "A\r\nB", and an empty list gives
    // an empty text.
    while (text.endsWith(u'\r') || text.endsWith(u'\n')) {
        text.chop(1);
    }
    CopyTextToClipboard(text);
}

void CDlgPwdRecoverBat::OnOK() {
    // The page splits the codes at "\r\n", the line end of the codes text; the edit box may
    // hold pasted lines ending in either form.
    QString codes = m_editCodes->toPlainText();
    // Pairs must be reduced before single "\r" characters, or each pair would turn into two line
    // breaks and add a blank line.
    codes.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    codes.replace(u'\r', u'\n');
    // Blank lines between codes are kept, since a code's position ties it to its device:
    // "a\n\nb\n\n" ends up as "a\r\n\r\nb\r\n".
    while (codes.endsWith(u'\n')) {
        codes.chop(1);
    }
    codes.replace(QLatin1String("\n"), QLatin1String(kLineEnd));
    // An empty box therefore sends a lone "\r\n", not an empty text.
    codes += QLatin1String(kLineEnd);
    if (m_pOwnerPage != nullptr) {
        m_pOwnerPage->SetCodesText(codes);
    }
    // The base version is named explicitly because the override below calls OnOK again and would
    // recurse without end.
    QDialog::accept();
}

void CDlgPwdRecoverBat::accept() {
    OnOK();
}
