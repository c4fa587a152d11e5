#pragma once
// The self-test agent: two test applications whose instances a remote tester drives by events
// to exercise this process's messaging (every posting and sending form), timers and log.
// Command contents and replies are in network byte order.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "jov/jovapi.h"
#include "jov/jovapp.h"
#include "jov/jovmsg.h"

// The two agent applications and their instances.
#define JOV_AGT_SERVER_APP_ID 120
#define JOV_AGT_CLIENT_APP_ID 121
#define JOV_AGT_INST_NUM 10
#define JOV_AGT_ALIAS_CAP 20

// Agent commands (events to an agent instance).
#define JOV_AGT_EV_MSG_ROUND 1       // timer 1: one round of sending
#define JOV_AGT_EV_TIMER 2           // timer 2: one expiry of the timer test
#define JOV_AGT_EV_BEGIN 16          // begin a test: content the test kind
#define JOV_AGT_EV_START 18          // the test's record: start it
#define JOV_AGT_EV_RESULT 19         // the test's results: content the test kind
#define JOV_AGT_EV_DATA 20           // test data: echoed back as JOV_AGT_EV_ECHO, then counted
#define JOV_AGT_EV_ECHO 21           // test data: counted
#define JOV_AGT_EV_END 22            // end of a message test: disconnects the sender's node
#define JOV_AGT_EV_PATTERN 23        // the pattern of content checks
#define JOV_AGT_EV_MANY_TIMERS 1000  // timers 1000 + k of the many-timers mode

// Test kinds.
#define JOV_AGT_KIND_TIMER 7
#define JOV_AGT_KIND_MSG 8
#define JOV_AGT_KIND_LOG 9

// Send modes of the message test.
#define JOV_AGT_MODE_JOVPOST 0
#define JOV_AGT_MODE_JOVPOST_ALIAS 1
#define JOV_AGT_MODE_JOVSEND 2
#define JOV_AGT_MODE_JOVSEND_ALIAS 3
#define JOV_AGT_MODE_INSTPOST 4
#define JOV_AGT_MODE_INSTPOST_ALIAS 5
#define JOV_AGT_MODE_INSTSEND 6
#define JOV_AGT_MODE_INSTSEND_ALIAS 7

// Timer-test modes.
#define JOV_AGT_TIMER_ABSOLUTE 0
#define JOV_AGT_TIMER_REPEATED 1
#define JOV_AGT_TIMER_SET_KILL 2
#define JOV_AGT_TIMER_MANY 3

// Limits of the commands' numbers. A record beyond them is ignored: a round, a log test and the
// set-and-kill timer test run inside one handler call and hold up their whole application.
#define JOV_AGT_MAX_PATTERN_LEN 32768
#define JOV_AGT_MAX_TARGET_ALIAS 23
#define JOV_AGT_MAX_MSGS_PER_ROUND 1000
#define JOV_AGT_MAX_ROUNDS 100000
#define JOV_AGT_MAX_LOG_LINES 10000
#define JOV_AGT_MAX_TIMER_COUNT 1000
#define JOV_AGT_MAX_TIMER_INTERVAL_MS 3600000
// Longest time the set-and-kill mode may sleep in total (count x interval / 2).
#define JOV_AGT_MAX_TIMER_BLOCK_MS 60000

#define JOV_AGT_LOG_REC_LEN 2024
#define JOV_AGT_LOG_FILE_NAME "JovAgent.log"

#pragma pack(push, 1)
// Message-test record (content of event 18 in the message test), network byte order.
typedef struct {
    uint8_t abyKind[4];
    uint8_t abyTargetId[4];
    uint8_t byTargetAliasLen;
    char achTargetAlias[JOV_AGT_MAX_TARGET_ALIAS];
    uint8_t abyRun[4];
    uint8_t abyServerIp[4];  // IPv4 address as it goes on the wire
    uint8_t abyServerPort[2];
    uint8_t bySendMode;
    uint8_t byPad1;
    uint8_t abyRounds[4];
    uint8_t abyIntervalMs[2];
    uint8_t abyMsgsPerRound[2];
    uint8_t abyFirstLen[2];
    uint8_t abyLastLen[2];
    uint8_t abyCheckLen[4];
    uint8_t abyCheckContent[4];
    uint8_t abyPatternLen[2];
    uint8_t abyPad2[2];
} TJovAgtMsgTestRec;

// Log-test record (content of event 18 in the log test); a shorter content counts as zeros.
typedef struct {
    uint8_t abyKind[4];
    uint8_t byOutput;  // 0 file, otherwise screen
    uint8_t byFileSizeKB;
    uint8_t abyPad1[2];
    uint8_t abyFileNum[4];
    uint8_t byScope;  // 0 library-wide, 1 this application
    uint8_t abyPad2[3];
    uint8_t abyLines[4];
    uint8_t byLevel;
    uint8_t byLineLevel;
    uint8_t abyPad3[2];
    uint8_t abyUnused[4];
} TJovAgtLogTestRec;

// Timer-test record (content of event 18 in the timer test).
typedef struct {
    uint8_t abyKind[4];
    uint8_t abyCount[4];
    uint8_t byMode;
    uint8_t abyPad[3];
    uint8_t abyIntervalMs[4];
    uint8_t abyYear[2];
    uint8_t abyMonth[2];
    uint8_t abyDay[2];
    uint8_t abyHour[2];
    uint8_t abyMinute[2];
    uint8_t abySecond[2];
} TJovAgtTimerTestRec;

// Reply to event 16: the instance and its alias.
typedef struct {
    uint8_t abyInstId[4];
    uint8_t byAliasLen;
    char achAlias[JOV_AGT_ALIAS_CAP];
    uint8_t abyPad[3];
} TJovAgtInsInfo;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TJovAgtMsgTestRec) == 68, "message-test record");
static_assert(offsetof(TJovAgtMsgTestRec, abyTargetId) == 4 &&
                  offsetof(TJovAgtMsgTestRec, byTargetAliasLen) == 8 &&
                  offsetof(TJovAgtMsgTestRec, achTargetAlias) == 9 &&
                  offsetof(TJovAgtMsgTestRec, abyRun) == 32 &&
                  offsetof(TJovAgtMsgTestRec, abyServerIp) == 36 &&
                  offsetof(TJovAgtMsgTestRec, abyServerPort) == 40 &&
                  offsetof(TJovAgtMsgTestRec, bySendMode) == 42 &&
                  offsetof(TJovAgtMsgTestRec, abyRounds) == 44 &&
                  offsetof(TJovAgtMsgTestRec, abyIntervalMs) == 48 &&
                  offsetof(TJovAgtMsgTestRec, abyMsgsPerRound) == 50 &&
                  offsetof(TJovAgtMsgTestRec, abyFirstLen) == 52 &&
                  offsetof(TJovAgtMsgTestRec, abyLastLen) == 54 &&
                  offsetof(TJovAgtMsgTestRec, abyCheckLen) == 56 &&
                  offsetof(TJovAgtMsgTestRec, abyCheckContent) == 60 &&
                  offsetof(TJovAgtMsgTestRec, abyPatternLen) == 64,
              "message-test record offsets");
static_assert(sizeof(TJovAgtLogTestRec) == 28, "log-test record");
static_assert(offsetof(TJovAgtLogTestRec, byOutput) == 4 &&
                  offsetof(TJovAgtLogTestRec, byFileSizeKB) == 5 &&
                  offsetof(TJovAgtLogTestRec, abyFileNum) == 8 &&
                  offsetof(TJovAgtLogTestRec, byScope) == 12 &&
                  offsetof(TJovAgtLogTestRec, abyLines) == 16 &&
                  offsetof(TJovAgtLogTestRec, byLevel) == 20 &&
                  offsetof(TJovAgtLogTestRec, byLineLevel) == 21 &&
                  offsetof(TJovAgtLogTestRec, abyUnused) == 24,
              "log-test record offsets");
static_assert(sizeof(TJovAgtTimerTestRec) == 28, "timer-test record");
static_assert(offsetof(TJovAgtTimerTestRec, abyCount) == 4 &&
                  offsetof(TJovAgtTimerTestRec, byMode) == 8 &&
                  offsetof(TJovAgtTimerTestRec, abyIntervalMs) == 12 &&
                  offsetof(TJovAgtTimerTestRec, abyYear) == 16 &&
                  offsetof(TJovAgtTimerTestRec, abySecond) == 26,
              "timer-test record offsets");
static_assert(sizeof(TJovAgtInsInfo) == 28 && offsetof(TJovAgtInsInfo, byAliasLen) == 4 &&
                  offsetof(TJovAgtInsInfo, achAlias) == 5,
              "instance reply");
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Starts the library when needed, the node server on port (any address the node rules allow;
// port 0 takes a free one) and the two agent applications. The node server's port, or 0 when
// it cannot be created.
JOV_API uint16_t JovAgentStart(uint16_t port);

#ifdef __cplusplus
}

// Message counters of the message test, in the order of the results reply.
struct TJovAgtMsgCounters {
    uint32_t dwRoundsDone;
    uint32_t dwAttempted;
    uint32_t dwSent;
    uint32_t dwSendTimeouts;
    uint32_t dwBytesSent;
    uint32_t dwSendMs;
    uint32_t dwReceived;
    uint32_t dwLenMismatches;
    uint32_t dwContentMismatches;
    uint32_t dwBytesReceived;
    uint32_t dwRecvMs;
};
static_assert(sizeof(TJovAgtMsgCounters) == 44, "message counters");

// One agent instance: a state machine with the states below, driven by the agent commands.
class CJovAgtIns : public CInstance {
public:
    enum : uint32_t { IDLE = 0, MSG_TEST = 1, LOG_TEST = 2, TIMER_TEST = 3 };

    void InstanceEntry(CMessage* const msg) override;

    // The node to which message tests send (0 = this process), one for the whole library.
    static std::atomic<uint32_t> s_dwAgentNode;

private:
    void OnBegin(const CMessage* msg);
    void OnResult(const CMessage* msg);
    void OnMsgTestEvent(const CMessage* msg);
    void OnTimerTestEvent(const CMessage* msg);

    // Message test.
    bool TakeMsgTestRecord(const CMessage* msg);
    void MsgTestStart(const CMessage* msg);
    void MsgTestRound();
    uint32_t SendOne(uint16_t len, uint32_t node);
    void MsgTestReceive(const CMessage* msg);
    void StorePattern(const CMessage* msg);
    uint16_t NextLen(uint32_t len) const;

    // Log test.
    void LogTestRun(const CMessage* msg);
    void LogResults(uint32_t* anyWritten);

    // Timer test.
    void TimerTestStart(const CMessage* msg);
    void TimerTestExpiry(uint16_t timerId);

    // Message-test parameters.
    uint32_t m_dwTargetId = 0;
    uint8_t m_byTargetAliasLen = 0;
    char m_achTargetAlias[JOV_AGT_MAX_TARGET_ALIAS] = {};
    uint32_t m_dwRun = 0;
    uint32_t m_dwServerIp = 0;
    uint16_t m_wServerPort = 0;
    uint8_t m_bySendMode = 0;
    uint32_t m_dwRounds = 0;
    uint16_t m_wIntervalMs = 0;
    uint16_t m_wMsgsPerRound = 0;
    uint16_t m_wFirstLen = 0;
    uint16_t m_wLastLen = 0;
    uint32_t m_dwCheckLen = 0;
    uint32_t m_dwCheckContent = 0;
    uint16_t m_wPatternLen = 0;
    // Beyond the pattern's length the buffer holds zeros, on the sending and the checking side.
    std::array<uint8_t, JOV_AGT_MAX_PATTERN_LEN> m_abyPattern = {};
    uint16_t m_wNextLen = 0;
    uint16_t m_wExpectLen = 0;
    uint32_t m_dwTestStart = 0;
    uint32_t m_dwRecvStart = 0;
    TJovAgtMsgCounters m_tMsg = {};

    // Log test.
    uint8_t m_abyLogRec[4 + JOV_AGT_LOG_REC_LEN] = {};
    uint32_t m_dwFileLogStart = 0;
    uint32_t m_dwScrnLogStart = 0;
    uint32_t m_dwFileLogged = 0;
    uint32_t m_dwScrnLogged = 0;
    uint32_t m_dwLogFileNo = 0;

    // Timer test.
    uint32_t m_dwTimerCount = 0;
    uint8_t m_byTimerMode = 0;
    uint32_t m_dwTimerIntervalMs = 0;
    uint16_t m_awTimerDate[6] = {};  // year, month, day, hour, minute, second
    uint32_t m_dwTimersReceived = 0;
    uint32_t m_dwTimerElapsedMs = 0;
    uint32_t m_dwTimerStart = 0;
};

namespace jov {
// Numbers of the agent's records, read and written by offset in network byte order.
inline uint16_t AgtGet16(const uint8_t* at) {
    return static_cast<uint16_t>((at[0] << 8) | at[1]);
}
inline uint32_t AgtGet32(const uint8_t* at) {
    return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
           (static_cast<uint32_t>(at[2]) << 8) | at[3];
}
inline void AgtPut32(uint8_t* at, uint32_t v) {
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}
}  // namespace jov

// The agent's applications, 120 and 121.
using CJovAgtApp = zTemplate<CJovAgtIns, JOV_AGT_INST_NUM, CAppNoData, JOV_AGT_ALIAS_CAP>;
#endif
