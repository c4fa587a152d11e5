#pragma once
// When the dispatch task compresses the messages of one node. Compressing costs the dispatch
// task time (and the receiver time to expand) and saves the link bytes, so it pays only where
// the link time saved is larger:
// - While the node's link is the bottleneck (a recent write had to wait for room in the socket),
//   a message is compressed when compressing and expanding its bytes takes less time than the
//   link takes for the bytes it saves, both measured on this node.
// - While the link keeps up, messages are compressed when nothing waits for the dispatch task
//   (its time is free then), and go as they are when messages wait for it.
// - Contents that do not shrink cost the most to compress: after repeated tries without gain
//   the node rests (its messages go as they are) and now and then one is tried again.
#include <cstddef>
#include <cstdint>

class CNodeZipPolicy {
public:
    // Consecutive tries without gain that start a rest.
    static constexpr uint32_t kMissLimit = 4;
    // Messages sent without a try during the first rest; each retry without gain doubles the
    // rest up to the longest.
    static constexpr uint32_t kFirstRest = 16;
    static constexpr uint32_t kLongestRest = 1024;
    // Writes after the last one that waited for room, during which the link still counts as
    // the bottleneck.
    static constexpr uint32_t kLinkMemory = 8;
    // While the link is the bottleneck but compressing does not pay, one message in this many
    // is still tried, so that contents that shrink better are noticed.
    static constexpr uint32_t kProbeEvery = 64;

    // Whether to try compressing the node's next message; busy: messages are waiting for the
    // dispatch task.
    bool Try(bool busy);
    // The outcome of a try: n content bytes became zipLen bytes (0: no shorter form) in ns.
    void Zipped(uint32_t n, uint32_t zipLen, uint64_t ns);
    // A gathered write to the node: bytes written in ns; waited: the socket had no room for
    // all of them at once.
    void Wrote(size_t bytes, uint64_t ns, bool waited);
    // Back to the state of a new node.
    void Reset() { *this = CNodeZipPolicy(); }

    // Whether a compressed length counts as a gain for a content of n bytes: at least an eighth
    // saved.
    static bool Gained(uint32_t zipLen, uint32_t n) { return zipLen != 0 && zipLen <= n - n / 8; }

private:
    bool Resting();
    bool Pays();

    // Tries without gain.
    uint32_t m_dwMisses = 0;
    uint32_t m_dwRestLeft = 0;
    uint32_t m_dwRest = kFirstRest;
    // Compressing: content bytes per nanosecond and the share of bytes saved (running means).
    bool m_bZipKnown = false;
    double m_dZipRate = 0;
    double m_dSaved = 0;
    // The link while it was the bottleneck: bytes it took per nanosecond (running mean).
    bool m_bLinkKnown = false;
    double m_dLinkRate = 0;
    uint32_t m_dwWritesSinceWait = kLinkMemory;
    uint32_t m_dwSinceProbe = 0;
};
