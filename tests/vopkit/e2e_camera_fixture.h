#pragma once
// Round trips of the camera exports through the loaded library: libvopkit.so opened with dlopen,
// started, and a handle logged in to a simulated camera whose configuration model answers. Each
// test ends by checking that the camera found none of the library's requests malformed.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "devsim/camera_server.h"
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

// Sets a text field (zero-filled, cut to the field).
template <size_t N>
void PutText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}

// A text field up to its terminator, never beyond the field.
template <size_t N>
std::string TextOf(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

}  // namespace e2etest
