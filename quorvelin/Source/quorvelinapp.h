#pragma once
// The application object of the main program: one instance per user, the settings of the
// program, the platform library's start and stop around the main window, and the subscriber
// registry through which device events and command answers reach the windows waiting for them.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "subscriber_registry.h"

class QSettings;
class CSingleInstance;

// A colour as 0x00BBGGRR.
using COLORREF = uint32_t;
constexpr COLORREF RGB(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) |
           (static_cast<COLORREF>(b) << 16);
}

// Accent colour of the list controls, set at start-up and changed by the skin dialog.
extern COLORREF g_clrAccent;

class CQuorvelinApp {
public:
    // Makes the main window. The application owns it from then on: a QDialog runs modally with
    // exec(), any other window is shown and runs until the last window closes.
    using MainWindowFactory = std::function<std::unique_ptr<QWidget>()>;

    static constexpr const char* kInstanceName = "Quorvelin 3.0";  // also the main window title
    static constexpr const char* kRegistryKey = "Quorvelin";
    static constexpr const char* kSettingsSection = "Settings";
    static constexpr uint16_t kShellPort = 2800;
    static constexpr const char* kShellPrompt = "Quorvelin";
    static constexpr COLORREF kAccentColor = RGB(101, 170, 240);

    // Exit status of a process that found another instance running and handed over to it.
    static constexpr int kExitAnotherInstance = 2;

    // Touches no Qt object, so the global instance can be built before main.
    CQuorvelinApp();
    ~CQuorvelinApp();
    CQuorvelinApp(const CQuorvelinApp&) = delete;
    CQuorvelinApp& operator=(const CQuorvelinApp&) = delete;

    // Creates the Qt application, runs InitInstance and ExitInstance and returns the exit status.
    int Run(int& argc, char** argv, const MainWindowFactory& factory);

    // Start-up. With the Qt application in place: hands over to a running instance (returns
    // false; the caller then calls ExitInstance and ends), else sets the accent colour, the look
    // of the windows (CVisualManager) and the settings location, starts the platform library,
    // makes the main window with factory, runs it and destroys it. Returns false after the window
    // has closed as well: the program ends.
    bool InitInstance(const MainWindowFactory& factory);

    // Tear-down: unloads the discovery library when it reports itself stopped, gives up the
    // single-instance lock and socket and stops the platform library. Returns the exit status.
    int ExitInstance();

    // True when InitInstance found another instance and handed over to it.
    bool IsAnotherInstance() const { return m_bAnotherInstance; }

    // The main window while it exists.
    QWidget* GetMainWnd() const { return m_pMainWnd.data(); }

    // Shows the main window normally, raises and activates it (the request of a later instance).
    void BringMainWindowToFront();

    // Ends the program as its user would: every open modal dialog is closed, the innermost
    // first, then the main window (the request of the self-update, from this or another
    // process).
    void QuitMainWindow();

    // Asks every running instance of the program to quit (the self-update has started the setup
    // program): the instance that listens on the single-instance socket gets the request there,
    // this process included; a process that does not listen quits as well.
    void EndRunningInstances();

    // Settings in the INI file <config folder>/Quorvelin/Quorvelin.ini; a section is an INI group.
    // Reads give the default for a missing entry (and, for numbers, for one that is not a number).
    // Writes reach the file at once; false when it could not be written.
    int GetProfileInt(const QString& section, const QString& entry, int defaultValue);
    QString GetProfileString(const QString& section, const QString& entry,
                             const QString& defaultValue = QString());
    bool WriteProfileInt(const QString& section, const QString& entry, int value);
    bool WriteProfileString(const QString& section, const QString& entry, const QString& value);

    // The same on the program's own section "Settings".
    int GetInt(const QString& entry, int defaultValue) {
        return GetProfileInt(kSettingsSection, entry, defaultValue);
    }
    QString GetString(const QString& entry, const QString& defaultValue = QString()) {
        return GetProfileString(kSettingsSection, entry, defaultValue);
    }
    bool WriteInt(const QString& entry, int value) {
        return WriteProfileInt(kSettingsSection, entry, value);
    }
    bool WriteString(const QString& entry, const QString& value) {
        return WriteProfileString(kSettingsSection, entry, value);
    }

    // Path of the settings file.
    QString SettingsFilePath();

    // Subscriber registry: see CSubscriberRegistry.
    void SubscribeMsg(compat::CMsgTarget* target, uint16_t msg) {
        m_subscribers.SubscribeMsg(target, msg);
    }
    void UnsubscribeMsg(uint16_t msg, compat::CMsgTarget* target) {
        m_subscribers.UnsubscribeMsg(msg, target);
    }
    void ClearSubscriptions() { m_subscribers.ClearSubscriptions(); }
    void BroadcastMsg(uint16_t msg, uintptr_t wParam, intptr_t lParam) {
        m_subscribers.BroadcastMsg(msg, wParam, lParam);
    }

private:
    QSettings& Settings();
    void RunMainWindow(const MainWindowFactory& factory);

    CSubscriberRegistry m_subscribers;
    std::unique_ptr<CSingleInstance> m_pSingleInstance;
    std::unique_ptr<QSettings> m_pSettings;
    QPointer<QWidget> m_pMainWnd;
    bool m_bAnotherInstance = false;
    int m_nExitCode = 0;
};

extern CQuorvelinApp theApp;
