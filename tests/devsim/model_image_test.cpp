// The camera model's image settings: each channel keeps its own, a set refuses levels a channel
// cannot hold, the shutter's level is written as "level" and read as "shutterlevel", and
// restoring a feature resets it on its channel only.
#include <gtest/gtest.h>

#include <string>

#include "devsim/camera_model.h"

namespace {

// Starts with a blank because Set() joins it straight onto the feature name in the opening tag.
constexpr char kPlain[] = " version=\"1.0\" xmlns=\"http://www.vopkit.org/ver10/XMLSchema\"";
constexpr char kLogin[] =
    "<authenticationinfo type=\"7.0\"><username>admin</username></authenticationinfo>";

// Each test gets its own fixture object, so its model begins freshly built and no level set in one
// test is seen in another. Set() wraps a feature element and goes through Post(), which builds
// head and body and hands them to the model directly, with no socket between.
class ModelImage : public ::testing::Test {
protected:
    // Posts the body (after the login document) to the path: the reply, or none for a path the
    // model does not serve.
    std::optional<devsim::ModelReply> Post(const std::string& path, const std::string& after) {
        // An empty `after` leaves just the login document in the root. The tests use that form to
        // read a feature or to restore one.
        const std::string body = std::string("<contentroot>") + kLogin + after + "</contentroot>";
        // The body has to be complete first, since its size goes into Content-Length.
        const std::string head = "POST " + path + " HTTP/1.1\r\nHost:www.vopkit.org\r\n" +
                                 "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return model.Answer(head, body, [](std::string_view) { return true; });
    }
    // Posts the feature element with the children; whether the camera took it.
    bool Set(const std::string& path, const std::string& feature, const std::string& children) {
        const auto reply =
            Post(path, "<" + feature + kPlain + ">" + children + "</" + feature + ">");
        // A path that is not served also yields false, so a false here does not by itself tell a
        // refusal from an unknown path.
        return reply && reply->status == "200 OK";
    }

    devsim::CameraModel model;
};

// Leaves out huelevel, the fourth level, so that a case can append a good one (4), one past the
// range (256), a word, or none at all.
constexpr char kColor[] =
    "<brightnesslevel>1</brightnesslevel><contrastlevel>2</contrastlevel>"
    "<saturationlevel>3</saturationlevel>";

}  // namespace

TEST_F(ModelImage, SetsKeepToTheirChannelAndRefuseWhatNoChannelHolds) {
    const struct {
        const char* name;
        std::string path;
        std::string children;
        bool taken;
    } cases[] = {
        {"channel 2", "//zuvapi//image//2//color", std::string(kColor) + "<huelevel>4</huelevel>",
         true},
        {"a level beyond 255", "//zuvapi//image//1//color",
         std::string(kColor) + "<huelevel>256</huelevel>", false},
        {"a level missing", "//zuvapi//image//1//color", kColor, false},
        {"a word for a level", "//zuvapi//image//1//color",
         std::string(kColor) + "<huelevel>x</huelevel>", false},
        {"the shutter's read name", "//zuvapi//image//1//shutter",
         "<shutermode>a</shutermode><shutermin>b</shutermin><shutterlevel>c</shutterlevel>", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The feature element has to match the path: one ending in "color" takes colorinfo, and
        // the shutter path takes shutterinfo.
        const std::string feature = c.path.ends_with("color") ? "colorinfo" : "shutterinfo";
        EXPECT_EQ(Set(c.path, feature, c.children), c.taken) << model.LastProblem();
    }
    // The first case is the one set that is taken, and it went to channel 2.
    EXPECT_EQ(model.Value("image/2/colorinfo", "huelevel"), "4");
    // 50 is the level the model starts with. The refused color sets all went to channel 1, so this
    // shows both that they changed nothing and that channel 2's set did not spill over.
    EXPECT_EQ(model.Value("image/1/colorinfo", "huelevel"), "50");
    EXPECT_FALSE(Post("//zuvapi//image//3//color", "").has_value());
}

TEST_F(ModelImage, TheShutterLevelIsWrittenAsLevelAndReadAsShutterLevel) {
    ASSERT_TRUE(Set("//zuvapi//image//1//shutter", "shutterinfo",
                    "<shutermode>manual</shutermode><shutermin>1/50</shutermin>"
                    "<level>1/200</level>"))
        << model.LastProblem();
    const auto reply = Post("//zuvapi//image//1//shutter", "");
    ASSERT_TRUE(reply.has_value());
    // The pattern starts at the ">" that ends the opening tag, so it holds whether or not that tag
    // carries attributes.
    EXPECT_NE(reply->body.find(">1/200</shutterlevel>"), std::string::npos) << reply->body;
    // "<level>" cannot match inside "<shutterlevel>", because the bracket must stand right before
    // "level".
    EXPECT_EQ(reply->body.find("<level>"), std::string::npos) << reply->body;
}

TEST_F(ModelImage, RestoringAFeatureResetsItOnItsChannelOnly) {
    // Puts 9 in two features on both channels, so a restore that reaches too far shows up as a
    // lost 9.
    for (const char* channel : {"1", "2"}) {
        model.SetValue(std::string("image/") + channel + "/colorinfo", "huelevel", "9");
        model.SetValue(std::string("image/") + channel + "/gaininfo", "gainmax", "9");
    }
    const auto reply = Post("//zuvapi//image//2//def//color", "");
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, "200 OK");
    EXPECT_EQ(model.Value("image/2/colorinfo", "huelevel"), "50");
    EXPECT_EQ(model.Value("image/1/colorinfo", "huelevel"), "9");
    EXPECT_EQ(model.Value("image/2/gaininfo", "gainmax"), "9");
    // An unknown feature under "def" is a path the model does not serve, so there is no reply at
    // all rather than an error status.
    EXPECT_FALSE(Post("//zuvapi//image//2//def//nothing", "").has_value());
}
