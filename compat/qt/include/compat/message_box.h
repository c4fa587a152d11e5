#pragma once
// Message boxes through one entry point. A program shows every message box with MessageBoxText;
// tests install an answerer that records the call and returns the button it chooses, so no
// box reaches a screen.
#include <QString>

#include <functional>

class QWidget;

namespace compat {

// Button sets and icons of a message box, combined with |, and the buttons it returns. The
// values are those of the Win32 message box, so callers keep their usual flag names.
constexpr unsigned MB_OK = 0x0;
constexpr unsigned MB_OKCANCEL = 0x1;
constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
constexpr unsigned MB_YESNOCANCEL = 0x3;
constexpr unsigned MB_YESNO = 0x4;
constexpr unsigned MB_RETRYCANCEL = 0x5;
constexpr unsigned MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr unsigned MB_ICONMASK = 0xF0;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// One request to show a message box.
struct MessageBoxCall {
    QWidget* parent = nullptr;
    QString text;
    QString caption;
    unsigned type = MB_OK;
};

// Answers a message box in place of the user: returns one of the ID values.
using MessageBoxAnswerer = std::function<int(const MessageBoxCall&)>;

// Shows a modal message box with the text, the caption and the buttons and icon of type, and
// returns the button chosen (IDCANCEL or IDNO, as the box allows, when it is closed otherwise).
// With an answerer installed, the answerer is asked instead. Call on the UI thread.
int MessageBoxText(QWidget* parent, const QString& text, const QString& caption = QString(),
                   unsigned type = MB_OK);

// Installs an answerer (an empty one shows real boxes again) and returns the one before.
MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer);

}  // namespace compat
