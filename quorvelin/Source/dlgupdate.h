#pragma once
// The self-update dialog. It checks the update description on the update host (check mode,
// from the help menu) or shows an update the start-up check has found (show mode), with the
// versions and the change log in the user's language; "update" downloads the setup program with
// a progress bar, starts it and asks every running instance of the program to quit.
//
// The description is fetched into updateback.ini, the setup program into the program folder as
// Quorvelin3.0Setup.exe; both are checked and renamed into place (update_fetch.h). The setup
// program is started only when it carries the signature of the publisher whose key the setting
// UpdatePublisherKey names. Two worker
// threads do the downloads and report to the dialog by queued messages; the widgets are touched
// on the dialog's thread only. The dialog stops and joins its workers when it is destroyed.
#include <QImage>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <compat/msg_target.h>

#include "dlgparent.h"
#include "langxml.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class CDlgUpdateTarget;

// Set while an update dialog exists; its workers test it before they report.
extern std::atomic<int> g_bUpdateDlgAlive;

class CDlgUpdate : public CDlgParent {
public:
    static constexpr int IDD = 147;

    // Control ids (object names).
    static constexpr int IDC_PROGRESS = 1012;
    static constexpr int IDC_MESSAGE = 1037;
    static constexpr int IDC_INFO = 1004;
    static constexpr int IDC_AUTOCHECK = 1078;
    static constexpr int IDC_UPDATE = 1000;
    static constexpr int IDC_CANCEL = 2;

    // Timers: the download's progress (50 ms) and the check's (500 ms).
    static constexpr uint32_t kTimerDownload = 1;
    static constexpr uint32_t kTimerCheck = 2;
    static constexpr int kDownloadTimerMs = 50;
    static constexpr int kCheckTimerMs = 500;
    // The check shows "checking" at least this long before it reports.
    static constexpr int kCheckPauseMs = 1000;

    // Where the banner (bitmap 151) is painted.
    static constexpr int kBannerWidth = 429;
    static constexpr int kBannerHeight = 76;

    explicit CDlgUpdate(QWidget* parent = nullptr);
    ~CDlgUpdate() override;
    CDlgUpdate(const CDlgUpdate&) = delete;
    CDlgUpdate& operator=(const CDlgUpdate&) = delete;

    // Texts, the check box from DisAutoUpdate, the progress range; then the check (check mode)
    // or the update information (show mode).
    bool OnInitDialog() override;

    // Fetches the description on a worker; the answer arrives as a queued message.
    void StartCheck();
    // Versions and change log from the description g_strUpdateIni names.
    void ShowUpdateInfo();
    // Button 1000: downloads the setup program (StartDownload).
    void OnUpdate();
    void StartDownload();
    // Button 2, the close box: a mandatory update (show mode, Param bit 0) shows "forcever" and
    // stays; otherwise the dialog closes.
    void OnCancel();
    // Check box 1078: DisAutoUpdate is written at once (1 when cleared, 0 when ticked).
    void OnAutoCheck();
    void OnTimer(uint32_t id);
    // Answers of the workers, on the dialog's thread.
    void OnCheckDone(int result);
    void OnDownloadDone(int result);

    // 1 = check mode (default), 0 = show mode; Param of the description (show mode). Set before
    // the dialog runs.
    int m_bCheckMode = 1;
    int m_nParam = 0;

    // What runs once the setup program has been started; by default every running instance of
    // the program is asked to quit (CQuorvelinApp::EndRunningInstances).
    void SetInstanceEnder(std::function<void()> ender) { m_fnEndInstances = std::move(ender); }

    // The percent the progress bar shows.
    int ProgressShown() const { return m_nProgressShown; }
    // Whether a worker still runs.
    bool WorkerRunning() const;

    // The close box and Esc come here: OnCancel.
    void reject() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void CreateControls();
    void SetMessage(const char* key);
    // Stops the workers (the running download is abandoned) and waits for them.
    void StopWorkers();
    void CheckThread(std::string url, std::string target);
    void DownloadThread(std::string url, std::string target, std::string sha256,
                        std::string publisherKey);
    // A download's progress into m_nProgress; false once the dialog is going.
    bool NoteProgress(uint64_t received, uint64_t total);
    bool PauseUnlessStopped(int ms);

    QProgressBar* m_progress = nullptr;    // 1012
    QLabel* m_stMessage = nullptr;         // 1037
    QPlainTextEdit* m_editInfo = nullptr;  // 1004
    QCheckBox* m_chkAutoCheck = nullptr;   // 1078
    QPushButton* m_btnUpdate = nullptr;    // 1000
    QImage m_bmpBanner;
    std::atomic<int> m_nProgress{0};
    int m_nProgressShown = 0;
    CLangXml m_lang;  // "Update.xml"
    std::unique_ptr<CDlgUpdateTarget> m_pTarget;
    std::function<void()> m_fnEndInstances;

    std::thread m_hCheckThread;
    std::thread m_hDownloadThread;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nRunning{0};
    std::mutex m_stopLock;
    std::condition_variable m_stopWake;
};

// Receives the dialog's timers and its workers' answers on the dialog's thread.
class CDlgUpdateTarget : public compat::CMsgTarget {
public:
    static constexpr uint32_t kMsgCheckDone = 1;
    static constexpr uint32_t kMsgDownloadDone = 2;

    explicit CDlgUpdateTarget(CDlgUpdate* dlg) : m_pDlg(dlg) {}
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;
    void OnTimer(uint32_t id) override;

private:
    CDlgUpdate* m_pDlg;
};
