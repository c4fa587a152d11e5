/*
 * Uploads packages to devices one at a time on a worker thread and reports to the page through
 * queued calls. Start copies the page's input into a job and launches Work, which claims each
 * device through TakeNext and hands it to UploadOne; once an upload has started, Follow polls it
 * to its end. Stop, Cancel and PollNow reach the worker through flags under m_mutex, with m_cv to
 * cut a pause short.
 */
#include "sdk_upload_run.h"

#include <QMetaObject>
#include <QObject>

#include <string_view>
#include <utility>

#include "langxml.h"
#include "public.h"
#include "text_conversions.h"

namespace {

// Error codes of VYK_Login the page tells apart.
constexpr int kLoginNoExchange = 9;
constexpr int kLoginRefused = 204;

constexpr std::string_view kStatePrepare = "prepare";
constexpr std::string_view kStateUploading = "uploading";
// Follow compares the text exactly, so with any other spelling here the idle state would land in
// its branch for unknown states.
constexpr std::string_view kStateIdle = "idel";

ESdkRowMark LoginFailureMark(int error) {
    switch (error) {
        case kLoginNoExchange:
            return ESdkRowMark::SendFail;
        case kLoginRefused:
            return ESdkRowMark::AuthenFail;
        default:
            return ESdkRowMark::LinkFail;
    }
}

}  // namespace

QString SdkRowText(ESdkRowMark mark) {
    switch (mark) {
        case ESdkRowMark::Preparing:
            return QStringLiteral("准备升级");
        case ESdkRowMark::Prepare:
            return QStringLiteral("prepare");
        case ESdkRowMark::Uploading:
            return QStringLiteral("uploading");
        case ESdkRowMark::Complete:
            return QStringLiteral("complete");
        case ESdkRowMark::SendFail:
            return QString::fromStdString(g_langBatch.GetText("sendfail"));
        case ESdkRowMark::AuthenFail:
            return QString::fromStdString(g_langBatch.GetText("authenfail"));
        case ESdkRowMark::LinkFail:
            return QString::fromStdString(g_langBatch.GetText("linkfail"));
        case ESdkRowMark::SetFail:
            return QString::fromStdString(g_langBatch.GetText("setfail"));
    }
    return QString();
}

CSdkUploadRun::CSdkUploadRun(ISdkUploadPage& page, TSdkUploadCalls calls, TSdkUploadOptions options)
    : m_page(page),
      m_calls(std::move(calls)),
      m_options(options),
      m_pUi(std::make_unique<QObject>()) {}

CSdkUploadRun::~CSdkUploadRun() {
    // Joins before the members are destroyed: the worker uses m_calls, m_mutex and m_pUi until it
    // returns.
    Stop();
}

bool CSdkUploadRun::Start() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_bPollDone) {
            return false;
        }
    }
    TJob job;
    job.devices = m_page.SdkDevices();
    // Checked before any run state is reset, so a refused Start leaves the last run's rows as they
    // were.
    if (job.devices.empty()) {
        return false;
    }
    job.user = CStringToAnsi(m_page.SdkUser());
    job.password = CStringToAnsi(m_page.SdkPassword());
    // The last run's worker has ended; its thread is joined before the next one starts.
    if (m_hPollThread.joinable()) {
        // A short wait, since m_bPollDone is set near the end of Work. Assigning a new thread to
        // one still joinable would terminate the program.
        m_hPollThread.join();
    }
    {
        std::lock_guard lock(m_mutex);
        m_bStop = false;
        m_bCancel = false;
        m_bWake = false;
        // Cleared before the thread exists, so Running is already true when Start returns.
        m_bPollDone = false;
        m_rows.clear();
        for (const TSdkUploadDevice& device : job.devices) {
            m_rows.push_back(device.row);
        }
        m_nStarted = 0;
    }
    // The generation is raised and copied on the calling thread; the worker carries its own copy.
    m_hPollThread = std::thread(
        [this, job = std::move(job), generation = ++m_nGeneration] { Work(job, generation); });
    return true;
}

std::vector<int> CSdkUploadRun::Cancel() {
    std::lock_guard lock(m_mutex);
    m_bCancel = true;
    // Devices start in list order, so the started ones are a prefix: rows 2, 5, 7 with m_nStarted
    // 2 give 2, 5. The lock shared with TakeNext keeps a further device from starting after this
    // snapshot.
    return std::vector<int>(m_rows.begin(),
                            m_rows.begin() + static_cast<std::ptrdiff_t>(m_nStarted));
}

void CSdkUploadRun::Stop() {
    // Outdates an end notice the worker has queued or may still queue while it winds down.
    ++m_nGeneration;
    {
        std::lock_guard lock(m_mutex);
        // Set under the mutex, so the change cannot fall between the worker's check in Pause and
        // its sleep, where the notify would be lost.
        m_bStop = true;
    }
    m_cv.notify_all();
    if (m_hPollThread.joinable()) {
        m_hPollThread.join();
    }
}

bool CSdkUploadRun::Running() const {
    std::lock_guard lock(m_mutex);
    return !m_bPollDone;
}

bool CSdkUploadRun::PollNow() {
    {
        std::lock_guard lock(m_mutex);
        // m_bPausing stays true until the worker has woken, so m_bWake is what makes a second call
        // in that gap return false.
        if (!m_bPausing || m_bWake) {
            return false;
        }
        m_bWake = true;
    }
    m_cv.notify_all();
    return true;
}

bool CSdkUploadRun::Pausing() const {
    std::lock_guard lock(m_mutex);
    return m_bPausing && !m_bWake;
}

bool CSdkUploadRun::Pause() {
    std::unique_lock lock(m_mutex);
    m_bPausing = true;
    // The condition is tested before sleeping, so a stop set during a library call ends the pause
    // at once. A timeout and a wake both mean go on.
    m_cv.wait_for(lock, m_options.pollInterval, [this] { return m_bStop || m_bWake; });
    m_bPausing = false;
    m_bWake = false;
    return !m_bStop;
}

bool CSdkUploadRun::Stopping() const {
    std::lock_guard lock(m_mutex);
    return m_bStop;
}

bool CSdkUploadRun::TakeNext(size_t index) {
    std::lock_guard lock(m_mutex);
    if (m_bStop || m_bCancel) {
        return false;
    }
    m_nStarted = index + 1;
    return true;
}

void CSdkUploadRun::Show(int row, ESdkRowMark mark) {
    // m_pUi is the context object, so the text is written on its thread and a pending post
    // disappears with it.
    QMetaObject::invokeMethod(
        m_pUi.get(), [this, row, mark] { m_page.SdkSetRowText(row, SdkRowText(mark)); },
        Qt::QueuedConnection);
}

void CSdkUploadRun::Logout(int* handle) {
    int error = 1;
    if (m_calls.logout(handle, &error) != 1) {
        MainLogInfo("SdkLogout failed, handle %d, error %d", *handle, error);
    }
}

void CSdkUploadRun::Work(const TJob& job, unsigned generation) {
    // The bound is tested first, so m_nStarted never exceeds the number of devices.
    for (size_t i = 0; i < job.devices.size() && TakeNext(i); ++i) {
        UploadOne(job, job.devices[i]);
    }
    {
        std::lock_guard lock(m_mutex);
        // Set before the end is posted, so the page can call Start again from SdkRunDone.
        m_bPollDone = true;
        if (m_bCancel) {
            MainLogInfo("SdkUpload: cancelled after %zu of %zu devices", m_nStarted,
                        job.devices.size());
        }
    }
    QMetaObject::invokeMethod(
        m_pUi.get(),
        [this, generation] {
            if (generation == m_nGeneration) {
                m_page.SdkRunDone();
            }
        },
        Qt::QueuedConnection);
}

void CSdkUploadRun::UploadOne(const TJob& job, const TSdkUploadDevice& device) {
    int handle =
        m_calls.createHandle(device.ip, m_options.port, job.user.c_str(), job.password.c_str());
    // Neither 9 nor 204: a login that fails without writing a code shows as LinkFail.
    int error = 1;
    if (m_calls.login(&handle, job.user.c_str(), job.password.c_str(), &error) != 1) {
        MainLogInfo("SdkLogin failed, device 0x%08x, error %d", device.ip, error);
        Show(device.row, LoginFailureMark(error));
        return;
    }
    if (handle == 0) {
        // No handle: the library is not started, so nothing can be asked of the device.
        Show(device.row, ESdkRowMark::LinkFail);
        return;
    }
    sdkupload::TUpgradeParam param;
    const std::string path = CStringToAnsi(device.packagePath);
    error = 1;
    // A path that does not fit skips the library call. The login has succeeded by now, so both
    // failures log out.
    if (!sdkupload::FillUpgradeParam(&param, path) ||
        m_calls.sysUpload(&handle, &param, 0, &error) != 1) {
        MainLogInfo("StartSdkUpload failed, device 0x%08x", device.ip);
        Show(device.row, ESdkRowMark::SetFail);
        Logout(&handle);
        return;
    }
    // Follow takes this mark as already shown.
    Show(device.row, ESdkRowMark::Preparing);
    Follow(handle, device.row);
}

void CSdkUploadRun::Follow(int handle, int row) {
    ESdkRowMark shown = ESdkRowMark::Preparing;
    // Repeated polls with the same state post the row text only once.
    const auto showOnce = [&](ESdkRowMark mark) {
        if (mark != shown) {
            Show(row, mark);
            shown = mark;
        }
    };
    bool sawPrepare = false;
    bool sawUploading = false;
    int idleBeforeStart = 0;
    while (Pause()) {
        sdkupload::TUploadStateInfo info{};
        int error = 1;
        if (m_calls.sysUploadState(&handle, &info, sizeof(info), &error) != 1) {
            // Goes back through Pause, so a failed request is retried after an interval and a stop
            // is still noticed.
            continue;
        }
        const std::string_view state = sdkupload::UploadStateText(info);
        if (state == kStatePrepare) {
            showOnce(ESdkRowMark::Prepare);
            sawPrepare = true;
        } else if (state == kStateUploading) {
            showOnce(ESdkRowMark::Uploading);
            sawUploading = true;
        } else if (state == kStateIdle) {
            if (sawUploading) {
                Show(row, ESdkRowMark::Complete);
                Logout(&handle);
                return;
            }
            // With the limit of 2, idle on the first poll is tolerated and on the second fails;
            // after a prepare, the first idle fails.
            if (sawPrepare || ++idleBeforeStart >= kIdlePollsBeforeFailure) {
                MainLogInfo("SdkPollUploadState: idle before the package went out, row %d", row);
                Show(row, ESdkRowMark::SetFail);
                Logout(&handle);
                return;
            }
        } else {
            // The length is passed because a state that fills its whole field has no terminator.
            MainLogInfo("SdkPollUploadState: state \"%.*s\", row %d, next device",
                        static_cast<int>(state.size()), state.data(), row);
            return;
        }
    }
}
