// Nodes on loopback inside one process: the node server with raw clients that write frames by
// hand, and connections of this process to its own node server.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <string>

#include "app_fixtures.h"
#include "jov/jovnode.h"
#include "src/jovdispatchzip.h"
#include "src/jovnodepool.h"
#include "node_fixtures.h"

namespace {

using nodetest::CompressLikeEveryPeer;
using nodetest::CRawNode;
using nodetest::ExpandFrame;
using nodetest::Loopback;
using nodetest::Noise;
using nodetest::Text;
using nodetest::TFrame;
using nodetest::TPlainFrame;
using nodetest::WaitFor;

constexpr uint16_t kApp = 41;
constexpr uint16_t kEvData = 1000;

// The library with a shortened tick and no heartbeat on accepted nodes (raw clients do not
// answer heartbeats), a node server on loopback and a two-instance test application.
class NodeLink : public AppFixture {
protected:
    void SetUp() override {
        jov::TNodeSettings s;
        s.dwTickMs = 100;
        s.wAcceptHbInterval = 0;
        jov::SetNodeSettings(s);
        AppFixture::SetUp();
        app_ = &MakeApp<2>(kApp, "nodeApp");
        ASSERT_NE(JovCreateTcpNode(0, 0, 0), INVALID_SOCKET);
        port_ = jov::NodeServerPort();
        ASSERT_NE(port_, 0);
    }

    // The node of the most recent connection: the highest id in use.
    static uint32_t NewestNode() {
        uint32_t node = 0;
        for (uint32_t id = 1; id <= 512; ++id) {
            if (JovIsValidTcpNode(id)) {
                node = id;
            }
        }
        return node;
    }
    // The node under which this process accepted its own connection node (0 when not yet).
    static uint32_t AcceptedSideOf(uint32_t node) {
        TJovNodeAddr mine{};
        if (!JovGetNodeAddr(node, &mine)) {
            return 0;
        }
        for (uint32_t id = 1; id <= 512; ++id) {
            TJovNodeAddr other{};
            if (id != node && JovGetNodeAddr(id, &other) && other.wPeerPort == mine.wLocalPort) {
                return id;
            }
        }
        return 0;
    }
    // Waits until n nodes are in use.
    static bool WaitNodes(uint32_t n) {
        return WaitFor([n] {
            uint32_t count = 0;
            for (uint32_t id = 1; id <= 512; ++id) {
                count += JovIsValidTcpNode(id);
            }
            return count == n;
        });
    }
    // A frame to instance ins of the test application.
    static TFrame ToApp(uint16_t ins, const std::string& content, uint16_t event = kEvData) {
        TFrame f;
        f.dstid = MAKEIID(kApp, ins);
        f.srcid = MAKEIID(99, 1);
        f.event = event;
        f.length = static_cast<uint16_t>(content.size());
        f.body = content;
        return f;
    }
    // A frame from the peer's node manager to this one's.
    static TFrame ToNodeMan(uint16_t event) {
        TFrame f;
        f.dstid = JOV_NODEMAN_IID;
        f.srcid = JOV_NODEMAN_IID;
        f.event = event;
        return f;
    }
    // The content of a compressed message (event 547) that stands for event with plain as its
    // content: the event and length before compression, then the zlib stream.
    static std::string Compressed(uint16_t event, const std::string& plain) {
        std::string packed(JovGetCompressLengthBound(static_cast<uint32_t>(plain.size())), '\0');
        uint32_t packedLen = static_cast<uint32_t>(packed.size());
        EXPECT_EQ(JovCompressData(reinterpret_cast<uint8_t*>(packed.data()), &packedLen,
                                  reinterpret_cast<const uint8_t*>(plain.data()),
                                  static_cast<uint32_t>(plain.size())),
                  1);
        const uint8_t prefix[4] = {static_cast<uint8_t>(event), static_cast<uint8_t>(event >> 8),
                                   static_cast<uint8_t>(plain.size()),
                                   static_cast<uint8_t>(plain.size() >> 8)};
        return std::string(reinterpret_cast<const char*>(prefix), 4) + packed.substr(0, packedLen);
    }
    // A raw client delivers a message: the node server still serves.
    void ExpectStillServing() {
        const size_t before = app_->Received().size();
        CRawNode probe(port_);
        ASSERT_TRUE(probe.Ok());
        ASSERT_TRUE(probe.Send(ToApp(1, "still here").Bytes()));
        ASSERT_TRUE(app_->WaitCount(before + 1));
        EXPECT_EQ(app_->Received().back().content, "still here");
    }

    // The node of a raw client that has just connected, once it offered compression and the
    // node server answered; 0 on failure.
    uint32_t CompressingNode(CRawNode& raw, uint32_t nodesInUse) {
        if (!WaitNodes(nodesInUse)) {
            return 0;
        }
        const uint32_t node = NewestNode();
        TFrame offer;
        offer.dstid = JOV_NODEMAN_IID;
        offer.srcid = JOV_NODEMAN_IID;
        offer.event = JOV_COMPRESS_SUPPORT;
        TFrame answer;
        if (!raw.Send(offer.Bytes()) || !raw.ReadEvent(JOV_COMPRESS_SUPPORT, &answer)) {
            return 0;
        }
        return jov::NodeCompressOn(node) == 1 ? node : 0;
    }

    // Messages queued for the dispatch task and not yet taken by it.
    static uint32_t DispatchWaiting() {
        CDispatchPool& pool = JovDispatchPool();
        std::lock_guard<std::mutex> guard(pool.counterLock);
        return pool.msgIncome - pool.msgProcessed;
    }

    // Waits until the screen shows text.
    bool ScreenShowsLine(const std::string& text) {
        return WaitFor([&] { return Screen().find(text) != std::string::npos; });
    }

    CTestApp<2>* app_ = nullptr;
    uint16_t port_ = 0;
};

uint32_t NodeIdIn(const TRecv& r) {
    uint32_t node = 0;
    if (r.content.size() == sizeof(node)) {
        std::memcpy(&node, r.content.data(), sizeof(node));
    }
    return node;
}

TEST(NodeIds, TakenInTurnFreedOnesReusedAndAFullTableRefuses) {
    jov::TNodeSettings s;
    s.wAcceptHbInterval = 0;
    jov::SetNodeSettings(s);
    ASSERT_EQ(JovInit(0, 0, nullptr, 3, 16), 1);
    ASSERT_NE(JovCreateTcpNode(0, 0, 0), INVALID_SOCKET);
    EXPECT_EQ(JovCreateTcpNode(0, 0, 0), INVALID_SOCKET) << "one node server only";
    const uint16_t port = jov::NodeServerPort();
    {
        CRawNode c1(port);
        ASSERT_TRUE(WaitFor([] { return JovIsValidTcpNode(1) == 1; }));
        CRawNode c2(port);
        ASSERT_TRUE(WaitFor([] { return JovIsValidTcpNode(2) == 1; }));
        CRawNode c3(port);
        ASSERT_TRUE(WaitFor([] { return JovIsValidTcpNode(3) == 1; }));

        EXPECT_EQ(JovDisconnectTcpNode(2), 1);
        EXPECT_EQ(JovDisconnectTcpNode(2), 0) << "already gone";
        EXPECT_TRUE(c2.WaitClosed());
        CRawNode c4(port);
        ASSERT_TRUE(WaitFor([] { return JovIsValidTcpNode(2) == 1; }));
        CRawNode c5(port);
        EXPECT_TRUE(c5.WaitClosed()) << "no free entry";
        EXPECT_EQ(jov::NodeDiscStats().dwByApp, 1u);
        EXPECT_EQ(JovIsValidTcpNode(0), 0);
        EXPECT_EQ(JovIsValidTcpNode(4), 0);
    }
    JovQuit();
}

TEST_F(NodeLink, ConnectingToAClosedPortFails) {
    const int fd = CreateTcpNodeNoRegist(0, 0, 0);
    ASSERT_NE(fd, INVALID_SOCKET);
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);  // the port is free again and nobody listens on it
    uint32_t local = 0;
    EXPECT_EQ(JovConnectTcpNode(Loopback(), ntohs(a.sin_port), 0, 0, 2000, &local), 0u);
    EXPECT_EQ(NewestNode(), 0u);
}

TEST_F(NodeLink, FramesReachTheApplicationWhateverTheirPieces) {
    CRawNode raw(port_);
    ASSERT_TRUE(raw.Ok());
    ASSERT_TRUE(WaitNodes(1));
    const uint32_t node = NewestNode();
    // Written by the application's task for every message, also for those that come after this
    // test's body has returned (the node's end): the hook owns what it writes to.
    const auto srcnode = std::make_shared<std::atomic<uint32_t>>(0);
    app_->SetHook([srcnode](CTestInst&, CMessage* msg) { *srcnode = msg->srcnode; });

    // A header in three pieces, then its body.
    const std::string split = ToApp(1, "split").Bytes();
    for (const auto& [from, len] : {std::pair{0, 5}, {5, 20}, {25, 14}, {39, 5}}) {
        ASSERT_TRUE(raw.Send(split.substr(from, len)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Two frames in one write, the second by alias.
    ASSERT_EQ(app_->InstanceAt(2)->SetAlias("second", 6), 0u);
    TFrame byAlias = ToApp(CInstance::BY_ALIAS, "to alias");
    byAlias.aliasLen = 6;
    byAlias.body += "second";
    ASSERT_TRUE(raw.Send(ToApp(1, "").Bytes() + byAlias.Bytes()));
    ASSERT_TRUE(app_->WaitCount(3));
    const auto got = app_->Received();
    EXPECT_EQ(got[0].content, "split");
    EXPECT_EQ(got[1].content, "");
    EXPECT_EQ(got[2].content, "to alias");
    EXPECT_EQ(got[2].wInsId, 2);
    EXPECT_EQ(srcnode->load(), node) << "the receiver names the sender by its own node id";

    // Posting back travels on the node.
    ASSERT_EQ(JovPost(MAKEIID(99, 1), 77, "back", 4, node, MAKEIID(kApp, 1), 0, 2000), JOV_POST_OK);
    TFrame f;
    ASSERT_TRUE(raw.ReadEvent(77, &f));
    EXPECT_EQ(f.dstid, MAKEIID(99, 1));
    EXPECT_EQ(f.srcid, MAKEIID(kApp, 1));
    EXPECT_EQ(f.dstnode, static_cast<uint32_t>(node));
    EXPECT_EQ(f.body, "back");
}

TEST_F(NodeLink, MailboxesByApplicationAndFramesForApplicationsThatDoNotExist) {
    struct Case {
        uint16_t appId;
        MAILBOXID write;
        MAILBOXID read;
    };
    const CApp* nodeMan = JovCtx().FindApp(JOV_NODEMAN_APP_ID);
    ASSERT_NE(nodeMan, nullptr);
    const Case cases[] = {
        {kApp, app_->m_hMbWrite, app_->m_hMbRead},
        {JOV_NODEMAN_APP_ID, nodeMan->m_hMbWrite, nodeMan->m_hMbRead},
        {7, 0, 0},
        {0, 0, 0},
        {513, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SendQueIdFind(c.appId), c.write) << c.appId;
        EXPECT_EQ(RcvQueIdFind(c.appId), c.read) << c.appId;
    }
    EXPECT_NE(SendQueIdFind(kApp), 0);
    EXPECT_NE(SendQueIdFind(kApp), RcvQueIdFind(kApp));

    // A frame for an application that has no mailbox is traced with its dump, counted and
    // dropped; the node stays.
    CRawNode raw(port_);
    ASSERT_TRUE(WaitNodes(1));
    const uint32_t node = NewestNode();
    const uint32_t failed = JovCtx().dwGloFailPostApp.load();
    TFrame lost = ToApp(1, "nobody");
    lost.dstid = MAKEIID(7, 1);
    ASSERT_TRUE(raw.Send(lost.Bytes()));
    EXPECT_TRUE(ScreenShowsLine("\nJov: node " + std::to_string(node) +
                                " (127.0.0.1) recv msg to unexist app7\nMessage Seq="))
        << Screen();
    EXPECT_TRUE(ScreenShowsLine(";   nobody\n"));
    EXPECT_EQ(JovCtx().dwGloFailPostApp.load(), failed + 1);
    EXPECT_EQ(JovIsValidTcpNode(node), 1);
    ASSERT_TRUE(raw.Send(ToApp(1, "after").Bytes()));
    ASSERT_TRUE(app_->WaitCount(1));
    EXPECT_EQ(app_->Received()[0].content, "after");
}

// However a message crosses a node (written to the peer; received whole, in pieces, for an
// application that is not there, as a reply no send waits for, or cut off by the peer leaving)
// its block goes back to its pool.
TEST_F(NodeLink, MessagesThroughANodeGiveTheirBlocksBack) {
    const uint32_t before = BigBlocksHeld();
    const std::string& big = BigContent();
    CRawNode raw(port_);
    ASSERT_TRUE(raw.Ok());
    ASSERT_TRUE(WaitNodes(1));
    const uint32_t node = NewestNode();

    ASSERT_EQ(JovPost(MAKEIID(99, 1), 300, big.data(), kBigLen, node, 0, 0, 2000), JOV_POST_OK);
    TFrame f;
    ASSERT_TRUE(raw.ReadEvent(300, &f));
    EXPECT_EQ(f.body, big);

    // The rest of a long message is received straight into its block.
    const std::string whole = ToApp(1, big).Bytes();
    ASSERT_TRUE(raw.Send(whole.substr(0, 100)));
    ASSERT_TRUE(raw.Send(whole.substr(100)));
    TFrame lost = ToApp(1, big);
    lost.dstid = MAKEIID(7, 1);
    TFrame reply = ToApp(1, big);
    reply.type = JOV_MSG_GLOBAL_REPLY;
    ASSERT_TRUE(raw.Send(lost.Bytes() + reply.Bytes() + ToApp(1, "after").Bytes()));
    ASSERT_TRUE(app_->WaitCount(2));
    EXPECT_EQ(app_->Received()[0].content, big);
    EXPECT_EQ(app_->Received()[1].content, "after");

    ASSERT_TRUE(raw.Send(whole.substr(0, 100)));
    raw.Close();
    ASSERT_TRUE(WaitNodes(0));
    EXPECT_TRUE(BigBlocksBackTo(before)) << BigBlocksHeld() - before << " still held";
}

// Only this process ends its applications: JOV_QUIT from a node, plain or compressed, to a
// test application or to the node manager, is refused and both go on serving.
TEST_F(NodeLink, AQuitFromANodeIsRefused) {
    CRawNode raw(port_);
    ASSERT_TRUE(raw.Ok());
    ASSERT_TRUE(WaitNodes(1));
    const uint32_t node = NewestNode();

    TFrame toApp = ToApp(0, "", JOV_QUIT);
    TFrame toNodeMan = ToNodeMan(JOV_QUIT);
    TFrame compressed = ToApp(0, Compressed(JOV_QUIT, std::string(200, 'q')), JOV_COMPRESS_MSG);
    TFrame compressedToNodeMan = compressed;
    compressedToNodeMan.dstid = JOV_NODEMAN_IID;
    ASSERT_TRUE(raw.Send(toApp.Bytes() + toNodeMan.Bytes() + compressed.Bytes() +
                         compressedToNodeMan.Bytes()));

    // Frames sent after them still reach the application and the node manager.
    ASSERT_TRUE(raw.Send(ToApp(1, "after").Bytes()));
    ASSERT_TRUE(app_->WaitCount(1));
    EXPECT_EQ(app_->Received()[0].content, "after");
    ASSERT_TRUE(raw.Send(ToNodeMan(JOV_NETSTATEST).Bytes()));
    TFrame answer;
    EXPECT_TRUE(raw.ReadEvent(JOV_NETSTATESTACK, &answer));
    EXPECT_NE(JovCtx().FindApp(kApp), nullptr);
    EXPECT_NE(JovCtx().FindApp(JOV_NODEMAN_APP_ID), nullptr);
    EXPECT_EQ(JovIsValidTcpNode(node), 1);
    const std::string refused =
        "Jov: node " + std::to_string(node) + " (127.0.0.1) sent JOV_QUIT to app";
    for (const char* app : {"41, refused.\n", "122, refused.\n"}) {
        EXPECT_TRUE(ScreenShowsLine(refused + app)) << Screen();
    }
}

TEST_F(NodeLink, CompressionIsAgreedOnceAndUsedOnTheWire) {
    CRawNode raw(port_);
    ASSERT_TRUE(WaitNodes(1));
    const uint32_t node = NewestNode();
    const TFrame offer = ToNodeMan(JOV_COMPRESS_SUPPORT);
    ASSERT_TRUE(raw.Send(offer.Bytes()));
    TFrame f;
    ASSERT_TRUE(raw.ReadFrame(&f));
    EXPECT_EQ(f.event, JOV_COMPRESS_SUPPORT);
    EXPECT_EQ(f.dstid, JOV_NODEMAN_IID);
    EXPECT_EQ(jov::NodeCompressOn(node), 1);

    // A second offer is not answered: the ping sent after it is answered first.
    ASSERT_TRUE(raw.Send(offer.Bytes() + ToNodeMan(JOV_NETSTATEST).Bytes()));
    ASSERT_TRUE(raw.ReadFrame(&f));
    EXPECT_EQ(f.event, JOV_NETSTATESTACK);

    const std::string zeros(1000, '\0');
    ASSERT_EQ(JovPost(MAKEIID(99, 1), 300, zeros.data(), 1000, node, 0, 0, 2000), JOV_POST_OK);
    ASSERT_TRUE(raw.ReadFrame(&f));
    EXPECT_EQ(f.event, JOV_COMPRESS_MSG);
    EXPECT_LT(f.length, 40);
    ASSERT_GE(f.body.size(), 4u);
    EXPECT_EQ(f.body.substr(0, 4), std::string("\x2c\x01\xe8\x03", 4)) << "event 300, 1000 bytes";
    std::string plain(1000, 'x');
    uint32_t plainLen = 1000;
    ASSERT_EQ(JovUnCompressData(reinterpret_cast<uint8_t*>(plain.data()), &plainLen,
                                reinterpret_cast<const uint8_t*>(f.body.data()) + 4,
                                static_cast<uint32_t>(f.body.size() - 4)),
              1);
    EXPECT_EQ(plain, zeros);

    // Short contents and heartbeats go as they are.
    ASSERT_EQ(JovPost(MAKEIID(99, 1), 301, "abc", 3, node, 0, 0, 2000), JOV_POST_OK);
    ASSERT_TRUE(raw.ReadFrame(&f));
    EXPECT_EQ(f.event, 301);
    EXPECT_EQ(f.body, "abc");
    ASSERT_EQ(JovPost(JOV_NODEMAN_IID, JOV_NETBRAECHO, zeros.data(), 1000, node, 0, 0, 2000),
              JOV_POST_OK);
    ASSERT_TRUE(raw.ReadFrame(&f));
    EXPECT_EQ(f.event, JOV_NETBRAECHO);
    EXPECT_EQ(f.length, 1000);

    // A compressed frame from the node is expanded by the application's task.
    ASSERT_TRUE(raw.Send(ToApp(1, Compressed(kEvData, zeros), JOV_COMPRESS_MSG).Bytes()));
    ASSERT_TRUE(app_->WaitCount(1));
    EXPECT_EQ(app_->Received()[0].wEvent, kEvData);
    EXPECT_EQ(app_->Received()[0].content, zeros);
}

TEST_F(NodeLink, MessagesAreCompressedOnlyWhenTheyShrinkAndPeersExpandThemAsEver) {
    CRawNode raw(port_);
    const uint32_t node = CompressingNode(raw, 1);
    ASSERT_NE(node, 0u);
    ASSERT_EQ(app_->InstanceAt(2)->SetAlias("second", 6), 0u);

    // One message at a time, so the dispatch task is idle for each: whatever shrinks by an
    // eighth or more travels compressed; frames expand strictly as any peer expands them.
    struct Case {
        const char* what;
        std::string content;
        std::string alias;
        bool zipped;
    };
    const Case cases[] = {
        {"zeros", std::string(1000, '\0'), "", true},
        {"noise", Noise(1000, 1), "", false},
        {"the longest text, by alias", Text(JOV_MAX_MSG_LEN, 1), "second", true},
        {"the longest noise, by alias", Noise(JOV_MAX_MSG_LEN, 2), "second", false},
        {"text just long enough to try", Text(13, 3), "", false},
        {"text", Text(300, 4), "", true},
    };
    uint16_t event = 300;
    auto post = [&](const std::string& content, const std::string& alias) {
        ++event;
        const auto len = static_cast<uint16_t>(content.size());
        return alias.empty() ? JovPost(MAKEIID(99, 1), event, content.data(), len, node, 0, 0, 2000)
                             : JovPostByAlias(alias.data(), static_cast<uint8_t>(alias.size()), 99,
                                              event, content.data(), len, node, 0, 0);
    };
    // Sends content and reads the frame that carries it; false on a failure already reported.
    auto exchange = [&](const std::string& content, const std::string& alias, bool* zipped) {
        TFrame f;
        TPlainFrame plain;
        if (post(content, alias) != 0 || !raw.ReadFrame(&f) || !ExpandFrame(f, &plain)) {
            ADD_FAILURE() << "message " << event << " did not arrive whole";
            return false;
        }
        EXPECT_EQ(plain.event, event);
        EXPECT_TRUE(plain.content == content) << "content of message " << event;
        EXPECT_EQ(plain.alias, alias);
        *zipped = f.event == JOV_COMPRESS_MSG;
        return true;
    };
    for (const Case& c : cases) {
        bool zipped = false;
        ASSERT_TRUE(exchange(c.content, c.alias, &zipped)) << c.what;
        EXPECT_EQ(zipped, c.zipped) << c.what;
    }

    // Contents that keep failing to shrink give the node a rest: then even text travels as it
    // is, until a retry finds it shrinks again.
    for (uint32_t i = 0; i < CNodeZipPolicy::kMissLimit; ++i) {
        bool zipped = true;
        ASSERT_TRUE(exchange(Noise(4096, 10 + i), "", &zipped));
        EXPECT_FALSE(zipped);
    }
    for (uint32_t i = 0; i < CNodeZipPolicy::kFirstRest; ++i) {
        bool zipped = true;
        ASSERT_TRUE(exchange(Text(4096, i), "", &zipped));
        EXPECT_FALSE(zipped) << "resting, message " << i;
    }
    bool zipped = false;
    ASSERT_TRUE(exchange(Text(4096, 99), "", &zipped));
    EXPECT_TRUE(zipped) << "the retry after the rest";
}

TEST_F(NodeLink, UnderABacklogOnlyALinkThatBacksUpGetsCompressedFrames) {
    // Link a is not read for a while and both its socket buffers are small, so one long
    // message holds the dispatch task; link b keeps up.
    CRawNode a(port_, 1);
    const uint32_t nodeA = CompressingNode(a, 1);
    ASSERT_NE(nodeA, 0u);
    CRawNode b(port_);
    const uint32_t nodeB = CompressingNode(b, 2);
    ASSERT_NE(nodeB, 0u);
    {
        CNodePool& pool = JovNodePool();
        std::lock_guard<std::mutex> guard(pool.lock);
        const int small = 1;  // the least the system allows
        ASSERT_EQ(
            setsockopt(pool.At(nodeA).sock.Get(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small)), 0);
    }

    // The hold: a heartbeat (never compressed) longer than both buffers.
    const std::string fill = Noise(JOV_MAX_MSG_LEN, 5);
    ASSERT_EQ(JovPost(JOV_NODEMAN_IID, JOV_NETBRAECHO, fill.data(), JOV_MAX_MSG_LEN, nodeA,
                      JOV_NODEMAN_IID, 0, 2000),
              JOV_POST_OK);
    ASSERT_TRUE(WaitFor([] { return DispatchWaiting() == 0; }));
    // Queued behind it: text for both links, in one backlog.
    constexpr int kEach = 10;
    auto content = [](int i) { return Text(8192, static_cast<uint32_t>(i) * 1000); };
    for (int i = 0; i < kEach; ++i) {
        ASSERT_EQ(JovPost(MAKEIID(99, 1), static_cast<uint16_t>(2000 + i), content(i).data(), 8192,
                          nodeB, 0, 0, 2000),
                  JOV_POST_OK);
    }
    for (int i = 0; i < kEach; ++i) {
        ASSERT_EQ(JovPost(MAKEIID(99, 1), static_cast<uint16_t>(3000 + i), content(i).data(), 8192,
                          nodeA, 0, 0, 2000),
                  JOV_POST_OK);
    }
    ASSERT_TRUE(WaitFor([] { return DispatchWaiting() == 2 * kEach; }))
        << "the dispatch task is held by link a";

    std::vector<TFrame> fromA;
    std::thread readA([&] {
        TFrame f;
        while (fromA.size() < 1 + kEach && a.ReadFrame(&f)) {
            fromA.push_back(f);
        }
    });
    std::vector<TFrame> fromB;
    TFrame f;
    while (fromB.size() < kEach && b.ReadFrame(&f)) {
        fromB.push_back(f);
    }
    readA.join();

    ASSERT_EQ(fromB.size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(fromB[i].event, 2000 + i) << "link b keeps up: frame " << i << " as it is";
        EXPECT_TRUE(fromB[i].body == content(i)) << i;
    }
    ASSERT_EQ(fromA.size(), static_cast<size_t>(1 + kEach));
    EXPECT_EQ(fromA[0].event, JOV_NETBRAECHO);
    EXPECT_TRUE(fromA[0].body == fill);
    EXPECT_EQ(fromA[1].event, JOV_COMPRESS_MSG) << "link a is the bottleneck";
    for (int i = 0; i < kEach; ++i) {
        TPlainFrame plain;
        ASSERT_TRUE(ExpandFrame(fromA[1 + i], &plain)) << i;
        EXPECT_EQ(plain.event, 3000 + i);
        EXPECT_TRUE(plain.content == content(i)) << i;
    }
}

TEST_F(NodeLink, AnEarlierPeerThatCompressesEverythingIsUnderstood) {
    CRawNode raw(port_);
    ASSERT_NE(CompressingNode(raw, 1), 0u);
    ASSERT_EQ(app_->InstanceAt(2)->SetAlias("second", 6), 0u);
    struct Case {
        std::string content;
        bool byAlias;
    };
    const Case cases[] = {{Text(13, 1), false},
                          {std::string(1000, '\0'), false},
                          {Text(JOV_MAX_MSG_LEN, 2), true},
                          {Noise(20000, 3), false},
                          {"", true}};
    std::string stream;
    int zipped = 0;
    for (const Case& c : cases) {
        TFrame f = ToApp(c.byAlias ? CInstance::BY_ALIAS : 1, c.content);
        if (c.byAlias) {
            f.aliasLen = 6;
            f.body += "second";
        }
        CompressLikeEveryPeer(&f);
        zipped += f.event == JOV_COMPRESS_MSG ? 1 : 0;
        stream += f.Bytes();
    }
    EXPECT_EQ(zipped, 2);
    ASSERT_TRUE(raw.Send(stream));
    ASSERT_TRUE(app_->WaitCount(std::size(cases)));
    const auto got = app_->Received();
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(got[i].wEvent, kEvData) << i;
        EXPECT_EQ(got[i].wInsId, cases[i].byAlias ? 2 : 1) << i;
        EXPECT_TRUE(got[i].content == cases[i].content) << i;
    }
}

TEST_F(NodeLink, HostileFramesDeleteTheNodeAndServingGoesOn) {
    struct Case {
        const char* what;
        std::string bytes;
        bool closeAfter;
    };
    TFrame tooLong = ToApp(1, "");
    tooLong.length = 40000;
    TFrame expandsTooFar = ToApp(1, std::string("\x10\x00\x40\x9c", 4) + "zzzz", JOV_COMPRESS_MSG);
    TFrame prefixOnly = ToApp(1, "ab", JOV_COMPRESS_MSG);
    TFrame cut = ToApp(1, std::string(100, 'c'));
    const Case cases[] = {
        {"length 40000", tooLong.Bytes(), false},
        {"expanded length 40000", expandsTooFar.Bytes(), false},
        {"compressed without its prefix", prefixOnly.Bytes(), false},
        {"closed in the middle of a body", cut.Bytes().substr(0, 60), true},
        {"closed in the middle of a header", cut.Bytes().substr(0, 20), true},
    };
    for (const Case& c : cases) {
        const uint32_t before = jov::NodeDiscStats().dwByRecvFail;
        CRawNode raw(port_);
        ASSERT_TRUE(WaitNodes(1)) << c.what;
        const uint32_t node = NewestNode();
        ASSERT_EQ(JovNodeDiscCBReg(node, kApp, 2), 0u);
        app_->ClearReceived();
        ASSERT_TRUE(raw.Send(c.bytes)) << c.what;
        if (c.closeAfter) {
            raw.Close();
        } else {
            EXPECT_TRUE(raw.WaitClosed()) << c.what;
        }
        ASSERT_TRUE(app_->WaitCount(1)) << c.what;
        const TRecv r = app_->Received()[0];
        EXPECT_EQ(r.wEvent, JOV_DISCONNECT) << c.what;
        EXPECT_EQ(r.wInsId, 2) << c.what;
        EXPECT_EQ(NodeIdIn(r), node) << c.what;
        EXPECT_EQ(JovIsValidTcpNode(node), 0) << c.what;
        EXPECT_EQ(jov::NodeDiscStats().dwByRecvFail, before + 1) << c.what;
        app_->ClearReceived();
        ExpectStillServing();
        ASSERT_TRUE(WaitNodes(0));
    }
}

TEST_F(NodeLink, AReplyIsTakenOnlyFromTheNodeTheSendWentTo) {
    CRawNode a(port_);
    ASSERT_TRUE(WaitNodes(1));
    const uint32_t nodeA = NewestNode();
    CRawNode b(port_);
    ASSERT_TRUE(WaitNodes(2));

    TFrame stray;
    stray.type = JOV_MSG_GLOBAL_REPLY;
    stray.event = JOV_REPLY_EVENT;
    stray.reserved = 1;
    stray.length = 5;
    stray.body = "stray";
    ASSERT_TRUE(b.Send(stray.Bytes()));  // nobody waits: dropped

    char reply[64] = {};
    uint16_t replyLen = 0;
    auto send = std::async(std::launch::async, [&] {
        return JovSend(MAKEIID(60, 1), 700, "ask", 3, nodeA, 0, 0, reply, sizeof(reply), &replyLen,
                       10000);
    });
    TFrame request;
    ASSERT_TRUE(a.ReadEvent(700, &request));
    EXPECT_EQ(request.type, JOV_MSG_GLOBAL_SEND);

    TFrame answer = stray;
    answer.reserved = request.reserved;
    answer.body = "wrong";
    ASSERT_TRUE(b.Send(answer.Bytes()));  // right sequence, wrong node
    ASSERT_TRUE(b.Send(ToApp(1, "after b").Bytes()));
    ASSERT_TRUE(app_->WaitCount(1));  // b's reply has been handled by now

    TFrame old = answer;
    old.reserved = static_cast<uint16_t>(request.reserved + 1);
    old.body = "other";
    answer.body = "right";
    ASSERT_TRUE(a.Send(old.Bytes() + answer.Bytes()));
    ASSERT_EQ(send.get(), 0u);
    EXPECT_EQ(std::string(reply, replyLen), "right");
    EXPECT_EQ(JovIsValidTcpNode(nodeA), 1) << "a stray reply does not cost the node";
}

TEST_F(NodeLink, DisconnectCallbackRegistration) {
    CRawNode raw(port_);
    ASSERT_TRUE(WaitNodes(1));
    const uint32_t node = NewestNode();
    struct Case {
        uint32_t node;
        uint16_t app;
        uint32_t result;
    };
    for (const Case& c : {Case{0, kApp, 8}, {513, kApp, 8}, {node, 0, 8}, {node, 513, 8}}) {
        EXPECT_EQ(JovNodeDiscCBReg(c.node, c.app, 1), c.result) << c.node << " " << c.app;
        EXPECT_EQ(JovNodeDiscCBRegQ(c.node, c.app, 1), c.result) << c.node << " " << c.app;
    }
    for (uint16_t ins = 100; ins < 131; ++ins) {
        ASSERT_EQ(JovNodeDiscCBRegQ(node, kApp, ins), 0u) << ins;
    }
    EXPECT_EQ(JovNodeDiscCBRegQ(node, kApp, 131), 1u) << "31 at most";
    EXPECT_TRUE(ScreenShowsLine("Jov: Callback instance number has reached maximum.\n"));
    // Registering alone replaces the list; adding one already there is refused.
    ASSERT_EQ(JovNodeDiscCBReg(node, kApp, 1), 0u);
    EXPECT_EQ(JovNodeDiscCBRegQ(node, kApp, 1), 1u);
    ASSERT_EQ(JovNodeDiscCBRegQ(node, kApp, 2), 0u);

    ASSERT_EQ(JovDisconnectTcpNode(node), 1);
    ASSERT_TRUE(app_->WaitCount(2));
    for (const TRecv& r : app_->Received()) {
        EXPECT_EQ(r.wEvent, JOV_DISCONNECT);
        EXPECT_EQ(NodeIdIn(r), node);
    }
    EXPECT_EQ(jov::NodeDiscStats().dwByApp, 1u);
    EXPECT_TRUE(ScreenShowsLine("[jov]: node(" + std::to_string(node) + ") discon.reason is 4.\n"));

    // A node that is gone is reported at once.
    app_->ClearReceived();
    EXPECT_EQ(JovNodeDiscCBReg(node, kApp, 1), 7u);
    EXPECT_EQ(JovNodeDiscCBRegQ(node, kApp, 2), 7u);
    ASSERT_TRUE(app_->WaitCount(2));
    EXPECT_EQ(app_->Received()[0].wEvent, JOV_DISCONNECT);
}

TEST_F(NodeLink, HeartbeatKeepsAnsweringNodesAndDeletesSilentOnes) {
    // Two connections of this process to itself; on the second the accepting side stops
    // answering heartbeats. A heartbeat every ten ticks (a second) gives each answer that long
    // to come back, however busy the machine; two unanswered ones delete a node.
    uint32_t local = 0;
    const uint32_t kept = JovConnectTcpNode(Loopback(), port_, 10, 2, 2000, &local);
    ASSERT_NE(kept, 0u);
    EXPECT_EQ(local, Loopback());
    ASSERT_TRUE(WaitNodes(2));
    const uint32_t keptPeer = AcceptedSideOf(kept);
    const uint32_t silent = JovConnectTcpNode(Loopback(), port_, 10, 2, 2000, nullptr);
    ASSERT_NE(silent, 0u);
    ASSERT_TRUE(WaitNodes(4));
    const uint32_t silentPeer = AcceptedSideOf(silent);
    ASSERT_NE(keptPeer, 0u);
    ASSERT_NE(silentPeer, 0u);
    ASSERT_EQ(JovDisableNodeCheck(silentPeer), 1);
    EXPECT_EQ(JovIsNodeCheckEnable(silentPeer), 0);
    EXPECT_EQ(JovIsNodeCheckEnable(kept), 1);
    ASSERT_EQ(JovNodeDiscCBReg(silent, kApp, 1), 0u);

    ASSERT_TRUE(app_->WaitCount(1));
    EXPECT_EQ(NodeIdIn(app_->Received()[0]), silent);
    EXPECT_EQ(JovIsValidTcpNode(silent), 0);
    EXPECT_EQ(jov::NodeDiscStats().dwByEcho, 1u);
    EXPECT_EQ(JovIsValidTcpNode(kept), 1) << "answered heartbeats keep a node";
    EXPECT_EQ(JovIsValidTcpNode(keptPeer), 1);
    // The accepting side of the deleted node sees its connection close.
    ASSERT_TRUE(WaitFor([&] { return JovIsValidTcpNode(silentPeer) == 0; }));
    EXPECT_EQ(jov::NodeDiscStats().dwByRecvFail, 1u);

    // Both sides agreed on compression.
    ASSERT_TRUE(
        WaitFor([&] { return jov::NodeCompressOn(kept) && jov::NodeCompressOn(keptPeer); }));
    EXPECT_EQ(JovNodeLastIpGet(silent), Loopback());
    EXPECT_EQ(JovNodeIpGet(silent), 0u);
}

TEST_F(NodeLink, AddressesPingAndTheNodeListing) {
    uint32_t local = 0;
    const uint32_t node = JovConnectTcpNode(Loopback(), port_, 0, 0, 0, &local);
    ASSERT_NE(node, 0u);
    TJovNodeAddr addr{};
    ASSERT_EQ(JovGetNodeAddr(node, &addr), 1);
    EXPECT_EQ(uint32_t{addr.dwPeerIp}, Loopback());  // a copy: the packed field is unaligned
    EXPECT_EQ(addr.wPeerPort, port_);
    EXPECT_EQ(addr.dwLocalIp, local);
    EXPECT_NE(addr.wLocalPort, 0);
    EXPECT_EQ(JovNodeIpGet(node), Loopback());
    EXPECT_EQ(JovNodeLocalIpGet(node), Loopback());
    EXPECT_EQ(JovGetNodeAddr(node + 100, &addr), 0);
    EXPECT_EQ(JovSetHBParam(node, 5, 3), 1);
    EXPECT_EQ(JovSetHBParam(node + 100, 5, 3), 0);

    JovNodeConnTest(node);
    EXPECT_TRUE(ScreenShowsLine("Jov: received ping ack message from node " + std::to_string(node) +
                                " (127.0.0.1)\n"));
    JovNodeConnTest(300);
    EXPECT_TRUE(ScreenShowsLine("Jov: this node is not an actived node!\n"));
    JovNodeConnTest(600);
    EXPECT_TRUE(ScreenShowsLine("Jov: this node is not exist, test all!\n"));

    screen_.Clear();
    JovNodeShow();
    JovDispatchShow();
    const std::string text = Screen();
    EXPECT_NE(text.find("node=" + std::to_string(node) + ",sock="), std::string::npos) << text;
    EXPECT_NE(text.find("peerAddr(127.0.0.1@" + std::to_string(port_) + ")\n"), std::string::npos);
    EXPECT_NE(text.find("Total node num listed is 2\n"), std::string::npos);
    EXPECT_NE(text.find("maxMsgWaiting 1024\n"), std::string::npos);
}

TEST_F(NodeLink, StatusBlockComesEveryPeriodWithListingsWhenAskedFor) {
    jov::TNodeSettings s = jov::NodeSettings();
    s.dwStatusTicks = 2;
    jov::SetNodeSettings(s);
    EXPECT_TRUE(ScreenShowsLine("Jov version: COMPRESS VYKV7 JOV_20151124  compile time: "));
    EXPECT_EQ(Screen().find("print CNodePool info:\n"), std::string::npos);
    EXPECT_EQ(JovStatusMsgOutSet(1), 1);
    EXPECT_TRUE(ScreenShowsLine("print CNodePool info:\n"));
    EXPECT_TRUE(ScreenShowsLine("print CDispatchPool state:\n"));
    JovStatusMsgOutSet(0);
}

}  // namespace
