#pragma once
// Shared set-up of the login and frame tests: the slot pools and the login manager running,
// short transport time limits, and a simulated camera on 127.0.0.2.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ample_timings.h"
#include "core/httpsession.h"
#include "core/cgiversion.h"
#include "core/loginmgr.h"
#include "core/memslot.h"
#include "devsim/camera_server.h"
#include "vopkit/vykhandle.h"

namespace logintest {

inline constexpr char kUser[] = "admin";
inline constexpr char kPassword[] = "Secret-42";
inline constexpr int kUntouched = -77;  // preset of every error variable

// The host-order number of a dotted address.
inline uint32_t HostIp(const char* dotted) {
    in_addr a{};
    inet_pton(AF_INET, dotted, &a);
    return ntohl(a.s_addr);
}

class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Limits a working exchange never comes near, however busy the machine; a test that
        // wants a silent camera given up on shortens the read waits (SilentCameraWaits).
        HttpTimings t;
        vopkittest::MakeAmple(&t);
        t.connectPauseMs = 20;
        SetHttpTimings(t);
        CMemeryManager::Init();
        LoginMgrStart();
        CgiVersion_ClearAll();
        devsim::CameraSettings s;
        s.address = "127.0.0.2";
        s.user = kUser;
        s.password = kPassword;
        s.cgiVersion = "7.1.3.1";
        camera = std::make_unique<devsim::CameraServer>(s);
    }
    void TearDown() override {
        camera.reset();
        VYK_DestroyHandle();
        CgiVersion_ClearAll();
        LoginMgrStop();
        CMemeryManager::Release();
        ResetHttpTimings();
    }

    // Read waits after which a camera that holds its reply back (a delay fault longer than
    // them) is given up on.
    static void SilentCameraWaits() {
        HttpTimings t = GetHttpTimings();
        t.readWaitMs = 300;
        t.lenReadWaitMs = 300;
        SetHttpTimings(t);
    }

    // A handle for the simulated camera.
    int CameraHandle(const char* password = kPassword) {
        return VYK_CreateHandle(HostIp("127.0.0.2"), camera->Port(), kUser, password);
    }

    // A handle for the simulated camera, logged in.
    int LoggedInHandle() {
        int handle = CameraHandle();
        int error = kUntouched;
        EXPECT_EQ(VYK_Login(&handle, kUser, kPassword, &error), 1);
        EXPECT_EQ(error, kUntouched);
        camera->ClearJournal();
        return handle;
    }

    std::unique_ptr<devsim::CameraServer> camera;
};

// Holds every free slot of a class until it goes out of scope.
class SlotHog {
public:
    explicit SlotHog(int slotClass) : m_class(slotClass) {
        for (;;) {
            int index = -1;
            CMemeryManager::LockSlot(slotClass, &index);
            if (index < 0) {
                break;
            }
            m_indices.push_back(index);
        }
    }
    ~SlotHog() {
        for (int index : m_indices) {
            TMemLockInfo lock{index, -1, m_class, m_class};
            CMemeryManager::unlock(&lock);
        }
    }
    SlotHog(const SlotHog&) = delete;
    SlotHog& operator=(const SlotHog&) = delete;
    size_t Held() const { return m_indices.size(); }

private:
    int m_class;
    std::vector<int> m_indices;
};

}  // namespace logintest
