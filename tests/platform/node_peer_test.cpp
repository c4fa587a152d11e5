// Messages between two processes over a node, and what becomes of the node when the other
// process stops or dies. The other process is node_peer (echo application 60).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <string>

#include "app_fixtures.h"
#include "jov/jovnode.h"
#include "node_fixtures.h"

namespace {

using nodetest::CPeerProcess;
using nodetest::Loopback;
using nodetest::WaitFor;

constexpr uint16_t kApp = 42;
constexpr uint16_t kEcho = 60;
constexpr uint16_t kEvEcho = 500;

class NodePeer : public AppFixture {
protected:
    void SetUp() override {
        jov::TNodeSettings s;
        s.dwTickMs = 100;
        jov::SetNodeSettings(s);
        AppFixture::SetUp();
        app_ = &MakeApp<4>(kApp, "peerTest", 256);
        ASSERT_GT(peer_.Pid(), 0);
        ASSERT_NE(peer_.Port(), 0) << "the peer did not start";
    }
    void TearDown() override {
        peer_.Stop();
        AppFixture::TearDown();
    }

    // Connects with the heartbeat given and waits until both sides agreed on compression.
    uint32_t Connect(uint16_t hbInterval, uint8_t hbTries) {
        const uint32_t node =
            JovConnectTcpNode(Loopback(), peer_.Port(), hbInterval, hbTries, 5000, nullptr);
        EXPECT_NE(node, 0u);
        EXPECT_TRUE(WaitFor([node] { return jov::NodeCompressOn(node) == 1; }));
        return node;
    }

    // The peer runs no heartbeat of its own: on a busy machine it could otherwise delete the
    // node first, which this side sees as a receive failure.
    CPeerProcess peer_{{"--tick-ms", "100", "--accept-hb", "0"}};
    CTestApp<4>* app_ = nullptr;
};

uint32_t NodeIdIn(const TRecv& r) {
    uint32_t node = 0;
    if (r.content.size() == sizeof(node)) {
        std::memcpy(&node, r.content.data(), sizeof(node));
    }
    return node;
}

// Contents of every kind: short ones that are never compressed, compressible ones and ones
// zlib cannot shrink, up to the largest message.
std::vector<std::string> Contents() {
    std::vector<std::string> out;
    uint32_t x = 7;
    for (size_t len : {1u, 3u, 4u, 5u, 64u, 1000u, 4096u, 16384u, 32767u, 32768u}) {
        std::string zeros(len, '\0');
        std::string noise(len, ' ');
        for (char& c : noise) {
            x = x * 1103515245 + 12345;
            c = static_cast<char>(x >> 24);
        }
        out.push_back(zeros);
        out.push_back(noise);
    }
    return out;
}

TEST_F(NodePeer, MessagesOfEveryLengthCrossBothWays) {
    const uint32_t node = Connect(0, 0);
    const std::vector<std::string> contents = Contents();
    for (size_t i = 0; i < contents.size(); ++i) {
        const std::string& c = contents[i];
        ASSERT_EQ(JovPost(MAKEIID(kEcho, 1), kEvEcho, c.data(), static_cast<uint16_t>(c.size()),
                          node, MAKEIID(kApp, 1), 0, 2000),
                  JOV_POST_OK)
            << c.size();
    }
    ASSERT_TRUE(app_->WaitCount(contents.size()));
    const auto got = app_->Received();
    for (size_t i = 0; i < contents.size(); ++i) {
        EXPECT_EQ(got[i].wEvent, kEvEcho + 1) << i;
        EXPECT_EQ(got[i].wInsId, 1) << i;
        EXPECT_EQ(got[i].dwSrcId, MAKEIID(kEcho, 1)) << i;
        EXPECT_TRUE(got[i].content == contents[i])
            << "content " << i << " of " << contents[i].size() << " bytes";
    }

    // Synchronous sends over the node take their replies from it.
    for (const std::string& c : {std::string(), std::string("ask"), std::string(32768, 'r')}) {
        std::string reply(32768, '\0');
        uint16_t len = 0xFFFF;
        ASSERT_EQ(JovSend(MAKEIID(kEcho, 2), kEvEcho, c.data(), static_cast<uint16_t>(c.size()),
                          node, 0, 0, reply.data(), 32768, &len, 10000),
                  JOV_SEND_OK)
            << c.size();
        EXPECT_EQ(len, c.size());
        EXPECT_TRUE(reply.substr(0, len) == c) << c.size();
    }
}

TEST_F(NodePeer, AnInstanceSendsToAnInstanceOfTheOtherProcess) {
    const uint32_t node = Connect(0, 0);
    // Long and repetitive, so the reply crosses the node compressed and must arrive expanded.
    const std::string question = std::string(300, 'q') + "?";
    uint32_t result = 99;
    std::string reply;
    app_->SetHook([&](CTestInst& inst, CMessage* msg) {
        if (msg->event != 600) {
            return;
        }
        char buf[512] = {};
        uint16_t len = 0;
        result =
            inst.send(MAKEIID(kEcho, 3), kEvEcho, question.data(),
                      static_cast<uint16_t>(question.size()), node, buf, sizeof(buf), &len, 5000);
        reply.assign(buf, len);
    });
    ASSERT_EQ(PostTo(kApp, 1, 600), JOV_POST_OK);
    ASSERT_EQ(PostTo(kApp, 2, 601), JOV_POST_OK);  // parked while instance 1 waits
    ASSERT_TRUE(app_->WaitCount(2));
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(reply, question);
    EXPECT_EQ(app_->Received()[1].wEvent, 601);
}

TEST_F(NodePeer, AStoppedPeerIsDeletedByTheHeartbeat) {
    // The heartbeat starts once the instance to tell is registered: a peer slow to answer
    // before that would otherwise leave nothing to register.
    const uint32_t node = Connect(0, 0);
    ASSERT_EQ(JovNodeDiscCBReg(node, kApp, 3), 0u);
    ASSERT_EQ(JovSetHBParam(node, 2, 2), 1);
    peer_.Signal(SIGSTOP);
    ASSERT_TRUE(app_->WaitCount(1));
    const TRecv r = app_->Received()[0];
    EXPECT_EQ(r.wEvent, JOV_DISCONNECT);
    EXPECT_EQ(r.wInsId, 3);
    EXPECT_EQ(NodeIdIn(r), node);
    EXPECT_EQ(JovIsValidTcpNode(node), 0);
    const jov::TNodeDiscStats s = jov::NodeDiscStats();
    EXPECT_EQ(s.dwByEcho, 1u);
    EXPECT_EQ(s.dwTotal, 1u);
    peer_.Signal(SIGCONT);
}

// JOV_QUIT from this process, plain or compressed, ends neither the other process's node
// manager nor its applications.
TEST_F(NodePeer, AQuitFromThisNodeEndsNothingInTheOtherProcess) {
    const uint32_t node = Connect(0, 0);
    const std::string compressible(1000, '\0');
    for (uint32_t dst : {JOV_NODEMAN_IID, MAKEIID(kEcho, 0)}) {
        ASSERT_EQ(JovPost(dst, JOV_QUIT, nullptr, 0, node, MAKEIID(kApp, 1), 0, 2000), JOV_POST_OK);
        ASSERT_EQ(
            JovPost(dst, JOV_QUIT, compressible.data(), static_cast<uint16_t>(compressible.size()),
                    node, MAKEIID(kApp, 1), 0, 2000),
            JOV_POST_OK);
    }
    // The echo application answers, and the node manager answers a ping.
    ASSERT_EQ(JovPost(MAKEIID(kEcho, 1), kEvEcho, "alive", 5, node, MAKEIID(kApp, 1), 0, 2000),
              JOV_POST_OK);
    ASSERT_TRUE(app_->WaitCount(1));
    EXPECT_EQ(app_->Received()[0].content, "alive");
    JovNodeConnTest(node);
    EXPECT_TRUE(WaitFor([&] {
        return Screen().find("Jov: received ping ack message from node " + std::to_string(node)) !=
               std::string::npos;
    })) << Screen();
    EXPECT_EQ(JovIsValidTcpNode(node), 1);
}

TEST_F(NodePeer, AKilledPeerIsDeletedAsAReceiveFailure) {
    const uint32_t node = Connect(0, 0);
    ASSERT_EQ(JovNodeDiscCBReg(node, kApp, 1), 0u);
    ASSERT_EQ(JovNodeDiscCBRegQ(node, kApp, 2), 0u);
    peer_.Signal(SIGKILL);
    ASSERT_TRUE(app_->WaitCount(2));
    for (const TRecv& r : app_->Received()) {
        EXPECT_EQ(r.wEvent, JOV_DISCONNECT);
        EXPECT_EQ(NodeIdIn(r), node);
    }
    const jov::TNodeDiscStats s = jov::NodeDiscStats();
    EXPECT_EQ(s.dwByRecvFail, 1u);
    EXPECT_EQ(s.dwTotal, 1u);
    // Posting to the node that is gone fails and is counted.
    const uint32_t failed = JovCtx().dwGloFailPostNode.load();
    EXPECT_EQ(JovPost(MAKEIID(kEcho, 1), kEvEcho, "x", 1, node, 0, 0, 2000), JOV_POST_FAIL);
    EXPECT_EQ(JovCtx().dwGloFailPostNode.load(), failed + 1);
}

}  // namespace
