// The telnet shell over a raw loopback client: greeting, line editing, dispatch, clients.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <string>
#include <thread>
#include <vector>

#include "shell_fixture.h"

namespace {

// Drives the command shell the way a telnet user would: text goes in over a TCP connection and the
// tests look for exact bytes in the reply. A command is a function of ten intptr_t arguments,
// registered by name; numbers arrive as values, quoted texts as addresses, and the int result is
// printed on a line that begins with "value =". Tests on the fixture share one running shell and
// its client_. The plain tests at the end call the output functions with no client, set the
// prompt, or start the layer themselves on a busy port.
int Add2(intptr_t a, intptr_t b, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
         intptr_t, intptr_t) {
    return static_cast<int>(a + b);
}

// The first argument is the address of a zero-terminated text, so a number passed here would be
// taken for an address. The text "a b c" gives 5: the quotes are removed and the blanks stay.
int TextLen(intptr_t text, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
            intptr_t, intptr_t) {
    return static_cast<int>(std::string(reinterpret_cast<const char*>(text)).size());
}

TEST_F(ShellTest, ListensOnLoopbackOnly) {
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    ASSERT_EQ(getsockname(OsShellListenSocket(), reinterpret_cast<sockaddr*>(&a), &len), 0);
    // Both sides are in network byte order. A socket bound to every interface would report the
    // zero address instead.
    EXPECT_EQ(a.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(ntohs(a.sin_port), port_);
}

TEST_F(ShellTest, GreetsWithOptionsBannerAndPrompt) {
    testsupport::TcpClient c(port_);
    ASSERT_TRUE(c.ReadUntil("vopkit->"));
    // Five three-byte telnet commands, each introduced by 0xFF, precede the visible text.
    const std::string options = "\xFF\xFD\x01\xFF\xFD\x22\xFF\xFD\x21\xFF\xFB\x01\xFF\xFB\x03";
    const std::string star = "*" + std::string(63, '=') + "\r\n";
    const std::string welcome =
        "\xBB\xB6\xD3\xAD\xCA\xB9\xD3\xC3 Telnet \xB7\xFE\xCE\xF1\xC6\xF7\xA1\xA3\r\n";
    // Compares the whole stream, so a stray byte between the parts would fail as well.
    EXPECT_EQ(c.Seen(), options + star + welcome + star + "vopkit->");
}

TEST_F(ShellTest, RunsRegisteredCommandsWithNumbersAndTexts) {
    OsApi_RegCommand("add2", Add2, "add two numbers");
    OsApi_RegCommand("textlen", TextLen, "length of a text");
    EXPECT_NE(Run("add2 3 4").find("\r\nvalue = 7\r\n"), std::string::npos);
    EXPECT_NE(Run("textlen \"a b c\"").find("\r\nvalue = 5\r\n"), std::string::npos);
    // The call form with parentheses and a comma is accepted too. A character constant counts as
    // its code: 'A' is 65, and 65 - 1 = 64.
    EXPECT_NE(Run("add2('A', -1)").find("\r\nvalue = 64\r\n"), std::string::npos);
}

TEST_F(ShellTest, HelpListsTheCommandsInTableOrder) {
    // The blanks before the name must be skipped.
    const std::string out = Run("  help");
    const size_t a = out.find("Command: ostimerstate\r\nUsage:\r\n  ostimerstate\r\n");
    const size_t b = out.find("Command: help\r\nUsage:\r\n   - Display this help and exit\r\n");
    const size_t c = out.find("Command: TimerStatus\r\n");
    ASSERT_NE(a, std::string::npos) << out;
    ASSERT_NE(b, std::string::npos);
    ASSERT_NE(c, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

// Registrations from several threads while the shell lists the table: none is lost or torn.
TEST_F(ShellTest, CommandsRegisteredWhileTheShellRunsAllLand) {
    constexpr int kThreads = 4;
    constexpr int kEach = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run. Together they
        // register 32 names, c0_0 to c3_7.
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string name = "c" + std::to_string(t) + "_" + std::to_string(i);
                OsApi_RegCommand(name.c_str(), Add2, "added while listing");
            }
        });
    }
    // Lists the table while the threads may still be adding to it. The output is not checked,
    // since it can hold any part of the new names; the listing after the joins must hold them all.
    Run("help");
    for (std::thread& th : threads) {
        th.join();
    }
    const std::string out = Run("help");
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; ++i) {
            const std::string name = "c" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_NE(out.find("Command: " + name + "\r\nUsage:\r\n  added while listing\r\n"),
                      std::string::npos)
                << name;
        }
    }
    // An entry added during the listing must also run, not just be listed: 2 + 5 = 7.
    EXPECT_NE(Run("c3_7 2 5").find("\r\nvalue = 7\r\n"), std::string::npos);
}

TEST_F(ShellTest, ReportsUnknownNamesAndBadQuotes) {
    EXPECT_NE(Run("nosuch 1").find("Function 'nosuch' doesn't exist!\r\n"), std::string::npos);
    // A name with a format directive is printed as it is.
    EXPECT_NE(Run("x%s%n").find("Function 'x%s%n' doesn't exist!"), std::string::npos);
    // A character constant holds a single character, so two between the quotes are refused.
    EXPECT_NE(Run("add2 'AB'").find("input error.\r\n"), std::string::npos);
}

TEST_F(ShellTest, EditsTheLineAndIgnoresOptionAnswers) {
    OsApi_RegCommand("add2", Add2, "");
    client_->ClearSeen();
    client_->Send("\x08");  // backspace on an empty line sends nothing
    client_->Send("\xFF\xFB\x01\xFF\xFA\x18\x01\xFF\xF0");  // WILL ECHO, a sub-negotiation
    // 0x7F deletes the 9 and is echoed as backspace, blank, backspace. With the 1 sent next the
    // line reads "add2 1 21", and 1 + 21 = 22.
    client_->Send("add2 1 29\x7F");
    // Sent separately because inside one literal the 1 would be read as part of the escape \x7F.
    client_->Send("1\r");
    ASSERT_TRUE(client_->ReadUntil("vopkit->"));
    // rfind with position 0 tests for a prefix: the output must begin with this echo, so the early
    // backspace and the option bytes produced none.
    EXPECT_EQ(client_->Seen().rfind("add2 1 29\b \b1\r\n", 0), 0u) << client_->Seen();
    EXPECT_NE(client_->Seen().find("value = 22"), std::string::npos);
}

// A line of 300 characters without a CR: the 256th character runs the first 255 (of which 254
// are read) and is lost; the last 44 start a new line.
TEST_F(ShellTest, OverlongLineRunsAtItsLimit) {
    client_->ClearSeen();
    client_->Send(std::string(300, 'x'));
    ASSERT_TRUE(client_->ReadUntil("Function '" + std::string(254, 'x') + "' doesn't exist!"));
    ASSERT_TRUE(client_->ReadUntil("vopkit->" + std::string(44, 'x')));
    // The empty command supplies the missing CR, which runs the 44 characters already waiting on
    // the line.
    const std::string out = Run("");
    EXPECT_NE(out.find("Function '" + std::string(44, 'x') + "' doesn't exist!"),
              std::string::npos);
}

TEST_F(ShellTest, ByeClosesTheConnection) {
    client_->ClearSeen();
    client_->Send("bye\r");
    EXPECT_TRUE(client_->ReadUntilClosed());
    EXPECT_NE(client_->Seen().find("\r\n  bye......\r\n"), std::string::npos);
    auto next = Attach();  // the shell waits for the next client
    EXPECT_TRUE(next->Connected());
}

TEST_F(ShellTest, SecondClientReplacesTheFirst) {
    auto second = Attach();
    // The shell serves one client at a time: accepting the second closes the first.
    EXPECT_TRUE(client_->ReadUntilClosed());
    second->Send("help\r");
    EXPECT_TRUE(second->ReadUntil("Command: help"));
}

TEST_F(ShellTest, OutputBufferRefusesWhatDoesNotFit) {
    // This client stops reading after the prompt, so what the shell sends backs up until its
    // output buffer has no room.
    auto slow = std::make_unique<testsupport::TcpClient>(port_, 4096);
    ASSERT_TRUE(slow->ReadUntil("vopkit->"));
    client_.reset();
    const std::string chunk(1000, 'z');
    uint16_t rc = OSAPI_OK;
    // The cap ends the loop after 100 MB if the buffer is not reported full by then.
    for (int i = 0; i < 100000 && rc == OSAPI_OK; ++i) {
        rc = telSend(chunk.data(), static_cast<int>(chunk.size()));
    }
    EXPECT_EQ(rc, OSAPI_ERR_BUF_FULL);
}

TEST(ShellNoClient, OutputWithoutClientIsRefused) {
    EXPECT_EQ(telSend("x", 1), OSAPI_ERR_NO_CLIENT);
    EXPECT_EQ(OsApi_TelePrint("x"), OSAPI_ERR_NO_CLIENT);
    EXPECT_EQ(OsApi_TelePrint(nullptr), OSAPI_ERR_NO_CLIENT);
}

TEST(ShellPrompt, LengthLimit) {
    EXPECT_EQ(OsApi_SetPrompt(std::string(21, 'p').c_str()), 1);
    // 21 characters is the longest prompt accepted.
    EXPECT_EQ(OsApi_SetPrompt(std::string(22, 'q').c_str()), 0);
    EXPECT_EQ(OsApi_SetPrompt(nullptr), 0);
}

TEST(ShellPort, TakesTheFirstFreePortWhenTheGivenOneIsBusy) {
    // Port 0 lets the system choose a free port, and getsockname then tells which one. The socket
    // stays open to keep that port busy while the layer starts.
    const OS_SOCKET busy = OsApi_TcpOpen(htonl(INADDR_LOOPBACK), 0);
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    ASSERT_EQ(getsockname(busy, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const uint16_t taken = ntohs(a.sin_port);
    ASSERT_EQ(OsApi_TcpListen(busy, 1), 0);
    // Start-up must succeed although the wanted port is occupied; the shell then listens on a port
    // from 2500 to 7999.
    ASSERT_EQ(OsApi_Init(0, taken), 1);
    EXPECT_NE(OsShellPort(), taken);
    EXPECT_GE(OsShellPort(), 2500);
    EXPECT_LE(OsShellPort(), 7999);
    OsApi_Quit();
    OsApi_SockClose(busy);
}

}  // namespace
