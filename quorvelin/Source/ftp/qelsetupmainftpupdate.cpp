/*
 * Runs two FTP servers, one per address family, for the devices' package downloads. Start checks
 * the settings, hands them to the server through Configure, sets up the account, picks a control
 * port and then listens and accepts, searching on when the port turns out to be taken. Server,
 * user and client events go through static handlers to the log, while download percentages go
 * through the transfer callbacks into m_progress, keyed by the client's address. The local IPv4
 * address has to be set before an IPv4 Start. The port found is kept in m_wPort, which both
 * families share.
 */
#include "ftp/qelsetupmainftpupdate.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "ftp/ftp_address.h"
#include "ftp/ftp_client_entry.h"
#include "ftp/ftp_progress_receivers.h"
#include "jov/jovlog.h"
#include "public.h"

using ftp::CFtpClientEntry;

namespace {

// A listening attempt that failed because the port is in use.
bool PortTaken(int result, int socketError) {
    return (result == ftp::FTP_LISTEN_BIND_FAILED || result == ftp::FTP_LISTEN_LISTEN_FAILED) &&
           socketError == EADDRINUSE;
}

}  // namespace

CQelSetupMainFtpUpdate::CQelSetupMainFtpUpdate(const ftp::TFtpUpdateSettings& settings)
    : m_settings(settings) {}

CQelSetupMainFtpUpdate::~CQelSetupMainFtpUpdate() {
    m_ftpServer.StopListening();
}

void CQelSetupMainFtpUpdate::Stop() {
    m_ftpServer.StopListening();
    m_ftpServerIPV6.StopListening();
}

// Start calls this before AddUser and StartListening: the callbacks must be in place for the new
// account to be logged, and the server wants its settings before it listens.
void CQelSetupMainFtpUpdate::Configure(ftp::CFtpServer& server, bool ipv6) {
    server.OnServerEvent = [](int event) { OnServerEvent(event); };
    server.OnUserEvent = [](int event, ftp::CFtpUserEntry* user, void*) {
        OnUserEvent(event, user);
    };
    server.OnClientEvent = [ipv6](int event, CFtpClientEntry* client, const std::string& text) {
        OnClientEvent(event, client, text, ipv6);
    };
    server.OnTransfer = ipv6 ? iOnFileTransferIPV6PercCB : iOnFileTransferPercCB;
    // The server passes this pointer back as the service argument of the static transfer
    // callbacks, which cast it back to reach m_progress.
    server.transferUserData = this;
    server.maxPasswordTries = 3;
    server.noLoginTimeoutSec = m_settings.noLoginTimeoutSec;
    server.noTransferTimeoutSec = m_settings.noTransferTimeoutSec;
    server.checkPassDelayMs = m_settings.checkPassDelayMs;
    server.checkPortAddress = true;
    if (ipv6) {
        // A range is a first port and a count: the default IPv6 values 10000 and 1000 cover 10000
        // to 10999, the IPv4 values 100 and 900 cover 100 to 999.
        server.SetDataPortRange(m_settings.firstDataPortV6, m_settings.dataPortCountV6);
    } else {
        server.SetDataPortRange(m_settings.firstDataPortV4, m_settings.dataPortCountV4);
    }
}

int CQelSetupMainFtpUpdate::Start(bool ipv6) {
    if (m_settings.accountPassword.empty()) {
        MainLogInfo("FTP update service not started: the account password setting is empty");
        return 0;
    }
    if (!ipv6 && m_dwLocalIp == 0) {
        return 0;
    }
    ftp::CFtpServer& server = ipv6 ? static_cast<ftp::CFtpServer&>(m_ftpServerIPV6) : m_ftpServer;
    Configure(server, ipv6);
    // The folder is created first because AddUser refuses a directory that does not exist; with
    // the error_code overload a file system error does not throw here.
    std::error_code ec;
    std::filesystem::create_directories(m_settings.upgradeFolder, ec);
    if (ftp::CFtpUserEntry* user = server.AddUser("admin", m_settings.accountPassword.c_str(),
                                                  m_settings.upgradeFolder.c_str())) {
        // A new account starts with rights 0, so they have to be granted here. READ | LIST is 1 |
        // 8 = 9, below the 64 at which SetPrivileges refuses.
        user->SetPrivileges(ftp::FTP_RIGHT_READ | ftp::FTP_RIGHT_LIST);
        user->SetMaxNumberOfClient(1000);
        user->SetAlias(ftp::kUpgradeFolderAlias);
    }
    uint16_t port = ipv6 ? GetFreePortIPV6() : GetFreePort();
    // Each retry searches from port + 1, so the ports tried only rise. The loop ends with a
    // successful listen, a failure other than a taken port, or port 0 when the range is used up.
    for (;;) {
        if (port == 0) {
            return 0;
        }
        int socketError = 0;
        const int result = ipv6 ? server.StartListening(m_szLocalIpv6, port, &socketError)
                                : server.StartListening(m_dwLocalIp, port, &socketError);
        if (result == ftp::FTP_LISTEN_OK) {
            break;
        }
        if (ipv6) {
            MainLogInfo(
                "m_ftpServerIPV6.StartListening failed, err_cd is %d, wsa_err is %d, port is %d",
                result, socketError, port);
        } else {
            JovPrintf(TRUE, FALSE,
                      "m_ftpServer.StartListening failed, err_cd is %d, wsa_err is %d, port is "
                      "%d\n",
                      result, socketError, port);
        }
        // Another failure, such as an address this machine does not have, would come back on the
        // next port too, so only a taken port is worth a new search.
        if (!PortTaken(result, socketError)) {
            return 0;
        }
        // Something bound the port between the search and now (another program, or another
        // service searching the same range): search on past it.
        m_wPort = SearchPort(ipv6 ? AF_INET6 : AF_INET, static_cast<uint32_t>(port) + 1);
        // When nothing is left, m_wPort is 0 as well, so a later Start searches the range from its
        // first port again. After port 65535 the search begins at 65536, beyond any range end, and
        // gives 0.
        port = m_wPort;
    }
    // Listening without accepting would leave a half-started server holding the port, so a failure
    // here undoes the listen.
    if (!server.StartAccepting()) {
        server.StopListening();
        return 0;
    }
    if (ipv6) {
        MainLogInfo("m_ftpServerIPV6.StartAccepting succ!, port is %d", port);
    } else {
        JovPrintf(TRUE, FALSE, "m_ftpServer.StartAccepting succ!, port is %d\n", port);
    }
    return 1;
}

uint16_t CQelSetupMainFtpUpdate::SearchPort(int family, uint32_t from) {
    // The search range is the same for every search of the family, also one that resumes past
    // a port taken meanwhile.
    const uint32_t first =
        family == AF_INET ? m_settings.firstControlPortV4 : m_settings.firstControlPortV6;
    // One past the last candidate, capped so that no port exceeds 65535. First port 54321 with
    // 2000 candidates gives 56321, so 56320 is the last one tried; first port 65000 leaves room
    // for only 536 and gives 65536.
    const uint32_t end =
        first + std::min<uint32_t>(m_settings.controlPortCandidates, 65536 - first);
    std::optional<ftp::TSockAddr> probe;
    if (family == AF_INET) {
        in_addr a{};
        a.s_addr = m_settings.probeWildcard ? 0 : m_dwLocalIp;
        char text[INET_ADDRSTRLEN] = "0.0.0.0";
        inet_ntop(AF_INET, &a, text, sizeof(text));
        probe = ftp::MakeSockAddr(AF_INET, text, 0);
    } else {
        probe = ftp::MakeSockAddr(AF_INET6, m_settings.probeWildcard ? "::" : m_szLocalIpv6, 0);
        // When no address can be made from the local IPv6 text, the search probes the unspecified
        // address instead of giving up.
        if (!probe) {
            probe = ftp::MakeSockAddr(AF_INET6, "::", 0);
        }
    }
    if (!probe) {
        return 0;
    }
    for (uint32_t port = std::max(from, first); port < end; ++port) {
        // Each candidate gets a new socket, closed right after the bind. The port is thus only
        // known to have been free at that moment; Start copes with its being taken before the real
        // bind.
        const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return 0;
        }
        if (family == AF_INET6) {
            const int one = 1;
            // Without this option a socket bound to :: can claim the IPv4 side of the port too,
            // and a port in use only over IPv4 would look taken.
            setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof(one));
        }
        probe->SetPort(static_cast<uint16_t>(port));
        const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&probe->ss), probe->len) == 0;
        close(fd);
        if (bound) {
            return static_cast<uint16_t>(port);
        }
    }
    return 0;
}

uint16_t CQelSetupMainFtpUpdate::GetFreePort() {
    // 0 stands for no port yet. A failed search leaves it at 0, so the next call searches again,
    // while a cached port is returned without another test.
    if (m_wPort == 0) {
        m_wPort = SearchPort(AF_INET, m_settings.firstControlPortV4);
    }
    return m_wPort;
}

uint16_t CQelSetupMainFtpUpdate::GetFreePortIPV6() {
    if (m_wPort == 0) {
        m_wPort = SearchPort(AF_INET6, m_settings.firstControlPortV6);
    }
    return m_wPort;
}

// ------------------------------------------------------------------ events

void CQelSetupMainFtpUpdate::OnServerEvent(int event) {
    switch (event) {
        case ftp::FTP_EV_LISTENING:
            MainLogInfo("* Server is listening !\r\n");
            break;
        case ftp::FTP_EV_STOPPED_LISTENING:
            MainLogInfo("* Server stopped listening !\r\n");
            break;
        case ftp::FTP_EV_ACCEPTING:
            MainLogInfo("* Server is accepting incoming connexions !\r\n");
            break;
        case ftp::FTP_EV_STOPPED_ACCEPTING:
            MainLogInfo("* Server stopped accepting incoming connexions !\r\n");
            break;
        case ftp::FTP_EV_OUT_OF_MEMORY:
            MainLogInfo("* Warning, the CFtpServer class could not allocate memory !\r\n");
            break;
        case ftp::FTP_EV_THREAD_FAILED:
            MainLogInfo("* Warning, the CFtpServer class could not create a thread !\r\n");
            break;
        default:
            break;
    }
}

void CQelSetupMainFtpUpdate::OnUserEvent(int event, ftp::CFtpUserEntry* user) {
    if (user == nullptr) {
        return;
    }
    if (event == ftp::FTP_EV_USER_ADDED) {
        MainLogInfo("* A new user has been created:\r\n\tLogin: %s\r\n\tStart directory: %s\r\n",
                    user->GetLogin().c_str(), user->GetStartDirectory().c_str());
    } else if (event == ftp::FTP_EV_USER_DELETED) {
        MainLogInfo("* \"%s\"user is being deleted: \r\n", user->GetLogin().c_str());
    }
}

void CQelSetupMainFtpUpdate::OnClientEvent(int event, CFtpClientEntry* client,
                                           const std::string& text, bool ipv6) {
    if (client == nullptr) {
        return;
    }
    const std::string login = client->GetLogin();
    const char* who = client->IsLoggedIn() ? login.c_str() : "(Not logged in)";
    const char* peer = client->GetClientAddressText().c_str();
    switch (event) {
        case ftp::FTP_EV_CLIENT_CREATED:
            if (ipv6) {
                MainLogInfo("* A new client has been created:tClient IP: [%s]tServer IP: [%s]",
                            peer, client->GetServerAddressText().c_str());
            } else {
                MainLogInfo(
                    "* A new client has been created:\r\n\tClient IP: [%s]\r\n\tServer IP: "
                    "[%s]\r\n",
                    peer, client->GetServerAddressText().c_str());
            }
            break;
        case ftp::FTP_EV_CLIENT_DELETED:
            MainLogInfo("* A client is being deleted.\r\n");
            break;
        case ftp::FTP_EV_CLIENT_DISCONNECTED:
            MainLogInfo("* A client has disconnected.\r\n");
            break;
        case ftp::FTP_EV_LOGGED_IN:
            if (ipv6) {
                MainLogInfo("* A client has logged-in as %s", login.c_str());
            } else {
                MainLogInfo("* A client has logged-in as \"%s\".\r\n", login.c_str());
            }
            break;
        case ftp::FTP_EV_UPLOAD:
            MainLogInfo("* A client logged-on as \"%s\" is uploading a file: \"%s\"\r\n",
                        login.c_str(), text.c_str());
            break;
        case ftp::FTP_EV_DOWNLOAD:
            MainLogInfo("* A client logged-on as \"%s\" is downloading a file: \"%s\"\r\n",
                        login.c_str(), text.c_str());
            break;
        case ftp::FTP_EV_LIST:
            MainLogInfo("* A client logged-on as \"%s\" is listing a directory: \"%s\"\r\n",
                        login.c_str(), text.c_str());
            break;
        case ftp::FTP_EV_CWD:
            if (ipv6) {
                MainLogInfo(
                    "* A client logged-on as \"%s\" has changed its working directory:tFull path: "
                    "%s",
                    login.c_str(), text.c_str());
            } else {
                MainLogInfo(
                    "* A client logged-on as \"%s\" has changed its working directory:\r\n\tFull "
                    "path: \"%s\"\r\n\tWorking directory: \"%s\"\r\n",
                    login.c_str(), text.c_str(), client->GetWorkingDirectory().c_str());
            }
            break;
        case ftp::FTP_EV_RECEIVED:
            // Commands and replies are also exchanged before login, so these lines print who,
            // which has a fixed text for that case, instead of login.
            MainLogInfo(ipv6 ? "* Received: %s (%s)>  %s" : "* Received: %s (%s)>  %s\r\n", who,
                        peer, text.c_str());
            break;
        case ftp::FTP_EV_SENDING:
            MainLogInfo(ipv6 ? "* Sent: %s (%s)>  %s" : "* Sent: %s (%s)>  %s\r\n", who, peer,
                        text.c_str());
            break;
        case ftp::FTP_EV_TOO_MANY_PASS:
            MainLogInfo(
                ipv6 ? "* Too many pass tries for (%s)" : "* Too many pass tries for (%s)\r\n",
                peer);
            break;
        case ftp::FTP_EV_CLNT:
            MainLogInfo("* A client has proceed the CLNT FTP command: %s.\r\n", text.c_str());
            break;
        default:
            break;
    }
}

void CQelSetupMainFtpUpdate::iOnFileTransferPercCB(int event, CFtpClientEntry* client, int percent,
                                                   void* service) {
    // Percentages are kept per IPv4 address, so a client whose address reads as 0 has no usable
    // key and is left out, as are events other than downloads.
    if (event != ftp::FTP_EV_DOWNLOAD || client == nullptr || service == nullptr ||
        client->GetClientIpv4() == 0) {
        return;
    }
    static_cast<CQelSetupMainFtpUpdate*>(service)->m_progress.PutIpv4(client->GetClientIpv4(),
                                                                      percent);
}

void CQelSetupMainFtpUpdate::iOnFileTransferIPV6PercCB(int event, CFtpClientEntry* client,
                                                       int percent, void* service) {
    // Logged ahead of the filter, so the line appears for any event the callback gets, not only
    // for downloads.
    MainLogInfo("iOnFileTransferIPV6PercCB回调 事件:%d", event);
    if (event != ftp::FTP_EV_DOWNLOAD || client == nullptr || service == nullptr) {
        return;
    }
    // Room for the 45 characters of the longest IPv6 text and the terminating zero; snprintf cuts
    // anything longer and still terminates the buffer.
    char address[46] = "";
    std::snprintf(address, sizeof(address), "%s", client->GetClientAddressText().c_str());
    MainLogInfo("iOnFileTransferIPV6PercCB回调 设备:%s", address);
    MainLogInfo("iOnFileTransferIPV6PercCB回调 进度:%d", percent);
    static_cast<CQelSetupMainFtpUpdate*>(service)->m_progress.PutIpv6(address, percent);
}
