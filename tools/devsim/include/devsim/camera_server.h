#pragma once
// The HTTP side of one simulated camera: a raw HTTP/1.1 server on one loopback address that
// answers the camera interface under "/zuvapi/" (the login challenge and proof, the CGI version,
// the firmware upgrade, a per-path store of XML replies and the configuration model of the
// request families), keeps a journal of the raw requests and has fault knobs.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "compat/unique_fd.h"
#include "devsim/camera_accounts.h"
#include "devsim/camera_model.h"
#include "devsim/camera_cfgfile.h"
#include "devsim/camera_upgrade.h"
#include "devsim/connection_threads.h"

namespace devsim {

struct CameraSettings {
    std::string address = "127.0.0.2";  // must lie in 127.0.0.0/8
    uint16_t port = 0;                  // 0: an ephemeral port, see CameraServer::Port
    std::string user = "admin";
    std::string password;
    std::string cgiVersion = "7.1.3.1";
    // False: the camera waits for its activation and has no user (the login's user is its first
    // user otherwise).
    bool activated = true;
    // The journal keeps the newest requests within both limits (the newest one always); older
    // ones are dropped.
    size_t journalLimit = 1000;                  // requests
    size_t journalByteLimit = 64 * 1024 * 1024;  // bytes of all requests kept
};

// Fault knobs, applied to every request accepted after they are set.
struct CameraFaults {
    bool refuse = false;           // accept and close at once; nothing is read or journaled
    bool closeEarly = false;       // read and journal the request, then close without a reply
    int delayMs = 0;               // wait this long before replying
    bool noContentLength = false;  // reply without Content-Length, then hold the connection
                                   // open until the client closes it
    size_t oversizeBytes = 0;      // when > 0: the reply body is padded with blanks (or cut)
                                   // to exactly this many bytes
    uint32_t errorStatus = 0;      // when > 0: every reply is "400 Bad Request" with
                                   // responsestatus/statuscode holding this value
};

class CameraServer {
public:
    // Binds the address and port and starts serving. Throws std::invalid_argument for an
    // address outside 127.0.0.0/8 and std::runtime_error when the socket cannot be bound.
    explicit CameraServer(CameraSettings settings);
    // Stops accepting, wakes every open connection, joins all threads and closes every
    // descriptor.
    ~CameraServer();
    CameraServer(const CameraServer&) = delete;
    CameraServer& operator=(const CameraServer&) = delete;

    const std::string& Address() const { return m_address; }
    uint16_t Port() const { return m_port; }

    // Reply body for a path other than the built-in ones, answered before the model's paths.
    // Paths match after doubled slashes are folded and surrounding blanks dropped, so
    // "//zuvapi//a//b " finds "/zuvapi/a/b".
    void SetReply(const std::string& path, std::string body);
    // The same, but the reply is cut: its head promises the whole body, half of it is sent before
    // the connection closes.
    void SetShortReply(const std::string& path, std::string body);
    void ClearReplies();

    void SetCredentials(std::string user, std::string password);
    void SetCgiVersion(std::string version);
    void SetFaults(const CameraFaults& faults);

    // Off: the listener is closed, so connections are refused; connections already accepted
    // are still answered. On: listens again on the same port. False when it cannot bind.
    bool SetOnline(bool online);
    bool Online() const;

    // The firmware upgrade's state machine: its script, faults and records.
    CameraUpgrade& Upgrade() { return m_upgrade; }
    // The configuration file and its transfer: contents, faults and counters.
    CameraConfigFile& ConfigFile() { return m_config; }

    // The configuration model behind the paths of the request families: its sections, faults
    // per path and checks.
    CameraModel& Model() { return m_model; }

    // While reboots are held, a reboot the camera accepts takes it offline (as SetOnline(false))
    // until ReleaseReboot brings it back; nothing is timed.
    void HoldReboots(bool hold);
    bool Rebooting() const;
    bool ReleaseReboot();

    // The raw bytes of the newest requests received, in order of arrival, within the journal's
    // limits (of an upload, its head and at most kJournaledUploadBytes of its body).
    std::vector<std::string> Journal() const;
    void ClearJournal();

private:
    bool Listen();
    void StopListening();
    void AcceptLoop(int listenFd, int wakeFd);
    void Serve(compat::UniqueFd conn);
    std::string Answer(std::string_view head, const std::string& body, const CameraFaults& faults);
    std::string IssueId();
    bool ProofAccepted(const std::string& body);
    // Adds a request to the journal, dropping the oldest beyond its limits; m_mutex is held.
    void Journalize(std::string request);

    std::string m_address;
    uint32_t m_addrNet = 0;
    uint16_t m_port = 0;

    mutable std::mutex m_mutex;  // guards the fields below up to m_journalBytes
    std::string m_user;
    std::string m_password;
    std::string m_cgiVersion;
    CameraFaults m_faults;
    std::map<std::string, std::string> m_replies;
    std::set<std::string> m_shortReplies;  // paths of m_replies whose reply is cut
    std::vector<std::string> m_issuedIds;  // the latest authentication ids handed out
    std::deque<std::string> m_journal;
    size_t m_journalBytes = 0;
    const size_t m_journalLimit;
    const size_t m_journalByteLimit;

    mutable std::mutex m_listenMutex;  // guards the listener and its thread
    compat::UniqueFd m_listenFd;
    compat::UniqueFd m_acceptWake;
    std::thread m_acceptThread;

    CameraUpgrade m_upgrade;
    CameraModel m_model;
    std::atomic<bool> m_holdReboots{false};
    std::atomic<bool> m_rebooting{false};
    CameraConfigFile m_config;

    compat::UniqueFd m_stop;  // signalled once, at destruction: every connection ends
    ConnectionThreads m_workers;
};

}  // namespace devsim
