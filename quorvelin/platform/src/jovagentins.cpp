// The agent instance's handler: the commands every state takes (begin a test, its results, the
// loss of the tester's node) and the hand-over to the running test's events.
#include <algorithm>
#include <cstring>

#include "jov/jovagent.h"
#include "jov/jovlog.h"
#include "jov/jovnode.h"

// Routes the events of an agent instance. A begin command, a results request and a disconnect
// notice are taken in whatever state the instance is in; other events go to the message, log or
// timer test by the current state, and are dropped elsewhere. Begin clears the chosen test's
// counters before entering its state, and results sends them back as 32-bit fields in the
// synchronous reply. The node number defined here is static, so all instances share the one
// connection the message test opens, 0 meaning none.
std::atomic<uint32_t> CJovAgtIns::s_dwAgentNode{0};

namespace {

// The 32-bit test kind at the start of a command's content; false when it is missing.
bool TestKindOf(const CMessage* msg, uint32_t* kind) {
    if (msg->content == nullptr || msg->length < 4) {
        return false;
    }
    *kind = jov::AgtGet32(msg->content);
    return true;
}

}  // namespace

void CJovAgtIns::InstanceEntry(CMessage* const msg) {
    switch (msg->event) {
        case JOV_AGT_EV_BEGIN:
            OnBegin(msg);
            return;
        case JOV_AGT_EV_RESULT:
            OnResult(msg);
            return;
        // OnBegin registers the instance for the loss of a remote tester's node. Once idle, the
        // instance ignores test events until another begin command arrives.
        case JOV_DISCONNECT:
            NextState(IDLE);
            return;
        default:
            break;
    }
    switch (CurState()) {
        case MSG_TEST:
            OnMsgTestEvent(msg);
            break;
        case LOG_TEST:
            if (msg->event != JOV_AGT_EV_START) {
                break;
            }
            // The log test sets library-wide levels and opens the log file: a tester on another
            // node may not.
            if (msg->srcnode != 0) {
                JovLog(1,
                       "JovAgent: log test from node %u refused, only the local node may run it.\n",
                       static_cast<unsigned>(msg->srcnode));
                break;
            }
            LogTestRun(msg);
            break;
        case TIMER_TEST:
            OnTimerTestEvent(msg);
            break;
        default:
            break;
    }
}

// Answers with the instance's own id and alias, then enters the state for the requested kind. A
// command too short to hold a kind gets no reply, while an unknown kind is answered but leaves the
// state as it was.
void CJovAgtIns::OnBegin(const CMessage* msg) {
    uint32_t kind = 0;
    if (!TestKindOf(msg, &kind)) {
        return;
    }
    TJovAgtInsInfo info{};
    jov::AgtPut32(info.abyInstId, MAKEIID(GetAppID(), GetInsID()));
    const uint8_t aliasLen = std::min<uint8_t>(GetAliasLen(), JOV_AGT_ALIAS_CAP);
    info.byAliasLen = aliasLen;
    std::memcpy(info.achAlias, m_achAlias, aliasLen);
    SetSyncAck(&info, sizeof(info));

    // The instance leaves its test when the tester's node goes away.
    if (msg->srcnode != 0) {
        JovNodeDiscCBReg(msg->srcnode, GetAppID(), GetInsID());
    }

    switch (kind) {
        case JOV_AGT_KIND_TIMER:
            m_dwTimersReceived = 0;
            m_dwTimerElapsedMs = 0;
            NextState(TIMER_TEST);
            break;
        case JOV_AGT_KIND_MSG:
            m_tMsg = {};
            // The lengths from an earlier test record outlast a begin command, so the expectation
            // goes back to the first one.
            m_wExpectLen = m_wFirstLen;
            NextState(MSG_TEST);
            break;
        case JOV_AGT_KIND_LOG:
            // The log counters are running totals, so the results are differences from these
            // marks: 40 at the start and 45 later means 5 records.
            m_dwFileLogStart = JovFileLogNum();
            m_dwScrnLogStart = JovScrnLogNum();
            m_dwFileLogged = 0;
            m_dwScrnLogged = 0;
            m_dwLogFileNo = 0;
            NextState(LOG_TEST);
            break;
        default:
            break;
    }
}

void CJovAgtIns::OnResult(const CMessage* msg) {
    uint32_t kind = 0;
    if (!TestKindOf(msg, &kind)) {
        return;
    }
    switch (kind) {
        case JOV_AGT_KIND_TIMER: {
            uint8_t out[8];
            jov::AgtPut32(out, m_dwTimersReceived);
            jov::AgtPut32(out + 4, m_dwTimerElapsedMs);
            SetSyncAck(out, sizeof(out));
            break;
        }
        case JOV_AGT_KIND_MSG: {
            const uint32_t counters[] = {
                m_tMsg.dwRoundsDone,    m_tMsg.dwAttempted,     m_tMsg.dwSent,
                m_tMsg.dwSendTimeouts,  m_tMsg.dwBytesSent,     m_tMsg.dwSendMs,
                m_tMsg.dwReceived,      m_tMsg.dwLenMismatches, m_tMsg.dwContentMismatches,
                m_tMsg.dwBytesReceived, m_tMsg.dwRecvMs};
            // Catches a counter missing from the list, but not a wrong order: the list must follow
            // the field order of TJovAgtMsgCounters.
            static_assert(sizeof(counters) == sizeof(TJovAgtMsgCounters), "all counters");
            uint8_t out[sizeof(counters)];
            for (size_t i = 0; i < sizeof(counters) / sizeof(counters[0]); ++i) {
                jov::AgtPut32(out + 4 * i, counters[i]);
            }
            SetSyncAck(out, sizeof(out));
            break;
        }
        case JOV_AGT_KIND_LOG: {
            uint32_t anyWritten = 0;
            LogResults(&anyWritten);
            uint8_t out[8];
            jov::AgtPut32(out, anyWritten);
            jov::AgtPut32(out + 4, 1);
            SetSyncAck(out, sizeof(out));
            break;
        }
        default:
            break;
    }
}
