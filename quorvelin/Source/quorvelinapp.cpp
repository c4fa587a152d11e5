// The application object: single instance, settings, platform library and main window.
#include "quorvelinapp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QSettings>

#include "jov/jovinit.h"
#include "jov/jovtelnet.h"
#include "ostrawick_binding.h"
#include "single_instance.h"
#include "visual_manager.h"

// Takes the process from start-up to its exit status. Run creates the Qt application, InitInstance
// prepares everything and then blocks in the main window's event loop, and ExitInstance takes down
// what is left, on the hand-over path too. Raise and quit requests reach the window through
// m_pMainWnd, which is set only while a window runs. The profile methods share one QSettings,
// created on first use.
COLORREF g_clrAccent = CQuorvelinApp::kAccentColor;

CQuorvelinApp theApp;

namespace {

// Node entries and dispatch mailbox depth of the platform library.
constexpr uint32_t kJovMaxNodes = 512;
constexpr uint32_t kJovMaxDispatchMsgs = 1024;

// QSettings takes the part before the slash as the group, so "Settings" and "MainWidth" give
// "Settings/MainWidth", the entry MainWidth under [Settings].
QString Key(const QString& section, const QString& entry) {
    return section + u'/' + entry;
}

}  // namespace

CQuorvelinApp::CQuorvelinApp() = default;

CQuorvelinApp::~CQuorvelinApp() = default;

int CQuorvelinApp::Run(int& argc, char** argv, const MainWindowFactory& factory) {
    QApplication app(argc, argv);
    // The result is ignored because both outcomes are false; m_nExitCode tells them apart.
    InitInstance(factory);
    // Runs while app still exists, since the local is destroyed only after the return value is
    // computed.
    return ExitInstance();
}

bool CQuorvelinApp::InitInstance(const MainWindowFactory& factory) {
    m_bAnotherInstance = false;
    m_nExitCode = 0;
    QCoreApplication::setOrganizationName(kRegistryKey);
    QCoreApplication::setApplicationName(kRegistryKey);

    m_pSingleInstance = std::make_unique<CSingleInstance>(kInstanceName);
    // The role is settled before the settings, the platform library and the window, so a second
    // process hands over without starting them. Both callbacks capture this and look the window up
    // when called.
    if (m_pSingleInstance->Acquire([this] { BringMainWindowToFront(); },
                                   [this] { QuitMainWindow(); }) ==
        CSingleInstance::Role::Another) {
        m_bAnotherInstance = true;
        m_nExitCode = kExitAnotherInstance;
        m_pSingleInstance->AskFirstToRaise();
        return false;
    }

    g_clrAccent = kAccentColor;
    // The start-up look: theme 19 with the frame colours of its family and the accent colour.
    CVisualManager& vm = CVisualManager::Instance();
    vm.Reset();
    vm.SetFrameColors(CVisualManager::kFrameFill, CVisualManager::kFrameActive,
                      CVisualManager::kFrameInactive);
    vm.SetAccentColor(g_clrAccent);
    // Called only for its side effect of creating the settings object.
    Settings();

    // The platform library reports its own failures in its log; the program runs without it.
    JovInit(0, kShellPort, nullptr, kJovMaxNodes, kJovMaxDispatchMsgs);
    JovSetPrompt(kShellPrompt);

    RunMainWindow(factory);
    return false;
}

void CQuorvelinApp::RunMainWindow(const MainWindowFactory& factory) {
    // Without a factory or a window, start-up simply ends and the exit status stays 0.
    if (!factory) {
        return;
    }
    std::unique_ptr<QWidget> window = factory();
    if (!window) {
        return;
    }
    // The QPointer turns null if the window deletes itself while running, which is how the code
    // after the event loop knows to give up ownership instead of deleting twice.
    m_pMainWnd = window.get();
    if (auto* dialog = qobject_cast<QDialog*>(window.get())) {
        dialog->exec();
    } else if (QCoreApplication::instance() != nullptr) {
        window->show();
        QApplication::exec();
    }
    // A window that deleted itself on closing is gone already.
    if (m_pMainWnd.isNull()) {
        (void)window.release();
    }
    // Cleared before the window is destroyed, so a request arriving meanwhile finds no window.
    m_pMainWnd = nullptr;
    window.reset();
}

void CQuorvelinApp::BringMainWindowToFront() {
    QWidget* window = m_pMainWnd.data();
    if (window == nullptr) {
        return;
    }
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void CQuorvelinApp::QuitMainWindow() {
    // Each modal dialog leaves the modal stack as it is hidden; one that refuses to go stops
    // the walk rather than looping on it.
    QWidget* last = nullptr;
    // With the main dialog, A and B nested in that order, the walk closes B, then A, and stops at
    // the main dialog, which is ended below.
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (modal == last || modal == m_pMainWnd.data()) {
            break;
        }
        last = modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            dialog->done(QDialog::Rejected);
        } else {
            modal->close();
        }
    }
    QWidget* window = m_pMainWnd.data();
    if (window == nullptr) {
        return;
    }
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        // done is virtual, so the main window's own shut-down runs here; RunMainWindow still owns
        // the object and deletes it after exec returns.
        dialog->done(QDialog::Rejected);
    } else {
        window->close();
    }
}

void CQuorvelinApp::EndRunningInstances() {
    const bool listening = m_pSingleInstance && m_pSingleInstance->Listening();
    if (listening && m_pSingleInstance->AskFirstToQuit()) {
        return;  // the request comes back to this process too
    }
    // A temporary object that never acquires the role, used only to send the request.
    CSingleInstance(kInstanceName).AskFirstToQuit();
    QuitMainWindow();
}

int CQuorvelinApp::ExitInstance() {
    // The discovery library stays loaded when it cannot stop its threads.
    if (g_hOstrawick.load() != nullptr) {
        UnloadOstrawick();
    }
    if (m_pSingleInstance) {
        m_pSingleInstance->Release();
        m_pSingleInstance.reset();
    }
    JovQuit();
    // Comes after the window has gone, because its shut-down still writes its size to the
    // settings.
    if (m_pSettings) {
        m_pSettings->sync();
        m_pSettings.reset();
    }
    return m_nExitCode;
}

QSettings& CQuorvelinApp::Settings() {
    if (!m_pSettings) {
        m_pSettings = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                  kRegistryKey, kRegistryKey);
    }
    return *m_pSettings;
}

QString CQuorvelinApp::SettingsFilePath() {
    return Settings().fileName();
}

int CQuorvelinApp::GetProfileInt(const QString& section, const QString& entry, int defaultValue) {
    const QVariant value = Settings().value(Key(section, entry));
    bool ok = false;
    const int number = value.toInt(&ok);
    // With default 7, a stored "12" gives 12, while "abc" or a missing entry gives 7.
    return value.isValid() && ok ? number : defaultValue;
}

QString CQuorvelinApp::GetProfileString(const QString& section, const QString& entry,
                                        const QString& defaultValue) {
    const QVariant value = Settings().value(Key(section, entry));
    // An entry stored as an empty string counts as present and is returned empty, not replaced by
    // the default.
    return value.isValid() ? value.toString() : defaultValue;
}

bool CQuorvelinApp::WriteProfileInt(const QString& section, const QString& entry, int value) {
    QSettings& settings = Settings();
    settings.setValue(Key(section, entry), value);
    // setValue changes only the copy in memory; a failed write shows in status after sync.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool CQuorvelinApp::WriteProfileString(const QString& section, const QString& entry,
                                       const QString& value) {
    QSettings& settings = Settings();
    settings.setValue(Key(section, entry), value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
