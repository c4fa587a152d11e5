// libOstrawick.so as the program loads it, against a stand-in device on the loopback broadcast
// address.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ostrawick/ostrawick.h"
#include "responder.h"
#include "support/proc_counts.h"

namespace {

using namespace ostrawick_test;

// Entries that share a signature: every user-and-password command has the reboot entry's, every
// FTP command the upgrade entry's.
using PFN_UserPwdCmd = PFN_SendRebootMsgS;
using PFN_FtpCmd = PFN_SendUpgradeMsgS;

const uint8_t kMac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
const char kUser[] = "admin";
// The four secrets share no text with one another, so the scan of the device's journal can tell
// which one leaked. The wrong-secret test uses "curr3nt!pw", which differs from this one only in
// the case of its first letter.
const char kPwd[] = "Curr3nt!pw";
const char kNewPwd[] = "NextSecret#9";
const char kMail[] = "owner@example.test";
const char kCode[] = "RC-5521-xyz";
const char kFtpPwd[] = "FtpPass!77";

// Copies the record's memory as it lies, padding included, for byte-for-byte comparison with a
// payload. Records compared this way should start from {} so that unset fields and the tails of
// text arrays hold zeros rather than leftovers.
template <typename T>
std::vector<uint8_t> Bytes(const T& record) {
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return std::vector<uint8_t>(p, p + sizeof(record));
}

// Reads a whole TDevItem from the payload without checking its length, so call it only after the
// type was seen to be DEV_ACK_FOUND. Copying into a local item avoids reading the struct through a
// byte pointer that may not be aligned for it.
std::string DevKey(const Received& r) {
    TDevItem item;
    std::memcpy(&item, r.payload.data(), sizeof(item));
    return FieldText(item.szDevKey);
}

// The fields of a TDevAck payload, read by offset (the record is packed).
uint32_t ResultOf(const Received& r) {
    uint32_t result = 0;
    // memcpy is used because the field's address inside the byte buffer need not be aligned for a
    // uint32_t. The payload must reach at least to the end of dwResult.
    std::memcpy(&result, r.payload.data() + offsetof(TDevAck, dwResult), sizeof(result));
    return result;
}

bool MacIs(const Received& r, const uint8_t mac[6]) {
    return std::memcmp(r.payload.data() + offsetof(TDevAck, tMac), mac, 6) == 0;
}

// Loads the library afresh for a test and points it at a responder owned by that test. TearDown
// stops the library before the members are destroyed, so a callback cannot run on a collector that
// is gone.
class OstrawickLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(device.Port(), 0);
        setenv("OSTRAWICK_BROADCAST_ADDR", "127.255.255.255", 1);
        // The responder's port differs from run to run, so it is read back and handed to the
        // library through the environment. InitOstrawick reads these variables when it is called,
        // so they must be in place before Start.
        setenv("OSTRAWICK_PORT", std::to_string(device.Port()).c_str(), 1);
        setenv("OSTRAWICK_BIND_ADDR", "127.0.0.1", 1);
        // RTLD_NOW makes an unresolved symbol fail the load here instead of at some later call.
        // RTLD_LOCAL keeps the library's names out of global lookup, so the tests reach its
        // entries through dlsym on this handle.
        handle = dlopen(OSTRAWICK_SO, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        init = Fn<PFN_InitOstrawick>("InitOstrawick");
        exit = Fn<PFN_ExitOstrawick>("ExitOstrawick");
        setCb = Fn<PFN_SetMsgAckCB>("SetMsgAckCB");
        search = Fn<PFN_SendDevDetectMsg>("SendDevDetectMsg");
        searchOne = Fn<PFN_SendDevDetectUniMsg>("SendDevDetectUniMsg");
        ASSERT_TRUE(init && exit && setCb && search && searchOne);
    }

    void TearDown() override {
        if (handle != nullptr) {
            // Stopping comes before dlclose because unloading would unmap code that the library's
            // threads may still be running. ExitOstrawick also returns 1 when nothing runs, so
            // tests that stopped the library themselves, or never started it, pass here too.
            EXPECT_EQ(exit(), 1);
            dlclose(handle);
        }
    }

    // A name the library does not export gives a null pointer. SetUp checks the five entries kept
    // in the fixture; the others are looked up where they are used.
    template <typename F>
    F Fn(const char* name) {
        return reinterpret_cast<F>(dlsym(handle, name));
    }

    // The order matters: SetMsgAckCB returns 0 unless the library is running. Fatal assertions
    // need a function returning void, so the helper reports failures through the test result and
    // not by a return value.
    void Start() {
        ASSERT_EQ(init(), 1);
        ASSERT_EQ(setCb(&Collector::Callback, &collector), 1);
    }

    // The library's address, learnt from a search it sends.
    sockaddr_in LibraryAddress() {
        // Uses EXPECT because a function returning a value cannot hold a fatal assertion. It has a
        // side effect: one more search is sent and taken from the responder's queue, which matters
        // to tests that then look at the next datagram.
        Datagram dg;
        EXPECT_EQ(search(1), 1);
        EXPECT_TRUE(device.ReceiveKind(w::kSearch, &dg));
        return dg.from;
    }

    Responder device{"127.255.255.255", 0};
    Collector collector;
    void* handle = nullptr;
    PFN_InitOstrawick init = nullptr;
    PFN_ExitOstrawick exit = nullptr;
    PFN_SetMsgAckCB setCb = nullptr;
    PFN_SendDevDetectMsg search = nullptr;
    PFN_SendDevDetectUniMsg searchOne = nullptr;
};

// Plays the device for four searches and checks both directions: the search as it leaves the
// library, and the found record as the callback gets it. The key must be the library's own,
// whatever the device put in that field.
TEST_F(OstrawickLibrary, BroadcastSearchDeliversFoundWithTheLibrarysKey) {
    Start();
    struct Case {
        int32_t flag;
        uint8_t ipv6Mode;
        bool ipv6Addr;
        const char* key;
    };
    // The four rows cover the combinations of IPv6 mode and IPv6 address. The key ends in ":ipv6"
    // only when both are present, otherwise in ":ipv4". The flags 1, 0 and 7 show that a value
    // other than zero counts as set.
    const Case cases[] = {
        {1, 0, false, "00-1A-2B-3C-4D-5E:ipv4"},
        {0, 1, true, "00-1A-2B-3C-4D-5E:ipv6"},
        {1, 1, false, "00-1A-2B-3C-4D-5E:ipv4"},  // IPv6 mode without an address
        {7, 0, true, "00-1A-2B-3C-4D-5E:ipv4"},   // an address without IPv6 mode
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        ASSERT_EQ(search(c.flag), 1);
        Datagram dg;
        ASSERT_TRUE(device.ReceiveKind(w::kSearch, &dg));
        ASSERT_EQ(size_t{dg.head.wBodyLen}, sizeof(w::TSearchBody));
        // The flag is carried as one bit: 7 must arrive as 1, and 0 as 0. The other bits of the
        // byte are not checked.
        EXPECT_EQ(dg.body[0] & 1, c.flag != 0 ? 1 : 0);
        const uint8_t zero[6] = {};
        // A search is addressed to no particular device, so the header's MAC must be all zeros.
        EXPECT_EQ(0, std::memcmp(dg.head.abyMac, zero, 6));

        TDevItem item = MakeItem(kMac, 0x7F000005, c.ipv6Addr);
        item.tIpv6.byIpv6Mode = c.ipv6Mode;
        std::memset(item.szDevKey, 'Z', sizeof(item.szDevKey));  // no terminator
        // The answer goes to the address the search came from and repeats its sequence number, as
        // a device's answer would.
        device.SendFound(dg.from, dg.head.dwSeq, item);

        Received r;
        ASSERT_TRUE(collector.Next(&r));
        EXPECT_EQ(r.type, DEV_ACK_FOUND);
        // The callback runs on a thread of the library, not on the one that called the search, so
        // state shared with a callback needs locking.
        EXPECT_NE(r.thread, std::this_thread::get_id());
        EXPECT_EQ(DevKey(r), c.key);
        // Everything but the key arrives as sent.
        std::memset(item.szDevKey, 0, sizeof(item.szDevKey));
        // strlen leaves out the terminator, which the zeroed field supplies. The comparison below
        // therefore also requires zeros from the end of the key to the end of szDevKey; a single
        // 'Z' left over would fail it.
        std::memcpy(item.szDevKey, c.key, std::strlen(c.key));
        EXPECT_EQ(r.payload, Bytes(item));
    }
}

TEST_F(OstrawickLibrary, UnicastSearchReachesOnlyThatAddress) {
    Start();
    // The library sends to one configured port, so the second responder must listen on the same
    // port and differ only in its address.
    Responder other("127.0.0.7", device.Port());
    ASSERT_EQ(other.Port(), device.Port());
    EXPECT_EQ(searchOne(0, 0, 0), 0);
    ASSERT_EQ(searchOne(0, 0x7F000007, 0), 1);

    Datagram dg;
    ASSERT_TRUE(other.ReceiveKind(w::kSearch, &dg));
    // The last byte differs from kMac, so the key checked below can only come from this
    // responder's answer.
    const uint8_t mac7[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x07};
    other.SendFound(dg.from, dg.head.dwSeq, MakeItem(mac7, 0x7F000007, false));
    Received r;
    ASSERT_TRUE(collector.Next(&r));
    EXPECT_EQ(r.type, DEV_ACK_FOUND);
    EXPECT_EQ(DevKey(r), "00-1A-2B-3C-4D-07:ipv4");

    // The broadcast listener's first datagram is the broadcast search that follows, so the
    // unicast one never reached it.
    ASSERT_EQ(search(1), 1);
    ASSERT_TRUE(device.Receive(&dg));
    EXPECT_EQ(dg.head.byKind, w::kSearch);
    // The unicast search was sent with zeros beside its address and this one with flag 1, so the
    // set bit confirms which of the two arrived.
    EXPECT_EQ(dg.body[0] & 1, 1);
}

// Builds a table of calls with the payload expected from them, then runs the rows one at a time:
// send, play the device's side of the exchange, acknowledge, and wait for the callback. A row
// finishes before the next starts, so answers cannot be mixed up.
TEST_F(OstrawickLibrary, EveryCommandEntryCarriesItsPayloadAndDeliversTheAnswer) {
    Start();
    const TDevItem dev = MakeItem(kMac, 0x7F000005, false);

    // The braces zero the whole record. The payloads are compared in full, so the bytes after a
    // text's terminator must be zero as well.
    w::TCmdActive active{};
    std::strcpy(active.szMail, kMail);
    std::strcpy(active.szNewPwd, kNewPwd);
    w::TCmdNewPwd newPwd{};
    std::strcpy(newPwd.szNewPwd, kNewPwd);

    TNetPrmInfo net{};
    net.dwFlags = 3;
    net.dwIp = 0x7F000009;
    net.dwMask = 0xFFFFFF00;
    std::strcpy(net.szPlatDomain, "platform.example.test");
    net.byIpv6Mode = 1;
    net.abyIpv6Addr[0] = 0xFD;
    const uint32_t words[4] = {0xFD000000, 0, 0, 0x00000009};
    w::TCmdNetPrm netPayload{};
    std::memcpy(netPayload.abyNetPrm, &net, sizeof(net));
    // This byte tells the device whether the four words were given. It is 1 when the caller passes
    // a pointer to them and stays 0, with zero words, when the pointer is null, as netNoWords
    // expects.
    netPayload.byHasIpv6Words = 1;
    std::memcpy(netPayload.adwIpv6Words, words, sizeof(words));
    w::TCmdNetPrm netNoWords{};
    std::memcpy(netNoWords.abyNetPrm, &net, sizeof(net));

    TFalmorSvrPrm falmor{};
    falmor.dwEnable = 1;
    falmor.wPort = 7661;
    std::strcpy(falmor.szSvrAddr, "register.example.test");

    TFtpUpgradeInfo ftp{};
    ftp.wFileType = 8;
    // This record holds its address and port in network byte order, unlike dwIp in the network
    // record above: 0x7F000001 lies in memory as 7F 00 00 01, and port 2121 as 08 49.
    ftp.dwFtpIp = htonl(0x7F000001);
    ftp.wFtpPort = htons(2121);
    std::strcpy(ftp.szUser, "upgrader");
    std::strcpy(ftp.szPassword, kFtpPwd);
    std::strcpy(ftp.szFilePath, "/pkg/firmware.bin");

    // Here user and secret are what the device expects, which need not be what the caller passed:
    // a recovery call gives no user, and an activation gives no current password.
    struct Row {
        const char* name;
        uint8_t cmd;
        uint32_t ackType;
        const char* user;    // as the device checks it
        const char* secret;  // as the device checks it
        std::vector<uint8_t> payload;
        std::function<int32_t()> send;
    };
    const auto userPwd = [&](const char* name, uint8_t cmd, uint32_t ack) {
        auto fn = Fn<PFN_UserPwdCmd>(name);
        // The closure is called after this lambda has returned, so fn must be captured by value; a
        // reference would dangle. dev is captured by reference because it outlives the rows.
        return Row{name, cmd, ack, kUser, kPwd, {}, [=, &dev] { return fn(&dev, kUser, kPwd); }};
    };
    const auto ftpRow = [&](const char* name, uint8_t cmd, uint32_t ack) {
        auto fn = Fn<PFN_FtpCmd>(name);
        // The expected bytes are copied from ftp now, while the call reads ftp later through a
        // reference. The record must therefore not change between building the table and running
        // it.
        return Row{name,
                   cmd,
                   ack,
                   kUser,
                   kPwd,
                   Bytes(ftp),
                   [=, &dev, &ftp] { return fn(&dev, kUser, kPwd, &ftp); }};
    };
    // Both spellings of an entry, with and without the final S, must produce the same command,
    // payload and answer type.
    std::vector<Row> rows = {
        userPwd("SendRebootMsgS", w::kCmdReboot, DEV_ACK_REBOOT),
        userPwd("SendRebootMsg", w::kCmdReboot, DEV_ACK_REBOOT),
        userPwd("SendResetMsgS", w::kCmdReset, DEV_ACK_CMD),
        userPwd("SendResetMsg", w::kCmdReset, DEV_ACK_CMD),
        userPwd("SendBWListMsgS", w::kCmdBWList, DEV_ACK_CMD),
        userPwd("SendBWListMsg", w::kCmdBWList, DEV_ACK_CMD),
        userPwd("SendSSHMsgS", w::kCmdSSH, DEV_ACK_SSH),
        userPwd("SendSSHMsg", w::kCmdSSH, DEV_ACK_SSH),
        ftpRow("SendUpgradeMsgS", w::kCmdUpgrade, DEV_ACK_UPGRADE),
        ftpRow("SendUpgradeMsg", w::kCmdUpgrade, DEV_ACK_UPGRADE),
        ftpRow("SendImporCfgMsgS", w::kCmdImportCfg, DEV_ACK_IMPORTCFG),
        ftpRow("SendImporCfgMsg", w::kCmdImportCfg, DEV_ACK_IMPORTCFG),
    };
    const auto reboot = Fn<PFN_SendRebootMsgS>("SendRebootMsgS");
    // Null for user and password must not be refused. The device checks the proof against two
    // empty strings and must find it right.
    rows.push_back(
        {"null texts count as empty", w::kCmdReboot, DEV_ACK_REBOOT, "", "", {}, [=, &dev] {
             return reboot(&dev, nullptr, nullptr);
         }});
    for (const char* name : {"SendActiveMsgS", "SendActiveMsg"}) {
        auto fn = Fn<PFN_SendActiveMsgS>(name);
        // A device that is being activated has no password yet, so the proof is made with an empty
        // secret. The mail address and the new password travel in the payload.
        rows.push_back({name, w::kCmdActive, DEV_ACK_ACTIVE, kUser, "", Bytes(active),
                        [=, &dev] { return fn(&dev, kUser, kMail, kNewPwd); }});
    }
    for (const char* name : {"SendNewPwdMsgS", "SendNewPwdMsg"}) {
        auto fn = Fn<PFN_SendNewPwdMsgS>(name);
        rows.push_back({name, w::kCmdNewPwd, DEV_ACK_NEWPWD, kUser, kPwd, Bytes(newPwd),
                        [=, &dev] { return fn(&dev, kUser, kPwd, kNewPwd); }});
    }
    for (const char* name : {"SendPwdRecoverMsgS", "SendPwdRecoverMsg"}) {
        auto fn = Fn<PFN_SendPwdRecoverMsgS>(name);
        // The caller passes only the security code. The device still sees the user "admin", which
        // the library fills in, and the code takes the password's place in the proof. Nothing is
        // left for the payload.
        rows.push_back({name, w::kCmdPwdRecover, DEV_ACK_CMD, kUser, kCode, {}, [=, &dev] {
                            return fn(&dev, kCode);
                        }});
    }
    for (const char* name : {"SendNetPrmMsgS", "SendNetPrmMsg"}) {
        auto fn = Fn<PFN_SendNetPrmMsgS>(name);
        // The default capture copies the array words into the closure, so fn gets a pointer into
        // that copy, which lives as long as the row.
        rows.push_back({name, w::kCmdNetPrm, DEV_ACK_NETPRM, kUser, kPwd, Bytes(netPayload),
                        [=, &dev, &net] { return fn(&dev, kUser, kPwd, &net, words); }});
    }
    {
        auto fn = Fn<PFN_SendNetPrmMsgS>("SendNetPrmMsgS");
        rows.push_back({"SendNetPrmMsgS without IPv6 words", w::kCmdNetPrm, DEV_ACK_NETPRM, kUser,
                        kPwd, Bytes(netNoWords),
                        [=, &dev, &net] { return fn(&dev, kUser, kPwd, &net, nullptr); }});
    }
    for (const char* name : {"SendFalmorSvrPrmMsgS", "SendFalmorSvrPrmMsg"}) {
        auto fn = Fn<PFN_SendFalmorSvrPrmMsgS>(name);
        rows.push_back({name, w::kCmdFalmorSvrPrm, DEV_ACK_FALMOR, kUser, kPwd, Bytes(falmor),
                        [=, &dev, &falmor] { return fn(&dev, kUser, kPwd, &falmor); }});
    }

    // Counts up with the rows, so the first of the 24 is acknowledged with 1 and the last with 24.
    // An answer left over from an earlier row would show a wrong number.
    uint32_t result = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The same thread plays the device on the next lines, so an entry must return before the
        // device has answered. The 1 means that the command was taken, not that it succeeded; the
        // outcome comes through the callback.
        ASSERT_EQ(row.send(), 1);
        Exchange ex;
        // Takes the device's part with the user and secret it holds, and leaves the proof's
        // verdict, the command and the address to answer in ex.
        ASSERT_TRUE(RunExchange(device, kMac, row.user, row.secret, &ex));
        EXPECT_TRUE(ex.proofOk);
        EXPECT_EQ(ex.cmdHead.byCmd, row.cmd);
        EXPECT_EQ(ex.User(), row.user);
        EXPECT_EQ(ex.Payload(), row.payload);

        // The answer carries the sequence number and MAC of this exchange, and goes to the address
        // the command came from.
        device.SendAck(ex.from, ex.seq, kMac, row.ackType, ++result);
        Received r;
        ASSERT_TRUE(collector.Next(&r));
        EXPECT_EQ(r.type, row.ackType);
        EXPECT_NE(r.thread, std::this_thread::get_id());
        EXPECT_TRUE(MacIs(r, kMac));
        EXPECT_EQ(ResultOf(r), result);
    }

    // An upgrade progress report arrives as its 16-byte record.
    const sockaddr_in lib = LibraryAddress();
    TDevUpgradeState state{};
    std::memcpy(state.tMac.abyMac, kMac, 6);
    state.dwState = 2;
    state.dwValue = 64;
    // An answer's body is a 4-byte type followed by the record, so this one has 20 bytes. The
    // callback gets the type as its own argument and the 16 bytes alone as payload.
    uint8_t body[4 + sizeof(state)];
    const uint32_t type = DEV_ACK_UPGRADE_STATE;
    std::memcpy(body, &type, 4);
    std::memcpy(body + 4, &state, sizeof(state));
    // No command is waiting any more when this report is sent, so the library must deliver it
    // unasked, just as a device reports progress after it has accepted an upgrade.
    device.Send(lib, w::kAnswer, 1, kMac, body, sizeof(body));
    Received r;
    ASSERT_TRUE(collector.Next(&r));
    EXPECT_EQ(r.type, DEV_ACK_UPGRADE_STATE);
    EXPECT_EQ(r.payload, Bytes(state));

    // No datagram of all these exchanges carries a secret or a new password in clear.
    for (const auto& dg : device.journal) {
        // The new and FTP passwords are part of payloads, while the current password and the code
        // serve only for the proof. Looking for all four covers both ways a secret could show up.
        for (const char* secret : {kPwd, kNewPwd, kCode, kFtpPwd}) {
            EXPECT_FALSE(Contains(dg, secret)) << secret;
        }
    }
}

// The library cannot know that a secret is wrong, so the call returns 1 and the exchange runs to
// its end. The device finds the proof false, and its refusal must reach the callback like any
// other result.
TEST_F(OstrawickLibrary, WrongSecretFailsTheDevicesCheck) {
    Start();
    const TDevItem dev = MakeItem(kMac, 0x7F000005, false);
    const auto reboot = Fn<PFN_SendRebootMsgS>("SendRebootMsgS");
    const auto newPwd = Fn<PFN_SendNewPwdMsgS>("SendNewPwdMsgS");
    const auto recover = Fn<PFN_SendPwdRecoverMsgS>("SendPwdRecoverMsgS");
    struct Row {
        const char* name;
        const char* deviceUser;
        const char* deviceSecret;
        uint32_t ackType;
        std::function<int32_t()> send;
    };
    // The first and last rows change the case of one letter, so the proof must depend on the exact
    // text. Another row keeps the right password but changes the user, which shows that the user
    // is part of the proof too.
    const Row rows[] = {
        {"reboot, wrong password", kUser, kPwd, DEV_ACK_REBOOT,
         [&] { return reboot(&dev, kUser, "curr3nt!pw"); }},
        {"reboot, other user", kUser, kPwd, DEV_ACK_REBOOT,
         [&] { return reboot(&dev, "guest", kPwd); }},
        {"new password, wrong current one", kUser, kPwd, DEV_ACK_NEWPWD,
         [&] { return newPwd(&dev, kUser, "", kNewPwd); }},
        {"recovery, wrong code", kUser, kCode, DEV_ACK_CMD,
         [&] { return recover(&dev, "RC-5521-xyZ"); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(row.send(), 1);
        Exchange ex;
        ASSERT_TRUE(RunExchange(device, kMac, row.deviceUser, row.deviceSecret, &ex));
        EXPECT_FALSE(ex.proofOk);
        device.SendAck(ex.from, ex.seq, kMac, row.ackType, 9);  // authentication failed
        Received r;
        ASSERT_TRUE(collector.Next(&r));
        EXPECT_EQ(r.type, row.ackType);
        EXPECT_EQ(ResultOf(r), 9u);
    }
}

// Takes one challenge and leaves it unanswered, then starts a full exchange that can only go on if
// the library sends another by itself. This needs the exchange to wait longer than the library's
// repeat interval.
TEST_F(OstrawickLibrary, UnansweredChallengeIsRepeated) {
    Start();
    const TDevItem dev = MakeItem(kMac, 0x7F000005, false);
    ASSERT_EQ(Fn<PFN_SendRebootMsgS>("SendRebootMsgS")(&dev, kUser, kPwd), 1);
    Datagram first;
    ASSERT_TRUE(device.ReceiveKind(w::kChallenge, &first));
    // The device misses the first challenge and answers the repeat, which keeps the sequence.
    Exchange ex;
    ASSERT_TRUE(RunExchange(device, kMac, kUser, kPwd, &ex));
    // Since the sequence number stays the same, an answer to either copy of the challenge would
    // belong to the same command.
    EXPECT_EQ(ex.seq, uint32_t{first.head.dwSeq});
    EXPECT_TRUE(ex.proofOk);
}

// Sends a series of datagrams, all of which must be ignored, and then one good answer as a marker.
// Silence is thus proved by what arrives first, without waiting for a timeout in every case.
TEST_F(OstrawickLibrary, MalformedDatagramsAreDropped) {
    Start();
    const sockaddr_in lib = LibraryAddress();
    const uint8_t otherMac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x99};
    const TDevItem item = MakeItem(kMac, 0x7F000005, false);

    // An answer body: type, then payload bytes starting with payloadMac.
    const auto answer = [](uint32_t type, const uint8_t* payloadMac, size_t payloadLen) {
        std::vector<uint8_t> body(4 + payloadLen, 0);
        std::memcpy(body.data(), &type, 4);
        // The minimum keeps the copy inside the body if the payload is shorter than a MAC.
        std::memcpy(body.data() + 4, payloadMac, std::min<size_t>(6, payloadLen));
        return body;
    };
    const auto datagram = [](uint8_t kind, const uint8_t* mac, const std::vector<uint8_t>& body) {
        std::vector<uint8_t> dg;
        // The header is built for the body given, so a case made here is well formed except for
        // the one thing it names. A length that disagrees with the header has to be made by
        // changing the finished bytes.
        w::BuildDatagram(kind, 1, mac, body.data(), body.size(), &dg);
        return dg;
    };
    // Base for the header cases below: a copy is taken for each, and one thing is changed. Its
    // payload of 10 bytes is also the size that the cases with 9 and 11 bytes miss by one.
    const std::vector<uint8_t> goodAck = datagram(w::kAnswer, kMac, answer(24, kMac, 10));

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    auto bad = goodAck;
    bad[0] ^= 1;
    cases.push_back({"bad magic", bad});
    bad = goodAck;
    bad[4] = 2;
    cases.push_back({"other version", bad});
    bad = goodAck;
    bad.push_back(0);
    cases.push_back({"length differs from the header", bad});
    // UDP allows a datagram with no data, and receiving it gives a length of 0. The library must
    // go on reading, not take it for the end of input or an error.
    cases.push_back({"empty", {}});
    cases.push_back({"garbage", std::vector<uint8_t>(64, 0xA5)});
    // The body alone is as long as the largest datagram, so with its header it is over the limit.
    cases.push_back({"longer than a datagram may be",
                     datagram(w::kFound, kMac, std::vector<uint8_t>(w::kMaxDatagram, 0))});
    std::vector<uint8_t> itemBytes = Bytes(item);
    itemBytes.pop_back();
    cases.push_back({"found record one byte short", datagram(w::kFound, kMac, itemBytes)});
    // The record is one byte short at this point, so two more bytes make it one byte too long.
    // Both sides of the exact size are covered.
    itemBytes.push_back(0);
    itemBytes.push_back(0);
    cases.push_back({"found record one byte long", datagram(w::kFound, kMac, itemBytes)});
    // Two bytes of body are fewer than the 4-byte type, so the length must be checked before the
    // type is read.
    cases.push_back({"answer without a type", datagram(w::kAnswer, kMac, {24, 0})});
    cases.push_back({"answer one byte short", datagram(w::kAnswer, kMac, answer(24, kMac, 9))});
    cases.push_back({"answer one byte long", datagram(w::kAnswer, kMac, answer(24, kMac, 11))});
    // This case and the next swap sizes: an ordinary answer gets the report's 16 bytes and the
    // report an ordinary answer's 10. Both sizes are valid for some type, so the size must be
    // checked against the type that was sent.
    cases.push_back(
        {"answer with an upgrade report's size", datagram(w::kAnswer, kMac, answer(24, kMac, 16))});
    cases.push_back(
        {"upgrade report with an answer's size", datagram(w::kAnswer, kMac, answer(28, kMac, 10))});
    // Found devices come in their own kind of datagram with a full device record. Let through
    // here, the callback would get DEV_ACK_FOUND with only 10 bytes behind it.
    cases.push_back({"answer claiming a found device",
                     datagram(w::kAnswer, kMac, answer(DEV_ACK_FOUND, kMac, 10))});
    cases.push_back(
        {"answer of an unknown type", datagram(w::kAnswer, kMac, answer(99, kMac, 10))});
    cases.push_back({"answer naming another device than its header",
                     datagram(w::kAnswer, kMac, answer(24, otherMac, 10))});
    cases.push_back({"unknown kind", datagram(77, kMac, answer(24, kMac, 10))});
    cases.push_back({"a search", datagram(w::kSearch, nullptr, {1, 0, 0, 0})});
    // The size is right here, 48 bytes, but no command is waiting for a challenge answer. The next
    // case has 47 bytes and is wrong in its size as well.
    cases.push_back({"challenge answer for no command",
                     datagram(w::kChallengeAck, kMac, std::vector<uint8_t>(48, 7))});
    cases.push_back({"challenge answer of the wrong size",
                     datagram(w::kChallengeAck, kMac, std::vector<uint8_t>(47, 7))});

    for (const Case& c : cases) {
        device.SendRaw(lib, c.bytes);
    }
    // The library handles its datagrams in order, so the marker is the first call only when
    // every case before it was dropped.
    device.SendAck(lib, 1, kMac, DEV_ACK_REBOOT, 4242);
    Received r;
    ASSERT_TRUE(collector.Next(&r));
    EXPECT_EQ(r.type, DEV_ACK_REBOOT);
    EXPECT_EQ(ResultOf(r), 4242u);
    // Checked after the marker has arrived, so it also shows that nothing was delivered behind it.
    EXPECT_EQ(collector.Waiting(), 0u);

    // Nor did the stray challenge answer make the library send a command: the next datagram
    // from it is the search asked for now.
    ASSERT_EQ(search(0), 1);
    Datagram dg;
    ASSERT_TRUE(device.Receive(&dg));
    EXPECT_EQ(dg.head.byKind, w::kSearch);
}

// Starts and stops the library three times in one process and compares its threads and descriptors
// with a count taken before the first start. Something left behind in one round would still be
// counted in the next.
TEST_F(OstrawickLibrary, ExitStopsTheLibraryAndInitExitRepeat) {
    // The library is loaded but idle here, and the responder's own socket is already open, so a
    // difference found later comes from running the library.
    const size_t threads = testsupport::Threads();
    const size_t descriptors = testsupport::OpenDescriptors();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        Start();
        const sockaddr_in lib = LibraryAddress();
        // A second Init while running changes nothing: the same socket sends the next search.
        ASSERT_EQ(init(), 1);
        const sockaddr_in again = LibraryAddress();
        EXPECT_EQ(again.sin_port, lib.sin_port);

        device.SendFound(lib, 1, MakeItem(kMac, 0x7F000005, false));
        Received r;
        ASSERT_TRUE(collector.Next(&r));
        EXPECT_EQ(r.type, DEV_ACK_FOUND);

        ASSERT_EQ(exit(), 1);
        // Both of the library's threads are joined and its socket is closed.
        EXPECT_EQ(testsupport::SettledThreads(threads), threads);
        EXPECT_EQ(testsupport::OpenDescriptors(), descriptors);
        EXPECT_EQ(search(1), 0);
        // Stopping ends the registration too: no callback can be set while stopped, and Start sets
        // it again in the next round.
        EXPECT_EQ(setCb(&Collector::Callback, &collector), 0);
        EXPECT_EQ(exit(), 1);  // nothing left to stop
    }
}

// Calls into the library from its own callback.
struct Reentry {
    PFN_InitOstrawick init = nullptr;
    PFN_ExitOstrawick exit = nullptr;
    PFN_SendDevDetectMsg search = nullptr;
    // Guards the results and done, which the library's thread writes and the test's thread reads.
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    // The entries return 0 or 1, so -1 marks a result that was never stored.
    int32_t initResult = -1;
    int32_t exitResult = -1;
    int32_t searchResult = -1;

    static void Callback(uint32_t, const void*, void* user) {
        auto* self = static_cast<Reentry*>(user);
        // The three calls run before the mutex is taken, so no lock of the test is held while the
        // library works. The results and done are then stored under one lock, so a waiter that
        // sees done also sees all three.
        const int32_t i = self->init();
        const int32_t e = self->exit();
        const int32_t s = self->search(1);
        std::lock_guard lock(self->mutex);
        self->initResult = i;
        self->exitResult = e;
        self->searchResult = s;
        self->done = true;
        self->cv.notify_all();
    }
};

// A found record triggers the callback, which calls Init, Exit and a search from the library's own
// receive thread. The pointers must be filled in before SetMsgAckCB, since the callback may run
// from then on.
TEST_F(OstrawickLibrary, CallbackMayCallTheLibraryButNotStopIt) {
    Reentry re;
    re.init = init;
    re.exit = exit;
    re.search = search;
    ASSERT_EQ(init(), 1);
    ASSERT_EQ(setCb(&Reentry::Callback, &re), 1);
    const sockaddr_in lib = LibraryAddress();
    device.SendFound(lib, 1, MakeItem(kMac, 0x7F000005, false));
    {
        std::unique_lock lock(re.mutex);
        ASSERT_TRUE(
            re.cv.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return re.done; }));
    }
    EXPECT_EQ(re.initResult, 1);  // already running
    EXPECT_EQ(re.exitResult, 0);  // the receive thread cannot stop itself
    EXPECT_EQ(re.searchResult, 1);
    Datagram dg;
    // The search from LibraryAddress was already taken, so this one is the callback's. It was sent
    // after the refused exit, so the library was still working.
    EXPECT_TRUE(device.ReceiveKind(w::kSearch, &dg));
    // TearDown's ExitOstrawick, from this thread, stops it.
}

// Builds one list of calls and runs it twice, before the first start and after a stop. The
// pointers passed are not null, so a 0 comes from the library's state and not from a missing
// argument.
TEST_F(OstrawickLibrary, CallsBeforeInitAndAfterExitFail) {
    const TDevItem dev = MakeItem(kMac, 0x7F000005, false);
    TNetPrmInfo net{};
    TFalmorSvrPrm falmor{};
    TFtpUpgradeInfo ftp{};
    uint32_t ip = 0;
    char ipv6[46] = {};
    std::vector<std::pair<std::string, std::function<int32_t()>>> calls = {
        {"SetMsgAckCB", [&] { return setCb(&Collector::Callback, &collector); }},
        {"SendDevDetectMsg", [&] { return search(1); }},
        {"SendDevDetectUniMsg", [&] { return searchOne(0, 0x7F000007, 0); }},
        {"GetLocalIP",
         [&] { return Fn<PFN_GetLocalIP>("GetLocalIP")(&ip, 0x7F000005, 0xFF000000); }},
        {"GetLocalIPV6", [&] { return Fn<PFN_GetLocalIPV6>("GetLocalIPV6")(ipv6); }},
    };
    for (const char* name : {"SendRebootMsgS", "SendRebootMsg", "SendResetMsgS", "SendResetMsg",
                             "SendBWListMsgS", "SendBWListMsg", "SendSSHMsgS", "SendSSHMsg"}) {
        // fn is looked up here and stored in the closure by value, because the call is made after
        // the loop has ended.
        calls.push_back(
            {name, [&, fn = Fn<PFN_UserPwdCmd>(name)] { return fn(&dev, kUser, kPwd); }});
    }
    for (const char* name : {"SendActiveMsgS", "SendActiveMsg"}) {
        calls.push_back({name, [&, fn = Fn<PFN_SendActiveMsgS>(name)] {
                             return fn(&dev, kUser, kMail, kNewPwd);
                         }});
    }
    for (const char* name : {"SendNewPwdMsgS", "SendNewPwdMsg"}) {
        calls.push_back({name, [&, fn = Fn<PFN_SendNewPwdMsgS>(name)] {
                             return fn(&dev, kUser, kPwd, kNewPwd);
                         }});
    }
    for (const char* name : {"SendPwdRecoverMsgS", "SendPwdRecoverMsg"}) {
        calls.push_back(
            {name, [&, fn = Fn<PFN_SendPwdRecoverMsgS>(name)] { return fn(&dev, kCode); }});
    }
    for (const char* name : {"SendNetPrmMsgS", "SendNetPrmMsg"}) {
        calls.push_back({name, [&, fn = Fn<PFN_SendNetPrmMsgS>(name)] {
                             return fn(&dev, kUser, kPwd, &net, nullptr);
                         }});
    }
    for (const char* name : {"SendFalmorSvrPrmMsgS", "SendFalmorSvrPrmMsg"}) {
        calls.push_back({name, [&, fn = Fn<PFN_SendFalmorSvrPrmMsgS>(name)] {
                             return fn(&dev, kUser, kPwd, &falmor);
                         }});
    }
    for (const char* name :
         {"SendUpgradeMsgS", "SendUpgradeMsg", "SendImporCfgMsgS", "SendImporCfgMsg"}) {
        calls.push_back(
            {name, [&, fn = Fn<PFN_FtpCmd>(name)] { return fn(&dev, kUser, kPwd, &ftp); }});
    }

    // Nothing stopped is stopped: ExitOstrawick reports success, so the program may unload.
    EXPECT_EQ(exit(), 1);
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(), 0) << name << " before InitOstrawick";
    }
    // A full start and stop comes between the two runs, so anything a stop failed to reset would
    // show as a call that returns 1.
    ASSERT_EQ(init(), 1);
    ASSERT_EQ(exit(), 1);
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(), 0) << name << " after ExitOstrawick";
    }
    // Not a datagram left the library.
    Datagram dg;
    EXPECT_FALSE(device.Pending(&dg));
}

TEST_F(OstrawickLibrary, BadConfigurationRefusesInit) {
    const std::string port = std::to_string(device.Port());
    struct Case {
        const char* variable;
        const char* value;
    };
    // The port rows cover both ends of the range, with 65536 one above what 16 bits hold, and
    // texts a lenient number parser would accept in part, such as "80a" and " 80". Host and
    // interface names are refused where an address is expected.
    const Case cases[] = {
        {"OSTRAWICK_BROADCAST_ADDR", "127.255.255.256"},
        {"OSTRAWICK_BROADCAST_ADDR", "localhost"},
        {"OSTRAWICK_BROADCAST_ADDR", "0.0.0.0"},
        {"OSTRAWICK_BROADCAST_ADDR", "::1"},
        {"OSTRAWICK_PORT", "0"},
        {"OSTRAWICK_PORT", "65536"},
        {"OSTRAWICK_PORT", "80a"},
        {"OSTRAWICK_PORT", "-1"},
        {"OSTRAWICK_PORT", " 80"},
        {"OSTRAWICK_BIND_ADDR", "127.0.0"},
        {"OSTRAWICK_BIND_ADDR", "lo"},
        {"OSTRAWICK_BIND_ADDR", "192.0.2.1"},  // not a local address: binding fails
        {"OSTRAWICK_LOCAL_IPV6", "127.0.0.1"},
        {"OSTRAWICK_LOCAL_IPV6", "::1%lo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
        // The variables are read on each call of InitOstrawick, so the library need not be loaded
        // again between cases.
        setenv(c.variable, c.value, 1);
        EXPECT_EQ(init(), 0);
        EXPECT_EQ(search(1), 0);  // nothing started
        // All four variables are put back whichever was changed, so the next case has exactly one
        // bad value. The local IPv6 address is optional and is removed instead.
        setenv("OSTRAWICK_BROADCAST_ADDR", "127.255.255.255", 1);
        setenv("OSTRAWICK_PORT", port.c_str(), 1);
        setenv("OSTRAWICK_BIND_ADDR", "127.0.0.1", 1);
        unsetenv("OSTRAWICK_LOCAL_IPV6");
    }
    // A refused start must leave nothing behind that blocks a later one with good values.
    ASSERT_EQ(init(), 1);
    EXPECT_EQ(search(1), 1);
}

// Tries missing records and texts one character too long, then the longest texts that fit. Nobody
// answers the accepted commands; only the return values are checked.
TEST_F(OstrawickLibrary, CommandsRefuseMissingRecordsAndTextsThatDoNotFit) {
    Start();
    const TDevItem dev = MakeItem(kMac, 0x7F000005, false);
    const auto reboot = Fn<PFN_SendRebootMsgS>("SendRebootMsgS");
    const auto active = Fn<PFN_SendActiveMsgS>("SendActiveMsgS");
    const auto newPwd = Fn<PFN_SendNewPwdMsgS>("SendNewPwdMsgS");
    const auto recover = Fn<PFN_SendPwdRecoverMsgS>("SendPwdRecoverMsgS");
    const auto netPrm = Fn<PFN_SendNetPrmMsgS>("SendNetPrmMsgS");
    const auto falmor = Fn<PFN_SendFalmorSvrPrmMsgS>("SendFalmorSvrPrmMsgS");
    const auto upgrade = Fn<PFN_SendUpgradeMsgS>("SendUpgradeMsgS");
    const auto import = Fn<PFN_SendImporCfgMsgS>("SendImporCfgMsgS");
    // A text needs room for its terminator, so a 32-byte user field takes 31 characters and a
    // 64-byte field takes 63. Both lengths are tested, since a check that is off by one would pass
    // with only one of them.
    const std::string s31(31, 'u');
    const std::string s32(32, 'u');
    const std::string s63(63, 'p');
    const std::string s64(64, 'p');
    TNetPrmInfo net{};

    struct Case {
        const char* what;
        int32_t expected;
        std::function<int32_t()> call;
    };
    const Case cases[] = {
        {"no device", 0, [&] { return reboot(nullptr, kUser, kPwd); }},
        {"no device for recovery", 0, [&] { return recover(nullptr, kCode); }},
        {"no network record", 0, [&] { return netPrm(&dev, kUser, kPwd, nullptr, nullptr); }},
        {"no server record", 0, [&] { return falmor(&dev, kUser, kPwd, nullptr); }},
        {"no upgrade record", 0, [&] { return upgrade(&dev, kUser, kPwd, nullptr); }},
        {"no import record", 0, [&] { return import(&dev, kUser, kPwd, nullptr); }},
        {"user of 32 characters", 0, [&] { return reboot(&dev, s32.c_str(), kPwd); }},
        {"password of 64 characters", 0, [&] { return reboot(&dev, kUser, s64.c_str()); }},
        {"mail of 64 characters", 0, [&] { return active(&dev, kUser, s64.c_str(), kNewPwd); }},
        {"new password of 64 characters", 0,
         [&] { return active(&dev, kUser, kMail, s64.c_str()); }},
        {"new password of 64 characters", 0,
         [&] { return newPwd(&dev, kUser, kPwd, s64.c_str()); }},
        {"security code of 64 characters", 0, [&] { return recover(&dev, s64.c_str()); }},
        {"user of 31 characters", 1, [&] { return reboot(&dev, s31.c_str(), kPwd); }},
        {"texts of 63 characters", 1,
         [&] { return active(&dev, kUser, s63.c_str(), s63.c_str()); }},
        {"network record", 1, [&] { return netPrm(&dev, kUser, kPwd, &net, nullptr); }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
    }
}

// Checks the address the library reports for reaching a device, then the IPv6 address, first as
// found on the host and then as configured. The host's part accepts either outcome, because not
// every machine has a global IPv6 address.
TEST_F(OstrawickLibrary, LocalAddresses) {
    Start();
    const auto getIp = Fn<PFN_GetLocalIP>("GetLocalIP");
    const auto getIpv6 = Fn<PFN_GetLocalIPV6>("GetLocalIPV6");
    struct Case {
        const char* what;
        uint32_t devIp;
        uint32_t devMask;
    };
    const Case cases[] = {
        {"an interface in the device's subnet", 0x7F000005, 0xFF000000},
        {"no interface in the subnet: the routed source", 0x7F010203, 0xFFFFFFFF},
        {"no subnet given: the routed source", 0x7F010203, 0},
    };
    for (const Case& c : cases) {
        uint32_t ip = 0;
        EXPECT_EQ(getIp(&ip, c.devIp, c.devMask), 1) << c.what;
        EXPECT_EQ(ip >> 24, 127u) << c.what;
    }
    EXPECT_EQ(getIp(nullptr, 0x7F000005, 0xFF000000), 0);

    EXPECT_EQ(getIpv6(nullptr), 0);
    char text[46];
    // 46 bytes hold the longest IPv6 text with its terminator. Filling them with 'x' means that
    // the text ends properly only if the library writes the terminator itself.
    std::memset(text, 'x', sizeof(text));
    if (getIpv6(text) == 1) {
        // Only hosts with a global IPv6 address get here; its text is a usable address.
        in6_addr addr{};
        ASSERT_EQ(inet_pton(AF_INET6, text, &addr), 1) << text;
        EXPECT_FALSE(IN6_IS_ADDR_LINKLOCAL(&addr));
        EXPECT_FALSE(IN6_IS_ADDR_LOOPBACK(&addr));
    }

    // A configured address replaces the interfaces' (tests point the program's IPv6 services at
    // loopback this way).
    ASSERT_EQ(exit(), 1);
    // The address is read when the library starts, so the running one had to be stopped first.
    setenv("OSTRAWICK_LOCAL_IPV6", "::1", 1);
    // The result is kept and asserted only after the variable is removed. A failed assertion
    // leaves the function at once, and the setting would otherwise stay in the process for the
    // tests that follow.
    const int started = init();
    unsetenv("OSTRAWICK_LOCAL_IPV6");
    ASSERT_EQ(started, 1);
    // The variable is already gone here, so the value was kept from the start. It is a loopback
    // address, which is not accepted from an interface but is allowed when configured.
    EXPECT_EQ(getIpv6(text), 1);
    EXPECT_STREQ(text, "::1");
}

}  // namespace
