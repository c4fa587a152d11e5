// The agent's message test: the sending side runs rounds of test messages in one of eight
// posting and sending forms towards a target instance; every side that receives test data
// counts it and checks its length and content against the pattern.
#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <random>

#include "jov/jovagent.h"
#include "jov/jovnode.h"
#include "jov/jovos.h"

namespace {

// Runs the message test on both of its sides. The sender takes a test record, connects to a peer
// node if a port is given, posts a random pattern to the target, and then sends rounds of messages
// paced by a timer, closing with an end event. The receiver stores the pattern, echoes each data
// message and counts it; the sender counts the echoes with the same code. Both sides step through
// the message lengths with NextLen, which lets the receiver predict the next length. A begin
// command must come first, because starting a test does not clear the counters.
constexpr uint32_t kRoundTimerId = 1;
constexpr uint32_t kPostTimeoutMs = 2000;
constexpr uint16_t kSendTimeoutMs = 1000;
constexpr uint32_t kMinRoundGapMs = 10;

// The agent connects only to peers the node server itself would accept: loopback, or an
// address the node settings list.
bool PeerAllowed(uint32_t ipNet) {
    if ((ntohl(ipNet) >> 24) == 127) {
        return true;
    }
    const jov::TNodeSettings settings = jov::NodeSettings();
    for (uint32_t i = 0; i < settings.dwAllowedPeerNum && i < 16; ++i) {
        if (settings.adwAllowedPeers[i] == ipNet) {
            return true;
        }
    }
    return false;
}

}  // namespace

void CJovAgtIns::OnMsgTestEvent(const CMessage* msg) {
    switch (msg->event) {
        case JOV_AGT_EV_START:
            MsgTestStart(msg);
            break;
        case JOV_AGT_EV_MSG_ROUND:
            MsgTestRound();
            break;
        case JOV_AGT_EV_DATA:
            // The echo carries a different event from the data, so it is counted on arrival but
            // never echoed again.
            post(msg->srcid, JOV_AGT_EV_ECHO, msg->content, msg->length, msg->srcnode);
            MsgTestReceive(msg);
            break;
        case JOV_AGT_EV_ECHO:
            MsgTestReceive(msg);
            break;
        case JOV_AGT_EV_END:
            // A test that came over a node connection ends by closing that connection; a local
            // one, with source node 0, has none to close.
            if (msg->srcnode != 0) {
                JovDisconnectTcpNode(msg->srcnode);
            }
            NextState(IDLE);
            break;
        case JOV_AGT_EV_PATTERN:
            StorePattern(msg);
            break;
        default:
            break;
    }
}

// Checks the size and every limit before changing a member, so a rejected record leaves the former
// settings whole.
bool CJovAgtIns::TakeMsgTestRecord(const CMessage* msg) {
    if (msg->content == nullptr || msg->length != sizeof(TJovAgtMsgTestRec)) {
        return false;
    }
    TJovAgtMsgTestRec rec;
    std::memcpy(&rec, msg->content, sizeof(rec));
    const uint16_t patternLen = jov::AgtGet16(rec.abyPatternLen);
    const uint16_t firstLen = jov::AgtGet16(rec.abyFirstLen);
    const uint16_t lastLen = jov::AgtGet16(rec.abyLastLen);
    const uint16_t perRound = jov::AgtGet16(rec.abyMsgsPerRound);
    const uint32_t rounds = jov::AgtGet32(rec.abyRounds);
    if (rec.byTargetAliasLen > JOV_AGT_MAX_TARGET_ALIAS || patternLen > JOV_AGT_MAX_PATTERN_LEN ||
        firstLen > JOV_MAX_MSG_LEN || lastLen > JOV_MAX_MSG_LEN ||
        perRound > JOV_AGT_MAX_MSGS_PER_ROUND || rounds > JOV_AGT_MAX_ROUNDS) {
        return false;
    }
    m_dwTargetId = jov::AgtGet32(rec.abyTargetId);
    m_byTargetAliasLen = rec.byTargetAliasLen;
    std::memcpy(m_achTargetAlias, rec.achTargetAlias, sizeof(m_achTargetAlias));
    m_dwRun = jov::AgtGet32(rec.abyRun);
    // Copied as raw bytes, unlike the numbers around it, because PeerAllowed and the connect call
    // work on the address in network order.
    std::memcpy(&m_dwServerIp, rec.abyServerIp, sizeof(m_dwServerIp));
    m_wServerPort = jov::AgtGet16(rec.abyServerPort);
    m_bySendMode = rec.bySendMode;
    m_dwRounds = rounds;
    m_wIntervalMs = jov::AgtGet16(rec.abyIntervalMs);
    m_wMsgsPerRound = perRound;
    m_wFirstLen = firstLen;
    m_wLastLen = lastLen;
    m_dwCheckLen = jov::AgtGet32(rec.abyCheckLen);
    m_dwCheckContent = jov::AgtGet32(rec.abyCheckContent);
    m_wPatternLen = patternLen;
    m_wExpectLen = firstLen;
    return true;
}

void CJovAgtIns::MsgTestStart(const CMessage* msg) {
    // The record is stored even when its run field is 0, which is how a side that only receives
    // gets its lengths and check switches.
    if (!TakeMsgTestRecord(msg) || m_dwRun == 0) {
        return;
    }

    // The exchange takes the shared node number in one step, so two instances starting together
    // cannot both disconnect the same node.
    const uint32_t former = s_dwAgentNode.exchange(0);
    if (former != 0) {
        JovDisconnectTcpNode(former);
    }
    if (m_wServerPort != 0) {
        const uint32_t node = PeerAllowed(m_dwServerIp)
                                  ? JovConnectTcpNode(m_dwServerIp, m_wServerPort, 0, 0, 0, nullptr)
                                  : 0;
        if (node == 0) {
            log(1, "JovAgent: connect to server failed.\n");
        }
        s_dwAgentNode.store(node);
    }

    std::mt19937 random(static_cast<uint32_t>(std::time(nullptr)));
    m_abyPattern.fill(0);
    // Fills whole 16-bit values only. With a pattern length of 5, two values cover bytes 0 to 3
    // and byte 4 stays zero.
    for (uint32_t i = 0; i < m_wPatternLen / 2u; ++i) {
        const auto value = static_cast<uint16_t>(random());
        std::memcpy(&m_abyPattern[2 * i], &value, sizeof(value));
    }

    // The target needs the pattern before the first data message to compare contents, so a failed
    // post ends the start here.
    if (post(m_dwTargetId, JOV_AGT_EV_PATTERN, m_abyPattern.data(), m_wPatternLen,
             s_dwAgentNode.load()) != JOV_POST_OK) {
        return;
    }
    m_dwTestStart = JovTickGet();
    m_wNextLen = m_wFirstLen;
    MsgTestRound();
}

// Steps the length by one and wraps to the first: with first 10 and last 12 the lengths run 10,
// 11, 12, 10. A last length below the first repeats the first. The sum is formed in 32 bits, so
// 65535 + 1 does not wrap to 0.
uint16_t CJovAgtIns::NextLen(uint32_t len) const {
    return len + 1 > m_wLastLen ? m_wFirstLen : static_cast<uint16_t>(len + 1);
}

// The modes that post report a post's result among the send results: the two share their
// meaning where they overlap.
static_assert(JOV_POST_OK == JOV_SEND_OK && JOV_POST_FAIL == JOV_SEND_ERROR);

// Sends one data message in the chosen form. The library-level calls are given this instance's id
// as the source, which the receiver uses to address its echo. An unknown mode reports an error, so
// it counts as attempted but neither sent nor timed out.
uint32_t CJovAgtIns::SendOne(uint16_t len, uint32_t node) {
    const uint32_t self = MAKEIID(GetAppID(), GetInsID());
    const uint16_t targetApp = GETAPP(m_dwTargetId);
    const uint8_t* data = m_abyPattern.data();
    const uint16_t ev = JOV_AGT_EV_DATA;
    switch (m_bySendMode) {
        case JOV_AGT_MODE_JOVPOST:
            return JovPost(m_dwTargetId, ev, data, len, node, self, 0, kPostTimeoutMs);
        case JOV_AGT_MODE_JOVPOST_ALIAS:
            return JovPostByAlias(m_achTargetAlias, m_byTargetAliasLen, targetApp, ev, data, len,
                                  node, self, 0);
        case JOV_AGT_MODE_JOVSEND:
            return JovSend(m_dwTargetId, ev, data, len, node, self, 0, nullptr, 0, nullptr,
                           kSendTimeoutMs);
        case JOV_AGT_MODE_JOVSEND_ALIAS:
            return JovSendByAlias(m_achTargetAlias, m_byTargetAliasLen, targetApp, ev, data, len,
                                  node, self, 0, nullptr, 0, nullptr, kSendTimeoutMs);
        case JOV_AGT_MODE_INSTPOST:
            return post(m_dwTargetId, ev, data, len, node);
        case JOV_AGT_MODE_INSTPOST_ALIAS:
            return post(m_achTargetAlias, m_byTargetAliasLen, targetApp, ev, data, len, node);
        case JOV_AGT_MODE_INSTSEND:
            return send(m_dwTargetId, ev, data, len, node, nullptr, 0, nullptr, kSendTimeoutMs);
        case JOV_AGT_MODE_INSTSEND_ALIAS:
            return send(m_achTargetAlias, m_byTargetAliasLen, targetApp, ev, data, len, node,
                        nullptr, 0, nullptr, kSendTimeoutMs);
        default:
            return JOV_SEND_ERROR;
    }
}

void CJovAgtIns::MsgTestRound() {
    const uint32_t roundStart = JovTickGet();
    const uint32_t node = s_dwAgentNode.load();
    for (uint32_t i = 0; i < m_wMsgsPerRound; ++i) {
        ++m_tMsg.dwAttempted;
        const uint16_t len = m_wNextLen;
        const uint32_t result = SendOne(len, node);
        if (result == JOV_SEND_OK) {
            ++m_tMsg.dwSent;
            m_tMsg.dwBytesSent += len;
            // The length moves on only after a success. A failed length is tried again, keeping
            // the sequence the receiver expects free of gaps.
            m_wNextLen = NextLen(len);
        } else if (result == JOV_SEND_TIMEOUT) {
            ++m_tMsg.dwSendTimeouts;
        }
    }
    const uint32_t now = JovTickGet();
    m_tMsg.dwSendMs = now - m_dwTestStart;
    ++m_tMsg.dwRoundsDone;
    // The check follows the round, so a round count of 0 still runs one round.
    if (m_tMsg.dwRoundsDone < m_dwRounds) {
        const uint32_t took = now - roundStart;
        // The time spent sending comes off the interval: with 100 ms, a round of 30 ms waits 70,
        // and one of 120 ms waits the fixed 10.
        SetTimer(kRoundTimerId, m_wIntervalMs > took ? m_wIntervalMs - took : kMinRoundGapMs);
    } else {
        post(m_dwTargetId, JOV_AGT_EV_END, nullptr, 0, node);
    }
}

void CJovAgtIns::MsgTestReceive(const CMessage* msg) {
    const uint32_t now = JovTickGet();
    if (m_tMsg.dwReceived == 0) {
        m_dwRecvStart = now;
    }
    ++m_tMsg.dwReceived;
    m_tMsg.dwBytesReceived += msg->length;
    if (m_dwCheckLen != 0 && msg->length != m_wExpectLen) {
        ++m_tMsg.dwLenMismatches;
    }
    if (m_dwCheckContent != 0) {
        // Compares no more than the expected length, the received length and the pattern buffer
        // allow. An empty message is no content mismatch, but a missing content with a non-zero
        // length is.
        const size_t n = std::min<size_t>({m_wExpectLen, msg->length, m_abyPattern.size()});
        if (n > 0 &&
            (msg->content == nullptr || std::memcmp(msg->content, m_abyPattern.data(), n) != 0)) {
            ++m_tMsg.dwContentMismatches;
        }
    }
    // Predicts from the length that arrived, not the one expected, so one lost message costs one
    // mismatch. With lengths 10 to 12, receiving 12 instead of 11 makes 10 the next expectation.
    m_wExpectLen = NextLen(msg->length);
    m_tMsg.dwRecvMs = now - m_dwRecvStart;
}

void CJovAgtIns::StorePattern(const CMessage* msg) {
    const size_t n =
        msg->content == nullptr ? 0 : std::min<size_t>(msg->length, m_abyPattern.size());
    // Bytes beyond the pattern are zero on the sending side too, so messages longer than the
    // pattern still compare equal.
    m_abyPattern.fill(0);
    if (n > 0) {
        std::memcpy(m_abyPattern.data(), msg->content, n);
    }
    m_wPatternLen = static_cast<uint16_t>(n);
}
