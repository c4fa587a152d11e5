// A stand-in for the program's main(): runs the application object with a plain dialog as the
// main window and reports on standard output what happens to it, one marker line each:
//   "@@ window"   the main window was made
//   "@@ started"  the main window runs (minimized, so that a raise shows as a state change)
//   "@@ raised"   the main window left the minimized state
//   "@@ modal"    a modal dialog runs on the main window
//   "@@ exited N" the application object returned exit status N
// A line "quit" on standard input, or its end, closes the main window; "modal" runs a modal
// dialog on it; "end" asks every running instance to quit, as the self-update does.
#include <unistd.h>

#include <QDialog>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <cstdio>
#include <cstring>
#include <memory>

#include "quorvelinapp.h"

namespace {

void Mark(const char* text) {
    std::printf("@@ %s\n", text);
    std::fflush(stdout);
}

class CInstanceDialog : public QDialog {
public:
    CInstanceDialog() {
        setWindowTitle(QString::fromUtf8(CQuorvelinApp::kInstanceName));
        m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        QObject::connect(m_input, &QSocketNotifier::activated, this, [this] { OnInput(); });
        QTimer::singleShot(0, this, [this] {
            showMinimized();
            Mark("started");
        });
    }

protected:
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::WindowStateChange) {
            const auto* change = static_cast<QWindowStateChangeEvent*>(e);
            if ((change->oldState() & Qt::WindowMinimized) != 0 &&
                (windowState() & Qt::WindowMinimized) == 0) {
                Mark("raised");
            }
        }
        QDialog::changeEvent(e);
    }

private:
    void OnInput() {
        char buf[256];
        const ssize_t n = read(STDIN_FILENO, buf, sizeof(buf));
        if (n <= 0 || memmem(buf, static_cast<size_t>(n), "quit", 4) != nullptr) {
            m_input->setEnabled(false);
            accept();
        } else if (memmem(buf, static_cast<size_t>(n), "modal", 5) != nullptr) {
            QDialog modal(this);
            QTimer::singleShot(0, &modal, [] { Mark("modal"); });
            modal.exec();
        } else if (memmem(buf, static_cast<size_t>(n), "end", 3) != nullptr) {
            theApp.EndRunningInstances();
        }
    }

    QSocketNotifier* m_input = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    const int rc = theApp.Run(argc, argv, [] {
        Mark("window");
        return std::make_unique<CInstanceDialog>();
    });
    std::printf("@@ exited %d\n", rc);
    std::fflush(stdout);
    return rc;
}
