// The main window: controls, start-up, shut-down, window size and the crash restart.
#include "quorvelindlg.h"

#include <QCloseEvent>
#include <QDebug>
#include <QFile>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>

#include <compat/message_box.h>
#include <compat/msg_target.h>

#include <spawn.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>

#include "forwarders.h"
#include "main_logger.h"
#include "ostrawick_binding.h"
#include "public.h"
#include "quorvelinapp.h"

extern char** environ;

intptr_t CMainWndTarget::OnMessage(uint32_t msg, uintptr_t, intptr_t) {
    if (msg == CQuorvelinDlg::WM_START_SETTLE && !m_pDlg->m_bDestroyed) {
        SetTimer(CQuorvelinDlg::kTimerSettle, m_pDlg->m_nSettleMs);
        return 1;
    }
    return 0;
}

void CMainWndTarget::OnTimer(uint32_t id) {
    m_pDlg->OnTimer(id);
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

namespace {

// Layout of dialog 102: top row of buttons and the list below it.
constexpr int kButtonTop = 11;
constexpr int kButtonHeight = 26;
constexpr int kButtonWidth = 100;
constexpr int kListTop = 45;
constexpr int kProgressHeight = 16;
constexpr int kDefaultWidth = 1200;
constexpr int kDefaultHeight = 600;

}  // namespace

CQuorvelinDlg::CQuorvelinDlg(QWidget* parent)
    : CDlgParent(IDD, parent), m_pTarget(std::make_unique<CMainWndTarget>(this)) {
    m_broadSet = TBroadSetParam{};
    m_broadSet.bTimedSearch = static_cast<uint32_t>(theApp.GetInt("BroadTimingDetect", 0));
    m_bSilentImport = 0;
    m_nSettleMs = std::max(1, theApp.GetInt(kSettleMsEntry, kDefaultSettleMs));
    m_nTimedSearchMs = std::max(1, theApp.GetInt(kTimedSearchMsEntry, kDefaultTimedSearchMs));
    m_fnLocalAdapter = [](uint32_t* ip, uint32_t* mask) { GetLocalAdapterIpv4(ip, mask); };
    setWindowIcon(QIcon(QStringLiteral(":/res/128.png")));
    CreateControls();
}

CQuorvelinDlg::~CQuorvelinDlg() {
    DestroyWindow();
}

QPushButton* CQuorvelinDlg::AddButton(int id, int x, int width) {
    auto* button = new QPushButton(this);  // owned by the dialog
    button->setObjectName(QString::number(id));
    button->setGeometry(x, kButtonTop, width, kButtonHeight);
    return button;
}

void CQuorvelinDlg::CreateControls() {
    resize(kDefaultWidth, kDefaultHeight);
    setMinimumSize(kMinWidth, kMinHeight);
    setSizeGripEnabled(true);

    // The command row, left to right; 1004 is hidden and disabled for good.
    const int ids[] = {IDC_SEARCH,   IDC_BROADSET, IDC_NETMODIFY, IDC_LOGIN,
                       IDC_PWDRESET, IDC_BATPRO,   IDC_IMPORT};
    int x = 10;
    for (int id : ids) {
        AddButton(id, x, kButtonWidth);
        x += kButtonWidth + 5;
    }
    QPushButton* reboot = AddButton(IDC_HIDDEN_REBOOT, x, kButtonWidth);
    reboot->setEnabled(false);
    reboot->hide();

    // The right group: export, language, help (moved into place by OnSize), and the column
    // button next to them.
    AddButton(IDC_SETCOL, kDefaultWidth - 4 * (kButtonWidth + 2) - 10, kButtonWidth);
    AddButton(IDC_EXPORT, kDefaultWidth - 3 * (kButtonWidth + 2) - 10, kButtonWidth);
    m_btnLanguage =
        AddButton(IDC_LANGUAGE, kDefaultWidth - 2 * (kButtonWidth + 2) - 10, kButtonWidth);
    m_btnHelp = AddButton(IDC_HELP, kDefaultWidth - kButtonWidth - 10, kButtonWidth);
    m_btnLanguage->setText(QStringLiteral("Language"));

    m_listDev.setParent(this);
    m_listDev.setObjectName(QString::number(IDC_DEVLIST));
    m_listDev.setGeometry(10, kListTop, kDefaultWidth - 20, kDefaultHeight - 34 - kListTop);

    m_progress = new QProgressBar(this);  // owned by the dialog
    m_progress->setObjectName(QString::number(IDC_PROGRESS));
    m_progress->setTextVisible(false);
    m_progress->setGeometry(10, kDefaultHeight - 8 - kProgressHeight, kDefaultWidth - 20,
                            kProgressHeight);

    connect(static_cast<QPushButton*>(Control(IDC_SEARCH)), &QPushButton::clicked, this,
            [this] { OnSearch(); });
    connect(static_cast<QPushButton*>(Control(IDC_BROADSET)), &QPushButton::clicked, this,
            [this] { OnBroadSet(); });
    m_listDev.setSelectionBehavior(QAbstractItemView::SelectRows);
    if (QItemSelectionModel* selection = m_listDev.selectionModel()) {
        connect(selection, &QItemSelectionModel::selectionChanged, this,
                [this] { OnDevItemChanged(); });
    }
}

QWidget* CQuorvelinDlg::Control(int id) const {
    if (id == IDC_DEVLIST) {
        return const_cast<CListCtrlEx*>(&m_listDev);
    }
    return findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly);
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
    InitClientDll();
    g_pDevList = &m_listDev;

    // The discovery library with this window as the callback's user; the result is not
    // tested (without the library nothing is found).
    RegisterAckTarget(this);
    m_bAckRegistered = true;
    QUORVELIN_InitDll(&CQuorvelinDlg::MsgAckCB, this);

    StartTimedSearch(m_broadSet.bTimedSearch != 0);
    if (g_hOstrawick.load() != nullptr) {
        ostrawick::SendDevDetectMsg(1);
    }
    m_pTarget->SetTimer(kTimerProgress, kProgressMs);
    // The start-up update check is not part of this program yet: start-up goes on as when
    // automatic updates are switched off.
    m_bUpdateRun = 0;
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

void CQuorvelinDlg::DestroyWindow() {
    if (m_bDestroyed) {
        return;
    }
    m_bDestroyed = true;
    if (!IsInitialized()) {
        return;
    }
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

    m_devMap.Clear();
    g_pDevList = nullptr;
    m_listDev.hide();

    m_broadSet.bRangeOn = 0;
    m_atRangeOn = 0;
    m_bUpdateRun = 0;
    m_scanWake.notify_all();

    int one = 1;
    VYK_ReleaseDll(&one);
    m_bClientDllInit = 0;
    theApp.ClearSubscriptions();
    m_devMap.Clear();
    StopRangeScan();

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

void CQuorvelinDlg::resizeEvent(QResizeEvent* event) {
    CDlgParent::resizeEvent(event);
    if (Control(IDC_SEARCH) != nullptr) {
        OnSize(event->size().width(), event->size().height());
    }
}

void CQuorvelinDlg::OnSize(int cx, int cy) {
    if (!m_grpRight.IsEmpty()) {
        m_grpRight.MoveTo(cx - 10 - m_grpRight.Width(), 11);
    }
    const QRect list = m_listDev.geometry();
    m_listDev.setGeometry(list.left(), list.top(), std::max(0, cx - 10 - list.left()),
                          std::max(0, cy - 34 - list.top()));
    const QRect bar = m_progress->geometry();
    m_progress->setGeometry(bar.left(), cy - 8 - bar.height(), std::max(0, cx - 10 - bar.left()),
                            bar.height());
    m_progress->show();
}
