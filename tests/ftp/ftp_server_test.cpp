// The FTP server driven command by command: login rules, path confinement, hostile input,
// transfers with their progress, and clients that misbehave.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ftp_server_fixture.h"
#include "support/wait_for.h"

namespace ftptest {
namespace {

class FtpServer : public FtpServerFixture {};

bool StartsWith(const std::string& s, const char* prefix) {
    // rfind with position 0 can match only at the start, so the rest of the string is never
    // searched.
    return s.rfind(prefix, 0) == 0;
}

// Waits (bounded) until the server has the given number of clients.
bool WaitClients(ftp::CFtpServer& server, int count) {
    // The server may drop a client from its count some time after the socket closes, so the count
    // is polled.
    return testsupport::WaitFor([&] { return server.GetNbClient() == count; });
}

bool WaitNoClients(ftp::CFtpServer& server) {
    return WaitClients(server, 0);
}

TEST_F(FtpServer, LoginRulesAndCommandsBeforeLogin) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    auto c = Connect();
    EXPECT_EQ(c->Reply(), "220 Wendmir Ftp Server.");
    // None of these refusals counts as a login try: the limit of three is reached only by the PASS
    // lines below.
    for (const char* cmd : {"LIST", "RETR a", "CWD sub", "PASV", "STOR x", "PWD", "SIZE a"}) {
        EXPECT_EQ(c->Cmd(cmd), "530 Please login with USER and PASS.") << cmd;
    }
    EXPECT_EQ(c->Cmd("USER"), "501 Invalid number of arguments.");
    // An unknown name gets the same answer as a known one; only the PASS after it fails. The name
    // is case sensitive, since secret is right for admin.
    EXPECT_EQ(c->Cmd("USER Admin"), "331 Password required for this user.");
    EXPECT_EQ(c->Cmd("PASS secret"), "530 Login or password incorrect!");
    EXPECT_EQ(c->Cmd("user admin"), "331 Password required for this user.");
    // A PASS without a password is refused for its form but still counts: PASS secret was the
    // first try, this is the second, PASS wrong the third.
    EXPECT_EQ(c->Cmd("PASS"), "501 Invalid number of arguments.");
    // The third try reaches the limit: the connection ends without a reply.
    EXPECT_EQ(c->Cmd("PASS wrong"), "");
    EXPECT_TRUE(c->WaitClosed());

    auto d = Connect();
    EXPECT_TRUE(d->Login("admin", "secret"));
    // Once logged in, a further PASS is answered without checking the password.
    EXPECT_EQ(d->Cmd("PASS whatever"), "230 User Logged In.");
    EXPECT_EQ(d->Cmd("XYZ"), "500 Command not understood.");
    // Cmd returns a reply of several lines as one string, joined by line ends and without the last
    // one.
    EXPECT_EQ(d->Cmd("FEAT"),
              "211-Features:\r\n CLNT\r\n MDTM\r\n REST STREAM\r\n SIZE\r\n211 End");
    EXPECT_EQ(d->Cmd("QUIT"), "221 Goodbye.");
    EXPECT_TRUE(d->WaitClosed());
}

// Every verb and its aliases, logged in, in one session: the argument checks, the replies and
// the state each command leaves for the next (working directory, rename source).
TEST_F(FtpServer, EveryVerbAnswersAsDocumented) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    // Fixed times make the MDTM answer below exact; the two entries are access and modification
    // time.
    const timespec mtime[2] = {{1614834367, 0}, {1614834367, 0}};  // 2021-03-04 05:06:07 UTC
    ASSERT_EQ(utimensat(AT_FDCWD, (m_root + "/a").c_str(), mtime, 0), 0);
    std::vector<std::string> events;
    // The handler is set before the login, and it takes m_lock because the list is also read by
    // the test at the end.
    m_server->OnClientEvent = [&](int ev, ftp::CFtpClientEntry*, const std::string& text) {
        if (ev == ftp::FTP_EV_CLNT || ev == ftp::FTP_EV_CWD) {
            std::lock_guard<std::mutex> lock(m_lock);
            events.push_back(std::to_string(ev) + " " + text);
        }
    };
    auto c = LoggedIn();
    // The order matters, since all steps share one session. XCWD sub moves the working directory
    // and XCUP moves it back, so a in MDTM, SIZE and RNFR is found in the root. MKD made fails
    // only because XMKD created it just before. RMD sub fails on a folder that holds a file, while
    // the empty made can go. LIST, NLST and RETR get 503 because no data connection has been
    // prepared.
    const struct {
        const char* cmd;
        const char* reply;
    } steps[] = {
        {"NOOP", "200 NOOP Command Successful."},
        {"noop", "200 NOOP Command Successful."},
        {"ALLO 100", "200 NOOP Command Successful."},
        {"NOOPS", "500 Command not understood."},
        {"SITE CHMOD 777 a", "500 Command not understood."},
        {"HELP", "500 No Help Available."},
        {"SYST", "215 UNIX Type: L8"},
        {"STRU", "501 Invalid number of arguments."},
        {"STRU f", "200 STRU Command Successful."},
        {"STRU R", "504 STRU failled. Parametre not implemented"},
        {"MODE", "501 Invalid number of arguments."},
        {"MODE s", "200 MODE set to S."},
        {"MODE Z", "502 MODE Z non-implemented."},
        {"MODE B", "504 \"B\": Unsupported transfer MODE."},
        {"TYPE", "501 Invalid number of arguments."},
        {"TYPE a", "200 ASCII transfer mode active."},
        {"TYPE L 8", "550 Error - unknown binary mode."},
        {"TYPE I", "200 Binary transfer mode active."},
        {"CLNT", "501 Invalid number of arguments."},
        {"CLNT tester 1.0", "200 Ok."},
        {"OPTS", "501 Invalid number of arguments."},
        {"OPTS UTF8 ON", "501 Option not understood."},
        {"STAT", "211 :: CFtpServer / Wendmir FTP Server::"},
        {"STAT nothing", "550 No such file or directory."},
        {"CWD", "501 Invalid number of arguments."},
        {"CWD a", "550 No such file or directory."},
        {"XCWD sub", "250 CWD command successful."},
        {"XPWD", "257 \"/sub\" is current directory."},
        {"XCUP", "250 CDUP command successful."},
        {"PWD", "257 \"/\" is current directory."},
        {"MDTM", "501 Invalid number of arguments."},
        {"MDTM nothing", "550 No such file or directory."},
        {"MDTM a", "213 20210304050607"},
        {"SIZE", "501 Syntax error in arguments."},
        {"SIZE sub", "550 No such file."},
        {"SIZE a", "213 1"},
        {"DELE", "501 Syntax error in arguments."},
        {"DELE sub", "550 No such file."},
        {"RNFR", "501 Syntax error in arguments."},
        {"RNFR nothing", "550 No such file or directory."},
        {"RNTO", "501 Syntax error in arguments."},
        {"RNFR a", "350 File or directory exists, ready for destination name."},
        {"RNTO nothing/a", "550 Rename failure."},
        {"RNTO c", "503 Bad sequence of commands"},  // the failed rename forgot its source
        {"MKD", "501 Syntax error in arguments."},
        {"XMKD made", "250 MKD command successful."},
        {"MKD made", "550 File Already Exists."},
        {"RMD", "501 Syntax error in arguments."},
        {"XRMD nothing", "550 Directory not found."},
        {"RMD sub", "450 Internal error deleting the directory."},
        {"XRMD made", "250 Directory deleted successfully."},
        {"RETR", "501 Syntax error in arguments."},
        {"RETR sub", "550 File not found."},
        {"STOR", "501 Syntax error in arguments."},
        {"APPE", "501 Syntax error in arguments."},
        {"REST x", "501 Syntax error in arguments."},
        {"LIST nothing", "550 No such file or directory."},
        {"LIST", "503 Bad sequence of commands."},
        {"NLST -a", "503 Bad sequence of commands."},
        {"RETR a", "503 Bad sequence of commands."},
        {"PORT", "501 Syntax error in arguments."},
        {"EPRT", "501 Syntax error in arguments."},
        {"EPSV ALL", "200 EPSV ALL command successful."},
        {"ABOR", "226 ABOR command successful."},
    };
    for (const auto& t : steps) {
        EXPECT_EQ(c->Cmd(t.cmd), t.reply) << t.cmd;
    }
    // The IPv4 server knows EPSV besides PASV.
    EXPECT_GT(FtpControl::PassivePort(c->Cmd("EPSV")), 0);
    EXPECT_EQ(c->Cmd("QUIT"), "221 Goodbye.");
    EXPECT_TRUE(c->WaitClosed());
    std::lock_guard<std::mutex> lock(m_lock);
    // Only the successful XCWD is reported: the two failed CWD steps leave no entry, and going up
    // with XCUP raises no FTP_EV_CWD. The text holds the folder's path on disk, not the /sub that
    // the client sees.
    EXPECT_EQ(events, (std::vector<std::string>{"16 tester 1.0", "9 " + m_root + "/sub"}));
}

TEST_F(FtpServer, WrongPasswordsAreLimitedPerConnectionAndPerAddress) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    m_server->maxFailuresPerAddress = 4;  // read when the next listener starts
    // Listening again takes over the new limit and a new port, so m_port is refreshed before the
    // next Connect.
    ASSERT_EQ(m_server->StartListening(m_address, 0, nullptr), ftp::FTP_LISTEN_OK);
    ASSERT_TRUE(m_server->StartAccepting());
    m_port = m_server->GetListeningPort();

    auto c = Connect();
    c->Reply();
    c->Cmd("USER admin");
    EXPECT_EQ(c->Cmd("PASS x1"), "530 Login or password incorrect!");
    EXPECT_EQ(c->Cmd("PASS x2"), "530 Login or password incorrect!");
    // Three failures end this connection; they also count for the address, one short of its limit
    // of four.
    EXPECT_EQ(c->Cmd("PASS x3"), "");
    EXPECT_TRUE(c->WaitClosed());
    auto d = Connect();
    d->Reply();
    d->Cmd("USER admin");
    // The fourth failure from this address, though only the first on this connection.
    EXPECT_EQ(d->Cmd("PASS x4"), "530 Login or password incorrect!");
    // The address is locked out now: even the right password fails, on a new connection too.
    EXPECT_EQ(d->Cmd("PASS secret"), "530 Login or password incorrect!");
    auto e = Connect();
    EXPECT_FALSE(e->Login("admin", "secret"));
    // Another peer address is not affected.
    auto f = Connect("127.0.0.2");
    ASSERT_TRUE(f->Connected());
    EXPECT_TRUE(f->Login("admin", "secret"));
}

TEST_F(FtpServer, OverLongLinesAreRefusedAndTheNextLineWorks) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    auto c = LoggedIn();
    // With NOOP and its space this makes 291 characters, the longest line accepted; the next one
    // has 292.
    EXPECT_EQ(c->Cmd("NOOP " + std::string(286, 'x')), "200 NOOP Command Successful.");
    EXPECT_EQ(c->Cmd("NOOP " + std::string(287, 'x')), "500 Command line is too long !");
    EXPECT_EQ(c->Cmd("PWD"), "257 \"/\" is current directory.");
    // A huge line without an end is refused once and discarded up to its end.
    c->Send("RETR " + std::string(100000, 'y'));
    // The refusal comes while the line is still open, so the server does not wait for an end
    // before it answers.
    EXPECT_EQ(c->Reply(), "500 Command line is too long !");
    c->Send("\r\n\r\n");  // ends the long line; empty lines get no reply
    EXPECT_EQ(c->Cmd("NOOP"), "200 NOOP Command Successful.");
    // NUL and CR end lines too.
    c->Send(std::string("NOOP\0NOOP\r", 10));
    // The length 10 given above keeps the string from ending at its NUL; the line end after the
    // second NOOP is a lone CR.
    EXPECT_EQ(c->Reply(), "200 NOOP Command Successful.");
    EXPECT_EQ(c->Reply(), "200 NOOP Command Successful.");
}

TEST_F(FtpServer, NothingOutsideTheRootIsReachable) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    auto c = LoggedIn();
    const struct {
        const char* cmd;
        const char* reply;
    } cases[] = {
        {"SIZE ../outside.txt", "550 No such file."},
        {"SIZE /../outside.txt", "550 No such file."},
        {"SIZE ../../../../etc/passwd", "550 No such file."},
        {"SIZE evil", "550 No such file."},
        {"SIZE evildir/outside.txt", "550 No such file."},
        {"MDTM evil", "550 No such file or directory."},
        {"CWD evildir", "550 No such file or directory."},
        {"LIST evildir", "550 No such file or directory."},
        {"RETR evil", "550 File not found."},
        {"RETR ..\\outside.txt", "550 File not found."},
        {"RETR evildir/outside.txt", "550 File not found."},
        {"DELE evil", "550 No such file."},
        {"RNFR evildir/outside.txt", "550 No such file or directory."},
        {"MKD evildir/new", "550 MKD Error Creating DIR."},
        {"RMD evildir", "550 Directory not found."},
        {"SIZE goodlink", "213 1"},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(c->Cmd(t.cmd), t.reply) << t.cmd;
    }
    // Uploads through a link leading out are refused as well.
    EXPECT_EQ(Stor(*c, "STOR evildir/planted", "x"), "550 Can't store file.");
    EXPECT_EQ(Stor(*c, "STOR evil", "overwritten"), "550 Can't store file.");
    EXPECT_EQ(testsupport::ReadFileBytes(m_tmp.Path() + "/outside.txt"), "outside secret");
    EXPECT_NE(access((m_tmp.Path() + "/planted").c_str(), F_OK), 0);
    // ".." never climbs above the root; backslashes are separators.
    EXPECT_EQ(c->Cmd("CWD ../../.."), "250 CWD command successful.");
    EXPECT_EQ(c->Cmd("PWD"), "257 \"/\" is current directory.");
    // a is a file, so the system itself would not resolve a/../sub; the path works because the
    // server folds .. in the text first.
    EXPECT_EQ(c->Cmd("CWD \\a\\..\\sub"), "250 CWD command successful.");
    EXPECT_EQ(c->Cmd("PWD"), "257 \"/sub\" is current directory.");
    EXPECT_EQ(c->Cmd("CDUP"), "250 CDUP command successful.");
    EXPECT_EQ(c->Cmd("CDUP"), "250 CDUP command successful.");
    EXPECT_EQ(c->Cmd("PWD"), "257 \"/\" is current directory.");
    // A listing leaves out links that lead outside.
    const int fd = c->OpenPassive();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(StartsWith(c->Cmd("NLST"), "150"));
    const std::string names = ReadAll(fd);
    close(fd);
    EXPECT_EQ(c->Reply(), "226 Transfer complete.");
    EXPECT_EQ(names.find("evil"), std::string::npos);
    EXPECT_NE(names.find("goodlink\r\n"), std::string::npos);
}

TEST_F(FtpServer, DownloadProgressCountsTheWholeFileAlsoAfterRest) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    auto c = LoggedIn();
    EXPECT_EQ(c->Cmd("TYPE I"), "200 Binary transfer mode active.");
    TRetr r = Retr(*c, "sub/p100k.bin");
    EXPECT_EQ(r.first, "150 Connection accepted.");
    EXPECT_EQ(r.last, "226 Transfer complete.");
    EXPECT_TRUE(r.data == m_hundredK);
    // These are whole percentages rounded down for steps of 32768 bytes: 32768, 65536, 98304 and
    // at last 100000 of 100000.
    EXPECT_EQ(Percents(), (std::vector<int>{32, 65, 98, 100}));

    ClearPercents();
    EXPECT_EQ(c->Cmd("REST 50000"), "350 REST command successful.");
    r = Retr(*c, "/sub/p100k.bin");
    EXPECT_TRUE(r.data == m_hundredK.substr(50000));
    // Counting starts at the offset: 50000 + 32768 = 82768 gives 82, and the rest reaches 100.
    EXPECT_EQ(Percents(), (std::vector<int>{82, 100}));
    // The offset applied to one transfer only.
    ClearPercents();
    r = Retr(*c, "sub/p100k.bin");
    EXPECT_EQ(r.data.size(), 100000u);
    EXPECT_EQ(c->Cmd("SIZE sub/p100k.bin"), "213 100000");
    EXPECT_EQ(c->Cmd("REST -1"), "501 Syntax error in arguments.");
    EXPECT_EQ(c->Cmd("REST"), "501 Syntax error in arguments.");

    // A larger file is sent in bigger steps; each percentage is reported once, in order, up to
    // 100.
    const std::string large = PatternBytes(20 << 20, 9);
    testsupport::WriteFileBytes(m_root + "/large.bin", large);
    ClearPercents();
    r = Retr(*c, "large.bin");
    EXPECT_TRUE(r.data == large);
    const std::vector<int> percents = Percents();
    ASSERT_FALSE(percents.empty());
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    // In a sorted list equal values lie side by side, so no neighbours alike means that no value
    // comes twice.
    EXPECT_EQ(std::adjacent_find(percents.begin(), percents.end()), percents.end());
    EXPECT_EQ(percents.back(), 100);
    // Steps do not have to meet every percentage exactly, so a few may be missing.
    EXPECT_GE(percents.size(), 90u);
}

TEST_F(FtpServer, PassiveConnectionsFromAnotherAddressAreTurnedAway) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    auto c = LoggedIn();
    const int port = FtpControl::PassivePort(c->Cmd("PASV"));
    ASSERT_GT(port, 0);
    const int intruder = ConnectTcp("127.0.0.1", static_cast<uint16_t>(port), "127.0.0.2");
    ASSERT_GE(intruder, 0);
    // Connected, the intruder's connection waits in the queue ahead of the client's.
    const int fd = ConnectTcp("127.0.0.1", static_cast<uint16_t>(port));
    ASSERT_GE(fd, 0);
    // The server has to discard the first connection and accept again, or the client's own would
    // never carry the file.
    EXPECT_EQ(c->Cmd("RETR sub/p100k.bin"), "150 Connection accepted.");
    EXPECT_EQ(ReadAll(intruder), "");  // closed without data
    EXPECT_TRUE(ReadAll(fd) == m_hundredK);
    EXPECT_EQ(c->Reply(), "226 Transfer complete.");
    close(fd);
    close(intruder);
    // Active mode may only connect back to the client itself.
    EXPECT_EQ(c->Cmd("PORT 127,0,0,2,200,1"), "501 PORT address does not match originator.");
    // 51201 is the port of the PORT line in one number: 200 * 256 + 1.
    EXPECT_EQ(c->Cmd("EPRT |1|127.0.0.2|51201|"), "501 PORT address does not match originator.");
    EXPECT_EQ(c->Cmd("EPRT |2|::1|51201|"), "522 Network protocol not supported.");
    EXPECT_EQ(c->Cmd("PORT 1,2,3"), "501 Syntax error in arguments.");
    // The refused PORT and EPRT lines have prepared no data connection, so RETR finds none.
    EXPECT_EQ(c->Cmd("RETR a"), "503 Bad sequence of commands.");
    // Nobody connects to the passive port in time.
    m_server->passiveAcceptTimeoutMs = 200;
    EXPECT_GT(FtpControl::PassivePort(c->Cmd("PASV")), 0);
    EXPECT_EQ(c->Cmd("RETR a"), "425 Can't open data connection.");
    // The failed attempt used up the passive port; a new PASV is needed first.
    EXPECT_EQ(c->Cmd("RETR a"), "503 Bad sequence of commands.");
}

TEST_F(FtpServer, AClientVanishingMidTransferLeavesTheServerServing) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    // 32 MiB are more than default socket buffers hold, so the server is still sending when the
    // client goes.
    const std::string big = PatternBytes(32 << 20, 7);
    testsupport::WriteFileBytes(m_root + "/big.bin", big);
    for (int round = 0; round < 3; ++round) {
        auto c = LoggedIn();
        const int fd = c->OpenPassive();
        ASSERT_GE(fd, 0);
        EXPECT_EQ(c->Cmd("RETR big.bin"), "150 Connection accepted.");
        char buf[4096];
        // The first bytes prove that sending has begun before the connection is cut.
        ASSERT_GT(recv(fd, buf, sizeof(buf), 0), 0);
        // Reset both connections, as a client that crashed.
        linger lg{1, 0};
        // Linger switched on with zero seconds makes close send a reset and discard pending data
        // instead of ending in order.
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
        close(fd);
        c.reset();
    }
    // The -1 entries are complete only once the server has finished with every client, so this
    // wait comes before Percents.
    EXPECT_TRUE(WaitNoClients(*m_server));
    // Each cut transfer reported a block that could not be sent.
    const std::vector<int> percents = Percents();
    EXPECT_EQ(std::count(percents.begin(), percents.end(), -1), 3);
    auto d = LoggedIn();
    const TRetr r = Retr(*d, "big.bin");
    EXPECT_EQ(r.last, "226 Transfer complete.");
    EXPECT_TRUE(r.data == big);
}

// ABOR as clients send it: plain, after Telnet IP and DM, and with the data mark (or the line's
// last byte) as urgent data. A running transfer is answered 426 then 226, and the replies stay
// in step with the commands.
TEST_F(FtpServer, AborEndsARunningTransferWithOneReplyEachAndTheConnectionGoesOn) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    testsupport::WriteFileBytes(m_root + "/big.bin", PatternBytes(64 << 20, 3));
    // Each case carries one ABOR, split differently. ff f4 is Telnet's IAC IP and ff f2 is IAC DM.
    // The literals are broken before ABOR because a hex escape takes in every hex digit that
    // follows, so \xf2AB would be read as one number.
    const struct {
        const char* name;
        std::string normal;  // sent first
        std::string urgent;  // then sent as urgent data
        std::string rest;    // then sent normally
    } cases[] = {
        {"plain", "ABOR\r\n", "", ""},
        {"telnet IP and DM",
         "\xff\xf4\xff\xf2"
         "ABOR\r\n",
         "", ""},
        {"data mark urgent", "\xff\xf4\xff", "\xf2", "ABOR\r\n"},
        {"line end urgent", "ABOR\r", "\n", ""},
        {"interrupt urgent", "", "\xff\xf4\xff",
         "\xf2"
         "ABOR\r\n"},
    };
    auto c = LoggedIn();
    for (const auto& t : cases) {
        const int fd = c->OpenPassive();
        ASSERT_GE(fd, 0) << t.name;
        EXPECT_EQ(c->Cmd("RETR big.bin"), "150 Connection accepted.") << t.name;
        char buf[4096];
        // The transfer runs; the client reads no more.
        ASSERT_GT(recv(fd, buf, sizeof(buf), 0), 0) << t.name;
        ASSERT_TRUE(t.normal.empty() || c->Send(t.normal));
        if (!t.urgent.empty()) {
            ASSERT_TRUE(c->SendUrgent(t.urgent));
        }
        ASSERT_TRUE(t.rest.empty() || c->Send(t.rest));
        // The client no longer reads, so the server's sending is held up and ABOR has to reach it
        // all the same. 426 ends the RETR and 226 answers the ABOR; NOOP then shows that no
        // further reply is waiting.
        EXPECT_EQ(c->Reply(), "426 Previous command has been finished abnormally.") << t.name;
        EXPECT_EQ(c->Reply(), "226 ABOR command successful.") << t.name;
        close(fd);
        EXPECT_EQ(c->Cmd("NOOP"), "200 NOOP Command Successful.") << t.name;
    }
    // A transfer that has ended sent its own reply; ABOR then gets 226 alone.
    EXPECT_EQ(Retr(*c, "a").last, "226 Transfer complete.");
    // Retr has already read the 226 of the download, so the next one belongs to ABOR.
    EXPECT_EQ(c->Cmd("\xff\xf4\xff\xf2"
                     "ABOR"),
              "226 ABOR command successful.");
    EXPECT_EQ(c->Cmd("ABOR"), "226 ABOR command successful.");
    EXPECT_EQ(c->Cmd("PWD"), "257 \"/\" is current directory.");
    // An upload cut by ABOR stops as well.
    const int fd = c->OpenPassive();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(c->Cmd("STOR cut.bin"), "150 Connection accepted.");
    // No byte is sent on the data connection, so ABOR has to end a server that is waiting to
    // receive.
    ASSERT_TRUE(c->Send("ABOR\r\n"));
    EXPECT_EQ(c->Reply(), "426 Previous command has been finished abnormally.");
    EXPECT_EQ(c->Reply(), "226 ABOR command successful.");
    close(fd);
    EXPECT_EQ(c->Cmd("NOOP"), "200 NOOP Command Successful.");
}

// A download whose client stops reading and an upload whose client sends nothing fail once
// nothing has moved for the time-out without transfer; the control connection then times out
// as an idle one, and no thread is left behind.
TEST_F(FtpServer, StalledTransfersEndAfterTheTimeoutWithoutTransfer) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    testsupport::WriteFileBytes(m_root + "/big.bin", PatternBytes(64 << 20, 5));
    const struct {
        const char* command;
        const char* reply;
    } cases[] = {
        {"RETR big.bin", "550 Can't retrieve File."},
        {"STOR quiet.bin", "550 Can't store file."},
    };
    for (const auto& t : cases) {
        // Undoes the 1 left by the previous case, so login and passive setup run without the short
        // limit.
        m_server->noTransferTimeoutSec = 0;
        auto c = LoggedIn();
        const int fd = c->OpenPassive();
        ASSERT_GE(fd, 0);
        // Shortened only now, so the steps before the transfer cannot time out.
        m_server->noTransferTimeoutSec = 1;
        EXPECT_EQ(c->Cmd(t.command), "150 Connection accepted.") << t.command;
        // Two replies come in turn: the transfer's own failure, then the closing of the control
        // connection that has become idle.
        EXPECT_EQ(c->Reply(), t.reply) << t.command;
        EXPECT_EQ(c->Reply(), "421 Timeout: closing control connection.") << t.command;
        EXPECT_TRUE(c->WaitClosed());
        close(fd);
    }
    EXPECT_TRUE(WaitNoClients(*m_server));
    const std::vector<int> percents = Percents();
    ASSERT_FALSE(percents.empty());
    // OnTransfer keeps only downloads, so this last entry stems from the RETR case and not from
    // the upload.
    EXPECT_EQ(percents.back(), -1);
}

TEST_F(FtpServer, UploadsWhereTheAccountAllows) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    auto c = LoggedIn();
    EXPECT_EQ(Stor(*c, "STOR up.bin", "12345"), "226 Transfer complete.");
    struct stat st {};
    ASSERT_EQ(stat((m_root + "/up.bin").c_str(), &st), 0);
    EXPECT_EQ(
        st.st_mode & 0777, 0644u & ~[] {
            // umask can be read only by setting it, so it is set to 0 and put back. The mask
            // belongs to the whole process, server included, so this runs when the upload has
            // ended.
            const mode_t m = umask(0);
            umask(m);
            return m;
        }());
    EXPECT_EQ(Stor(*c, "APPE up.bin", "678"), "226 Transfer complete.");
    EXPECT_EQ(c->Cmd("REST 2"), "350 REST command successful.");
    // 12345 and 678 gave 12345678; writing ab at offset 2 replaces 34 and leaves the rest, so the
    // file is not cut.
    EXPECT_EQ(Stor(*c, "STOR up.bin", "ab"), "226 Transfer complete.");
    EXPECT_EQ(testsupport::ReadFileBytes(m_root + "/up.bin"), "12ab5678");
    std::string first;
    EXPECT_EQ(Stor(*c, "STOU", "unique", &first), "226 Transfer complete.");
    ASSERT_TRUE(StartsWith(first, "150 FILE: file."));
    // substr(10) skips "150 FILE: " and leaves the name the server chose.
    EXPECT_EQ(testsupport::ReadFileBytes(m_root + "/" + first.substr(10)), "unique");
    EXPECT_EQ(c->Cmd("MKD newdir"), "250 MKD command successful.");
    EXPECT_EQ(c->Cmd("MKD newdir"), "550 File Already Exists.");
    EXPECT_EQ(c->Cmd("RNTO x"), "503 Bad sequence of commands");
    EXPECT_EQ(c->Cmd("RNFR up.bin"), "350 File or directory exists, ready for destination name.");
    EXPECT_EQ(c->Cmd("RNTO newdir/moved.bin"), "250 Rename successful.");
    // The folder must be emptied before RMD, which refused the filled sub with 450 in the test of
    // all verbs.
    EXPECT_EQ(c->Cmd("DELE newdir/moved.bin"), "250 DELE command successful.");
    EXPECT_EQ(c->Cmd("RMD newdir"), "250 Directory deleted successfully.");
    EXPECT_EQ(c->Cmd("LIST nothing-here"), "550 No such file or directory.");
}

TEST_F(FtpServer, ReadAndListOnlyAccountsAreRefusedEverythingElse) {
    StartServer(ftp::FTP_RIGHT_READ | ftp::FTP_RIGHT_LIST);
    auto c = LoggedIn();
    // No data connection is open, yet the reply is 550 and not 503: the right is checked first.
    for (const char* cmd : {"STOR x", "APPE x", "STOU", "DELE a", "RNFR a", "MKD d", "RMD sub"}) {
        EXPECT_EQ(c->Cmd(cmd), "550 Permission denied.") << cmd;
    }
    EXPECT_EQ(Retr(*c, "a").data, "A");
    const int fd = c->OpenPassive();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(c->Cmd("NLST sub"), "150 Connection accepted.");
    // The names come without the sub/ in front.
    EXPECT_EQ(ReadAll(fd), "p100k.bin\r\n");
    close(fd);
    EXPECT_EQ(c->Reply(), "226 Transfer complete.");
    // 20 characters cover the first line up to its CR; the lines after it are left out.
    EXPECT_EQ(c->Cmd("STAT sub/p100k.bin").substr(0, 20), "213-Status follows:\r");
    EXPECT_TRUE(access((m_root + "/x").c_str(), F_OK) != 0);
}

TEST_F(FtpServer, ListingsComeInNameOrder) {
    StartServer(ftp::FTP_RIGHT_READ | ftp::FTP_RIGHT_LIST);
    mkdir((m_root + "/order").c_str(), 0755);
    // Created out of order, so the expected listing cannot come from the order of creation.
    for (const char* name : {"delta", "Charlie", "alpha", "echo", "Bravo", "10", "9"}) {
        m_tmp.Write(std::string("root/order/") + name, "x");
    }
    mkdir((m_root + "/order/beta").c_str(), 0755);
    // Letters sort without regard to case, digits as text (10 before 9), and the folder beta among
    // the files.
    const std::string order[] = {"10", "9", "alpha", "beta", "Bravo", "Charlie", "delta", "echo"};
    auto c = LoggedIn();
    int fd = c->OpenPassive();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(c->Cmd("NLST order"), "150 Connection accepted.");
    std::string expected;
    for (const std::string& name : order) {
        expected += name + "\r\n";
    }
    EXPECT_EQ(ReadAll(fd), expected);
    close(fd);
    EXPECT_EQ(c->Reply(), "226 Transfer complete.");

    fd = c->OpenPassive();
    ASSERT_GE(fd, 0);
    EXPECT_EQ(c->Cmd("LIST -F order"), "150 Connection accepted.");
    const std::string list = ReadAll(fd);
    close(fd);
    EXPECT_EQ(c->Reply(), "226 Transfer complete.");
    std::vector<std::string> names;
    for (size_t start = 0, end; (end = list.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
        // The name is what follows the last space of the line, which works because no name here
        // holds one. A line ending in " beta/" gives beta/; start then moves two characters on,
        // past the line end.
        names.push_back(list.substr(list.rfind(' ', end) + 1, end - list.rfind(' ', end) - 1));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"10", "9", "alpha", "beta/", "Bravo", "Charlie",
                                               "delta", "echo"}))
        << list;
}

TEST_F(FtpServer, PassiveAnswers451WhenNoDataPortIsFree) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    // A range of one port, held by another socket.
    uint16_t port = 0;
    compat::UniqueFd holder = ftptest::BindLoopbackPort(&port);
    ASSERT_TRUE(holder);
    // On Linux a port that is only bound can be shared by sockets with SO_REUSEADDR; a listening
    // one cannot, so listen makes sure the port is taken.
    ASSERT_EQ(listen(holder.Get(), 1), 0);
    ASSERT_TRUE(m_server->SetDataPortRange(port, 1));
    auto c = LoggedIn();
    EXPECT_EQ(c->Cmd("PASV"), "451 Internal error - No more data port available.");
    holder.Reset();
    EXPECT_EQ(FtpControl::PassivePort(c->Cmd("PASV")), port);
    EXPECT_FALSE(m_server->SetDataPortRange(0, 5));
    // 65000 + 600 - 1 is 65599, above the highest port 65535.
    EXPECT_FALSE(m_server->SetDataPortRange(65000, 600));
}

TEST_F(FtpServer, ADataPortServesTheNextTransferWhileItsLastConnectionWaits) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    // A range of one free port: every download goes through it, and the server closes each
    // download's connection first (it then waits in TIME_WAIT on the server's side).
    uint16_t port = 0;
    ASSERT_TRUE(ftptest::BindLoopbackPort(&port));  // closed again at once: the port is free
    ASSERT_TRUE(m_server->SetDataPortRange(port, 1));
    auto c = LoggedIn();
    EXPECT_EQ(c->Cmd("TYPE I"), "200 Binary transfer mode active.");
    // From the second round on, the port still has the previous connection in TIME_WAIT; on Linux
    // binding it again then needs SO_REUSEADDR.
    for (int i = 0; i < 3; ++i) {
        const TRetr r = Retr(*c, "sub/p100k.bin");
        EXPECT_EQ(r.last, "226 Transfer complete.") << i << ": " << r.first;
        EXPECT_TRUE(r.data == m_hundredK) << i;
    }
}

TEST_F(FtpServer, ConnectionsBeyondTheLimitsAreTurnedAwayWith421) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    m_server->maxClients = 3;
    m_server->maxClientsPerAddress = 2;
    auto a1 = Connect();
    auto a2 = Connect();
    // Both greetings are read first, so both clients are counted when the third arrives.
    EXPECT_EQ(a1->Reply(), "220 Wendmir Ftp Server.");
    EXPECT_EQ(a2->Reply(), "220 Wendmir Ftp Server.");
    auto a3 = Connect();
    // Two of three places are taken, so it is the limit per address that applies.
    EXPECT_EQ(a3->Reply(), "421 Too many connections from your address.");
    EXPECT_TRUE(a3->WaitClosed());
    auto b1 = Connect("127.0.0.2");
    EXPECT_EQ(b1->Reply(), "220 Wendmir Ftp Server.");
    auto c1 = Connect("127.0.0.3");
    // The first client from its address, but the total of three is reached with b1.
    EXPECT_EQ(c1->Reply(), "421 Too many users connected, try again later.");
    EXPECT_TRUE(c1->WaitClosed());
    // Those let in are served as usual; one leaving makes room for another.
    EXPECT_EQ(a1->Cmd("USER admin"), "331 Password required for this user.");
    EXPECT_EQ(a2->Cmd("QUIT"), "221 Goodbye.");
    EXPECT_TRUE(a2->WaitClosed());
    // a1 and b1 remain. Without this wait c2 could arrive before a2 has left the count and be
    // turned away.
    ASSERT_TRUE(WaitClients(*m_server, 2));
    auto c2 = Connect("127.0.0.3");
    EXPECT_EQ(c2->Reply(), "220 Wendmir Ftp Server.");
}

TEST_F(FtpServer, IdleClientsAreClosedAfterTheTimeout) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    m_server->noTransferTimeoutSec = 1;
    m_server->noLoginTimeoutSec = 1;
    // c is held to the limit for logged-in clients, d to the one before login; both are one
    // second.
    auto c = LoggedIn();
    auto d = Connect();
    EXPECT_EQ(c->Reply(5000), "421 Timeout: closing control connection.");
    EXPECT_TRUE(c->WaitClosed());
    // The greeting was sent on connecting and is read only now, ahead of the 421.
    EXPECT_EQ(d->Reply(), "220 Wendmir Ftp Server.");
    EXPECT_EQ(d->Reply(5000), "421 Timeout: closing control connection.");
}

TEST_F(FtpServer, Ipv6ServerUsesEpsvAndFullAddressTexts) {
    StartServer(ftp::FTP_RIGHTS_ALL, AF_INET6);
    std::string peer;
    m_server->OnClientEvent = [&](int ev, ftp::CFtpClientEntry* client, const std::string&) {
        if (ev == ftp::FTP_EV_LOGGED_IN) {
            std::lock_guard<std::mutex> lock(m_lock);
            peer = client->GetClientAddressText();
        }
    };
    auto c = LoggedIn();
    // A PASV reply has room only for an IPv4 address, so this server does not know the command and
    // Retr below goes through EPSV.
    EXPECT_EQ(c->Cmd("PASV"), "500 Command not understood.");
    EXPECT_EQ(c->Cmd("STAT"), "211 :: CFtpServerIPV6 / Wendmir FTP Server::");
    const TRetr r = Retr(*c, "sub/p100k.bin");
    EXPECT_TRUE(r.data == m_hundredK);
    EXPECT_EQ(Percents(), (std::vector<int>{32, 65, 98, 100}));
    std::lock_guard<std::mutex> lock(m_lock);
    // ::1 written out in eight groups of four digits.
    EXPECT_EQ(peer, "0000:0000:0000:0000:0000:0000:0000:0001");
}

TEST_F(FtpServer, AccountsAreCheckedWhenAddedAndDeletingOneDisconnectsItsClients) {
    StartServer(ftp::FTP_RIGHTS_ALL);
    EXPECT_EQ(m_server->AddUser("admin", "x", m_root.c_str()), nullptr);  // login in use
    EXPECT_EQ(m_server->AddUser("u2", "x", (m_root + "/none").c_str()), nullptr);
    EXPECT_EQ(m_server->AddUser("u3", "x", (m_root + "/a").c_str()), nullptr);  // not a folder
    // 17 characters are too many for a login, and on the next line for a password.
    EXPECT_EQ(m_server->AddUser(std::string(17, 'u').c_str(), "x", m_root.c_str()), nullptr);
    EXPECT_EQ(m_server->AddUser("u4", std::string(17, 'p').c_str(), m_root.c_str()), nullptr);
    // A null password makes an account that needs none, as the USER reply below shows.
    ftp::CFtpUserEntry* open = m_server->AddUser("anon", nullptr, (m_root + "/sub").c_str());
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->SetPrivileges(64));
    open->SetPrivileges(ftp::FTP_RIGHT_READ);
    open->SetMaxNumberOfClient(1);
    auto c = Connect();
    c->Reply();
    EXPECT_EQ(c->Cmd("USER anon"), "230 User Logged In.");  // no password needed
    // The account's root is sub, so the file has no folder in front of its name.
    EXPECT_EQ(Retr(*c, "p100k.bin").data.size(), 100000u);
    EXPECT_TRUE(m_server->DeleteUser(open));
    EXPECT_TRUE(c->WaitClosed());
    // The lookup goes by name; open is not used once its account is deleted.
    EXPECT_EQ(m_server->SearchUser("anon"), nullptr);
    EXPECT_NE(m_server->SearchUser("admin"), nullptr);
}

}  // namespace
}  // namespace ftptest
