// The hyperlink button.
#include "urllinkbutton.h"

#include "shell_open.h"

// A click runs OpenUrl, which passes the stored address to ShellOpen and returns its result; the
// click handler ignores that result, and an empty address returns false before anything is
// started.
CUrlLinkButton::CUrlLinkButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; border: none; padding: 0px; "
                       "color: palette(link); text-decoration: underline; }"));
    connect(this, &QPushButton::clicked, this, [this] { OpenUrl(); });
}

bool CUrlLinkButton::OpenUrl() const {
    if (m_strUrl.isEmpty()) {
        return false;
    }
    return ShellOpen(m_strUrl.toStdString());
}
