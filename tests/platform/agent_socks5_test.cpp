// The self-test agent of a second process reached through a real SOCKS5 proxy (microsocks on
// loopback, user name and password): the node to the peer's node server is made through the
// proxy, and the message test runs across it in every send mode. The agent's own sender always
// connects its own node, so the tester application here plays the sending side over the proxied
// node, in the same eight forms and with the same length sequence; the peer's server instance
// checks, counts and echoes what arrives.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "agent_fixtures.h"
#include "jov/jovsocks5.h"
#include "microsocks_proxy.h"

namespace {

using namespace agenttest;

constexpr uint16_t kSendEvent = 701;
constexpr uint32_t kExchangeFailed = 0xFFFFFFFFu;
constexpr uint16_t kSendTimeoutMs = 5000;
const char* const kUser = "agent-tester";
const char* const kPassword = "agent-pw-7";

JovSock5ProxyParam UserPasswordParam(uint16_t proxyPort, const char* user, const char* password) {
    JovSock5ProxyParam p{};
    p.dwProxyIp = Loopback();
    p.wProxyPort = proxyPort;
    p.byMethodNum = 1;
    p.abyMethods[0] = JOV_SOCK5_METHOD_USER_PASSWORD;
    std::strncpy(p.achUserName, user, JOV_SOCK5_MAX_NAME_LEN);
    std::strncpy(p.achPassword, password, JOV_SOCK5_MAX_PASSWORD_LEN);
    return p;
}

// The content lengths of a message test in sending order: first, first + 1, ..., last, first...
std::vector<uint16_t> Lengths(const TMsgTest& rec) {
    std::vector<uint16_t> lengths;
    uint32_t len = rec.firstLen;
    for (uint32_t i = 0; i < rec.rounds * rec.perRound; ++i) {
        lengths.push_back(static_cast<uint16_t>(len));
        len = len + 1 > rec.lastLen ? rec.firstLen : len + 1;
    }
    return lengths;
}

class AgentSocks5Test : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        ASSERT_GT(peer_.Pid(), 0);
        ASSERT_NE(peer_.Port(), 0) << "the peer did not start";
        ASSERT_TRUE(proxytest::CMicrosocks::Installed())
            << "microsocks is installed by scripts/setup";
        ASSERT_TRUE(proxy_.Start(kUser, kPassword));
        const JovSock5ProxyParam p = UserPasswordParam(proxy_.Port(), kUser, kPassword);
        node_ =
            JovConnectTcpNodeThroughSock5Proxy(&p, Loopback(), peer_.Port(), 0, 0, 5000, nullptr);
        ASSERT_NE(node_, 0u);
        ASSERT_NE(node_, kExchangeFailed);
        ASSERT_TRUE(WaitFor([this] { return jov::NodeCompressOn(node_) == 1; }));
    }
    void TearDown() override {
        peer_.Stop();
        proxy_.Stop();
        AgentTest::TearDown();
    }

    // The tester's instance sends test data of the given lengths to the target in one send mode,
    // as the sending agent does; the results of the sends.
    std::vector<uint32_t> SendTestData(uint8_t mode, uint32_t target, const std::string& alias,
                                       const std::string& pattern,
                                       const std::vector<uint16_t>& lengths) {
        auto result = std::make_shared<std::promise<std::vector<uint32_t>>>();
        auto future = result->get_future();
        const uint32_t node = node_;
        tester_->SetHook([=](CTestInst& inst, CMessage* msg) {
            if (msg->event != kSendEvent) {
                return;
            }
            const uint32_t self = MAKEIID(inst.GetAppID(), inst.GetInsID());
            const auto* name = alias.data();
            const auto nameLen = static_cast<uint8_t>(alias.size());
            const uint16_t app = GETAPP(target);
            const uint16_t ev = JOV_AGT_EV_DATA;
            std::vector<uint32_t> results;
            for (uint16_t len : lengths) {
                const char* data = pattern.data();
                uint32_t r = JOV_SEND_ERROR;
                switch (mode) {
                    case JOV_AGT_MODE_JOVPOST:
                        r = JovPost(target, ev, data, len, node, self, 0, 2000);
                        break;
                    case JOV_AGT_MODE_JOVPOST_ALIAS:
                        r = JovPostByAlias(name, nameLen, app, ev, data, len, node, self, 0);
                        break;
                    case JOV_AGT_MODE_JOVSEND:
                        r = JovSend(target, ev, data, len, node, self, 0, nullptr, 0, nullptr,
                                    kSendTimeoutMs);
                        break;
                    case JOV_AGT_MODE_JOVSEND_ALIAS:
                        r = JovSendByAlias(name, nameLen, app, ev, data, len, node, self, 0,
                                           nullptr, 0, nullptr, kSendTimeoutMs);
                        break;
                    case JOV_AGT_MODE_INSTPOST:
                        r = inst.post(target, ev, data, len, node);
                        break;
                    case JOV_AGT_MODE_INSTPOST_ALIAS:
                        r = inst.post(name, nameLen, app, ev, data, len, node);
                        break;
                    case JOV_AGT_MODE_INSTSEND:
                        r = inst.send(target, ev, data, len, node, nullptr, 0, nullptr,
                                      kSendTimeoutMs);
                        break;
                    case JOV_AGT_MODE_INSTSEND_ALIAS:
                        r = inst.send(name, nameLen, app, ev, data, len, node, nullptr, 0, nullptr,
                                      kSendTimeoutMs);
                        break;
                    default:
                        break;
                }
                results.push_back(r);
            }
            result->set_value(results);
        });
        EXPECT_EQ(PostTo(kTesterApp, 1, kSendEvent), JOV_POST_OK);
        if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            ADD_FAILURE() << "the tester did not finish sending";
            return {};
        }
        return future.get();
    }

    // The echoes the tester received so far, in order.
    std::vector<TRecv> Echoes() const {
        std::vector<TRecv> echoes;
        for (const TRecv& r : tester_->Received()) {
            if (r.wEvent == JOV_AGT_EV_ECHO) {
                echoes.push_back(r);
            }
        }
        return echoes;
    }

    nodetest::CPeerProcess peer_{std::vector<std::string>{}};
    proxytest::CMicrosocks proxy_;
    uint32_t node_ = 0;
};

TEST_F(AgentSocks5Test, MessageTestRunsInEverySendModeThroughTheProxy) {
    std::mt19937 random(7);
    std::string pattern(JOV_AGT_MAX_PATTERN_LEN, '\0');
    for (char& c : pattern) {
        c = static_cast<char>(random());
    }
    struct TRange {
        uint16_t first;
        uint16_t last;
    };
    const TRange ranges[] = {{0, 3}, {10, 12}, {32760, 32768}};
    for (uint8_t mode = 0; mode < 8; ++mode) {
        for (const TRange& range : ranges) {
            SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", lengths "
                                            << range.first << ".." << range.last);
            const uint16_t ins = static_cast<uint16_t>(mode + 1);
            const uint32_t server = MAKEIID(kSrv, ins);
            TMsgTest rec;
            rec.targetId = server;
            rec.alias = Alias("svrInst%d", ins);
            rec.mode = mode;
            rec.rounds = 2;
            rec.perRound = 5;
            rec.firstLen = range.first;
            rec.lastLen = range.last;
            rec.patternLen = JOV_AGT_MAX_PATTERN_LEN;

            const TReply begin = Ask(server, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_MSG), node_);
            ASSERT_EQ(begin.data.size(), 28u) << testing::PrintToString(begin.data);
            EXPECT_EQ(Be32At(begin.data, 0), server);
            PrepareReceiver(server, rec, node_);
            ASSERT_EQ(Ask(server, JOV_AGT_EV_PATTERN, pattern, node_).result, 0u);

            tester_->ClearReceived();
            const std::vector<uint16_t> lengths = Lengths(rec);
            EXPECT_EQ(SendTestData(mode, server, rec.alias, pattern, lengths),
                      std::vector<uint32_t>(lengths.size(), 0u));

            const uint32_t bytes = rec.TotalBytes();
            const TCounters s = WaitCounters(
                server, [](const TCounters& t) { return t[kReceived] == 10; }, node_);
            EXPECT_EQ(s[kBytesReceived], bytes);
            EXPECT_EQ(s[kLenMismatch], 0u);
            EXPECT_EQ(s[kContentMismatch], 0u);
            EXPECT_EQ(s[kAttempted], 0u);

            // Every message comes back whole and in order over the same proxied node.
            ASSERT_TRUE(WaitFor([&] { return Echoes().size() >= lengths.size(); }));
            const std::vector<TRecv> echoes = Echoes();
            ASSERT_EQ(echoes.size(), lengths.size());
            for (size_t i = 0; i < echoes.size(); ++i) {
                EXPECT_EQ(echoes[i].dwSrcId, server) << i;
                EXPECT_EQ(echoes[i].content.size(), lengths[i]) << i;
                EXPECT_TRUE(echoes[i].content == pattern.substr(0, lengths[i])) << i;
            }
        }
    }

    // The end of a message test makes the target drop the sender's node: the proxied one.
    const uint32_t server = MAKEIID(kSrv, 1);
    ASSERT_EQ(JovPost(server, JOV_AGT_EV_END, nullptr, 0, node_, MAKEIID(kTesterApp, 1), 0, 2000),
              JOV_POST_OK);
    EXPECT_TRUE(WaitFor([this] { return !JovIsValidTcpNode(node_); }));
}

TEST_F(AgentSocks5Test, WrongProxyCredentialsGiveNoNode) {
    struct TCase {
        const char* what;
        const char* user;
        const char* password;
    };
    const TCase cases[] = {
        {"wrong password", kUser, "not-the-password"},
        {"unknown user", "somebody-else", kPassword},
        {"empty user and password", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        screen_.Clear();
        const JovSock5ProxyParam p = UserPasswordParam(proxy_.Port(), c.user, c.password);
        EXPECT_EQ(
            JovConnectTcpNodeThroughSock5Proxy(&p, Loopback(), peer_.Port(), 0, 0, 5000, nullptr),
            0u);
        for (const char* secret : {kPassword, c.password}) {
            if (*secret != '\0') {
                EXPECT_EQ(Screen().find(secret), std::string::npos) << "a password is never logged";
            }
        }
    }
    // The node made with the right credentials is the only one, and still reaches the agent.
    for (uint32_t node = 1; node <= JOV_MAX_NODE_NUM; ++node) {
        if (node != node_) {
            ASSERT_FALSE(JovIsValidTcpNode(node)) << node;
        }
    }
    const uint32_t server = MAKEIID(kSrv, 2);
    const TReply begin = Ask(server, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_MSG), node_);
    ASSERT_EQ(begin.data.size(), 28u);
    EXPECT_EQ(Be32At(begin.data, 0), server);
}

}  // namespace
