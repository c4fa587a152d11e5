#pragma once
// The FTP update service: one embedded FTP server on one local address from which the devices
// fetch upgrade and configuration packages. It serves only the upgrade folder, with read and
// list rights, to one account whose password comes from the settings; it logs the server's
// events to the logger "Main" and hands download progress to the registered receivers through
// a queue of its own, so neither a transfer nor the service's destruction waits on a receiver.
#include <cstdint>
#include <optional>
#include <string>

#include "ftp/ftp_progress_queue.h"
#include "ftp/ftp_server.h"
#include "ftp/ftp_update_settings.h"

class CQelSetupMainFtpUpdate {
public:
    explicit CQelSetupMainFtpUpdate(const ftp::TFtpUpdateSettings& settings = {});
    ~CQelSetupMainFtpUpdate();
    CQelSetupMainFtpUpdate(const CQelSetupMainFtpUpdate&) = delete;
    CQelSetupMainFtpUpdate& operator=(const CQelSetupMainFtpUpdate&) = delete;

    // Local address facing the devices: IPv4 in network byte order, IPv6 as text.
    void SetLocalIpv4(uint32_t ipNetOrder) { m_dwLocalIp = ipNetOrder; }
    void SetLocalIpv6(const std::string& text) { m_szLocalIpv6 = text.substr(0, 45); }
    uint32_t GetLocalIpv4() const { return m_dwLocalIp; }
    const std::string& GetLocalIpv6() const { return m_szLocalIpv6; }

    // Sets up and starts the server of the family. 1 when it listens and accepts; 0 when the
    // account password is empty, when (IPv4) no local address is set, when no free control
    // port is found or when listening fails. A control port taken between the search and the
    // bind is searched past, and the port found replaces the cached one.
    int Start(bool ipv6);
    // Stops both servers listening (the batch is over); clients still connected are closed when
    // the service is destroyed.
    void Stop();

    // The control port: the cached one, or the first port of the search range that binds; after
    // a successful Start, the port the server listens on.
    uint16_t GetFreePort();
    uint16_t GetFreePortIPV6();

    // The last download percentage the service reported for a client (IPv4 in network byte
    // order, IPv6 as the full text), whether or not the receiver has had it yet.
    std::optional<int> LastPercentIpv4(uint32_t client) const {
        return m_progress.LastIpv4(client);
    }
    std::optional<int> LastPercentIpv6(const std::string& client) const {
        return m_progress.LastIpv6(client);
    }

    ftp::CFtpServer& Server() { return m_ftpServer; }
    ftp::CFtpServerIPV6& ServerIpv6() { return m_ftpServerIPV6; }

private:
    // The first port from `from` to the end of the family's search range that binds; 0 when none.
    uint16_t SearchPort(int family, uint32_t from);
    void Configure(ftp::CFtpServer& server, bool ipv6);

    static void OnServerEvent(int event);
    static void OnUserEvent(int event, ftp::CFtpUserEntry* user);
    static void OnClientEvent(int event, ftp::CFtpClientEntry* client, const std::string& text,
                              bool ipv6);
    static void iOnFileTransferPercCB(int event, ftp::CFtpClientEntry* client, int percent,
                                      void* service);
    static void iOnFileTransferIPV6PercCB(int event, ftp::CFtpClientEntry* client, int percent,
                                          void* service);

    const ftp::TFtpUpdateSettings m_settings;
    uint32_t m_dwLocalIp = 0;
    uint16_t m_wPort = 0;
    std::string m_szLocalIpv6;
    // Progress from the servers' data threads to the receivers; it outlives the servers.
    ftp::CFtpProgressQueue m_progress;
    // Declared last so they are destroyed first: their threads call back into this object.
    ftp::CFtpServer m_ftpServer;
    ftp::CFtpServerIPV6 m_ftpServerIPV6;
};
