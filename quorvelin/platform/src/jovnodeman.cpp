// The node manager (application 122): the heartbeat check of every node once a tick, the
// answers to the heartbeat, ping and compression messages of the other processes' node
// managers, and the periodic status block.
#include <ctime>

#include "jov/jovapp.h"
#include "jov/jovlog.h"
#include "jov/jovnode.h"
#include "jov/jovos.h"
#include "jov/jovshow.h"
#include "jov/jovtimer.h"
#include "src/jovcontext.h"
#include "src/jovnodepool.h"

namespace {

constexpr uint8_t kNodeManPriority = 75;
constexpr uint32_t kNodeManStack = 204800;
// The timer number shares the event switch with the JOV_ events, so the handler also checks that
// the message type is JOV_MSG_TIMEOUT before it counts a tick.
constexpr uint32_t kTickTimer = 1;
// Spaces out the pings when all nodes are tested. The caller's task does the waiting: 100 valid
// nodes take about 5 seconds.
constexpr uint32_t kPingGapMs = 50;
constexpr const char* kVersion = "COMPRESS VYKV7 JOV_20151124";
constexpr const char* kStarLine =
    "\n*********************************************************************\n";

// Set from any task through JovStatusMsgOutSet and read by the node manager's task, hence atomic.
std::atomic<uint32_t> g_dwStatusOut{0};

// Posts an event without content to the node manager at node.
void PostToPeer(uint32_t node, uint16_t event) {
    JovPost(JOV_NODEMAN_IID, event, nullptr, 0, node, JOV_NODEMAN_IID, 0, 2000);
}

// One node's part of the heartbeat check: what to do once the pool lock is released.
enum class EHbAction { None, Echo, DeleteBroken, DeleteSilent };

// Runs under the pool lock and just updates counters; the action is carried out later because
// DeleteNode takes the same lock. With interval 5 and limit 3, a node that answers nothing after
// registration gets echoes at ticks 5, 10 and 15 and is deleted at tick 20. Limits 0 and 1 both
// delete at the first missed answer.
EHbAction HeartbeatStep(CNodeEntry& e) {
    // Interval 0 switches the check off for the node, including the test for a lost socket below.
    if (e.dwInUse == 0 || e.wHbInterval == 0) {
        return EHbAction::None;
    }
    // An entry in use without a socket is reported on the next tick, without waiting for its
    // interval to run out.
    if (!e.sock) {
        return EHbAction::DeleteBroken;
    }
    if (++e.wHbCounter < e.wHbInterval) {
        return EHbAction::None;
    }
    e.wHbCounter = 0;
    // One flag covers the whole interval, so several answers count as one. Registration sets it to
    // 1, which makes the first full interval send an echo instead of counting a miss.
    if (e.dwEchoAnswered != 0) {
        e.dwEchoAnswered = 0;
        e.byHbTries = 0;
        return EHbAction::Echo;
    }
    if (++e.byHbTries < e.byHbTriesLimit) {
        return EHbAction::Echo;
    }
    e.byHbTries = 0;
    return EHbAction::DeleteSilent;
}

// Takes the lock anew for each node, so other tasks can reach the table between two nodes and no
// message is posted while it is held.
void CheckHeartbeat() {
    CNodePool& pool = JovNodePool();
    const uint32_t maxNodes = pool.dwMaxNodes;
    for (uint32_t id = 1; id <= maxNodes; ++id) {
        EHbAction action = EHbAction::None;
        uint32_t gen = 0;
        uint32_t peer = 0;
        {
            std::lock_guard<std::mutex> guard(pool.lock);
            CNodeEntry& e = pool.At(id);
            action = HeartbeatStep(e);
            // Copied together with the action: once the lock is released the id may be deleted and
            // given to a new connection, and DeleteNode then refuses because the number differs.
            gen = e.dwGen;
            peer = e.dwPeerIp;
        }
        const TIpParts ip = IpParts(peer);
        switch (action) {
            case EHbAction::None:
                break;
            case EHbAction::Echo:
                PostToPeer(id, JOV_NETBRAECHO);
                break;
            case EHbAction::DeleteBroken:
                JovLog(1, "Jov: connection with node %d (%u.%u.%u.%u) had errors, delete it.\n",
                       static_cast<int>(id), ip.a, ip.b, ip.c, ip.d);
                pool.DeleteNode(id, JOV_DISC_SEND_FAIL, gen);
                break;
            case EHbAction::DeleteSilent:
                JovLog(1,
                       "Jov: connection daemon checked node %d (%u.%u.%u.%u) disconnect, delete "
                       "it.\n",
                       static_cast<int>(id), ip.a, ip.b, ip.c, ip.d);
                pool.DeleteNode(id, JOV_DISC_CONNECHO, gen);
                break;
        }
    }
}

void StatusBlock() {
    JovLog(1, "%s", kStarLine);
    const time_t now = time(nullptr);
    // Zeroed so that the line still prints, without a date, when localtime_r fails. The text of
    // asctime_r ends in its own newline, which is why the format below has none.
    char date[64] = {};
    tm local{};
    if (localtime_r(&now, &local) != nullptr) {
        asctime_r(&local, date);
    }
    JovLog(1, "Jov: current time and date:\t\t%s", date);
    JovPrintf(1, 0, "Jov version: %s  compile time: %s %s\n", kVersion, __DATE__, __TIME__);
    if (g_dwStatusOut.load() != 0) {
        JovSemCountShow();
        JovNodeShow();
        JovDispatchShow();
        JovAppShow();
        JovInstShowAll();
        JovTimerShow();
        JovLogShow();
    }
    JovLog(1, "%s", kStarLine);
}

// A two-state machine. State 0 drops everything but JOV_POWERON, which clears the disconnect
// counters, starts the tick timer and moves on to state 1, where ticks and peers' messages are
// handled.
class CNodeManInstance : public CInstance {
public:
    void InstanceEntry(CMessage* const msg) override {
        if (CurState() == 0) {
            if (msg->event == JOV_POWERON) {
                m_dwTicks = 0;
                CNodePool& pool = JovNodePool();
                pool.dwDiscTotal.store(0);
                for (auto& n : pool.adwDiscByReason) {
                    n.store(0);
                }
                SetTimer(kTickTimer, jov::NodeSettings().dwTickMs);
                NextState(1);
            }
            return;
        }
        const uint32_t node = msg->srcnode;
        CNodePool& pool = JovNodePool();
        switch (msg->event) {
            case kTickTimer:
                if (msg->type == JOV_MSG_TIMEOUT) {
                    OnSecond();
                    // Armed again after the work of each tick with the setting read afresh, so a
                    // changed dwTickMs applies from the next round, and the time spent in OnSecond
                    // adds to the period.
                    SetTimer(kTickTimer, jov::NodeSettings().dwTickMs);
                }
                break;
            case JOV_NETBRAECHO: {
                bool answer = false;
                {
                    std::lock_guard<std::mutex> guard(pool.lock);
                    // The node number comes from the message, so it is range-checked before At()
                    // indexes the table. With the node check disabled the echo stays unanswered,
                    // and a peer that runs heartbeats will in time see this side as silent.
                    answer = pool.IsId(node) && pool.At(node).dwNodeCheck != 0;
                }
                if (answer) {
                    PostToPeer(node, JOV_NETBRAECHOACK);
                }
                break;
            }
            case JOV_NETBRAECHOACK: {
                std::lock_guard<std::mutex> guard(pool.lock);
                if (pool.IsId(node)) {
                    // Read and cleared by the next due HeartbeatStep for this node, which also
                    // sets its missed tries back to 0.
                    pool.At(node).dwEchoAnswered = 1;
                }
                break;
            }
            case JOV_NETSTATEST:
                if (node != 0) {
                    PostToPeer(node, JOV_NETSTATESTACK);
                }
                break;
            case JOV_NETSTATESTACK: {
                // Uses the last known address, which is kept after deletion, so the line still
                // shows a peer whose node went away before its answer was handled.
                const TIpParts ip = IpParts(JovNodeLastIpGet(node));
                JovPrintf(1, 0, "Jov: received ping ack message from node %d (%u.%u.%u.%u)\n",
                          static_cast<int>(node), ip.a, ip.b, ip.c, ip.d);
                break;
            }
            case JOV_COMPRESS_SUPPORT: {
                bool answer = false;
                {
                    std::lock_guard<std::mutex> guard(pool.lock);
                    // Answering just on the change from 0 to 1 ends the exchange. A connects and
                    // sends; B marks A and answers; A marks B and answers; B finds the mark set
                    // and stays quiet. Without this test the two would answer each other forever.
                    if (pool.IsId(node) && pool.At(node).dwInUse != 0 &&
                        pool.At(node).dwCompress == 0) {
                        pool.At(node).dwCompress = 1;
                        answer = true;
                    }
                }
                if (answer) {
                    PostToPeer(node, JOV_COMPRESS_SUPPORT);
                    JovLog(21, "JOV_COMPRESS_SUPPORT set to node %d\n", static_cast<int>(node));
                }
                break;
            }
            default:
                break;
        }
    }
    void InstanceExit() override { KillTimer(kTickTimer); }

private:
    void OnSecond() {
        // The comparison comes after the increment, so with dwStatusTicks 10 the block appears on
        // tick 11 and then every 11 ticks.
        if (++m_dwTicks > jov::NodeSettings().dwStatusTicks) {
            m_dwTicks = 0;
            StatusBlock();
        }
        CheckHeartbeat();
    }

    uint32_t m_dwTicks = 0;
};

zTemplate<CNodeManInstance, 1, CAppNoData, 0> g_nodeMan;

}  // namespace

// The order matters: the table is emptied before the application exists, and JOV_POWERON can be
// posted just once there is an instance to take it. Nodes still registered at this point are
// dropped without their disconnect callbacks.
BOOL NodeManStart() {
    CNodePool& pool = JovNodePool();
    pool.ResetAll();
    // Queue room grows with the table: 1024 nodes give 2058 messages. The largest table, 10240
    // nodes, gives 20490, which still fits 16 bits.
    const auto depth = static_cast<uint16_t>(2 * pool.dwMaxNodes + 10);
    if (g_nodeMan.CreateApp("JovNodeMan", JOV_NODEMAN_APP_ID, kNodeManPriority, depth,
                            kNodeManStack) != 0) {
        JovLog(1, "Jov: create app JovNodeMan fail\n");
        return 0;
    }
    if (JovPost(JOV_NODEMAN_IID, JOV_POWERON, nullptr, 0, 0, CInstance::BY_ALIAS, 0, 2000) !=
        JOV_POST_OK) {
        JovLog(1, "Jov: invoke JovNodeMan fail\n");
        return 0;
    }
    return 1;
}

extern "C" {

// Just posts the pings and returns; the results appear later, when the node manager prints each
// answer. Node 0 does nothing, and a number above the table size tests all valid nodes.
void JovNodeConnTest(uint32_t node) {
    CNodePool& pool = JovNodePool();
    if (node == 0) {
        return;
    }
    if (node > pool.dwMaxNodes) {
        JovPrintf(1, 0, "Jov: this node is not exist, test all!\n");
        for (uint32_t id = 1; id <= pool.dwMaxNodes; ++id) {
            if (JovIsValidTcpNode(id)) {
                JovPost(JOV_NODEMAN_IID, JOV_NETSTATEST, nullptr, 0, id, CInstance::BY_ALIAS, 0,
                        2000);
                JovTaskDelay(kPingGapMs);
            }
        }
        return;
    }
    if (!JovIsValidTcpNode(node)) {
        JovPrintf(1, 0, "Jov: this node is not an actived node!\n");
        return;
    }
    JovPost(JOV_NODEMAN_IID, JOV_NETSTATEST, nullptr, 0, node, CInstance::BY_ALIAS, 0, 2000);
}

// Any nonzero value is stored as 1, while the argument itself is returned, not the previous
// setting. The change shows from the next status block on.
BOOL JovStatusMsgOutSet(BOOL on) {
    g_dwStatusOut.store(on != 0 ? 1 : 0);
    return on;
}

}  // extern "C"
