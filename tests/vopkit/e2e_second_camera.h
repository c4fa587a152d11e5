#pragma once
// A second simulated camera beside the fixture's own, logged in on a handle of its own, so a
// test can show that what it sends to one camera leaves the other's state alone. It too must
// find none of the library's requests malformed.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "devsim/camera_server.h"
#include "e2e_camera_fixture.h"

namespace e2etest {

inline constexpr char kSecondCameraAddress[] = "127.0.0.8";

// Base: E2eCamera or a fixture derived from it.
template <class Base>
class E2eSecondCamera : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (this->HasFatalFailure()) {
            return;
        }
        devsim::CameraSettings s;
        s.address = kSecondCameraAddress;
        s.user = kUser;
        s.password = kPassword;
        other = std::make_unique<devsim::CameraServer>(s);
        const auto createHandle =
            this->template Sym<int (*)(uint32_t, uint16_t, const char*, const char*)>(
                "VYK_CreateHandle");
        const auto login =
            this->template Sym<int (*)(int*, const char*, const char*, int*)>("VYK_Login");
        ASSERT_TRUE(createHandle && login);
        in_addr a{};
        inet_pton(AF_INET, s.address.c_str(), &a);
        otherHandle = createHandle(ntohl(a.s_addr), other->Port(), kUser, kPassword);
        int error = kUntouched;
        ASSERT_EQ(login(&otherHandle, kUser, kPassword, &error), 1) << error;
    }

    void TearDown() override {
        if (other) {
            EXPECT_EQ(other->Model().Rejected(), 0u) << other->Model().LastProblem();
        }
        Base::TearDown();
        other.reset();
    }

    std::unique_ptr<devsim::CameraServer> other;
    int otherHandle = 0;
};

}  // namespace e2etest
