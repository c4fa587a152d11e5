#pragma once
// Event numbers, result codes and callback types of the FTP server.
#include <functional>
#include <string>

namespace ftp {

class CFtpClientEntry;
class CFtpUserEntry;

// Server events.
constexpr int FTP_EV_LISTENING = 17;
constexpr int FTP_EV_STOPPED_LISTENING = 18;
constexpr int FTP_EV_ACCEPTING = 19;
constexpr int FTP_EV_STOPPED_ACCEPTING = 20;
constexpr int FTP_EV_OUT_OF_MEMORY = 21;
constexpr int FTP_EV_THREAD_FAILED = 22;

// Account events.
constexpr int FTP_EV_USER_ADDED = 0;
constexpr int FTP_EV_USER_DELETED = 1;

// Client events.
constexpr int FTP_EV_CLIENT_CREATED = 2;
constexpr int FTP_EV_CLIENT_DELETED = 3;
constexpr int FTP_EV_CLIENT_DISCONNECTED = 4;
constexpr int FTP_EV_LOGGED_IN = 5;
constexpr int FTP_EV_UPLOAD = 6;
constexpr int FTP_EV_DOWNLOAD = 7;
constexpr int FTP_EV_LIST = 8;
constexpr int FTP_EV_CWD = 9;
constexpr int FTP_EV_RECEIVED = 10;
constexpr int FTP_EV_SENDING = 11;
constexpr int FTP_EV_TOO_MANY_PASS = 12;
constexpr int FTP_EV_TIMEOUT_LOGIN = 13;
constexpr int FTP_EV_TIMEOUT_IDLE = 14;
constexpr int FTP_EV_SEND_FAILED = 15;
constexpr int FTP_EV_CLNT = 16;

// Results of CFtpServer::StartListening.
constexpr int FTP_LISTEN_OK = 5000;
constexpr int FTP_LISTEN_BAD_ADDRESS = 5001;
constexpr int FTP_LISTEN_NO_SOCKET = 5002;
constexpr int FTP_LISTEN_REUSE_REFUSED = 5003;
constexpr int FTP_LISTEN_BIND_FAILED = 5004;
constexpr int FTP_LISTEN_LISTEN_FAILED = 5005;

using FtpServerEventFn = std::function<void(int event)>;
using FtpUserEventFn = std::function<void(int event, CFtpUserEntry* user, void* arg)>;
using FtpClientEventFn =
    std::function<void(int event, CFtpClientEntry* client, const std::string& text)>;
// Download progress: event 7, the client, 0..100 after each block (of the whole file, also after
// a restart offset), -1 when a block could not be sent; the user data given with it.
using FtpTransferFn =
    std::function<void(int event, CFtpClientEntry* client, int percent, void* userData)>;

}  // namespace ftp
