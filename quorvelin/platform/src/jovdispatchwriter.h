#pragma once
// The dispatch task's writing: consecutive queued messages for the same node go out together in
// one gathered write, compressed where the node accepts it and it pays. Used by the dispatch
// task alone.
#include <cstdint>
#include <vector>

#include "jov/jovapi.h"
#include "jov/jovmsg.h"
#include "src/jovblockptr.h"
#include "src/jovdispatchbatch.h"
#include "src/jovdispatchzip.h"

class CNodeWriter {
public:
    // Messages the dispatch task takes from its queue at a time.
    static constexpr uint32_t kMaxTake = CFrameBatch::kMaxFrames;

    explicit CNodeWriter(uint32_t maxNodes) : m_zip(maxNodes) {}
    CNodeWriter(const CNodeWriter&) = delete;
    CNodeWriter& operator=(const CNodeWriter&) = delete;

    // Starts on messages taken from the queue; busy: more than one had been waiting.
    void Begin(bool busy) { m_bBusy = busy; }
    // Takes one message for its node (an id of the table); the writer frees it once written.
    void Take(JovMsgPtr msg);
    // Writes what is gathered and lets go of the node.
    void Finish();

private:
    // Compression state of a node; a node id taken by a new connection starts afresh.
    struct TNodeZip {
        uint32_t dwGen = 0;
        CNodeZipPolicy policy;
    };

    void Open(uint32_t node);
    void Close();
    void NotExists();
    CNodeZipPolicy& Policy();
    bool AddZipped(const CMessage& msg, CMessage* sent);
    void Add(JovMsgPtr msg);
    void Flush();

    std::vector<TNodeZip> m_zip;
    CFrameBatch m_batch;
    // The messages of the gathered frames, freed once the frames are written.
    std::vector<JovMsgPtr> m_msgs;
    uint32_t m_dwNode = 0;
    uint32_t m_dwGen = 0;
    uint32_t m_dwPeer = 0;
    SOCKHANDLE m_sock = INVALID_SOCKET;
    bool m_bCompress = false;
    bool m_bBusy = false;
    // The longest frame of the batch: its total length and origin event (statistics).
    uint32_t m_dwLongest = 0;
    uint16_t m_wLongestEvent = 0;
};
