// The main window: start-up, shut-down and the crash restart.
#include "quorvelindlg.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QDebug>
#include <QFile>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include <compat/message_box.h>
#include <compat/msg_target.h>

#include <spawn.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <system_error>
#include <thread>

#include "forwarders/forwarders.h"
#include "main_logger.h"
#include "ostrawick_binding.h"
#include "public.h"
#include "quorvelinapp.h"
#include "ui_worker.h"

extern char** environ;

void CMainWndTarget::OnTimer(uint32_t id) {
    m_pDlg->OnTimer(id);
}

intptr_t CMainWndTarget::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t) {
    if (msg == CQuorvelinDlg::kMsgShowUpdate) {
        m_pDlg->OnShowUpdate(static_cast<int>(static_cast<intptr_t>(wParam)));
    }
    return 0;
}

namespace {

// ---------------------------------------------------------------- crash restart

// Prepared when the filter is installed, so the handler only reads them.
char g_szRestartScript[4096] = {};

// Logs the crash, starts RestartProcess.sh from the program folder (no shell reads a command
// line) and ends the process.
void RestartOnCrashFilter(int signo) {
    MainLogInfoNoWait("Quorvelin异常崩溃,重新拉起");
    if (g_szRestartScript[0] != '\0' && access(g_szRestartScript, X_OK) == 0) {
        char* argv[] = {g_szRestartScript, nullptr};
        pid_t pid = 0;
        posix_spawn(&pid, g_szRestartScript, nullptr, nullptr, argv, environ);
    }
    _exit(128 + signo);
}

}  // namespace

void InstallRestartOnCrashFilter() {
    const std::string script = GetAppDirA() + "RestartProcess.sh";
    if (script.size() >= sizeof(g_szRestartScript)) {
        return;
    }
    std::memcpy(g_szRestartScript, script.c_str(), script.size() + 1);
    struct sigaction action {};
    action.sa_handler = &RestartOnCrashFilter;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signo : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        sigaction(signo, &action, nullptr);
    }
}

CQuorvelinDlg::CQuorvelinDlg(QWidget* parent)
    : CDlgParent(IDD, parent),
      m_pWorkbookWorker(std::make_unique<CUiWorker>()),
      m_pTarget(std::make_unique<CMainWndTarget>(this)) {
    m_broadSet = TBroadSetParam{};
    m_broadSet.bTimedSearch = static_cast<uint32_t>(theApp.GetInt("BroadTimingDetect", 0));
    m_bSilentImport = 0;
    m_nSettleMs = std::max(1, theApp.GetInt(kSettleMsEntry, kDefaultSettleMs));
    m_nTimedSearchMs = std::max(1, theApp.GetInt(kTimedSearchMsEntry, kDefaultTimedSearchMs));
    m_nUpdateDelayMs = std::max(0, theApp.GetInt(kUpdateDelayMsEntry, kDefaultUpdateDelayMs));
    m_fnLocalAdapter = [](uint32_t* ip, uint32_t* mask) { GetLocalAdapterIpv4(ip, mask); };
    m_fnReleaseClient = [] {
        int one = 1;
        VYK_ReleaseDll(&one);
    };
    m_devMap.SetPassHandler([this](size_t collected) { OnDevicesTaken(collected); });
    setWindowIcon(QIcon(QStringLiteral(":/res/128.png")));
    CreateControls();
}

CQuorvelinDlg::~CQuorvelinDlg() {
    DestroyWindow();
}

QWidget* CQuorvelinDlg::Control(int id) const {
    if (id == IDC_DEVLIST) {
        return const_cast<CListCtrlEx*>(&m_listDev);
    }
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

std::string CQuorvelinDlg::SelectedKey() const {
    return FieldText(m_szSelKey);
}

bool CQuorvelinDlg::OnInitDialog() {
    CDlgParent::OnInitDialog();
    InstallRestartOnCrashFilter();

    const std::string config = GetAppDirA() + "config.cfg";
    if (std::ifstream(config).good()) {
        StartMainLogger(config, GetAppDirA());
    }
    qDebug("InitInstance");

    InitMainUi();
    BuildSystemMenu();
    ConnectCommands();
    InitClientDll();
    m_devMap.SetList(&m_listDev);

    // The discovery library with this window as the callback's user; the result is not
    // tested (without the library nothing is found).
    RegisterAckTarget(this);
    m_bAckRegistered = true;
    QUORVELIN_InitDll(&CQuorvelinDlg::MsgAckCB, this);

    StartTimedSearch(m_broadSet.bTimedSearch != 0);
    // The first search collects its answers as the Search button's does and lists them in one
    // pass once they have settled.
    if (g_hOstrawick.load() != nullptr) {
        m_devMap.SetDeferred(true);
        ostrawick::SendDevDetectMsg(1);
    }
    m_pTarget->SetTimer(kTimerProgress, kProgressMs);
    StartUpdateCheck();
    return false;
}

void CQuorvelinDlg::InitClientDll() {
    int error = 1;
    m_bClientDllInit = VYK_InitDll("vopkit.dll", kClientShellPort, 0, &error);
    if (m_bClientDllInit != 1) {
        compat::MessageBoxText(this,
                               QString::asprintf("Init vopkit failure,error code :%d", error));
    }
}

void CQuorvelinDlg::done(int result) {
    DestroyWindow();
    CDlgParent::done(result);
}

void CQuorvelinDlg::ReleaseClientDll() {
    if (!m_fnReleaseClient) {
        return;
    }
    // The release waits for the library's own threads to end; meanwhile the UI thread keeps
    // handling events (the window is hidden already), and no thread of the library can be
    // blocked sending to it: the message gate is closed.
    QEventLoop loop;
    std::thread releaser;
    try {
        releaser = std::thread([this, &loop] {
            m_fnReleaseClient();
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        m_fnReleaseClient();  // no thread to be had: release it here
        return;
    }
    loop.exec();
    releaser.join();
}

void CQuorvelinDlg::DestroyWindow() {
    if (m_bDestroyed) {
        return;
    }
    m_bDestroyed = true;
    if (!IsInitialized()) {
        return;
    }
    // The window leaves the screen at once; what follows may wait for other threads.
    hide();
    // No answer of the discovery library reaches the window from here on: threads waiting to
    // send to it are released, and the callback waits for none to be running.
    compat::CloseMessageGate();
    if (m_bAckRegistered) {
        if (g_hOstrawick.load() != nullptr) {
            ostrawick::SetMsgAckCB(nullptr, nullptr);
        }
        UnregisterAckTarget(this);
        m_bAckRegistered = false;
    }

    // A workbook being written or read ends first; what it would still show is dropped.
    m_pWorkbookWorker->Stop();

    m_devMap.Clear();
    m_devMap.SetList(nullptr);
    m_listDev.hide();

    m_broadSet.bRangeOn = 0;
    m_atRangeOn = 0;
    m_scanWake.notify_all();
    {
        std::lock_guard lock(m_updateLock);
        m_bUpdateRun = 0;
    }
    m_updateWake.notify_all();

    ReleaseClientDll();
    m_bClientDllInit = 0;
    theApp.ClearSubscriptions();
    m_devMap.Clear();
    StopRangeScan();
    StopUpdateCheck();

    m_pTarget->KillTimer(kTimerProgress);
    m_pTarget->KillTimer(kTimerTimedSearch);
    m_pTarget->KillTimer(kTimerSettle);
    m_pTarget->KillTimer(kTimerImport);

    if (!isMinimized()) {
        theApp.WriteInt("MainWidth", width());
        theApp.WriteInt("MainHeight", height());
    }
    StopMainLogger();
}

void CQuorvelinDlg::TakeScreenshotIfAsked() {
    const QByteArray path = qgetenv("QUORVELIN_SCREENSHOT");
    if (path.isEmpty()) {
        return;
    }
    grab().save(QString::fromLocal8Bit(path), "PNG");
    reject();
}
