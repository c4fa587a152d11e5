// The About box.
#include "dlgabout.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// These three constants feed everything the box shows, so a new version number or program name is
// changed here and both the title and the version line follow.
constexpr const char* kProgramName = "Quorvelin";
constexpr const char* kProgramVersion = "3.0.441020";
constexpr const char* kProgramIcon = ":/res/128.png";

template <typename T>
T* Named(T* widget, int id) {
    // The numeric control id becomes the object name as decimal text, so kIdVersion gives a label
    // named "1100" that findChild can look up.
    widget->setObjectName(QString::number(id));
    return widget;
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : CDlgParent(IDD, parent) {
    auto* icon = Named(new QLabel(this), kIdIcon);
    icon->setPixmap(QIcon(QString::fromLatin1(kProgramIcon)).pixmap(32, 32));
    m_pVersion = Named(new QLabel(this), kIdVersion);
    auto* buttonOk = Named(new QPushButton(QStringLiteral("OK"), this), 1);
    buttonOk->setDefault(true);
    connect(buttonOk, &QPushButton::clicked, this, &QDialog::accept);

    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addWidget(m_pVersion, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttonOk);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addLayout(buttons);
}

CAboutDlg::~CAboutDlg() = default;

bool CAboutDlg::OnInitDialog() {
    CDlgParent::OnInitDialog();
    // Only the language of the default locale is compared, so Russian of any region selects the
    // Russian title and every other language gets the English one.
    setWindowTitle(TitleFor(QLocale().language() == QLocale::Russian));
    // __DATE__ is expanded in this source file, so the line shows the day this file was last
    // compiled; a build that does not recompile it keeps the earlier date.
    m_pVersion->setText(VersionLine(__DATE__));
    return true;
}

QString CAboutDlg::VersionLine(const char* buildDate) {
    // The compiler pads a one-digit day with a blank ("Jan  5 2026"); the date is shown as it is.
    return QStringLiteral("%1(%2-%3)")
        .arg(QString::fromLatin1(kProgramName), QString::fromLocal8Bit(buildDate),
             QString::fromLatin1(kProgramVersion));
}

QString CAboutDlg::TitleFor(bool russianUi) {
    const QString format =
        russianUi ? QStringLiteral("О программе %1") : QStringLiteral("About %1");
    return format.arg(QString::fromLatin1(kProgramName));
}
