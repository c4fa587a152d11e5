// Real FTP clients (curl, lftp, tnftp, wget, Python's ftplib) against ftp_host on 127.0.0.1 and
// ::1: byte-exact downloads of a 100 MiB package, listings, resumed downloads, uploads where the
// account allows them, refusals where it does not, and transfers interrupted with ABOR.
#include <signal.h>
#include <sys/stat.h>

#include "ftp/ftp_user_entry.h"
#include "ftp_peer_fixture.h"
#include "support/child_process.h"
#include "support/wait_for.h"

namespace ftptest {
namespace {

// Rights are bits joined with OR; StartHost hands the result to the host as a decimal number.
constexpr unsigned kReadList = ftp::FTP_RIGHT_READ | ftp::FTP_RIGHT_LIST;
constexpr unsigned kReadWriteList = kReadList | ftp::FTP_RIGHT_WRITE;

class FtpPeer : public FtpPeerFixture {};

TEST_P(FtpPeer, CurlPassiveAndActiveDownloadsListingAndResume) {
    StartHost(kReadList);
    // -g turns off curl's own use of brackets, without which the URL for [::1] would be read as a
    // pattern.
    const std::vector<std::string> curl = {"curl", "-sS", "-g",      "--max-time",
                                           "60",   "-u",  "admin:pw"};
    // Each call copies the shared options, so no option of one run leaks into the next.
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> v = curl;
        v.insert(v.end(), extra.begin(), extra.end());
        return v;
    };
    EXPECT_EQ(Run(with({Url("/package.bin")}), Out("passive.bin")), 0);
    EXPECT_TRUE(SameFile(Out("passive.bin"), m_package));
    // With -P curl listens itself and names this address to the server, which then opens the data
    // connection towards curl.
    EXPECT_EQ(Run(with({"-P", Address(), Url("/package.bin")}), Out("active.bin")), 0);
    EXPECT_TRUE(SameFile(Out("active.bin"), m_package));

    EXPECT_EQ(Run(with({Url("/")}), Out("list.txt")), 0);
    // curl turns the listing's line ends into the local ones.
    std::string list = testsupport::ReadFileBytes(Out("list.txt"));
    std::erase(list, '\r');
    // The size is 100 << 20; the spaces on both sides stop it matching inside a longer number.
    EXPECT_NE(list.find(" 104857600 "), std::string::npos) << list;
    EXPECT_NE(list.find(" package.bin\n"), std::string::npos) << list;
    EXPECT_EQ(list.find("evil"), std::string::npos) << list;
    EXPECT_EQ(Run(with({"-l", Url("/sub/")}), Out("names.txt")), 0);
    std::string names = testsupport::ReadFileBytes(Out("names.txt"));
    std::erase(names, '\r');
    EXPECT_EQ(names, "notes.txt\n");

    // Resume a download cut at 40 MiB.
    const std::string whole = testsupport::ReadFileBytes(m_package);
    testsupport::WriteFileBytes(Out("resumed.bin"), whole.substr(0, 40u << 20));
    // -C - takes the offset from the size of the file named by -o, here 41943040 bytes. Only the
    // remaining 60 MiB are fetched and appended, so a wrong offset would show in the comparison.
    EXPECT_EQ(Run(with({"-C", "-", "-o", Out("resumed.bin"), Url("/package.bin")}), "/dev/null"),
              0);
    EXPECT_TRUE(SameFile(Out("resumed.bin"), m_package));

    // Outside the root: refused, nothing written.
    EXPECT_NE(Run(with({"--path-as-is", Url("/../outside.txt")}), Out("o1.txt")), 0);
    EXPECT_NE(Run(with({Url("/evil")}), Out("o2.txt")), 0);
    // Joined, the two outputs are empty only if neither refused request wrote a byte.
    EXPECT_EQ(testsupport::ReadFileBytes(Out("o1.txt")) + testsupport::ReadFileBytes(Out("o2.txt")),
              "");
}

TEST_P(FtpPeer, UploadsWhereTheAccountAllowsAndRefusalsWhereNot) {
    StartHost(kReadWriteList);
    const std::vector<std::string> curl = {"curl", "-sS",      "-g", "--max-time", "60",
                                           "-u",   "admin:pw", "-T", m_package};
    std::vector<std::string> put = curl;
    put.push_back(Url("/sub/uploaded.bin"));
    EXPECT_EQ(Run(put, "/dev/null"), 0);
    EXPECT_TRUE(SameFile(m_root + "/sub/uploaded.bin", m_package));
    struct stat st {};
    ASSERT_EQ(stat((m_root + "/sub/uploaded.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0022, 0u);  // never writable by others
    std::vector<std::string> escape = curl;
    // curl would fold /../ away before sending; --path-as-is makes the server see it.
    escape.insert(escape.end(), {"--path-as-is", Url("/../planted.bin")});
    // The exit status is left open: a server that stops .. at its root may accept the upload and
    // store it inside. What counts is that nothing appears beside the root.
    Run(escape, "/dev/null");
    EXPECT_NE(access((m_tmp.Path() + "/planted.bin").c_str(), F_OK), 0);

    // This replaces the first host and its port, so the URLs below are built only after it.
    StartHost(kReadList);
    std::vector<std::string> refused = curl;
    refused.push_back(Url("/refused.bin"));
    EXPECT_NE(Run(refused, "/dev/null"), 0);
    EXPECT_NE(access((m_root + "/refused.bin").c_str(), F_OK), 0);
    // Wrong password: refused.
    EXPECT_NE(Run({"curl", "-sS", "-g", "-u", "admin:wrong", Url("/package.bin")}, Out("w.bin")),
              0);
    EXPECT_EQ(testsupport::ReadFileBytes(Out("w.bin")), "");
}

TEST_P(FtpPeer, LftpListsDownloadsResumesAndUploads) {
    StartHost(kReadWriteList);
    // One session lists, downloads and uploads. max-retries 1 makes a failure end the script
    // instead of being tried again, and clobber lets get replace an existing local file. The names
    // from cls go to lftp.txt through Run.
    const std::string script =
        "set net:max-retries 1; set net:timeout 20; set xfer:clobber on; "
        "cls -1; get package.bin -o " +
        Out("lftp.bin") + "; put " + m_tmp.Add("outside.txt") + " -o sub/put.txt; bye";
    EXPECT_EQ(Run({"lftp", "-u", "admin,pw", "-e", script, "ftp://" + HostPort()}, Out("lftp.txt")),
              0);
    EXPECT_TRUE(SameFile(Out("lftp.bin"), m_package));
    EXPECT_NE(testsupport::ReadFileBytes(Out("lftp.txt")).find("package.bin"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFileBytes(m_root + "/sub/put.txt"), "outside secret");

    const std::string whole = testsupport::ReadFileBytes(m_package);
    // 12345678 is not a multiple of 4, so the resumed download starts away from the usual block
    // boundaries.
    testsupport::WriteFileBytes(Out("lftp-c.bin"), whole.substr(0, 12345678));
    const std::string resume = "set net:max-retries 1; set net:timeout 20; get -c package.bin -o " +
                               Out("lftp-c.bin") + "; bye";
    EXPECT_EQ(Run({"lftp", "-u", "admin,pw", "-e", resume, "ftp://" + HostPort()}, "/dev/null"), 0);
    EXPECT_TRUE(SameFile(Out("lftp-c.bin"), m_package));

    StartHost(kReadList);
    const std::string refused = "set net:max-retries 1; set net:timeout 20; put " +
                                m_tmp.Add("outside.txt") + " -o no.txt; bye";
    EXPECT_NE(Run({"lftp", "-u", "admin,pw", "-e", refused, "ftp://" + HostPort()}, "/dev/null"),
              0);
    EXPECT_NE(access((m_root + "/no.txt").c_str(), F_OK), 0);
}

TEST_P(FtpPeer, WgetDownloadsAndResumes) {
    StartHost(kReadList);
    const std::string url = "ftp://admin:pw@" + HostPort() + "/package.bin";
    EXPECT_EQ(
        Run({"wget", "-q", "--tries=1", "--timeout=30", "-O", Out("wget.bin"), url}, "/dev/null"),
        0);
    EXPECT_TRUE(SameFile(Out("wget.bin"), m_package));
    const std::string whole = testsupport::ReadFileBytes(m_package);
    // With -c and -P, wget derives the local name from the URL, so the partial file has to be
    // called package.bin. It lies in the temporary folder, beside root, and the served package
    // stays untouched.
    testsupport::WriteFileBytes(Out("package.bin"), whole.substr(0, 3u << 20));
    EXPECT_EQ(Run({"wget", "-q", "--tries=1", "--timeout=30", "-c", "-P", m_tmp.Path(), url},
                  "/dev/null"),
              0);
    EXPECT_TRUE(SameFile(Out("package.bin"), m_package));
}

TEST_P(FtpPeer, PythonFtplibListsRestartsAndIsRefusedUploads) {
    StartHost(kReadList);
    // Opening in append mode puts o.tell() at the end of the partial file, so 70 MiB on disk
    // become the restart offset 73400320. ftplib raises error_perm for 5xx replies, which turns
    // each refusal into a printed line. The script's output is thus a transcript that the test
    // compares as a whole.
    const std::string script = m_tmp.Write("client.py", R"PY(
import ftplib, sys
host, port, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
f = ftplib.FTP()
f.connect(host, port, timeout=30)
f.login('admin', 'pw')
print(sorted(f.nlst()))
with open(out, 'ab') as o:
    f.retrbinary('RETR package.bin', o.write, rest=o.tell())
print(f.size('package.bin'))
try:
    f.storbinary('STOR x.bin', open(out, 'rb'))
    print('stored')
except ftplib.error_perm as e:
    print('refused', str(e))
try:
    f.cwd('../../..')
    print(f.pwd())
    f.retrbinary('RETR evil', lambda b: None)
    print('read evil')
except ftplib.error_perm as e:
    print('refused', str(e))
f.quit()
)PY");
    const std::string whole = testsupport::ReadFileBytes(m_package);
    testsupport::WriteFileBytes(Out("py.bin"), whole.substr(0, 70u << 20));
    EXPECT_EQ(Run({"python3", script, Address(), std::to_string(m_host->Port()), Out("py.bin")},
                  Out("py.txt")),
              0);
    EXPECT_TRUE(SameFile(Out("py.bin"), m_package));
    // In order: the names without evil, the full size despite the restart, the refused upload, the
    // root as working directory after climbing three levels, and the link outside reported as not
    // found.
    EXPECT_EQ(testsupport::ReadFileBytes(Out("py.txt")),
              "['package.bin', 'sub']\n104857600\nrefused 550 Permission denied.\n/\n"
              "refused 550 File not found.\n");
}

// Waits (bounded) until a file exists and holds at least one byte: the client is receiving.
bool WaitForBytes(const std::string& path) {
    return testsupport::WaitFor([&] {
        struct stat st {};
        // A client may create the file before the first byte arrives, so existence alone would not
        // prove a running transfer.
        return stat(path.c_str(), &st) == 0 && st.st_size > 0;
    });
}

// Each client interrupts a download of the package (slowed down by the client, so it is still
// running), and then lists and downloads on the same control connection: ABOR gets exactly 426
// and 226, whatever Telnet bytes and urgent data come before it.
TEST_P(FtpPeer, ClientsAbortADownloadAndGoOnInStep) {
    StartHost(kReadList);
    const std::string port = std::to_string(m_host->Port());

    // Python's ftplib sends "ABOR" with its line end as urgent data and reads one reply.
    const std::string script = m_tmp.Write("abort.py", R"PY(
import ftplib, sys
f = ftplib.FTP()
f.connect(sys.argv[1], int(sys.argv[2]), timeout=30)
f.login('admin', 'pw')
f.voidcmd('TYPE I')
conn = f.transfercmd('RETR package.bin')
conn.recv(65536)
print(f.abort())
conn.close()
print(f.voidresp())
print(f.abort())
print(f.pwd())
print(f.size('sub/notes.txt'))
print(f.nlst('sub'))
f.quit()
)PY");
    // The script reads once and then stops, so most of the package is still unsent when it aborts.
    EXPECT_EQ(Run({"python3", script, Address(), port}, Out("py.txt")), 0);
    // The first abort() returns 426 and leaves 226 unread; voidresp() collects it. The second
    // abort() has no transfer to end and gets 226 alone. A missing or surplus reply would shift
    // the answers after that: / from pwd, 6 for the length of notes and its line end, then the
    // name.
    EXPECT_EQ(testsupport::ReadFileBytes(Out("py.txt")),
              "426 Previous command has been finished abnormally.\n226 ABOR command "
              "successful.\n226 ABOR command successful.\n/\n6\n['notes.txt']\n");

    // lftp sends IAC IP and IAC DM (the DM as urgent data) before ABOR when a job is killed.
    {
        testsupport::ChildProcess lftp;
        ASSERT_TRUE(lftp.Start({"/usr/bin/lftp", "-u", "admin,pw", "ftp://" + HostPort()}));
        const std::string log = Out("lftp.log");
        // At 100000 bytes a second the package would take over 17 minutes, so it is still running
        // when killed. The & puts the download in the background, which lets lftp read the next
        // commands, and debug writes the dialogue to a file apart from the normal output.
        lftp.Send("debug -o " + log +
                  " 5\nset net:max-retries 1\nset net:timeout 20\n"
                  "set net:limit-rate 100000\nget package.bin -o " +
                  Out("lftp-cut.bin") + " &\n");
        ASSERT_TRUE(WaitForBytes(Out("lftp-cut.bin")));
        lftp.Send("kill all\ncls -1 sub\nget sub/notes.txt -o " + Out("lftp-notes.txt") +
                  "\nbye\n");
        // The output and the log are read only after lftp has ended, when both are complete.
        EXPECT_EQ(lftp.Wait(), 0);
        EXPECT_EQ(lftp.Output(), "sub/notes.txt\n");
        EXPECT_EQ(testsupport::ReadFileBytes(Out("lftp-notes.txt")), "notes\n");
        const std::string dialogue = testsupport::ReadFileBytes(log);
        // The three lines must follow each other directly: an extra or missing reply breaks the
        // match.
        EXPECT_NE(dialogue.find("---> ABOR\n<--- 426 Previous command has been finished "
                                "abnormally.\n<--- 226 ABOR command successful.\n"),
                  std::string::npos)
            << dialogue;
        // Every command after it is understood (lftp tries AUTH TLS first, which is not).
        EXPECT_EQ(dialogue.find("<--- 500", dialogue.find("---> ABOR")), std::string::npos)
            << dialogue;
        // One control connection throughout.
        size_t connects = 0;
        for (size_t at = dialogue.find("---- Connecting to"); at != std::string::npos;
             at = dialogue.find("---- Connecting to", at + 1)) {
            ++connects;
        }
        EXPECT_EQ(connects, 1u) << dialogue;
    }

    // tnftp sends IAC IP IAC as urgent data and then DM and ABOR when interrupted.
    {
        testsupport::ChildProcess tnftp;
        // -n turns off automatic login, so the user line below logs in; -v prints the server's
        // replies, which the checks below read.
        ASSERT_TRUE(tnftp.Start({"/usr/bin/tnftp", "-n", "-v"}));
        tnftp.Send("open " + Address() + " " + port +
                   "\nuser admin pw\nbinary\n"
                   "rate get 100000\nget package.bin " +
                   Out("tnftp-cut.bin") + "\n");
        ASSERT_TRUE(WaitForBytes(Out("tnftp-cut.bin")));
        // SIGINT interrupts the running get; the commands sent next show that the session carries
        // on.
        tnftp.Signal(SIGINT);
        tnftp.Send("pwd\nget sub/notes.txt " + Out("tnftp-notes.txt") + "\nbye\n");
        EXPECT_EQ(tnftp.Wait(), 0);
        const std::string& out = tnftp.Output();
        EXPECT_NE(out.find("426 Previous command has been finished abnormally.\n226 ABOR command "
                           "successful.\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("\n500 "), std::string::npos) << out;
        EXPECT_NE(out.find("Remote directory: /\n"), std::string::npos) << out;
        EXPECT_NE(out.find("221 Goodbye."), std::string::npos) << out;
        EXPECT_EQ(testsupport::ReadFileBytes(Out("tnftp-notes.txt")), "notes\n");
    }
}

// Each test runs once per address, with ipv4 or ipv6 at the end of its name.
INSTANTIATE_TEST_SUITE_P(Loopback, FtpPeer, ::testing::Values("127.0.0.1", "::1"), FamilyName);

}  // namespace
}  // namespace ftptest
