#pragma once
// Shared pieces of the application and message tests: a recording instance class, test
// applications that own a record of what their instances received, and a fixture that starts
// the library and ends every test application before the library stops.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "jov/jovapp.h"
#include "jov/jovinit.h"
#include "jov/jovlog.h"
#include "jov/jovmsg.h"
#include "jov/jovos.h"
#include "src/jovcontext.h"
#include "src/jovtaskobj.h"
#include "log_capture.h"
#include "support/wait_for.h"

constexpr auto kAppWait = std::chrono::seconds(10);

// One message as a handler saw it.
struct TRecv {
    uint16_t wInsId;
    uint16_t wEvent;
    uint16_t wType;
    uint32_t dwSrcId;
    std::string content;
};

class CTestInst;

// Application data of the test applications: what their instances received, in order, and an
// optional hook that runs inside the handler after the message is recorded.
class CTestData {
public:
    using Hook = std::function<void(CTestInst&, CMessage*)>;

    void Record(const TRecv& r) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_recv.push_back(r);
        m_cv.notify_all();
    }
    void NoteExit() {
        std::lock_guard<std::mutex> lock(m_lock);
        ++m_exits;
    }
    std::vector<TRecv> Received() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_recv;
    }
    void ClearReceived() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_recv.clear();
    }
    int Exits() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_exits;
    }
    // Waits until at least n messages have been recorded.
    bool WaitCount(size_t n) {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cv.wait_for(lock, kAppWait, [&] { return m_recv.size() >= n; });
    }
    void SetHook(Hook hook) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_hook = std::move(hook);
    }
    Hook GetHook() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_hook;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<TRecv> m_recv;
    int m_exits = 0;
    Hook m_hook;
};

// Records every message, then runs its application's hook.
class CTestInst : public CInstance {
public:
    void InstanceEntry(CMessage* const msg) override {
        CTestData* data = Data();
        if (data == nullptr) {
            return;
        }
        std::string content;
        if (msg->content != nullptr) {
            content.assign(reinterpret_cast<const char*>(msg->content), msg->length);
        }
        data->Record({GetInsID(), msg->event, msg->type, msg->srcid, content});
        if (auto hook = data->GetHook()) {
            hook(*this, msg);
        }
    }
    void InstanceExit() override {
        if (CTestData* data = Data()) {
            data->NoteExit();
        }
    }
    using CInstance::KillTimer;
    using CInstance::SetTimer;

private:
    CTestData* Data() { return dynamic_cast<CTestData*>(JovCtx().FindApp(GetAppID())); }
};

template <int N>
using CTestApp = zTemplate<CTestInst, N, CTestData, 20>;

// A one-shot gate a handler can wait at (bounded, so a failing test cannot hang its task).
class CGate {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_open = true;
        m_cv.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cv.wait_for(lock, kAppWait, [this] { return m_open; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_open = false;
};

// Starts the library; creates test applications that end (JOV_QUIT) before the library stops.
class AppFixture : public LogFixture {
protected:
    void TearDown() override {
        for (auto& gate : gates_) {
            gate->Open();
        }
        for (auto& app : apps_) {
            EndApp(*app.pApp, app.hTask);
        }
        LogFixture::TearDown();
    }

    // A new, running application of N instances.
    template <int N>
    CTestApp<N>& MakeApp(uint16_t appId, const char* name, uint16_t maxWaiting = 64,
                         uint8_t priority = 100, uint32_t stackSize = 0) {
        auto app = std::make_unique<CTestApp<N>>();
        CTestApp<N>& ref = *app;
        EXPECT_EQ(ref.CreateApp(name, appId, priority, maxWaiting, stackSize), 0u);
        TASKHANDLE task = ref.m_hTask;
        if (task != nullptr) {
            JovTaskOf(task)->AddRef();  // the fixture's own reference, to wait for the end
        }
        apps_.push_back({std::move(app), task});
        return ref;
    }
    CGate& MakeGate() {
        gates_.push_back(std::make_unique<CGate>());
        return *gates_.back();
    }

    // Ends app through JOV_QUIT (when it still runs) and waits for its task to end.
    static void EndApp(CApp& app, TASKHANDLE task) {
        if (task == nullptr) {
            return;
        }
        if (JovCtx().FindApp(app.m_wAppId) == &app) {
            JovPost(MAKEIID(app.m_wAppId, 0), JOV_QUIT, nullptr, 0, 0, CInstance::BY_ALIAS, 0,
                    2000);
        }
        EXPECT_EQ(JovTaskWait(task, 10000), 1) << "task of app " << app.m_wAppId;
    }
    // The fixture's handle of app's task.
    TASKHANDLE TaskOf(const CApp& app) {
        for (auto& a : apps_) {
            if (a.pApp.get() == &app) {
                return a.hTask;
            }
        }
        return nullptr;
    }

    // Everything the screen showed since the last Clear, once the log task has caught up.
    std::string Screen() {
        EXPECT_TRUE(screen_.Sync());
        return screen_.Text();
    }

private:
    struct TApp {
        std::unique_ptr<CApp> pApp;
        TASKHANDLE hTask;
        ~TApp() {
            if (hTask != nullptr) {
                JovTaskHandleClose(hTask);
            }
        }
        TApp(std::unique_ptr<CApp> app, TASKHANDLE task) : pApp(std::move(app)), hTask(task) {}
        TApp(TApp&& o) noexcept : pApp(std::move(o.pApp)), hTask(o.hTask) { o.hTask = nullptr; }
        TApp& operator=(TApp&&) = delete;
        TApp(const TApp&) = delete;
        TApp& operator=(const TApp&) = delete;
    };
    std::vector<TApp> apps_;
    std::vector<std::unique_ptr<CGate>> gates_;
};

// Posts to instance insId of app from the test (source 0).
inline uint32_t PostTo(uint16_t appId, uint16_t insId, uint16_t event, const std::string& text = "",
                       uint32_t srcid = 0) {
    return JovPost(MAKEIID(appId, insId), event, text.empty() ? nullptr : text.data(),
                   static_cast<uint16_t>(text.size()), 0, srcid, 0, 2000);
}

// Content of the messages whose blocks a test follows: with the header it takes a block of the
// 8 KB pool, where nothing else the tests do keeps a block (a long trace record passes through).
constexpr uint16_t kBigLen = 5000;
inline const std::string& BigContent() {
    static const std::string big(kBigLen, 'm');
    return big;
}

// Blocks of the 8 KB pool handed out now.
inline uint32_t BigBlocksHeld() {
    const CJovStack* pool = JovCtx().SizePoolFor(sizeof(CMessage) + kBigLen);
    return pool->TotalNum() - pool->FreeNum();
}

// Waits until as many 8 KB blocks are handed out as were before (every block the messages of a
// test took is back in its pool).
inline bool BigBlocksBackTo(uint32_t before) {
    return testsupport::WaitFor([before] { return BigBlocksHeld() == before; });
}
