// Message boxes on QMessageBox, with an answerer hook for tests.
#include "compat/message_box.h"

#include <QMessageBox>

#include <mutex>
#include <utility>

namespace compat {
namespace {

// Shows a message box described by Win32 flags and returns a Win32 button ID. MessageBoxText asks
// a copy of the installed answerer first; without one it translates the flags into Qt buttons and
// an icon, runs a QMessageBox and translates the pressed button back. The lock guards the
// answerer, which any thread may replace.
std::mutex g_answererLock;
MessageBoxAnswerer g_answerer;

// The buttons of a button set, the default one first.
QMessageBox::StandardButtons ButtonsOf(unsigned type, QMessageBox::StandardButton* defaultButton) {
    // The low four bits hold one number, not separate flags: type 0x34 gives 4, the Yes and No
    // set, whatever its icon bits say.
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            *defaultButton = QMessageBox::Ok;
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MB_ABORTRETRYIGNORE:
            *defaultButton = QMessageBox::Abort;
            return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
        case MB_YESNOCANCEL:
            *defaultButton = QMessageBox::Yes;
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MB_YESNO:
            *defaultButton = QMessageBox::Yes;
            return QMessageBox::Yes | QMessageBox::No;
        case MB_RETRYCANCEL:
            *defaultButton = QMessageBox::Retry;
            return QMessageBox::Retry | QMessageBox::Cancel;
        default:
            *defaultButton = QMessageBox::Ok;
            return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(unsigned type) {
    // The masked value is compared whole, because the warning value 0x30 contains the bits of both
    // error (0x10) and question (0x20).
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            return QMessageBox::Critical;
        case MB_ICONQUESTION:
            return QMessageBox::Question;
        case MB_ICONWARNING:
            return QMessageBox::Warning;
        case MB_ICONINFORMATION:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

int IdOf(int button) {
    switch (button) {
        case QMessageBox::Ok:
            return IDOK;
        case QMessageBox::Cancel:
            return IDCANCEL;
        case QMessageBox::Abort:
            return IDABORT;
        case QMessageBox::Retry:
            return IDRETRY;
        case QMessageBox::Ignore:
            return IDIGNORE;
        case QMessageBox::Yes:
            return IDYES;
        case QMessageBox::No:
            return IDNO;
        // 0 is none of the ID values, so MessageBoxText can take it as "no known button" and fall
        // back to ClosedAnswer.
        default:
            return 0;
    }
}

// What a box that was closed without a button returns: the cancelling button of its set.
int ClosedAnswer(unsigned type) {
    switch (type & MB_TYPEMASK) {
        case MB_OK:
            return IDOK;
        case MB_YESNO:
            return IDNO;
        // This set has no Cancel button, so Abort stands in for it.
        case MB_ABORTRETRYIGNORE:
            return IDABORT;
        default:
            return IDCANCEL;
    }
}

}  // namespace

int MessageBoxText(QWidget* parent, const QString& text, const QString& caption, unsigned type) {
    MessageBoxAnswerer answerer;
    {
        // The lock is released before the answerer or a box runs; holding it through a modal box
        // would block SetMessageBoxAnswerer until the user answered.
        std::lock_guard lock(g_answererLock);
        answerer = g_answerer;
    }
    if (answerer) {
        return answerer(MessageBoxCall{parent, text, caption, type});
    }
    QMessageBox::StandardButton defaultButton = QMessageBox::Ok;
    const QMessageBox::StandardButtons buttons = ButtonsOf(type, &defaultButton);
    QMessageBox box(IconOf(type), caption, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    const int id = IdOf(box.exec());
    // The fallback depends on the button set, so the caller gets a nonzero ID even when the box
    // reports no button from the table.
    return id != 0 ? id : ClosedAnswer(type);
}

MessageBoxAnswerer SetMessageBoxAnswerer(MessageBoxAnswerer answerer) {
    std::lock_guard lock(g_answererLock);
    // Handing back the previous answerer lets a test put it back when it is done.
    return std::exchange(g_answerer, std::move(answerer));
}

}  // namespace compat
