// The exported entries of libOstrawick.so. Every entry returns 1 for success and 0 for failure,
// never lets an exception out, and returns 0 while the library is not started (except
// InitOstrawick, and ExitOstrawick, which reports a stopped library as stopped).
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "ostrawick/ostrawick.h"
#include "src/command_request.h"
#include "src/engine.h"
#include "src/lib_config.h"
#include "src/library_thread.h"
#include "src/local_address.h"
#include "wire/ostrawick_wire.h"

// C linkage keeps each entry's name unmangled, so it can be looked up by its plain name, and
// default visibility exports it even when the rest of the library is built hidden.
#define OSTRAWICK_API extern "C" __attribute__((visibility("default")))

namespace {

using ostrawick::lib::CommandRequest;
using ostrawick::lib::Engine;

// The longest IPv6 text has 45 characters, plus the terminator. GetLocalIPV6 receives no size, so
// its caller's buffer must hold at least this many bytes.
constexpr size_t kIpv6TextSize = 46;

// Taken before g_engineMutex wherever both are held. It stays locked across Start and Stop, so
// entries that only need the running engine do not take it.
std::mutex g_lifeMutex;  // one InitOstrawick or ExitOstrawick at a time
// Guards only the pointer below and is held just to copy, swap or assign it, not while the engine
// works.
std::mutex g_engineMutex;
// Null while the library is stopped.
std::shared_ptr<Engine> g_engine;

// Hands out a counted copy, so the engine object outlives the entry using it even if ExitOstrawick
// empties g_engine meanwhile. Such an entry may still find its engine already stopped.
std::shared_ptr<Engine> Current() {
    std::lock_guard lock(g_engineMutex);
    return g_engine;
}

// Runs an entry's body: true becomes 1; false and any exception become 0.
template <typename Body>
int32_t Guard(Body&& body) noexcept {
    // Guard is noexcept, so an exception leaving this block would end the process. A
    // std::bad_alloc from make_shared, for example, comes back to the program as 0 instead.
    try {
        return body() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Starting a running library succeeds and changes nothing. On a library thread the answer is
// simply whether an engine is published at that moment.
bool Init() {
    // The callback calling in while the library starts or stops must not wait for itself.
    if (ostrawick::lib::OnLibraryThread()) {
        return Current() != nullptr;
    }
    // Held from the check to the publication, so of two simultaneous callers one starts an engine
    // and the other waits, then finds it and returns true.
    std::lock_guard life(g_lifeMutex);
    if (Current() != nullptr) {
        return true;
    }
    // The environment is read again at each start, so changed variables take effect after an exit
    // and a new init, not on a running engine.
    ostrawick::lib::LibConfig config;
    if (!ostrawick::lib::ReadLibConfigFromEnv(&config)) {
        return false;
    }
    auto engine = std::make_shared<Engine>(config, ostrawick::lib::EngineSettings{});
    // The engine is published only after it has started, so other entries do not meet one without
    // its socket and threads. On failure g_engine stays null and the local pointer destroys the
    // engine.
    if (!engine->Start()) {
        return false;
    }
    std::lock_guard lock(g_engineMutex);
    g_engine = std::move(engine);
    return true;
}

bool Exit() {
    // The library's threads cannot join themselves: Exit from the callback fails.
    if (ostrawick::lib::OnLibraryThread()) {
        return false;
    }
    std::lock_guard life(g_lifeMutex);
    std::shared_ptr<Engine> engine;
    {
        std::lock_guard lock(g_engineMutex);
        // Emptying g_engine before stopping makes entries that begin from now on fail, while those
        // already holding a copy finish on the old engine.
        engine.swap(g_engine);
    }
    // Stopped outside the pointer's lock: a callback still running may call other entries,
    // which then find no library and return 0.
    if (engine != nullptr) {
        // Joins the threads while g_lifeMutex is held, so a new InitOstrawick cannot start a
        // second engine until this one is down.
        engine->Stop();
    }
    // Also reached when no engine was running, so repeated exits succeed.
    return true;
}

// Builds a command with build(&request) and hands it to the running library.
template <typename Build>
bool Command(Build&& build) {
    // This one copy serves both the check and the send, so the engine cannot vanish between them.
    std::shared_ptr<Engine> engine = Current();
    if (engine == nullptr) {
        return false;
    }
    CommandRequest req;
    // When build refuses the arguments, SendCommand is not reached and nothing is sent. True means
    // the command was accepted, not that the device carried it out: the command itself waits for
    // the device's answer to the challenge.
    return build(&req) && engine->SendCommand(req);
}

bool UserPwd(uint8_t cmd, const TDevItem* dev, const char* user, const char* pwd) {
    // Capturing by reference is enough because Command calls the lambda before it returns.
    return Command([&](CommandRequest* req) {
        return ostrawick::lib::BuildUserPwdRequest(dev, cmd, user, pwd, req);
    });
}

// Upgrade and configuration import share this path and differ only in cmd.
bool Ftp(uint8_t cmd, const TDevItem* dev, const char* user, const char* pwd,
         const TFtpUpgradeInfo* info) {
    return Command([&](CommandRequest* req) {
        return ostrawick::lib::BuildFtpRequest(dev, cmd, user, pwd, info, req);
    });
}

}  // namespace

OSTRAWICK_API int32_t InitOstrawick() {
    return Guard([] { return Init(); });
}

OSTRAWICK_API int32_t ExitOstrawick() {
    return Guard([] { return Exit(); });
}

// The callback is stored in the engine, so it is lost with ExitOstrawick and must be set again
// after each InitOstrawick; setting it beforehand returns 0.
OSTRAWICK_API int32_t SetMsgAckCB(OstrawickAckCB callback, void* user) {
    return Guard([&] {
        std::shared_ptr<Engine> engine = Current();
        if (engine == nullptr) {
            return false;
        }
        engine->SetCallback(callback, user);
        return true;
    });
}

OSTRAWICK_API int32_t SendDevDetectMsg(int32_t startUp) {
    return Guard([&] {
        std::shared_ptr<Engine> engine = Current();
        // Any nonzero startUp counts as true, so 2 acts like 1.
        return engine != nullptr && engine->Search(startUp != 0);
    });
}

// The first and third arguments are ignored; ip is in host order, as Engine::SearchOne expects.
OSTRAWICK_API int32_t SendDevDetectUniMsg(int32_t /*zero1*/, uint32_t ip, int32_t /*zero2*/) {
    return Guard([&] {
        std::shared_ptr<Engine> engine = Current();
        return engine != nullptr && engine->SearchOne(ip);
    });
}

OSTRAWICK_API int32_t GetLocalIP(uint32_t* localIp, uint32_t devIp, uint32_t devMask) {
    return Guard([&] {
        // The engine is needed only as proof that the library is started. The port merely
        // completes the address for a connect that sends nothing, so the default serves even when
        // another port is configured.
        return Current() != nullptr &&
               ostrawick::lib::LocalIpv4For(devIp, devMask, ostrawick::wire::kDefaultPort, localIp);
    });
}

OSTRAWICK_API int32_t GetLocalIPV6(char* localIpv6) {
    return Guard([&] {
        std::shared_ptr<Engine> engine = Current();
        if (engine == nullptr || localIpv6 == nullptr) {
            return false;
        }
        // A configured address (tests: ::1) in place of the interfaces' first global one.
        const std::string& configured = engine->Config().localIpv6;
        if (!configured.empty()) {
            // A text of 45 characters passes and fills the 46 bytes with its terminator; 46
            // characters would write one byte too many.
            if (configured.size() >= kIpv6TextSize) {
                return false;
            }
            // The added 1 copies the terminator.
            std::memcpy(localIpv6, configured.c_str(), configured.size() + 1);
            return true;
        }
        return ostrawick::lib::FirstGlobalIpv6(localIpv6, kIpv6TextSize);
    });
}

// This entry and SendRebootMsg have the same body, and the other pairs with and without the final
// S follow the same pattern, so a change to one belongs in its twin.
OSTRAWICK_API int32_t SendRebootMsgS(const TDevItem* dev, const char* user, const char* pwd) {
    return Guard([&] { return UserPwd(ostrawick::wire::kCmdReboot, dev, user, pwd); });
}

OSTRAWICK_API int32_t SendRebootMsg(const TDevItem* dev, const char* user, const char* pwd) {
    return Guard([&] { return UserPwd(ostrawick::wire::kCmdReboot, dev, user, pwd); });
}

OSTRAWICK_API int32_t SendResetMsgS(const TDevItem* dev, const char* user, const char* pwd) {
    return Guard([&] { return UserPwd(ostrawick::wire::kCmdReset, dev, user, pwd); });
}

OSTRAWICK_API int32_t SendResetMsg(const TDevItem* dev, const char* user, const char* pwd) {
    return Guard([&] { return UserPwd(ostrawick::wire::kCmdReset, dev, user, pwd); });
}

OSTRAWICK_API int32_t SendBWListMsgS(const TDevItem* dev, const char* user, const char* pwd) {
    return Guard([&] { return UserPwd(ostrawick::wire::kCmdBWList, dev, user, pwd); });
}

OSTRAWICK_API int32_t SendBWListMsg(const TDevItem* dev, const char* user, const char* pwd) {
    return Guard([&] { return UserPwd(ostrawick::wire::kCmdBWList, dev, user, pwd); });
}

OSTRAWICK_API int32_t SendSSHMsgS(const TDevItem* dev, const char* user, const char* pwd) {
    return Guard([&] { return UserPwd(ostrawick::wire::kCmdSSH, dev, user, pwd); });
}

OSTRAWICK_API int32_t SendSSHMsg(const TDevItem* dev, const char* user, const char* pwd) {
    return Guard([&] { return UserPwd(ostrawick::wire::kCmdSSH, dev, user, pwd); });
}

namespace {

// Passes on a new password but no current one, unlike NewPwd below.
bool Active(const TDevItem* dev, const char* user, const char* mail, const char* newPwd) {
    return Command([&](CommandRequest* req) {
        return ostrawick::lib::BuildActiveRequest(dev, user, mail, newPwd, req);
    });
}

// Both passwords are plain char pointers, so the compiler would not notice curPwd and newPwd being
// exchanged.
bool NewPwd(const TDevItem* dev, const char* user, const char* curPwd, const char* newPwd) {
    return Command([&](CommandRequest* req) {
        return ostrawick::lib::BuildNewPwdRequest(dev, user, curPwd, newPwd, req);
    });
}

// The security code stands in for user and password here.
bool PwdRecover(const TDevItem* dev, const char* securityCode) {
    return Command([&](CommandRequest* req) {
        return ostrawick::lib::BuildPwdRecoverRequest(dev, securityCode, req);
    });
}

// The pointers go to the builder unexamined, so its false is what stops a bad request before
// SendCommand.
bool NetPrm(const TDevItem* dev, const char* user, const char* pwd, const TNetPrmInfo* info,
            const uint32_t* ipv6Words) {
    return Command([&](CommandRequest* req) {
        return ostrawick::lib::BuildNetPrmRequest(dev, user, pwd, info, ipv6Words, req);
    });
}

bool Falmor(const TDevItem* dev, const char* user, const char* pwd, const TFalmorSvrPrm* prm) {
    return Command([&](CommandRequest* req) {
        return ostrawick::lib::BuildFalmorRequest(dev, user, pwd, prm, req);
    });
}

}  // namespace

OSTRAWICK_API int32_t SendActiveMsgS(const TDevItem* dev, const char* user, const char* mail,
                                     const char* newPwd) {
    return Guard([&] { return Active(dev, user, mail, newPwd); });
}

OSTRAWICK_API int32_t SendActiveMsg(const TDevItem* dev, const char* user, const char* mail,
                                    const char* newPwd) {
    return Guard([&] { return Active(dev, user, mail, newPwd); });
}

OSTRAWICK_API int32_t SendNewPwdMsgS(const TDevItem* dev, const char* user, const char* curPwd,
                                     const char* newPwd) {
    return Guard([&] { return NewPwd(dev, user, curPwd, newPwd); });
}

OSTRAWICK_API int32_t SendNewPwdMsg(const TDevItem* dev, const char* user, const char* curPwd,
                                    const char* newPwd) {
    return Guard([&] { return NewPwd(dev, user, curPwd, newPwd); });
}

OSTRAWICK_API int32_t SendPwdRecoverMsgS(const TDevItem* dev, const char* securityCode) {
    return Guard([&] { return PwdRecover(dev, securityCode); });
}

OSTRAWICK_API int32_t SendPwdRecoverMsg(const TDevItem* dev, const char* securityCode) {
    return Guard([&] { return PwdRecover(dev, securityCode); });
}

OSTRAWICK_API int32_t SendNetPrmMsgS(const TDevItem* dev, const char* user, const char* pwd,
                                     const TNetPrmInfo* info, const uint32_t* ipv6Words) {
    return Guard([&] { return NetPrm(dev, user, pwd, info, ipv6Words); });
}

OSTRAWICK_API int32_t SendNetPrmMsg(const TDevItem* dev, const char* user, const char* pwd,
                                    const TNetPrmInfo* info, const uint32_t* ipv6Words) {
    return Guard([&] { return NetPrm(dev, user, pwd, info, ipv6Words); });
}

OSTRAWICK_API int32_t SendFalmorSvrPrmMsgS(const TDevItem* dev, const char* user, const char* pwd,
                                           const TFalmorSvrPrm* prm) {
    return Guard([&] { return Falmor(dev, user, pwd, prm); });
}

OSTRAWICK_API int32_t SendFalmorSvrPrmMsg(const TDevItem* dev, const char* user, const char* pwd,
                                          const TFalmorSvrPrm* prm) {
    return Guard([&] { return Falmor(dev, user, pwd, prm); });
}

// The fixed command code is all that separates this entry from SendImporCfgMsgS, which takes the
// same arguments.
OSTRAWICK_API int32_t SendUpgradeMsgS(const TDevItem* dev, const char* user, const char* pwd,
                                      const TFtpUpgradeInfo* info) {
    return Guard([&] { return Ftp(ostrawick::wire::kCmdUpgrade, dev, user, pwd, info); });
}

OSTRAWICK_API int32_t SendUpgradeMsg(const TDevItem* dev, const char* user, const char* pwd,
                                     const TFtpUpgradeInfo* info) {
    return Guard([&] { return Ftp(ostrawick::wire::kCmdUpgrade, dev, user, pwd, info); });
}

OSTRAWICK_API int32_t SendImporCfgMsgS(const TDevItem* dev, const char* user, const char* pwd,
                                       const TFtpUpgradeInfo* info) {
    return Guard([&] { return Ftp(ostrawick::wire::kCmdImportCfg, dev, user, pwd, info); });
}

OSTRAWICK_API int32_t SendImporCfgMsg(const TDevItem* dev, const char* user, const char* pwd,
                                      const TFtpUpgradeInfo* info) {
    return Guard([&] { return Ftp(ostrawick::wire::kCmdImportCfg, dev, user, pwd, info); });
}

// Every entry of the interface's list is defined above with exactly the signature the program
// looks it up with.
#define OSTRAWICK_CHECK_ENTRY(name) \
    static_assert(std::is_same_v<decltype(&::name), PFN_##name>, "signature of " #name);
// The list is expanded once more, now into checks: each name compares the type of the function
// with its PFN_ type, so a changed parameter stops the build rather than breaking a call at run
// time. The words and signature columns are not used.
#define OSTRAWICK_ENTRY(name, words, signature) OSTRAWICK_CHECK_ENTRY(name)
// Entries listed as library only get the same check.
#define OSTRAWICK_LIBRARY_ONLY(name, signature) OSTRAWICK_CHECK_ENTRY(name)
#include "ostrawick/entries.inc"
#undef OSTRAWICK_CHECK_ENTRY
