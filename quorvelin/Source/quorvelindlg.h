#pragma once
// The main window: the device list with its search progress bar, the row of command buttons and
// the language and help menu buttons. It starts the client library and the discovery library,
// keeps the device list current (searches, the periodic re-search, the unicast range scan) and
// passes command answers on to the windows subscribed to them.
#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <compat/msg_target.h>

#include "devmap.h"
#include "dlgbroadset.h"
#include "dlgparent.h"
#include "langxml.h"
#include "listctrlex.h"

class QAction;
class QActionGroup;
class QCloseEvent;
class QContextMenuEvent;
class QDrag;
class QHBoxLayout;
class QMenu;
class QProgressBar;
class QPushButton;
class CMainWndTarget;
class CUiWorker;
class CWorkbookWriter;
struct TImportPlan;

// Captions of the logical columns A to K of the main list and of the batch lists' columns.
extern QString g_strMainColName[DEVCOL_COUNT];
extern QString g_strBatColName[8];

// The user-interface language the main window chooses its texts by: the primary language of
// the user's default locale. Chinese counts as simplified Chinese only in its simplified
// script; the traditional script starts in English.
struct TUiLanguage {
    bool bChinese = false;  // simplified Chinese: the language index is left as it is
    bool bRussian = false;
    int nLangType = 1;  // the index for every other language
};
TUiLanguage UiLanguageOf(const QLocale& locale);

// Installs the handler of fatal signals: it logs the crash, starts RestartProcess.sh from the
// program folder (as a program, not through a shell) and ends the process.
void InstallRestartOnCrashFilter();

// The scan step for the next address of a range (see CQuorvelinDlg::UnicastScanThread).
enum class ScanStep { Restart, Skip, Probe };
ScanStep DecideScanStep(uint32_t next, uint32_t begin, uint32_t end, uint32_t localIp,
                        uint32_t localMask);

// Compares two device records by a logical column (A to K) as the main list sorts them.
// unknownText is the display type of a device without a known model.
int CompareDeviceRecords(const TDevItem& a, int indexA, const TDevItem& b, int indexB,
                         int logicalCol, std::string_view unknownText);

class CQuorvelinDlg : public CDlgParent {
public:
    static constexpr int IDD = 102;

    // Control ids (object names).
    static constexpr int IDC_SEARCH = 1001;
    static constexpr int IDC_BROADSET = 1002;
    static constexpr int IDC_NETMODIFY = 1003;
    static constexpr int IDC_HIDDEN_REBOOT = 1004;
    static constexpr int IDC_LOGIN = 1005;
    static constexpr int IDC_PWDRESET = 1006;
    static constexpr int IDC_BATPRO = 1007;
    static constexpr int IDC_DEVLIST = 1008;
    static constexpr int IDC_LANGUAGE = 1009;
    static constexpr int IDC_SETCOL = 1010;
    static constexpr int IDC_HELP = 1011;
    static constexpr int IDC_PROGRESS = 1012;
    static constexpr int IDC_EXPORT = 1080;
    static constexpr int IDC_IMPORT = 1081;

    // Timers.
    static constexpr uint32_t kTimerProgress = 1;
    static constexpr uint32_t kTimerTimedSearch = 2;
    static constexpr uint32_t kTimerSettle = 3;
    static constexpr uint32_t kTimerImport = 4;
    static constexpr int kProgressMs = 100;
    static constexpr int kProgressSteps = 13;
    static constexpr int kDefaultTimedSearchMs = 30000;
    static constexpr int kDefaultSettleMs = 500;
    static constexpr int kImportMs = 10;

    // Settings entries (section "Settings") that shorten the search timers, for tests.
    static constexpr const char* kTimedSearchMsEntry = "TimedSearchMs";
    static constexpr const char* kSettleMsEntry = "SearchSettleMs";

    // The start-up update check waits this long before it fetches the update description, so
    // a window closed at once fetches nothing; a settings entry shortens it for tests.
    static constexpr int kDefaultUpdateDelayMs = 9900;
    static constexpr const char* kUpdateDelayMsEntry = "UpdateCheckDelayMs";
    // Message of the start-up update check to the window: show the update dialog in show mode
    // with wParam as Param.
    static constexpr uint32_t kMsgShowUpdate = 0x8001;

    // Telnet port of the client library's debug shell.
    static constexpr int kClientShellPort = 3300;

    // Language menu commands: 32774 + index for the indices 0 to 9, and the two of a Russian UI.
    static constexpr int ID_LANG_FIRST = 32774;
    static constexpr int ID_LANG_LAST = 32783;
    static constexpr int ID_LANG_RU_ENGLISH = 32821;
    static constexpr int ID_LANG_RU_RUSSIAN = 32822;
    // Help menu commands.
    static constexpr int ID_HELP_MANUAL = 32798;
    static constexpr int ID_HELP_UPDATE = 32802;
    static constexpr int ID_HELP_ABOUT = 32804;
    static constexpr int ID_HELP_COLUMN = 32824;
    static constexpr int ID_HELP_IMPORTTEMP = 32833;
    // System menu commands: the About box and the skin dialog.
    static constexpr int ID_SYS_ABOUT = 16;
    static constexpr int ID_SYS_SKIN = 18;

    // Narrowest width of a button, and the smallest size of the window.
    static constexpr int kButtonWidth = 100;
    static constexpr int kMinWidth = 1200;
    static constexpr int kMinHeight = 200;

    explicit CQuorvelinDlg(QWidget* parent = nullptr);
    ~CQuorvelinDlg() override;
    CQuorvelinDlg(const CQuorvelinDlg&) = delete;
    CQuorvelinDlg& operator=(const CQuorvelinDlg&) = delete;

    // Start-up: logging, layout and texts, the client library, the discovery library with its
    // callback, the periodic re-search, the first search and the progress timer.
    bool OnInitDialog() override;

    // Shut-down in its fixed order; runs once (closing the dialog runs it).
    void DestroyWindow();

    // ---- search ----
    void OnSearch();
    void OnBroadSet();
    // Starts the unicast range scan with the current m_broadSet when none runs.
    void StartRangeScan();
    void OnTimer(uint32_t id);
    static void MsgAckCB(uint32_t type, const void* payload, void* user);
    static int CompareDevices(intptr_t a, intptr_t b, int column, void* user);
    static void UnicastScanThread(CQuorvelinDlg* self);

    // ---- start-up update check ----
    // Fetches the update description and, when it names a version newer than the program's,
    // has the window show the update dialog (kMsgShowUpdate) and waits until it has closed.
    static void AutoUpdateThread(CQuorvelinDlg* self);
    // The update dialog in show mode with Param, modal on the window (the UI thread).
    void OnShowUpdate(int param);
    // The update dialog in check mode (help command 32802).
    void OnCheckUpdate();
    bool IsUpdateThreadRunning() const { return m_bUpdateThreadRunning.load(); }

    // ---- layout and texts ----
    void InitMainUi();
    void LoadLanguage();
    void ApplyColumnConfig();
    void WidenButtons();
    void NarrowButtons();
    // A command of the language menu; 0 (no item chosen) does nothing.
    void OnLanguage(int command);
    // Column settings (button 1010, help command 32824): after OK the list takes the stored
    // columns, its rows are rebuilt and a search starts.
    void OnSetColumn();
    // The selection of the device list changed: buttons and the remembered device key.
    void OnDevItemChanged();

    // ---- commands ----
    // Network parameters of the selected device: the IPv6 dialog for an IPv6 device, else the
    // IPv4 dialog.
    void OnNetModify();
    // Password reset (button 1006): the password recovery dialog on the selected device.
    void OnPwdReset();

    // The device of the first selected row; null when no row is selected.
    TDevItem* GetSelectedDevice();
    // Reboot of the selected device as "admin" with the reboot password setting (button 1004,
    // which is never shown). When the command went out the device leaves the list until a
    // search finds it again.
    void OnHiddenReboot();
    // The selected device's web page in the browser (button 1005, double click, menu 32794).
    void OnLogin();
    // Opens an address (without a scheme) in the web browser: 1 when the browser was started,
    // 0 for an empty address or when it could not be.
    int OpenInInternetExplorer(const std::string& address);
    // The batch window at the reboot page (button 1007).
    void OnBatPro();
    // Runs the batch window modally at a page (BatchTab). A selected device is handed to it
    // (g_arrBatchSelKeys, g_bBatchIpv6, g_strBatchDevType); for a device that is not activated
    // the window opens at the activation page whatever page was asked.
    void OpenBatchWindow(int page);
    // A command of the help menu; any other value does nothing.
    void OnHelp(int command);
    // A command of the system menu (right click on the window outside its controls, or
    // Alt+Space): the skin dialog, or the About box (16 with any low four bits).
    void OnSysCommand(int nID);
    // The user manual of the window's language from the program folder, when it is there.
    void OnUserManual();
    // Right click on the list: the context menu for the selected device, at the cursor.
    void OnDevRClick();
    // A command of the context menu (ID_DEVMENU_*).
    void OnDevMenuCommand(int command);
    // Begin drag on the list: the selected rows go out in the CF_NorvalePuList format
    // (g_cfDevList), to be copied only.
    void OnDevBeginDrag();

    // Settings entry (section "Settings") of the hidden reboot command's password.
    static constexpr const char* kRebootPwdEntry = "RebootPassword";
    static constexpr const char* kDefaultRebootPwd = "qorl5519";

    // What carries out a drag (the data is set, the allowed actions given); by default the
    // drag's own exec. Tests install one that records the data.
    using DragRunner = std::function<Qt::DropAction(QDrag& drag, Qt::DropActions allowed)>;
    void SetDragRunner(DragRunner runner) { m_fnRunDrag = std::move(runner); }

    // ---- device-list workbooks ----
    // Export (button 1080): the list as shown into a workbook the user names.
    void OnExport();
    // Import template (help command 32833): a workbook with the import's captions and a sample.
    void OnMenuImportTemplate();
    // Import (button 1081): asks for the workbook; timer 4 reads it.
    void OnImport();
    // Timer 4: reads the workbook the user chose, or the last one again without a message after
    // a search. The file is read on the workbook worker's thread.
    void OnImportTimer();
    // True while a workbook is written or read, or the import's probes go out.
    bool IsWorkbookBusy() const;
    // Runs on the workbook worker's thread before each import reading (tests hold it there).
    void SetImportReadHook(std::function<void()> hook) { m_fnImportReadHook = std::move(hook); }
    // Addresses of the last import reading, and the workbook it read.
    const std::vector<std::string>& ImportAddresses() const { return m_vecImportIp; }
    const QString& ImportPath() const { return m_strImportPath; }

    // ---- access for the window's own tests ----
    QWidget* Control(int id) const;
    QMenu* LanguageMenu() const { return m_menuLanguage; }
    QMenu* HelpMenu() const { return m_menuHelp; }
    QMenu* SystemMenu() const { return m_menuSystem; }
    CListCtrlEx& DeviceList() { return m_listDev; }
    CDevMap& DeviceMap() { return m_devMap; }
    TBroadSetParam& BroadSetParam() { return m_broadSet; }
    // Device key of the selected device (empty when none was selected).
    std::string SelectedKey() const;
    bool IsRussianUi() const { return m_ui.bRussian; }
    bool IsDestroyed() const { return m_bDestroyed; }
    // Where the range scan finds the local adapter's address and mask (host order).
    void SetLocalAdapterSource(std::function<void(uint32_t* ip, uint32_t* mask)> source) {
        m_fnLocalAdapter = std::move(source);
    }
    // What closing runs to release the client library (on a thread of its own); by default the
    // program's VYK_ReleaseDll.
    void SetClientReleaser(std::function<void()> releaser) {
        m_fnReleaseClient = std::move(releaser);
    }
    // Number of unicast probes the range scan has sent.
    uint64_t ScanProbeCount() const { return m_nScanProbes.load(); }
    bool IsScanRunning() const { return m_bScanRunning.load(); }

protected:
    void done(int result) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    friend class CMainWndTarget;
    // The window the discovery callback delivers to; late callbacks for any other window (or
    // after the window began to close) return at once. Unregistering waits for a running
    // callback to end.
    static void RegisterAckTarget(CQuorvelinDlg* dlg);
    static void UnregisterAckTarget(CQuorvelinDlg* dlg);

    void CreateControls();
    QPushButton* AddButton(int id);
    // Makes every button as wide as its caption and its narrowest width, and keeps the window at
    // least as large as its smallest size and as its layout needs, so no caption of a longer
    // language is cut or covered. Runs after every change of captions or widths.
    void UpdateMinimumSize();
    void InitClientDll();
    // Runs m_fnReleaseClient on a thread of its own; the UI thread goes on handling events
    // until it has ended.
    void ReleaseClientDll();
    void StartTimedSearch(bool on);
    void OnProgressTimer();
    // With QUORVELIN_SCREENSHOT naming a file: saves a picture of the window there and closes
    // it (the demo run without a display).
    void TakeScreenshotIfAsked();
    void OnTimedSearch();
    // After each pass of the device map over the devices the discovery callback queued.
    void OnDevicesTaken(size_t collected);
    void OnSettleTimer();
    void ShiftButtons(int sign);
    void BuildLanguageMenu();
    void BuildHelpMenu();
    void BuildSystemMenu();
    void CheckLanguageItem(int command);
    void SetHelpSubMenu();
    void StopRangeScan();
    bool SleepScan(int ms);
    void SelectRememberedDevice();
    // The command buttons, the help menu and the list's notifications (once, at start-up).
    void ConnectCommands();
    // A handler's last step: repaints its button (its enabled state stays as it is).
    void RedrawButton(int id);
    // Buttons 1080 and 1081 (once, at start-up).
    void ConnectWorkbookCommands();
    QString WorkbookText(const char* key) const;
    void ShowWorkbookMessage(const QString& text, unsigned type);
    // The save dialog of the export and the template: the chosen path, empty for Cancel.
    QString AskWorkbookSaveName(const QString& defaultName, const QString& suffix);
    // Saves a filled workbook under the name chosen (with the workbook extension) on the
    // worker's thread, then tells the user.
    void SaveWorkbook(std::shared_ptr<const CWorkbookWriter> book, const QString& chosen);
    // The end of an import reading (UI thread): the file was no workbook, or its plan.
    void OnImportUnreadable(const QString& path, bool silent, const std::string& reason);
    void ApplyImport(const QString& path, bool silent, TImportPlan& plan);

    CListCtrlEx m_listDev;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_btnLanguage = nullptr;
    QPushButton* m_btnHelp = nullptr;
    QHBoxLayout* m_grpRight = nullptr;  // 1080, 1009 and 1011, kept at the top right
    int m_bDragFullWindows = 0;
    QMenu* m_menuLanguage = nullptr;
    QMenu* m_menuHelp = nullptr;
    QMenu* m_menuSystem = nullptr;
    CLangXml m_lang;
    CDevMap m_devMap;
    TBroadSetParam m_broadSet;
    std::array<int, DEVCOL_COUNT> m_nColWidth{50, 125, 110, 160, 120, 120, 130, 100, 100, 120, 100};
    std::atomic<int> m_bUpdateRun{0};
    char m_szSelKey[32] = {};
    uint32_t m_dwLocalMask = 0;
    uint32_t m_dwLocalIp = 0;
    std::vector<std::string> m_vecImportIp;
    QString m_strImportPath;  // the workbook of the last good import reading
    int m_bSilentImport = 0;
    QString m_strImportAsked;     // the workbook the user chose, read by the next reading
    bool m_bImportAsked = false;  // the next reading is the user's (not silent)
    std::unique_ptr<CUiWorker> m_pWorkbookWorker;
    std::function<void()> m_fnImportReadHook;

    TUiLanguage m_ui;
    bool m_bButtonsWidened = false;  // WidenButtons ran last (not NarrowButtons)
    std::unique_ptr<CMainWndTarget> m_pTarget;
    std::vector<QMenu*> m_helpSubMenus;   // per language index 0 to 10
    QActionGroup* m_langGroup = nullptr;  // radio marks of the language menu
    int m_nProgressStep = 0;
    int m_nSettleMs = kDefaultSettleMs;
    int m_nTimedSearchMs = kDefaultTimedSearchMs;
    bool m_bFirstSearchDone = false;
    bool m_bDestroyed = false;
    bool m_bAckRegistered = false;
    int m_bClientDllInit = 0;

    // Range scan: the thread and what it reads (copied from m_broadSet on the UI thread).
    std::unique_ptr<std::thread> m_pScanThread;
    std::atomic<bool> m_bScanRunning{false};
    std::atomic<uint32_t> m_atRangeOn{0};
    std::atomic<uint32_t> m_atRangeBegin{0};
    std::atomic<uint32_t> m_atRangeEnd{0};
    std::atomic<uint32_t> m_atRangeLimit{0};
    std::atomic<uint32_t> m_atLocalIp{0};
    std::atomic<uint32_t> m_atLocalMask{0};
    std::atomic<uint64_t> m_nScanProbes{0};
    std::mutex m_scanLock;
    std::condition_variable m_scanWake;
    std::function<void(uint32_t* ip, uint32_t* mask)> m_fnLocalAdapter;

    // Start-up update check: the thread, its wait for the window's answer, and its delay.
    std::unique_ptr<std::thread> m_pUpdateThread;
    std::atomic<bool> m_bUpdateThreadRunning{false};
    std::mutex m_updateLock;
    std::condition_variable m_updateWake;
    bool m_bUpdateAnswered = false;
    int m_nUpdateDelayMs = kDefaultUpdateDelayMs;
    std::string m_strUpdateUrl;  // the description's address, read before the thread starts
    void StartUpdateCheck();
    void StopUpdateCheck();
    std::function<void()> m_fnReleaseClient;
    DragRunner m_fnRunDrag;
};

// Receives the main window's timers on the UI thread.
class CMainWndTarget : public compat::CMsgTarget {
public:
    explicit CMainWndTarget(CQuorvelinDlg* dlg) : m_pDlg(dlg) {}

    void OnTimer(uint32_t id) override;
    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override;

private:
    CQuorvelinDlg* m_pDlg;
};
