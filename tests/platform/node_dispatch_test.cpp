// The dispatch task's pieces on their own: when a node's messages are compressed, and the
// gathered write of many frames through a socket that takes them in pieces.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "jov/jovnode.h"
#include "src/jovdispatchbatch.h"
#include "src/jovdispatchzip.h"
#include "src/jovmsgzip.h"
#include "node_fixtures.h"

namespace {

using nodetest::ExpandFrame;
using nodetest::Noise;
using nodetest::SplitFrames;
using nodetest::TFrame;
using nodetest::TPlainFrame;

using P = CNodeZipPolicy;

// ---- when to compress ----

// A try that saved nearly everything, at 1 byte per ns.
void Gain(P& p) {
    // The second argument is the length after compression: 1000 bytes became 10 in 1000 ns.
    p.Zipped(1000, 10, 1000);
}
// A try that saved nothing.
void Miss(P& p) {
    // A length of 0 stands for no compressed form at all, not for a perfect one; JovZipContent's 0
    // is read the same way in the batch test.
    p.Zipped(1000, 0, 1000);
}
// How many of the next n messages would be tried.
int Tries(P& p, bool busy, int n) {
    // Try moves the policy on: each call counts towards a rest or the next probe, so counting here
    // uses up those n messages.
    int tried = 0;
    for (int i = 0; i < n; ++i) {
        tried += p.Try(busy) ? 1 : 0;
    }
    return tried;
}

TEST(ZipPolicy, CompressesWhileIdleOrWhileTheLinkIsTheBottleneckAndItPays) {
    struct Case {
        const char* what;
        // A plain function pointer, so the histories capture nothing and act only on the policy
        // handed to them.
        void (*history)(P&);
        bool busy;
        bool tried;
    };
    const Case cases[] = {
        {"a new node, nothing waiting", [](P&) {}, false, true},
        {"a new node, messages waiting, the link keeps up", [](P&) {}, true, false},
        {"the link had to wait, compressing not measured yet",
         [](P& p) { p.Wrote(1000, 1000, true); }, true, true},
        {"the link had to wait and is slow next to compressing",
         [](P& p) {
             Gain(p);
             // Plain, 1000 bytes take 100000 ns. Compressed, they take 1000 ns of work and about
             // 1000 ns for the 10 bytes left, so compressing wins by far.
             p.Wrote(1000, 100000, true);  // 0.01 bytes per ns
         },
         true, true},
        {"the link had to wait but drains faster than compressing and expanding",
         [](P& p) {
             Gain(p);
             // Plain takes 1000 ns, and compressing alone already costs that much before the 10
             // bytes are sent and expanded.
             p.Wrote(1000, 1000, true);  // as fast as compressing: expanding tips it
         },
         true, false},
        {"the same while nothing waits: the link is still the bottleneck",
         [](P& p) {
             Gain(p);
             // An idle dispatch task is no reason by itself to compress once the link is known to
             // have waited; the costs still decide.
             p.Wrote(1000, 1000, true);
         },
         false, false},
        {"the contents do not shrink: the slow link does not help",
         [](P& p) {
             // One miss is below kMissLimit, so no rest has begun: the refusal comes from the
             // comparison with the link.
             Miss(p);
             p.Wrote(1000, 100000, true);
         },
         true, false},
        {"the link waited long ago: it keeps up now",
         [](P& p) {
             Gain(p);
             p.Wrote(1000, 100000, true);
             // Exactly kLinkMemory writes without a wait make the policy forget the wait; the next
             // case stops one short and still counts as link-bound.
             for (uint32_t i = 0; i < P::kLinkMemory; ++i) {
                 p.Wrote(1000, 100, false);
             }
         },
         true, false},
        {"the link waited within its memory",
         [](P& p) {
             Gain(p);
             p.Wrote(1000, 100000, true);
             for (uint32_t i = 0; i + 1 < P::kLinkMemory; ++i) {
                 p.Wrote(1000, 100, false);
             }
         },
         true, true},
    };
    for (const Case& c : cases) {
        // A new policy for each case, since both the history and Try leave state behind.
        P p;
        c.history(p);
        EXPECT_EQ(p.Try(c.busy), c.tried) << c.what;
    }
}

TEST(ZipPolicy, ALinkBoundNodeWhereCompressingDoesNotPayIsProbedNowAndThen) {
    P p;
    Gain(p);
    p.Wrote(1000, 1000, true);
    // One probe in each kProbeEvery messages. The probes' results are not reported back through
    // Zipped, so the measured costs stay the same throughout.
    EXPECT_EQ(Tries(p, true, static_cast<int>(P::kProbeEvery) * 3), 3);
}

TEST(ZipPolicy, ContentsThatDoNotShrinkRestLongerAfterEveryFailedRetry) {
    P p;
    // The rest begins only after kMissLimit misses in a row; until then each message is still
    // tried.
    for (uint32_t i = 0; i < P::kMissLimit; ++i) {
        ASSERT_TRUE(p.Try(false));
        Miss(p);
    }
    uint32_t rest = P::kFirstRest;
    for (int round = 0; round < 10; ++round) {
        // Exactly rest messages are refused and the very next one is tried, so a rest that is one
        // message too short or too long fails here.
        EXPECT_EQ(Tries(p, false, static_cast<int>(rest)), 0) << "round " << round;
        ASSERT_TRUE(p.Try(false)) << "a retry after " << rest;
        // A single failed retry is enough for the next, doubled rest; it does not take another
        // kMissLimit misses.
        Miss(p);
        rest = std::min(rest * 2, P::kLongestRest);
    }
    // This needs ten doublings from kFirstRest to reach kLongestRest; if either constant changes,
    // check the number of rounds.
    EXPECT_EQ(Tries(p, false, static_cast<int>(P::kLongestRest)), 0) << "the longest rest";
    ASSERT_TRUE(p.Try(false));
    Gain(p);
    EXPECT_EQ(Tries(p, false, 100), 100) << "a gain ends the rest";

    // A gain also starts the count of misses again; saving less than an eighth is no gain.
    for (uint32_t i = 0; i + 1 < P::kMissLimit; ++i) {
        // Saves 100 of 1000 bytes, where an eighth is 125.
        p.Zipped(1000, 900, 1000);
    }
    Gain(p);
    for (uint32_t i = 0; i + 1 < P::kMissLimit; ++i) {
        // Saves 124 bytes, one short of an eighth. The gain between the loops keeps the two runs
        // of misses from adding up.
        p.Zipped(1000, 876, 1000);
    }
    EXPECT_TRUE(p.Try(false));
    p.Zipped(1000, 876, 1000);
    EXPECT_FALSE(p.Try(false)) << "the fourth miss in a row";
}

// ---- the gathered write ----

// A message block with its content and alias behind the header, as posting builds it.
struct TBlock {
    std::vector<uint8_t> bytes;
    CMessage* Msg() { return reinterpret_cast<CMessage*>(bytes.data()); }
};

TBlock MakeBlock(uint16_t event, const std::string& content, const std::string& alias) {
    TBlock b;
    // Sized once, before any pointer into it is taken: growing it later would leave content and
    // dstalias dangling.
    b.bytes.resize(sizeof(CMessage) + content.size() + alias.size());
    CMessage* m = b.Msg();
    std::memset(m, 0, sizeof(CMessage));
    uint8_t* body = b.bytes.data() + sizeof(CMessage);
    std::memcpy(body, content.data(), content.size());
    std::memcpy(body + content.size(), alias.data(), alias.size());
    m->dstnode = 3;
    m->dstid = MAKEIID(41, 1);
    m->srcid = MAKEIID(42, 2);
    m->event = event;
    m->length = static_cast<uint16_t>(content.size());
    m->content = content.empty() ? nullptr : body;
    m->dstaliaslen = static_cast<uint8_t>(alias.size());
    m->dstalias = alias.empty() ? nullptr : body + content.size();
    // Moving a block keeps its heap buffer, so the pointers inside stay valid, also when a vector
    // of blocks grows. A copied block would still point into the original.
    return b;
}

// The frames of a byte stream, expanded as any peer expands them.
std::vector<TPlainFrame> Parse(const std::string& stream) {
    std::vector<TFrame> frames;
    EXPECT_TRUE(SplitFrames(stream, &frames)) << "the stream ends inside a frame";
    std::vector<TPlainFrame> out;
    for (const TFrame& f : frames) {
        TPlainFrame plain;
        EXPECT_TRUE(ExpandFrame(f, &plain)) << "frame " << out.size();
        // Added even when expanding failed, so that later frames keep their index against the
        // expected ones.
        out.push_back(plain);
    }
    return out;
}

TEST(FrameBatch, ManyFramesGoOutInOrderWithTheirBoundariesThroughASmallSocketBuffer) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const int small = 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    setsockopt(pair[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
    std::string received;
    // Reading has to run alongside the writes, which would otherwise wait forever on a full
    // socket. The loop ends when the writing end is closed.
    std::thread reader([&] {
        char buf[1000];  // small reads: the writer meets a full socket again and again
        ssize_t n;
        while ((n = read(pair[1], buf, sizeof(buf))) > 0) {
            received.append(buf, static_cast<size_t>(n));
        }
    });

    // Every shape of frame: no content, one byte, aliases, the longest content, compressed ones.
    std::vector<TPlainFrame> expect;
    std::vector<TBlock> blocks;
    CFrameBatch batch;
    bool waitedOnce = false;
    for (int i = 0; i < 200; ++i) {
        const size_t len = std::vector<size_t>{0, 1, 13, 1000, 8192, JOV_MAX_MSG_LEN}[i % 6];
        const std::string alias = i % 4 == 0 ? std::string(static_cast<size_t>(i % 256), 'a') : "";
        // Multiples of 3 meet only the lengths 0 and 1000, so i = 3 compresses 1000 times 'd',
        // while i = 4 sends 8192 bytes of noise with a 4-byte alias.
        const bool zip = i % 3 == 0;
        const std::string content = zip ? std::string(len, static_cast<char>('a' + i % 26))
                                        : Noise(len, static_cast<uint32_t>(i));
        const auto event = static_cast<uint16_t>(1000 + i);
        expect.push_back({event, content, alias});
        // The block is kept until the batch is written, as the message's content and alias lie in
        // it.
        blocks.push_back(MakeBlock(event, content, alias));
        const CMessage& msg = *blocks.back().Msg();
        // Asked for before it is known whether the message will be compressed; when zipLen is 0
        // the message is added plain and the room goes unused.
        uint8_t* room = batch.ZipRoom(JovZipRoom(msg.length), msg.dstaliaslen);
        ASSERT_NE(room, nullptr);
        const uint32_t zipLen =
            zip ? JovZipContent(Z_BEST_SPEED, msg.event, msg.content, msg.length, room) : 0;
        if (zipLen != 0) {
            const CMessage sent = batch.AddZipped(msg, zipLen);
            EXPECT_EQ(sent.event, JOV_COMPRESS_MSG);
            EXPECT_EQ(sent.length, zipLen);
        } else {
            batch.AddPlain(msg);
        }
        // The last message flushes whatever is left in a batch that never became full.
        if (batch.Full() || i == 199) {
            bool waited = false;
            ASSERT_TRUE(batch.Write(pair[0], &waited));
            waitedOnce = waitedOnce || waited;
            EXPECT_EQ(batch.Frames(), 0u);
            blocks.clear();
        }
    }
    // Closed before the join, because only the end of the stream lets the reader finish. Its own
    // end stays open until then, and received is read only after the join.
    close(pair[0]);
    reader.join();
    close(pair[1]);
    EXPECT_TRUE(waitedOnce) << "a small buffer cannot take a batch at once";
    const std::vector<TPlainFrame> got = Parse(received);
    ASSERT_EQ(got.size(), expect.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].event, expect[i].event) << i;
        EXPECT_TRUE(got[i].content == expect[i].content) << i;
        EXPECT_EQ(got[i].alias, expect[i].alias) << i;
    }
}

TEST(FrameBatch, AFailedWriteIsReportedAndEmptiesTheBatch) {
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    // With the peer gone before the write, the failure does not depend on timing.
    close(pair[1]);
    TBlock b = MakeBlock(7, "lost", "");
    CFrameBatch batch;
    batch.AddPlain(*b.Msg());
    bool waited = false;
    EXPECT_FALSE(batch.Write(pair[0], &waited));
    // Write has to leave errno as the failed send set it, and SIGPIPE must not end the process.
    EXPECT_EQ(errno, EPIPE);
    // The frame is dropped, not kept for another attempt.
    EXPECT_EQ(batch.Frames(), 0u);
    close(pair[0]);
}

}  // namespace
