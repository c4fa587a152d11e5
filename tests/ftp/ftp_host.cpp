// Starts one FTP server on a given address and port with one account, for interop tests and
// benchmarks. Prints "port <n>" once it listens, then serves until SIGTERM/SIGINT, or until its
// standard input closes when --stdin-watch is given.
//
// ftp_host --address 127.0.0.1|::1 --port N --root DIR --login L --password P --rights N
//          [--alias /name] [--data-ports FIRST,COUNT] [--tries N] [--check-delay-ms N]
//          [--address-failures N] [--lockout-sec N] [--check-port 0|1] [--block N]
//          [--sockbuf N] [--max-clients N] [--max-per-address N] [--max-files N] [--stdin-watch]
//
// --max-files lowers the process's limit of open descriptors, for tests that run it out.
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "ftp/ftp_server.h"

namespace {

// Exit code 2 stands for bad arguments or a refused setup; main returns 1 when the server cannot
// listen or accept, and 0 after a requested stop.
int Usage() {
    std::fprintf(stderr,
                 "usage: ftp_host --address A --port N --root DIR --login L --password P "
                 "--rights N [options]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string address = "127.0.0.1";
    std::string root;
    std::string login = "admin";
    std::string password;
    std::string alias;
    // Port 0 is allowed and leaves the choice to the system, so a parent has to read the real port
    // from the output.
    unsigned long port = 0;
    unsigned long rights = ftp::FTP_RIGHT_READ | ftp::FTP_RIGHT_LIST;
    unsigned long firstData = 0;
    unsigned long dataCount = 0;
    unsigned long tries = 3;
    unsigned long checkDelay = 0;
    unsigned long addressFailures = 10;
    unsigned long lockout = 300;
    unsigned long checkPort = 1;
    unsigned long block = 0;
    unsigned long sockbuf = 0;
    unsigned long maxClients = 1000;
    unsigned long maxPerAddress = 10;
    unsigned long maxFiles = 0;
    bool stdinWatch = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Handled before the check for a value, because it is the one option that takes none.
        if (a == "--stdin-watch") {
            stdinWatch = true;
            continue;
        }
        if (i + 1 >= argc) {
            return Usage();
        }
        // Steps i past the value, so the loop's own increment lands on the next option.
        const char* v = argv[++i];
        if (a == "--address") {
            address = v;
        } else if (a == "--port") {
            port = std::strtoul(v, nullptr, 10);
        } else if (a == "--root") {
            root = v;
        } else if (a == "--login") {
            login = v;
        } else if (a == "--password") {
            password = v;
        } else if (a == "--rights") {
            rights = std::strtoul(v, nullptr, 10);
        } else if (a == "--alias") {
            alias = v;
        } else if (a == "--data-ports") {
            char* end = nullptr;
            firstData = std::strtoul(v, &end, 10);
            // For "47000,2000" the first number stops at the comma and the second is read from
            // behind it. Without a comma the count is 0 and no range is set further down.
            dataCount = end != nullptr && *end == ',' ? std::strtoul(end + 1, nullptr, 10) : 0;
        } else if (a == "--tries") {
            tries = std::strtoul(v, nullptr, 10);
        } else if (a == "--check-delay-ms") {
            checkDelay = std::strtoul(v, nullptr, 10);
        } else if (a == "--address-failures") {
            addressFailures = std::strtoul(v, nullptr, 10);
        } else if (a == "--lockout-sec") {
            lockout = std::strtoul(v, nullptr, 10);
        } else if (a == "--check-port") {
            checkPort = std::strtoul(v, nullptr, 10);
        } else if (a == "--block") {
            block = std::strtoul(v, nullptr, 10);
        } else if (a == "--sockbuf") {
            sockbuf = std::strtoul(v, nullptr, 10);
        } else if (a == "--max-clients") {
            maxClients = std::strtoul(v, nullptr, 10);
        } else if (a == "--max-per-address") {
            maxPerAddress = std::strtoul(v, nullptr, 10);
        } else if (a == "--max-files") {
            maxFiles = std::strtoul(v, nullptr, 10);
        } else {
            return Usage();
        }
    }
    // root has no default and must be given. The port is checked while still an unsigned long,
    // because the later cast to 16 bits would turn 65557 into 21.
    if (root.empty() || port > 65535) {
        return Usage();
    }
    if (maxFiles != 0) {
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        // Only the soft limit is lowered. It is capped at the hard limit, since setrlimit refuses
        // a soft limit above the hard one.
        files.rlim_cur = std::min<rlim_t>(maxFiles, files.rlim_max);
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) {
            std::fprintf(stderr, "ftp_host: cannot limit descriptors\n");
            return 2;
        }
    }
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocked before this program starts a thread, because new threads inherit the mask. Otherwise
    // a SIGTERM could end the process by its default action, and sigwait below would not get it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // A colon occurs in IPv6 addresses but not in IPv4 ones, so it is enough to choose the server
    // class.
    const bool ipv6 = address.find(':') != std::string::npos;
    std::unique_ptr<ftp::CFtpServer> server =
        ipv6 ? std::make_unique<ftp::CFtpServerIPV6>() : std::make_unique<ftp::CFtpServer>();
    server->maxPasswordTries = static_cast<uint32_t>(tries);
    server->checkPassDelayMs = static_cast<uint32_t>(checkDelay);
    server->maxFailuresPerAddress = static_cast<uint32_t>(addressFailures);
    server->addressLockoutSec = static_cast<uint32_t>(lockout);
    server->checkPortAddress = checkPort != 0;
    server->maxClients = static_cast<uint32_t>(maxClients);
    server->maxClientsPerAddress = static_cast<uint32_t>(maxPerAddress);
    // 0 means the option was not given and leaves the server's own block size; the socket buffer
    // size below works the same way.
    if (block != 0) {
        server->transferBlockSize = static_cast<uint32_t>(block);
    }
    if (sockbuf != 0) {
        server->dataSocketBufferSize = static_cast<int>(sockbuf);
    }
    // The range is set before listening starts, and a refused range ends the program instead of
    // running with other ports than the caller asked for.
    if (dataCount != 0 && !server->SetDataPortRange(static_cast<uint16_t>(firstData),
                                                    static_cast<uint16_t>(dataCount))) {
        std::fprintf(stderr, "ftp_host: bad data port range\n");
        return 2;
    }
    // An empty password is passed as null and not as an empty string.
    ftp::CFtpUserEntry* user =
        server->AddUser(login.c_str(), password.empty() ? nullptr : password.c_str(), root.c_str());
    // The null check comes first, so SetPrivileges is called only on an account that exists.
    if (user == nullptr || !user->SetPrivileges(static_cast<uint32_t>(rights))) {
        std::fprintf(stderr, "ftp_host: account refused\n");
        return 2;
    }
    user->SetAlias(alias);
    int socketError = 0;
    const int rc = server->StartListening(address, static_cast<uint16_t>(port), &socketError);
    // StartAccepting runs only after listening succeeded. If it is the one that fails, the message
    // still shows the listen result and socket error.
    if (rc != ftp::FTP_LISTEN_OK || !server->StartAccepting()) {
        std::fprintf(stderr, "ftp_host: listen failed %d (%s)\n", rc, std::strerror(socketError));
        return 1;
    }
    std::printf("port %u\n", server->GetListeningPort());
    // Output to a pipe is buffered in full, so without the flush a parent waiting for this line
    // would not get it while the server runs.
    std::fflush(stdout);

    if (stdinWatch) {
        // read returns 0 once every write end of the pipe is closed, which also happens when the
        // parent dies. The thread is detached because it may still be blocked in read when main
        // returns after a signal.
        std::thread([] {
            char buf[256];
            while (read(0, buf, sizeof(buf)) > 0) {
            }
            // The signal is blocked in all threads, so it stays pending until sigwait takes it,
            // and both ways of stopping go through the same shutdown.
            kill(getpid(), SIGTERM);
        }).detach();
    }
    int sig = 0;
    sigwait(&stopSignals, &sig);
    // Destroys the server before main returns, so its shutdown is over when the exit code is
    // given.
    server.reset();
    return 0;
}
