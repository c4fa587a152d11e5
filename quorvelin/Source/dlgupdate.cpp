// The self-update dialog.
#include "dlgupdate.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <compat/message_box.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "control_texts.h"
#include "process_control.h"
#include "program_globals.h"
#include "public.h"
#include "quorvelinapp.h"
#include "update_description.h"
#include "update_fetch.h"
#include "window_helpers.h"

// Checks for a newer version and downloads the setup program on worker threads, while the dialog's
// thread does the widget work. OnInitDialog enters through StartCheck or directly through
// ShowUpdateInfo. A check that finds a newer version also ends in ShowUpdateInfo, whose update
// button starts the download. Workers put their percentage into m_nProgress, which timers poll,
// and post their result to CDlgUpdateTarget, which hands it to OnCheckDone or OnDownloadDone.
// Those join the worker, and the destructor stops and joins one still running.
std::atomic<int> g_bUpdateDlgAlive{0};

namespace {

constexpr const char* kLangFile = "Update.xml";
constexpr const char* kBannerImage = ":/res/151.png";
constexpr int kInfoHeight = 160;
constexpr int kMessagePixels = 13;

bool FileExists(const std::string& path) {
    std::error_code ec;
    // The error_code overload does not throw: a missing file, a directory or a failed query all
    // give false.
    return std::filesystem::is_regular_file(path, ec);
}

QString Text(const CLangXml& lang, const char* key) {
    return QString::fromStdString(lang.GetText(key));
}

}  // namespace

intptr_t CDlgUpdateTarget::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t) {
    // The result was widened through intptr_t before posting, so a negative code survives the
    // unsigned parameter: -1 is sent as all bits set and comes back as -1.
    const int result = static_cast<int>(static_cast<intptr_t>(wParam));
    if (msg == kMsgCheckDone) {
        m_pDlg->OnCheckDone(result);
    } else if (msg == kMsgDownloadDone) {
        m_pDlg->OnDownloadDone(result);
    }
    return 0;
}

void CDlgUpdateTarget::OnTimer(uint32_t id) {
    m_pDlg->OnTimer(id);
}

CDlgUpdate::CDlgUpdate(QWidget* parent)
    : CDlgParent(IDD, parent),
      m_pTarget(std::make_unique<CDlgUpdateTarget>(this)),
      m_fnEndInstances([] { theApp.EndRunningInstances(); }) {
    g_bUpdateDlgAlive.store(1);
    CreateControls();
}

CDlgUpdate::~CDlgUpdate() {
    // The flag goes down first so that a worker about to report sees it. The join must follow
    // here, because workers use this object's members and destroying a joinable std::thread ends
    // the program.
    g_bUpdateDlgAlive.store(0);
    StopWorkers();
}

void CDlgUpdate::CreateControls() {
    m_stMessage = Named(new QLabel(this), IDC_MESSAGE);
    m_stMessage->setWordWrap(true);
    m_progress = Named(new QProgressBar(this), IDC_PROGRESS);
    m_progress->setTextVisible(false);
    m_editInfo = Named(new QPlainTextEdit(this), IDC_INFO);
    m_editInfo->setReadOnly(true);
    m_editInfo->setMinimumHeight(kInfoHeight);
    m_chkAutoCheck = Named(new QCheckBox(this), IDC_AUTOCHECK);
    m_btnUpdate = Named(new QPushButton(this), IDC_UPDATE);
    auto* buttonCancel = Named(new QPushButton(this), IDC_CANCEL);
    m_btnUpdate->setDefault(true);
    // Captions of every language stay whole: the dialog widens instead.
    for (QWidget* w : std::initializer_list<QWidget*>{m_chkAutoCheck, m_btnUpdate, buttonCancel}) {
        w->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_btnUpdate);
    buttons->addWidget(buttonCancel);

    auto* main = new QVBoxLayout(this);
    QMargins margins = main->contentsMargins();
    // The banner is painted, not laid out, so the top margin reserves its height. A margin of 9
    // becomes 85, and the first widget starts below the picture.
    margins.setTop(kBannerHeight + margins.top());
    main->setContentsMargins(margins);
    // At least as wide as the banner; wider when a language's captions need it.
    main->addStrut(kBannerWidth - margins.left() - margins.right());
    main->addWidget(m_stMessage);
    main->addWidget(m_progress);
    main->addWidget(m_editInfo, 1);
    main->addWidget(m_chkAutoCheck);
    main->addLayout(buttons);

    QObject::connect(m_btnUpdate, &QPushButton::clicked, this, [this] { OnUpdate(); });
    QObject::connect(buttonCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
    QObject::connect(m_chkAutoCheck, &QCheckBox::clicked, this, [this] { OnAutoCheck(); });
}

bool CDlgUpdate::OnInitDialog() {
    CDlgParent::OnInitDialog();
    const TControlText captions[] = {
        {IDC_AUTOCHECK, "autocheck"},
        {IDC_CANCEL, "cancel"},
        {IDC_UPDATE, "update"},
    };
    // The texts must be loaded before the branch below, because StartCheck and ShowUpdateInfo both
    // take their messages from m_lang.
    LoadDialogTexts(this, m_lang, kLangFile, captions);

    // The setting is stored the other way round from the box: 0, also the default, means ticked.
    m_chkAutoCheck->setChecked(theApp.GetInt(kDisAutoUpdateEntry, 0) == 0);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    QFont font = m_stMessage->font();
    font.setPixelSize(kMessagePixels);
    font.setWeight(QFont::DemiBold);
    m_stMessage->setFont(font);
    m_bmpBanner = QImage(QString::fromLatin1(kBannerImage));
    m_btnUpdate->hide();

    if (m_bCheckMode != 0) {
        StartCheck();
    } else {
        // No description is fetched on this path, so g_strUpdateIni must already name the one to
        // show.
        ShowUpdateInfo();
    }
    return true;
}

void CDlgUpdate::paintEvent(QPaintEvent* event) {
    CDlgParent::paintEvent(event);
    if (!m_bmpBanner.isNull()) {
        QPainter dc(this);
        // Across the whole width, which is the banner's own unless a language widens the dialog.
        StretchBitmap(m_bmpBanner, QRect(0, 0, std::max(kBannerWidth, width()), kBannerHeight), dc);
    }
}

void CDlgUpdate::SetMessage(const char* key) {
    m_stMessage->setText(Text(m_lang, key));
}

bool CDlgUpdate::WorkerRunning() const {
    return m_nRunning.load() != 0;
}

void CDlgUpdate::StopWorkers() {
    {
        // The lock closes the gap between a worker testing m_bStop and going to sleep. Without it
        // the wake-up could fall into that gap and the worker would sleep out its whole pause. It
        // is released before the join, since a waking worker needs it again.
        std::lock_guard lock(m_stopLock);
        m_bStop.store(true);
    }
    m_stopWake.notify_all();
    for (std::thread* worker : {&m_hCheckThread, &m_hDownloadThread}) {
        if (worker->joinable()) {
            worker->join();
        }
    }
}

bool CDlgUpdate::PauseUnlessStopped(int ms) {
    std::unique_lock lock(m_stopLock);
    // The result is true when the whole pause has passed and false as soon as a stop is requested,
    // even one made before the call. The predicate also covers spurious wake-ups.
    return !m_stopWake.wait_for(lock, std::chrono::milliseconds(ms),
                                [this] { return m_bStop.load(); });
}

bool CDlgUpdate::NoteProgress(uint64_t received, uint64_t total) {
    if (total > 0) {
        // Multiplying before dividing keeps the fraction: 50 of 200 gives 5000 / 200 = 25, where
        // 50 / 200 would be 0. The minimum caps the value at 100 if more arrives than announced.
        // An unknown total of 0 leaves the last percentage standing.
        m_nProgress.store(static_cast<int>(std::min<uint64_t>(received, total) * 100 / total));
    }
    return !m_bStop.load() && g_bUpdateDlgAlive.load() != 0;
}

// ---------------------------------------------------------------- the check

void CDlgUpdate::StartCheck() {
    // The thread stays joinable until OnCheckDone joins it, so a second start is ignored even when
    // the worker has finished but its answer is still queued.
    if (m_hCheckThread.joinable()) {
        return;
    }
    m_editInfo->hide();
    m_progress->show();
    m_chkAutoCheck->hide();
    SetMessage("checking");
    const std::string url =
        UpdateDescriptionUrl(theApp.GetString(kUpdateHostEntry, kDefaultUpdateHost).toStdString());
    m_nProgress.store(0);
    m_nProgressShown = 0;
    // Counted before the thread exists, so the worker's own decrement cannot come first. If the
    // thread cannot be created, the handler below takes the count back.
    ++m_nRunning;
    try {
        m_hCheckThread =
            std::thread(&CDlgUpdate::CheckThread, this, url, g_strUpdateBackIni.Path());
    } catch (const std::system_error&) {
        --m_nRunning;
        SetMessage("checkfailed");
        return;
    }
    // The worker may have posted already, but its message waits until this thread returns to the
    // event loop. The timer is therefore set before OnCheckDone kills it.
    m_pTarget->SetTimer(kTimerCheck, kCheckTimerMs);
}

void CDlgUpdate::CheckThread(std::string url, std::string target) {
    TUpdateFetch fetch;
    fetch.url = std::move(url);
    fetch.target = std::move(target);
    fetch.progress = [this](uint64_t received, uint64_t total) {
        return NoteProgress(received, total);
    };
    const int result = FetchUpdateFile(fetch);
    if (result != HTTP_DL_OK) {
        MainLogInfo("update description not fetched from %s: %d", fetch.url.c_str(), result);
    }
    // The pause applies to failures as well as successes. If it is cut short by a stop, nothing is
    // posted.
    if (PauseUnlessStopped(kCheckPauseMs) && g_bUpdateDlgAlive.load() != 0) {
        compat::PostMessageTo(m_pTarget.get(), CDlgUpdateTarget::kMsgCheckDone,
                              static_cast<uintptr_t>(static_cast<intptr_t>(result)), 0);
    }
    // This comes last, so WorkerRunning stays true until the worker has finished with the dialog's
    // members.
    --m_nRunning;
}

void CDlgUpdate::OnCheckDone(int result) {
    m_pTarget->KillTimer(kTimerCheck);
    if (m_hCheckThread.joinable()) {
        // The worker posted this answer just before ending, so the wait is short. Joining also
        // makes a later StartCheck possible.
        m_hCheckThread.join();
    }
    if (result != HTTP_DL_OK) {
        SetMessage("checkfailed");
        return;
    }
    const std::string installedPath = g_strUpdateIni.Path();
    const std::string installed =
        FileExists(installedPath) ? ReadUpdateValue(installedPath, "FILE_VER") : std::string();
    const std::string downloaded = ReadUpdateValue(g_strUpdateBackIni.Path(), "FILE_VER");
    const TUpdateCheck check = CompareUpdateVersions(installed, downloaded);
    if (check.bUseDownloaded) {
        // From here on g_strUpdateIni stands for the fetched description, which ShowUpdateInfo and
        // StartDownload then read. The switch must come before the call below.
        g_strUpdateIni.PointAt(g_strUpdateBackIni);
    }
    if (!check.bNewerThanProgram) {
        m_progress->setValue(100);
        SetMessage("latest");
        return;
    }
    ShowUpdateInfo();
}

void CDlgUpdate::ShowUpdateInfo() {
    m_editInfo->show();
    m_progress->hide();
    m_btnUpdate->show();
    m_chkAutoCheck->show();
    SetMessage("checksuccess");

    const std::string description = g_strUpdateIni.Path();
    const std::string latest = ReadUpdateValue(description, "FILE_VER");
    const char* logKey = ChangeLogKey(g_nLangType);
    // A language without a change log key yields a null pointer, and the log is then shown empty.
    const std::string log =
        logKey != nullptr ? ReadUpdateValue(description, logKey) : std::string();
    const std::string text =
        BuildUpdateInfoText(m_lang.GetText("verlatest"), latest, m_lang.GetText("vercur"),
                            kProgramVersion, m_lang.GetText("modify"), log);
    // The edit shows line breaks as such; the description's "\r\n" would show doubled.
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_editInfo->setPlainText(shown);
}

// ---------------------------------------------------------------- the download

void CDlgUpdate::OnUpdate() {
    StartDownload();
}

void CDlgUpdate::StartDownload() {
    if (m_hDownloadThread.joinable()) {
        return;
    }
    m_editInfo->hide();
    m_progress->show();
    m_btnUpdate->hide();
    m_chkAutoCheck->hide();
    SetMessage("updating");
    m_progress->setValue(0);
    m_nProgress.store(0);
    m_nProgressShown = 0;

    const std::string description = g_strUpdateIni.Path();
    if (!FileExists(description)) {
        // Nothing names the setup program: nothing is downloaded, and the user is told so.
        SetMessage("updatefailed");
        return;
    }
    // The description and settings are read here and passed as copies, so the worker needs
    // neither.
    const std::string url = ReadUpdateValue(description, "Path");
    const std::string sha256 = ReadUpdateValue(description, "SHA256");
    const std::string publisherKey = theApp.GetString(kUpdatePublisherKeyEntry).toStdString();
    ++m_nRunning;
    try {
        m_hDownloadThread = std::thread(&CDlgUpdate::DownloadThread, this, url,
                                        GetAppDirA() + kSetupFileName, sha256, publisherKey);
    } catch (const std::system_error&) {
        --m_nRunning;
        SetMessage("updatefailed");
        return;
    }
    m_pTarget->SetTimer(kTimerDownload, kDownloadTimerMs);
}

void CDlgUpdate::DownloadThread(std::string url, std::string target, std::string sha256,
                                std::string publisherKey) {
    TUpdateFetch fetch;
    // The signature address is built before url is moved from, because its content is unspecified
    // afterwards.
    fetch.signatureUrl = url + kSignatureSuffix;
    fetch.url = std::move(url);
    fetch.bSigned = true;
    fetch.publisherKey = std::move(publisherKey);
    fetch.target = std::move(target);
    fetch.sha256 = std::move(sha256);
    fetch.bExecutable = true;
    fetch.progress = [this](uint64_t received, uint64_t total) {
        return NoteProgress(received, total);
    };
    const int result = FetchUpdateFile(fetch);
    if (result != HTTP_DL_OK) {
        MainLogInfo("setup program not fetched from %s: %d", fetch.url.c_str(), result);
    }
    // Unlike the check, the download reports without a pause. A stopped download posts nothing, so
    // no setup program is started for a dialog that is closing.
    if (g_bUpdateDlgAlive.load() != 0 && !m_bStop.load()) {
        compat::PostMessageTo(m_pTarget.get(), CDlgUpdateTarget::kMsgDownloadDone,
                              static_cast<uintptr_t>(static_cast<intptr_t>(result)), 0);
    }
    --m_nRunning;
}

void CDlgUpdate::OnDownloadDone(int result) {
    if (m_hDownloadThread.joinable()) {
        // Joined before the file is looked at, so the worker is finished with it when it is
        // started.
        m_hDownloadThread.join();
    }
    const std::string setup = GetAppDirA() + kSetupFileName;
    // The tests run left to right, so the setup program is launched only after a good result and
    // with the file present. A failed launch ends in the same message.
    if (result != HTTP_DL_OK || !FileExists(setup) || !RunCommandLine({setup})) {
        m_pTarget->KillTimer(kTimerDownload);
        SetMessage("updatefailed");
        return;
    }
    MainLogInfo("setup program started: %s", setup.c_str());
    m_pTarget->KillTimer(kTimerDownload);
    m_progress->setValue(100);
    m_nProgressShown = 100;
    // done() does not pass through reject(), so the block on closing a mandatory update does not
    // apply here. The dialog is finished before the instances are asked to quit.
    done(QDialog::Accepted);
    if (m_fnEndInstances) {
        // SetInstanceEnder may have stored an empty function, and calling one would throw.
        m_fnEndInstances();
    }
}

void CDlgUpdate::OnTimer(uint32_t id) {
    if (id != kTimerDownload && id != kTimerCheck) {
        return;
    }
    const int progress = m_nProgress.load();
    // The bar only moves forward. With 60 shown and 100 reached, one tick draws 100 and the next,
    // finding nothing new, stops the timer.
    if (progress > m_nProgressShown) {
        m_progress->setValue(progress);
        m_nProgressShown = progress;
    } else if (progress >= 100) {
        m_pTarget->KillTimer(id);
    }
}

// ---------------------------------------------------------------- closing

void CDlgUpdate::OnCancel() {
    // Only bit 0 counts: a parameter of 3 keeps the dialog open, 2 lets it close. Check mode can
    // be left whatever the parameter.
    if (m_bCheckMode == 0 && (m_nParam & 1) != 0) {
        compat::MessageBoxText(this, Text(m_lang, "forcever"));
        return;
    }
    // The qualified call is needed: plain reject() would reach the override below, which calls
    // OnCancel again without end.
    QDialog::reject();
}

void CDlgUpdate::reject() {
    OnCancel();
}

void CDlgUpdate::OnAutoCheck() {
    theApp.WriteInt(kDisAutoUpdateEntry, m_chkAutoCheck->isChecked() ? 0 : 1);
}
