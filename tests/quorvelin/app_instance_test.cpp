// One instance per user, across real processes: a later start brings the running instance's
// main window to the front and ends without a window of its own; the files a killed instance
// leaves behind do not block the next start; the instance's own request to end every instance
// reaches it over its socket and closes its modal dialogs and its main window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

const std::string kAppExe = APP_INSTANCE_EXE;
constexpr int kExitAnotherInstance = 2;  // CQuorvelinApp::kExitAnotherInstance

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

class AppInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(runtime_.Path().empty());
        ASSERT_FALSE(config_.Path().empty());
        setenv("QUORVELIN_RUNTIME_DIR", runtime_.Path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    // Starts an instance and waits until its main window runs.
    void StartFirst(testsupport::ChildProcess& app) {
        ASSERT_TRUE(app.Start({kAppExe}));
        ASSERT_TRUE(app.WaitForLine("@@ started")) << app.Output();
    }

    // Starts a later instance: it must end on its own with the hand-over status, without a
    // main window, and the running instance's window must come back from minimized.
    void StartSecond(testsupport::ChildProcess& first, int raisesBefore) {
        testsupport::ChildProcess second;
        ASSERT_TRUE(second.Start({kAppExe}));
        EXPECT_EQ(second.Wait(), kExitAnotherInstance) << second.Output();
        EXPECT_EQ(second.CountLines("@@ window"), 0) << second.Output();
        EXPECT_TRUE(first.WaitForLine("@@ raised", raisesBefore)) << first.Output();
    }

    // Closes a running instance through its main window.
    void Quit(testsupport::ChildProcess& app) {
        ASSERT_TRUE(app.Send("quit\n"));
        EXPECT_EQ(app.Wait(), 0) << app.Output();
        EXPECT_EQ(app.CountLines("@@ exited 0"), 1) << app.Output();
    }

    std::string LockPath() const { return runtime_.Add("quorvelin-3.0.lock"); }
    std::string SocketPath() const { return runtime_.Add("quorvelin-3.0.sock"); }

    testsupport::TempDir runtime_;
    testsupport::TempDir config_;
};

TEST_F(AppInstanceTest, LaterStartRaisesRunningInstanceAndEnds) {
    testsupport::ChildProcess first;
    ASSERT_NO_FATAL_FAILURE(StartFirst(first));
    EXPECT_TRUE(Exists(SocketPath()));
    ASSERT_NO_FATAL_FAILURE(StartSecond(first, 0));
    EXPECT_EQ(first.CountLines("@@ window"), 1);
    ASSERT_NO_FATAL_FAILURE(Quit(first));
    // The instance that ran the window takes its socket along; the next start is a first one.
    EXPECT_FALSE(Exists(SocketPath()));
    testsupport::ChildProcess next;
    ASSERT_NO_FATAL_FAILURE(StartFirst(next));
    ASSERT_NO_FATAL_FAILURE(Quit(next));
}

TEST_F(AppInstanceTest, KilledInstanceDoesNotBlockNextStart) {
    {
        testsupport::ChildProcess killed;
        ASSERT_NO_FATAL_FAILURE(StartFirst(killed));
        killed.Signal(SIGKILL);
        EXPECT_EQ(killed.Wait(), 128 + SIGKILL);
    }
    ASSERT_TRUE(Exists(LockPath()));
    ASSERT_TRUE(Exists(SocketPath()));

    testsupport::ChildProcess next;
    ASSERT_NO_FATAL_FAILURE(StartFirst(next));
    // It listens on a fresh socket: a later start reaches it.
    ASSERT_NO_FATAL_FAILURE(StartSecond(next, 0));
    ASSERT_NO_FATAL_FAILURE(Quit(next));
}

TEST_F(AppInstanceTest, RequestToEndEveryInstanceClosesDialogsAndTheMainWindow) {
    testsupport::ChildProcess app;
    ASSERT_NO_FATAL_FAILURE(StartFirst(app));
    ASSERT_TRUE(app.Send("modal\n"));
    ASSERT_TRUE(app.WaitForLine("@@ modal")) << app.Output();
    ASSERT_TRUE(app.Send("end\n"));
    EXPECT_EQ(app.Wait(), 0) << app.Output();
    EXPECT_EQ(app.CountLines("@@ exited 0"), 1) << app.Output();
    EXPECT_FALSE(Exists(SocketPath()));
}

}  // namespace
