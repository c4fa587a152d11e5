// The firmware-upgrade worker: one thread per camera. It announces the package with the prepare
// request, waits until the camera reports "uploading", uploads the package as multipart form
// data and waits for "uploading" once more. Its progress and failures go to the trace; the
// caller follows the upgrade through the camera's own state.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "compat/clock.h"
#include "compat/unique_fd.h"
#include "core/base64.h"
#include "core/cginormal.h"
#include "core/cgixml.h"
#include "core/frametransport.h"
#include "core/httpsession.h"
#include "core/loginmgr.h"
#include "requests/management/upgrade_registry.h"
#include "requests/management/upgrade_request.h"
#include "vopkit/osapi.h"

namespace {

constexpr int kSlotClass = 3;
// The upload head counts the package in a signed 32-bit Content-Length together with the part
// head and the closing line.
constexpr int64_t kLargestPackage = INT32_MAX - 219;

uint32_t Tick() {
    return static_cast<uint32_t>(compat::MonotonicMs());
}

// What the worker learns from the package before it talks to the camera.
struct TPackageInfo {
    int64_t length = 0;
    std::string checkData;  // Base64 of the first bytes (at most kUpgradeCheckBytes)
};

bool ReadPackage(const char* path, TPackageInfo* info) {
    const compat::UniqueFd file(::open(path, O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        TraceError("SysUpGradeThreadProc: cannot open the package %s", path);
        return false;
    }
    uint8_t head[kUpgradeCheckBytes] = {};
    ssize_t got = ::pread(file.Get(), head, sizeof(head), 0);
    if (got <= 0) {
        TraceError("SysUpGradeThreadProc: nothing read from the package %s", path);
        got = 0;
    }
    info->length = st.st_size;
    char text[(kUpgradeCheckBytes / 3) * 4 + 1] = {};
    Base64_Encode(text, head, static_cast<int>(got));
    info->checkData = text;
    return true;
}

enum class EPoll { kUploading, kTimedOut, kStopped };

// Asks the camera for its state until it reports "uploading", pausing between two queries.
// Failed exchanges and other states count as "not yet".
EPoll PollUntilUploading(TSysUpgradeTask& task, const std::string& auth, const FrameSlots& slots,
                         const TUpgradeTimes& times) {
    const uint32_t start = Tick();
    for (;;) {
        if (Build_UpgradeStateQuery(auth, slots)) {
            CHttpSession session;
            if (session.SendRequest(slots.send(), task.ip, task.port, slots.rcv(), slots.size())) {
                uint32_t progress = 0;
                char state[VYK_UPLOAD_STATE_BYTES] = {};
                if (Analvze_GetUploadState(&progress, state, sizeof(state), slots.rcv())) {
                    return EPoll::kUploading;
                }
            }
        }
        if (Tick() - start >= times.pollLimitMs) {
            return EPoll::kTimedOut;
        }
        if (task.thread.WaitStop(times.pollPauseMs)) {
            return EPoll::kStopped;
        }
    }
}

// The upgrade itself; every return ends the worker.
void RunUpgrade(TSysUpgradeTask& task) {
    const TUpgradeTimes times = GetUpgradeTimes();
    const FrameSlots slots(kSlotClass);
    if (!slots.ok()) {
        slots.TraceMissing();
        return;
    }
    // The worker keeps its own copy of the login for all its requests.
    std::string auth;
    CAucManager* manager = CAucManager::Instance();
    if (manager == nullptr || !manager->GetAucInfo(task.ip, task.port, &auth)) {
        TraceError("SysUpGradeThreadProc: the device 0x%08x is not logged in", task.ip);
        return;
    }
    SysUpgrade_SetState(&task, kUpgradeTaskRunning);

    TPackageInfo package;
    if (!ReadPackage(task.packagePath, &package)) {
        return;
    }
    if (package.length > kLargestPackage) {
        TraceError("SysUpGradeThreadProc: the package %s is too large to upload (%lld bytes)",
                   task.packagePath, static_cast<long long>(package.length));
        return;
    }

    if (!Build_PrepareUpgrade(package.checkData, slots, auth,
                              static_cast<uint32_t>(package.length))) {
        TraceError("CAucManager::Build Prepare Upgrade failed");
        return;
    }
    {
        CHttpSession session;
        if (!session.SendRequest(slots.send(), task.ip, task.port, slots.rcv(), slots.size())) {
            TraceError("CAucManager::Send Prepare Upgrade failed");
            return;
        }
    }
    const uint32_t status = cgixml::Analvze_ResponseStatus(slots.rcv());
    if (status != 1) {
        TraceError("CAucManager::Analyze Prepare Upgrade failed, status %u", status);
        return;
    }
    SysUpgrade_SetState(&task, kUpgradeTaskPrepared);
    TraceInfo("SysUpGradeThreadProc: the device accepted the prepare request");

    switch (PollUntilUploading(task, auth, slots, times)) {
        case EPoll::kUploading:
            break;
        case EPoll::kTimedOut:
            TraceError("SysUpGradeThreadProc: the device did not get ready, prepare failed");
            return;
        case EPoll::kStopped:
            TraceError("SysUpGradeThreadProc: stopped while waiting for the device");
            return;
    }

    if (!cginormal::Build_HttpHeader_Upload(slots.send(), slots.size(), package.length)) {
        TraceError("SysUpGradeThreadProc: the upload head cannot be built");
        return;
    }
    {
        CHttpSession session;
        if (!session.SendUpgradeFile(task.ip, task.port, slots.send(), 0, task.packagePath)) {
            // A package that did not arrive whole is not waited for: the upgrade failed.
            TraceError("SysUpGradeThreadProc: sending the package %s failed, upgrade failed",
                       task.packagePath);
            return;
        }
    }
    TraceInfo("SysUpGradeThreadProc: the package %s was sent", task.packagePath);

    SysUpgrade_SetState(&task, kUpgradeTaskPrepared);
    switch (PollUntilUploading(task, auth, slots, times)) {
        case EPoll::kUploading:
            TraceInfo("SysUpGradeThreadProc: upgrade succeeded");
            break;
        case EPoll::kTimedOut:
            TraceError("SysUpGradeThreadProc: the device did not take the package, upgrade failed");
            break;
        case EPoll::kStopped:
            TraceError("SysUpGradeThreadProc: stopped while waiting for the device");
            break;
    }
}

}  // namespace

void SysUpGradeThreadProc(void* arg) {
    auto* task = static_cast<TSysUpgradeTask*>(arg);
    RunUpgrade(*task);
    task->thread.SetExit();
    // The last touch of the task by this thread: afterwards another thread joins and frees it.
    SysUpgrade_Remove(task);
}
