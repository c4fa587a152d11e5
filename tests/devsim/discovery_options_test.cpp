// The devsim command line's discovery options next to the camera's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devsim/options.h"

namespace {

// Feeds argument lists to ParseOptions and checks both outcomes: a parsed result whose camera and
// discovery parts are present only when asked for, or no result and an exact message in error. The
// valid lists come first, one with discovery options alone and one that mixes both sides, then a
// table of refused lists is run through the same call.
TEST(DevsimOptions, ReadsTheDiscoverySideAndRefusesFaults) {
    std::string error;
    auto options = devsim::ParseOptions(
        {"--generate", "1000", "--discovery-port", "0", "--broadcast", "127.255.255.255",
         "--reboot-ms", "500", "--spread-ms", "2000", "--upgrade-step-ms", "10"},
        &error);
    ASSERT_TRUE(options.has_value()) << error;
    EXPECT_FALSE(options->camera.has_value());
    ASSERT_TRUE(options->discovery.has_value());
    EXPECT_EQ(options->discovery->generate, 1000u);
    EXPECT_EQ(options->discovery->settings.port, 0);
    EXPECT_EQ(options->discovery->settings.rebootMs, 500u);
    EXPECT_EQ(options->discovery->settings.answerSpreadMs, 2000u);
    EXPECT_EQ(options->discovery->settings.upgradeStepMs, 10u);

    // Camera and discovery options share one list here, so both parts must come out of a single
    // call. No discovery port is given, which leaves the default to be seen.
    options = devsim::ParseOptions({"--devices", "a.ini", "--address", "127.0.0.2", "--port",
                                    "8080", "--user", "admin", "--password", "topsecret"},
                                   &error);
    ASSERT_TRUE(options.has_value()) << error;
    ASSERT_TRUE(options->camera.has_value());
    ASSERT_TRUE(options->discovery.has_value());
    EXPECT_EQ(options->discovery->fixturePath, "a.ini");
    EXPECT_EQ(options->discovery->settings.port, 37810);  // the protocol's port by default

    // The counts 0 and 50001 sit just outside the range 1 to 50000. Naming both device sources and
    // naming none give the same message.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } faults[] = {
        {{"--generate", "10", "--broadcast", "255.255.255.255"},
         "broadcast address 255.255.255.255 refused: the simulator lives on loopback "
         "(127.0.0.0/8)"},
        {{"--generate", "0"}, "--generate 0 is not a number from 1 to 50000"},
        {{"--generate", "50001"}, "--generate 50001 is not a number from 1 to 50000"},
        {{"--devices", "a.ini", "--generate", "3"},
         "the discovery side needs either --devices FILE or --generate N"},
        {{"--spread-ms", "100"}, "the discovery side needs either --devices FILE or --generate N"},
        {{"--generate", "3", "--reboot-ms", "soon"},
         "--reboot-ms soon is not a number of milliseconds up to 3600000"},
        {{"--generate", "3", "--discovery-port", "70000"},
         "port 70000 is not a number from 0 to 65535"},
        {{},
         "nothing to simulate: give the camera options, the discovery devices or the RTSP "
         "port"},
    };
    for (const auto& f : faults) {
        // Emptied so that a message left by the previous row cannot pass for this one's.
        error.clear();
        EXPECT_FALSE(devsim::ParseOptions(f.args, &error).has_value()) << f.message;
        EXPECT_EQ(error, f.message);
    }
}

}  // namespace
