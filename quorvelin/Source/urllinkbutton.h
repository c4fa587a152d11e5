#pragma once
// A button drawn as a hyperlink (link colour, underlined, a pointing hand) that opens its web
// address with the desktop's default handler (xdg-open, started without a shell).
#include <QPushButton>
#include <QString>

class CUrlLinkButton : public QPushButton {
public:
    explicit CUrlLinkButton(QWidget* parent = nullptr);

    void SetUrl(const QString& url) { m_strUrl = url; }
    const QString& GetUrl() const { return m_strUrl; }

    // Opens the address; false when it is empty or the handler could not be started.
    bool OpenUrl() const;

private:
    QString m_strUrl;
};
