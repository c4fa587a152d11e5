#pragma once
// Round trips of the camera exports through the loaded library: libvopkit.so opened with dlopen,
// started, and a handle logged in to a simulated camera whose configuration model answers. Each
// test ends by checking that the camera found none of the library's requests malformed.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devsim/camera_server.h"
#include "record_text.h"
#include "support/vopkit_so.h"

namespace e2etest {

inline constexpr char kUser[] = "admin";
inline constexpr char kPassword[] = "R0und-trip";
inline constexpr int kUntouched = -77;  // preset of every error variable

class E2eCamera : public ::testing::Test {
protected:
    explicit E2eCamera(const char* address = "127.0.0.7") : m_address(address) {}

    void SetUp() override {
        ASSERT_TRUE(lib.Loaded()) << dlerror();
        const auto initDll = Sym<int (*)(int, uint8_t, int*)>("VYK_InitDll");
        const auto createHandle =
            Sym<int (*)(uint32_t, uint16_t, const char*, const char*)>("VYK_CreateHandle");
        const auto login = Sym<int (*)(int*, const char*, const char*, int*)>("VYK_Login");
        ASSERT_TRUE(initDll && createHandle && login);
        devsim::CameraSettings settings;
        settings.address = m_address;
        settings.user = kUser;
        settings.password = kPassword;
        camera = std::make_unique<devsim::CameraServer>(settings);
        int error = kUntouched;
        ASSERT_EQ(initDll(0, 0, &error), 1);
        in_addr a{};
        inet_pton(AF_INET, m_address.c_str(), &a);
        handle = createHandle(ntohl(a.s_addr), camera->Port(), kUser, kPassword);
        ASSERT_NE(handle, 0);
        ASSERT_EQ(login(&handle, kUser, kPassword, &error), 1);
    }

    void TearDown() override {
        if (camera) {
            EXPECT_EQ(camera->Model().Rejected(), 0u) << camera->Model().LastProblem();
        }
        if (const auto releaseDll = Sym<int (*)()>("VYK_ReleaseDll")) {
            releaseDll();
        }
        camera.reset();
    }

    // A get export under test: its path, reply element, record size and a call that fills the
    // record given and writes the error variable given.
    struct HostileGet {
        const char* path;
        const char* root;
        size_t size;
        std::function<int(void*, int*)> call;
    };

    // Runs every get under each fault knob of the camera's model: each call returns its error
    // code or fills its record without touching a byte around it (AddressSanitizer watches the
    // reads and writes within).
    void ExpectHostileRepliesBounded(const std::vector<HostileGet>& gets) {
        constexpr int kFitOrSend = -1;  // succeeds when the reply fits its buffer, else 9
        const struct {
            const char* name;
            devsim::ModelFaults faults;
            int error;  // 0: the call succeeds
        } faults[] = {
            {"error status", {.errorStatus = 11}, 11},
            {"no reply element", {}, 0},
            {"long texts", {.longTexts = 120}, kFitOrSend},
            {"texts beyond any buffer", {.longTexts = 50000}, kFitOrSend},
            {"items beyond capacity", {.itemCount = 20}, kFitOrSend},
            {"words for numbers", {.numberText = "many"}, 0},
            {"numbers beyond 32 bits", {.numberText = "99999999999999999999"}, 0},
            {"negative numbers", {.numberText = "-2"}, 0},
            {"a truncated body", {.truncated = true}, 9},
        };
        constexpr size_t kGuard = 32;
        for (const HostileGet& g : gets) {
            for (const auto& f : faults) {
                SCOPED_TRACE(std::string(g.path) + ": " + f.name);
                devsim::ModelFaults knobs = f.faults;
                if (std::string(f.name) == "no reply element") {
                    knobs.omitElement = g.root;
                }
                camera->Model().SetFaults(g.path, knobs);
                std::vector<unsigned char> buffer(g.size + 2 * kGuard, '#');
                int error = kUntouched;
                const int result = g.call(buffer.data() + kGuard, &error);
                if (f.error == kFitOrSend) {
                    EXPECT_TRUE((result == 1 && error == kUntouched) || (result == 0 && error == 9))
                        << result << " " << error;
                } else {
                    EXPECT_EQ(result, f.error == 0 ? 1 : 0);
                    EXPECT_EQ(error, f.error == 0 ? kUntouched : f.error);
                }
                for (size_t i = 0; i < kGuard; ++i) {
                    ASSERT_EQ(buffer[i], '#');
                    ASSERT_EQ(buffer[kGuard + g.size + i], '#');
                }
            }
            camera->Model().ClearFaults();
        }
    }

    // An export of the loaded library.
    template <typename Fn>
    Fn Sym(const char* name) const {
        const Fn fn = lib.Get<Fn>(name);
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }

    VopkitLibrary lib{VOPKIT_SO};
    std::unique_ptr<devsim::CameraServer> camera;
    int handle = 0;

private:
    std::string m_address;
};

using recordtext::PutText;
using recordtext::TextOf;

// Whether every byte of the range is zero.
inline bool AllZero(const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace e2etest
