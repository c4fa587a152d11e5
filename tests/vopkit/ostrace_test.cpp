// Trace levels and the print path to the telnet client.
#include <string>

#include "shell_fixture.h"

namespace {

// Emits traces and prints and checks the text that arrives at a connected client. A suppressed
// trace leaves nothing to wait for, so TraceAll ends with a marker that prints at any level: once
// the marker has arrived, a missing line counts as suppressed. The fixture tests share client_ and
// clear what it has seen before the output they measure. The two plain tests at the end need no
// client and check return values alone.
class Trace : public ShellTest {
protected:
    // Emits one trace of each level, then a marker, and returns what the client saw.
    std::string TraceAll() {
        client_->ClearSeen();
        TraceError("err-%d\n", 1);
        TraceDebug("dbg-%s\n", "two");
        TraceInfo("inf-%d\n", 3);
        // No argument goes with the %d: the text must arrive unchanged as "cgi-100%d", so this
        // call may not treat it as a format.
        TraceCgiInfo("cgi-100%d\n");
        OsApi_Printf(1, 0, "MARK\n");
        EXPECT_TRUE(client_->ReadUntil("MARK\r\n"));
        return client_->Seen();
    }
};

TEST_F(Trace, LevelsDecideWhatReachesTheClient) {
    struct Case {
        int level;  // given to sdklogon; -1 = sdklogoff
        bool err, dbg, inf, cgi;
    };
    // Level 1 passes errors, 2 adds debug and 255 opens all four, but 256 prints nothing.
    const Case cases[] = {
        {2, true, true, false, false},    {255, true, true, true, true},
        {1, true, false, false, false},   {256, false, false, false, false},
        {-1, false, false, false, false},
    };
    EXPECT_EQ(TraceAll(), "MARK\r\n") << "silent until a level is set";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        if (c.level >= 0) {
            client_->ClearSeen();
            sdklogon(c.level);
            // The help comes from sdklogon itself. Waiting for its last part here keeps it from
            // arriving after TraceAll has cleared the client.
            EXPECT_TRUE(client_->ReadUntil("open info print level")) << "help is printed";
        } else {
            EXPECT_EQ(sdklogoff(), 0);
        }
        const std::string out = TraceAll();
        EXPECT_EQ(out.find("err-1\r\n") != std::string::npos, c.err);
        EXPECT_EQ(out.find("dbg-two\r\n") != std::string::npos, c.dbg);
        EXPECT_EQ(out.find("inf-3\r\n") != std::string::npos, c.inf);
        EXPECT_EQ(out.find("cgi-100%d\r\n") != std::string::npos, c.cgi);
    }
}

TEST_F(Trace, CgiTracesHidePasswords) {
    sdklogon(255);
    client_->ClearSeen();
    TraceCgiInfo("<user>admin</user><password>s3cret</password><newpassword>x1</newpassword>");
    OsApi_Printf(1, 0, "MARK\n");
    ASSERT_TRUE(client_->ReadUntil("MARK"));
    const std::string& out = client_->Seen();
    EXPECT_EQ(out.find("s3cret"), std::string::npos);
    EXPECT_EQ(out.find("x1"), std::string::npos);
    // The mask keeps the length: six stars for "s3cret", two for "x1".
    EXPECT_NE(out.find("<user>admin</user><password>******</password>"), std::string::npos);
    EXPECT_NE(out.find("<newpassword>**</newpassword>"), std::string::npos);
}

TEST_F(Trace, PrintfNeedsOnOrLevelAndTurnsLineEndsIntoCrLf) {
    client_->ClearSeen();
    // A print goes out when either of the first two arguments is nonzero: (0, 0) is dropped, (0,
    // 3) and (1, 0) arrive.
    OsApi_Printf(0, 0, "hidden\n");
    OsApi_Printf(0, 3, "lvl\n");
    OsApi_Printf(1, 0, "a\rb\nc %s\n", "MARK");
    ASSERT_TRUE(client_->ReadUntil("MARK\r\n"));
    // Comparing the whole text also shows that "hidden" never came.
    EXPECT_EQ(client_->Seen(), "lvl\r\na\r\nb\r\nc MARK\r\n");
}

TEST_F(Trace, SdkHelpSendsItsChineseLinesAsGbk) {
    client_->ClearSeen();
    sdkhelp();
    ASSERT_TRUE(client_->ReadUntil("open info print level"));
    const std::string out = client_->Seen();
    EXPECT_NE(out.find("\r\nVYKV7SDK:\r\nVYKV7SDK: v7.1.0 compile time: "), std::string::npos);
    EXPECT_NE(out.find("sdkhelp:\r\n* sdkver       ------- \xCF\xD4\xCA\xBEsdk\xB0\xE6\xB1\xBE"
                       "\xBA\xC5\r\n"),
              std::string::npos);
    EXPECT_NE(out.find("*nLevel=   255 ------- open all print level\r\n"
                       "*nLevel=     1  ------- open error print level\r\n"),
              std::string::npos);
}

TEST_F(Trace, SecondStartIsRefused) {
    EXPECT_EQ(IsOsApi_Initd(), 1);
    client_->ClearSeen();
    EXPECT_EQ(OsApi_Init(0, 0), 0);
    EXPECT_TRUE(client_->ReadUntil("OsApi has been intiated before!"));
}

TEST(TraceLocalHost, LoopbackWithoutLookup) {
    EXPECT_EQ(OsApi_IsLocalHost(htonl(INADDR_LOOPBACK)), 1);
    EXPECT_EQ(OsApi_IsLocalHost(htonl(0xC0000201)), 0);  // 192.0.2.1, documentation range
}

TEST(TraceModules, OnlyLoadedModulesAndTwentySlots) {
    EXPECT_EQ(OsApi_RegistModule("nosuchmodule.dll"), 0);
    int ok = 0;
    // The same name takes a new slot every time, so the 21st call must return 0. The sum of 20
    // also needs every slot free at the start: the refused name above took none.
    for (int i = 0; i < 21; ++i) {
        ok += OsApi_RegistModule("libc.so.6");
    }
    EXPECT_EQ(ok, 20);
}

}  // namespace
