// The platform's telnet shell calls the program's forwarders by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "forwarders/forwarders.h"
#include "jov/jovinit.h"
#include "jov/jovos.h"
#include "jov/jovprogramexports.h"
#include "jov/jovtelnet.h"
#include "public.h"
#include "support/telnet_pty.h"
#include "support/temp_dir.h"

// Runs one telnet session against the real shell: it logs in, types forwarder names and reads the
// values the shell prints back. The program folder, the login variables and the export lookup are
// all set before JovInit, and the client library is loaded before the first typed call. At the end
// the session closes first, then the library is released, then JovQuit runs.
uint16_t JovTelnetPort();

namespace {

TEST(ForwarderShell, ShellCallsAForwarderByName) {
    testsupport::TempDir dir;
    std::filesystem::create_symlink(VOPKIT_SO, dir.Add("libvopkit.so"));
    SetAppDirA(dir.Path() + "/");
    setenv("JOV_TELNET_USER", "admin", 1);
    setenv("JOV_TELNET_PASSWORD", "s3cr3t", 1);
    JovSetProgramExports(&QuorvelinFindExport);
    ASSERT_EQ(JovInit(0, 0, nullptr, 512, 1024), 1);
    ASSERT_EQ(JovSetPrompt("fwdtest"), 1);
    uint16_t port = 0;
    // A port of 0 means not listening yet, so this polls up to 1000 times and stops at the first
    // other value.
    for (int i = 0; i < 1000 && (port = JovTelnetPort()) == 0; ++i) {
        JovTaskDelay(10);
    }
    ASSERT_NE(port, 0);
    int error = 1;
    ASSERT_EQ(VYK_InitDll("vopkit.dll", 0, 0, &error), 1);
    {
        // The inner block ends the client's life before the library is released and the shell shut
        // down.
        testsupport::TelnetPty telnet(port);
        ASSERT_TRUE(telnet.ReadUntil("Username:")) << telnet.Seen();
        telnet.Type("admin\r");
        ASSERT_TRUE(telnet.ReadUntil("Password:")) << telnet.Seen();
        telnet.Type("s3cr3t\r");
        ASSERT_TRUE(telnet.ReadUntil("fwdtest->")) << telnet.Seen();
        // The client library's result: 8 for a buffer under 15 bytes.
        telnet.Type("VYK_GetVersion \"buffer\" 3\r");
        EXPECT_TRUE(telnet.ReadUntil("value=8")) << telnet.Seen();
        // Seeing the prompt again shows that the command has finished before the next one is
        // typed.
        EXPECT_TRUE(telnet.ReadUntil("fwdtest->"));
        // A function the client library lacks.
        telnet.Type("VYK_PuSnapData 1 2 3 4\r");
        EXPECT_TRUE(telnet.ReadUntil("value=3")) << telnet.Seen();
        EXPECT_TRUE(telnet.ReadUntil("fwdtest->"));
        // Once registered, the client library's own exported functions run by name too.
        telnet.Type("sdkver\r");
        EXPECT_TRUE(telnet.ReadUntil("function 'sdkver' doesn't exist!")) << telnet.Seen();
        EXPECT_TRUE(telnet.ReadUntil("fwdtest->"));
        telnet.Type("JovRegistModule \"vopkit.dll\"\r");
        EXPECT_TRUE(telnet.ReadUntil("value=1")) << telnet.Seen();
        EXPECT_TRUE(telnet.ReadUntil("fwdtest->"));
        telnet.Type("sdkver\r");
        // Only the prefix is matched, so no particular number is required.
        EXPECT_TRUE(telnet.ReadUntil("value=")) << telnet.Seen();
        EXPECT_TRUE(telnet.ReadUntil("fwdtest->"));
        telnet.Type("bye\r");
        EXPECT_TRUE(telnet.ReadUntil("bye......")) << telnet.Seen();
    }
    VYK_ReleaseDll(nullptr);
    JovQuit();
    SetAppDirA(std::string());
}

}  // namespace
