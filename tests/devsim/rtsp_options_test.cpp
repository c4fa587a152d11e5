// The devsim command line's RTSP side: on its own or beside the camera, and its refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devsim/options.h"

namespace {

TEST(DevsimRtspOptions, ReadsTheRtspSideAndRefusesFaults) {
    // Shared by all the calls; the refusals are checked by the exact text left in it.
    std::string error;
    // Beside the camera it takes the camera's address and account unless given its own.
    auto options = devsim::ParseOptions(
        {"--address", "127.0.0.2", "--port", "8080", "--user", "admin", "--password", "topsecret",
         "--rtsp-port", "8554", "--rtsp-auth", "digest"},
        &error);
    ASSERT_TRUE(options.has_value()) << error;
    ASSERT_TRUE(options->rtsp.has_value());
    EXPECT_EQ(options->rtsp->settings.address, "127.0.0.2");
    EXPECT_EQ(options->rtsp->settings.port, 8554);
    EXPECT_EQ(options->rtsp->settings.user, "admin");
    EXPECT_EQ(options->rtsp->settings.password, "topsecret");
    EXPECT_EQ(options->rtsp->settings.auth, devsim::RtspAuth::Digest);
    // No fault was named on this command line, so "good" is the default.
    EXPECT_EQ(options->rtsp->fault, "good");

    options = devsim::ParseOptions(
        {"--rtsp-port", "0", "--rtsp-address", "127.0.0.9", "--rtsp-user", "viewer",
         "--rtsp-password", "pw", "--rtsp-fault", "stop-mid-frame", "--rtsp-padding", "4"},
        &error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_FALSE(options->camera.has_value());
    EXPECT_FALSE(options->discovery.has_value());
    ASSERT_TRUE(options->rtsp.has_value());
    EXPECT_EQ(options->rtsp->settings.address, "127.0.0.9");
    EXPECT_EQ(options->rtsp->settings.user, "viewer");
    // Giving a user and a password does not turn authentication on; that takes --rtsp-auth.
    EXPECT_EQ(options->rtsp->settings.auth, devsim::RtspAuth::None);
    EXPECT_EQ(options->rtsp->fault, "stop-mid-frame");
    EXPECT_EQ(options->rtsp->padding, 4);

    // The number limits are tried just past their ends: 256 for a padding of at most 255 and 65536
    // for a port of at most 65535. The first row has no --rtsp-port, so its other RTSP option has
    // nothing to apply to.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } faults[] = {
        {{"--rtsp-auth", "basic"}, "the RTSP side needs --rtsp-port"},
        {{"--rtsp-port", "0", "--rtsp-address", "10.0.0.1"},
         "address 10.0.0.1 refused: the simulator binds only loopback addresses (127.0.0.0/8)"},
        {{"--rtsp-port", "0", "--rtsp-auth", "ntlm"},
         "--rtsp-auth ntlm is not none, basic or digest"},
        {{"--rtsp-port", "0", "--rtsp-fault", "flood"},
         "--rtsp-fault flood is not one of good, auth-loop, split-replies, merged-replies, "
         "sdp-no-length, cut-frames, garbage, oversize, pad-beyond, silence, no-replies, "
         "stop-mid-frame"},
        {{"--rtsp-port", "0", "--rtsp-padding", "256"},
         "--rtsp-padding 256 is not a number from 0 to 255"},
        {{"--rtsp-port", "65536"}, "port 65536 is not a number from 0 to 65535"},
    };
    for (const auto& f : faults) {
        // Emptied for each row, so a message left by the row before cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(devsim::ParseOptions(f.args, &error).has_value()) << f.message;
        EXPECT_EQ(error, f.message);
    }
}

}  // namespace
