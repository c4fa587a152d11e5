// The self-test agent driven the way a remote tester drives it: a tester application sends the
// agent commands to the agent instances (by id or alias, locally or over a node to a second
// process that runs the agent) and checks the replies, the message counters, the timer and the
// log results.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "agent_fixtures.h"

namespace {

using namespace agenttest;

TEST_F(AgentTest, StartCreatesTheNamedApplicationsOnceAndKeepsTheNodeServer) {
    EXPECT_EQ(port_, jov::NodeServerPort());
    CApp* server = JovCtx().FindApp(kSrv);
    CApp* client = JovCtx().FindApp(kClt);
    ASSERT_NE(server, nullptr);
    ASSERT_NE(client, nullptr);
    const TASKHANDLE serverTask = server->m_hTask;

    // A second start neither makes a second node server nor restarts the applications.
    EXPECT_EQ(JovAgentStart(0), port_);
    EXPECT_EQ(JovAgentStart(static_cast<uint16_t>(port_ + 1)), port_);
    EXPECT_EQ(jov::NodeServerPort(), port_);
    EXPECT_EQ(server->m_hTask, serverTask);

    struct TCase {
        CApp* app;
        const char* name;
        const char* daemonAlias;
        const char* instFormat;
    };
    for (const TCase& c : {TCase{server, "JovTestServer", "JovServerDaemon", "svrInst%d"},
                           TCase{client, "JovTestClient", "JovClientDaemon", "cltInst%d"}}) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.app->NameGet(), c.name);
        EXPECT_EQ(c.app->InstanceCount(), JOV_AGT_INST_NUM);
        EXPECT_EQ(c.app->AliasCapacity(), JOV_AGT_ALIAS_CAP);
        EXPECT_EQ(c.app->m_byPriority, 100);
        EXPECT_EQ(c.app->maxWaiting, 100u);
        EXPECT_EQ(c.app->fileLogLevel + c.app->scrnLogLevel, 0);
        EXPECT_EQ(c.app->fileTraceFlag + c.app->scrnTraceFlag, 0);
        CInstance* daemon = c.app->InstanceAt(CInstance::DAEMON);
        EXPECT_EQ(std::string(daemon->m_achAlias, daemon->GetAliasLen()),
                  std::string(c.daemonAlias, std::strlen(c.daemonAlias) + 1));
        for (int i = 1; i <= JOV_AGT_INST_NUM; ++i) {
            const std::string alias = Alias(c.instFormat, i);
            EXPECT_EQ(c.app->FindInstByAlias(alias.data(), static_cast<uint8_t>(alias.size())),
                      c.app->InstanceAt(static_cast<uint16_t>(i)))
                << alias;
        }
    }
    // Without its zero byte the alias names nothing.
    EXPECT_EQ(server->FindInstByAlias("svrInst3", 8), nullptr);
    EXPECT_EQ(Alias("svrInst%d", 3).size(), 9u);
}

TEST_F(AgentTest, BeginRepliesWithTheInstanceAndEntersTheTestOfItsKind) {
    struct TCase {
        uint32_t kind;
        uint32_t state;
    };
    // Kind 5 keeps the state the instance had (the timer test, from the case before).
    const TCase cases[] = {{JOV_AGT_KIND_MSG, CJovAgtIns::MSG_TEST},
                           {JOV_AGT_KIND_LOG, CJovAgtIns::LOG_TEST},
                           {JOV_AGT_KIND_TIMER, CJovAgtIns::TIMER_TEST},
                           {5, CJovAgtIns::TIMER_TEST}};
    const std::string alias = Alias("svrInst%d", 3);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.kind);
        const TReply r = Ask(MAKEIID(kSrv, 0), JOV_AGT_EV_BEGIN, Be32(c.kind), 0, alias);
        ASSERT_EQ(r.result, 0u);
        ASSERT_EQ(r.data.size(), 28u);
        EXPECT_EQ(Be32At(r.data, 0), MAKEIID(kSrv, 3));
        EXPECT_EQ(static_cast<uint8_t>(r.data[4]), alias.size());
        EXPECT_EQ(r.data.substr(5, alias.size()), alias);
        EXPECT_EQ(r.data.substr(5 + alias.size()), std::string(28 - 5 - alias.size(), '\0'));
        EXPECT_EQ(Agent(kSrv, 3).CurState(), c.state);
    }

    // JOV_DISCONNECT ends any test.
    EXPECT_EQ(PostTo(kSrv, 3, JOV_DISCONNECT, Be32(5)), JOV_POST_OK);
    EXPECT_TRUE(WaitFor([this] { return Agent(kSrv, 3).CurState() == CJovAgtIns::IDLE; }));
}

TEST_F(AgentTest, ResultsOfAClearedTestAreZeroAndUnknownKindsHaveNoData) {
    const uint32_t iid = MAKEIID(kClt, 2);
    Ask(iid, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_MSG));
    TReply r = Ask(iid, JOV_AGT_EV_RESULT, Be32(JOV_AGT_KIND_MSG));
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.data, std::string(44, '\0'));

    Ask(iid, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_TIMER));
    r = Ask(iid, JOV_AGT_EV_RESULT, Be32(JOV_AGT_KIND_TIMER));
    EXPECT_EQ(r.data, std::string(8, '\0'));

    r = Ask(iid, JOV_AGT_EV_RESULT, Be32(5));
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.data, "");
}

TEST_F(AgentTest, CommandsWithoutTheirContentAreIgnored) {
    const uint32_t iid = MAKEIID(kClt, 4);
    Ask(iid, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_MSG));
    // A test kind of two bytes: no reply, no change of state.
    TReply r = Ask(iid, JOV_AGT_EV_BEGIN, std::string("\0\7", 2));
    EXPECT_EQ(r.result, 0u);
    EXPECT_EQ(r.data, "");
    EXPECT_EQ(Agent(kClt, 4).CurState(), CJovAgtIns::MSG_TEST);
    EXPECT_EQ(Ask(iid, JOV_AGT_EV_RESULT, "").data, "");

    // A message-test record one byte short starts nothing.
    TMsgTest rec;
    rec.targetId = MAKEIID(kSrv, 4);
    EXPECT_EQ(Ask(iid, JOV_AGT_EV_START, rec.Bytes().substr(0, 67)).result, 0u);
    EXPECT_EQ(Counters(iid), TCounters{});
}

TEST_F(AgentTest, RecordsBeyondTheLimitsStartNothing) {
    struct TCase {
        const char* what;
        std::function<void(TMsgTest&)> change;
    };
    const TCase cases[] = {
        {"alias longer than its field", [](TMsgTest& t) { t.aliasLenOverride = 24; }},
        {"pattern longer than its buffer", [](TMsgTest& t) { t.patternLen = 32769; }},
        {"first length above a message", [](TMsgTest& t) { t.firstLen = 32769; }},
        {"last length above a message", [](TMsgTest& t) { t.lastLen = 65535; }},
        {"too many messages per round", [](TMsgTest& t) { t.perRound = 1001; }},
        {"too many rounds", [](TMsgTest& t) { t.rounds = 100001; }},
    };
    const uint32_t client = MAKEIID(kClt, 5);
    const uint32_t server = MAKEIID(kSrv, 5);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        PrepareReceiver(server, TMsgTest{});
        Ask(client, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_MSG));
        TMsgTest rec;
        rec.targetId = server;
        rec.alias = Alias("svrInst%d", 5);
        c.change(rec);
        EXPECT_EQ(Ask(client, JOV_AGT_EV_START, rec.Bytes()).result, 0u);
        EXPECT_EQ(Counters(client), TCounters{});
    }
    // The same record within the limits runs.
    TMsgTest rec;
    rec.targetId = server;
    rec.alias = Alias("svrInst%d", 5);
    rec.firstLen = rec.lastLen = 32768;
    rec.patternLen = 32768;
    rec.perRound = 1000;
    rec.rounds = 1;
    EXPECT_EQ(Ask(client, JOV_AGT_EV_START, rec.Bytes()).result, 0u);
    // Most of these overflow the target's mailbox, and the echoes the client's: the results are
    // asked again until the client's mailbox has room for the question.
    const TCounters c =
        WaitCounters(client, [](const TCounters& t) { return t[kAttempted] == 1000; });
    EXPECT_EQ(c[kRoundsDone], 1u);
}

TEST_F(AgentTest, EverySendModeDeliversEveryMessageWithItsLengthAndContent) {
    for (uint8_t mode = 0; mode < 8; ++mode) {
        SCOPED_TRACE(static_cast<int>(mode));
        const uint16_t ins = static_cast<uint16_t>(mode + 1);
        const uint32_t server = MAKEIID(kSrv, ins);
        const uint32_t client = MAKEIID(kClt, ins);
        TMsgTest rec;
        rec.targetId = server;
        rec.alias = Alias("svrInst%d", ins);
        rec.mode = mode;
        rec.rounds = 2;
        rec.perRound = 5;
        rec.firstLen = 10;
        rec.lastLen = 12;
        rec.patternLen = static_cast<uint16_t>(mode % 2 == 0 ? 64 : 63);
        PrepareReceiver(server, rec);
        Ask(client, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_MSG));
        ASSERT_EQ(PostTo(kClt, ins, JOV_AGT_EV_START, rec.Bytes()), JOV_POST_OK);

        // 10, 11, 12, 10, 11 | 12, 10, 11, 12, 10
        const uint32_t bytes = rec.TotalBytes();
        ASSERT_EQ(bytes, 109u);
        const TCounters c = WaitCounters(
            client, [](const TCounters& t) { return t[kRoundsDone] == 2 && t[kReceived] == 10; });
        EXPECT_EQ(c[kAttempted], 10u);
        EXPECT_EQ(c[kSent], 10u);
        EXPECT_EQ(c[kTimeouts], 0u);
        EXPECT_EQ(c[kBytesSent], bytes);
        EXPECT_EQ(c[kBytesReceived], bytes);
        EXPECT_EQ(c[kLenMismatch], 0u);
        EXPECT_EQ(c[kContentMismatch], 0u);

        const TCounters s =
            WaitCounters(server, [](const TCounters& t) { return t[kReceived] == 10; });
        EXPECT_EQ(s[kBytesReceived], bytes);
        EXPECT_EQ(s[kLenMismatch], 0u);
        EXPECT_EQ(s[kContentMismatch], 0u);
        EXPECT_EQ(s[kAttempted], 0u);
        // The end of the test leaves the target idle.
        EXPECT_TRUE(WaitFor([&] { return Agent(kSrv, ins).CurState() == CJovAgtIns::IDLE; }));
    }
}

TEST_F(AgentTest, ReceivedDataIsCheckedAgainstTheExpectedLengthAndThePattern) {
    struct TCase {
        const char* what;
        uint32_t checkLen;
        uint32_t checkContent;
        std::vector<std::string> contents;
        uint32_t lenMismatches;
        uint32_t contentMismatches;
    };
    // Record: lengths 4 to 6; pattern "abcdef".
    const TCase cases[] = {
        {"in order, wrapping", 1, 1, {"abcd", "abcde", "abcdef", "abcd"}, 0, 0},
        {"one too long", 1, 1, {"abcde"}, 1, 0},
        {"skipped length, content of the shorter", 1, 1, {"abcd", "abcdef"}, 1, 0},
        {"wrong content", 1, 1, {"abXd"}, 0, 1},
        {"wrong content beyond the expected length", 1, 1, {"abcdXf"}, 1, 0},
        {"checks off", 0, 0, {"zz", "abXd"}, 0, 0},
    };
    const uint32_t server = MAKEIID(kSrv, 6);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMsgTest rec;
        rec.firstLen = 4;
        rec.lastLen = 6;
        rec.checkLen = c.checkLen;
        rec.checkContent = c.checkContent;
        PrepareReceiver(server, rec);
        Ask(server, JOV_AGT_EV_PATTERN, "abcdef");
        uint32_t bytes = 0;
        for (const std::string& text : c.contents) {
            Ask(server, JOV_AGT_EV_ECHO, text);
            bytes += static_cast<uint32_t>(text.size());
        }
        const TCounters s = CountersNow(server);
        EXPECT_EQ(s[kReceived], c.contents.size());
        EXPECT_EQ(s[kBytesReceived], bytes);
        EXPECT_EQ(s[kLenMismatch], c.lenMismatches);
        EXPECT_EQ(s[kContentMismatch], c.contentMismatches);
    }
}

TEST_F(AgentTest, TestDataIsEchoedToItsSenderAndCounted) {
    const uint32_t server = MAKEIID(kSrv, 7);
    PrepareReceiver(server, TMsgTest{});
    tester_->ClearReceived();
    Ask(server, JOV_AGT_EV_DATA, "0123456789");
    ASSERT_TRUE(tester_->WaitCount(2));  // the ask itself, then the echo
    const TRecv echo = tester_->Received()[1];
    EXPECT_EQ(echo.wEvent, JOV_AGT_EV_ECHO);
    EXPECT_EQ(echo.dwSrcId, server);
    EXPECT_EQ(echo.content, "0123456789");
    EXPECT_EQ(CountersNow(server)[kReceived], 1u);
}

TEST_F(AgentTest, ConnectsOnlyToPeersTheNodeRulesAllow) {
    JovSetScrnLogLevel(kClt, 1);
    struct TCase {
        const char* ip;
        bool connects;
    };
    // 0.0.0.0 would reach this host too, but it is not a loopback address: the test runs here
    // without a node. 127.0.0.1 with this process's own node server port makes a real node.
    const TCase cases[] = {{"0.0.0.0", false}, {"127.0.0.1", true}};
    uint16_t ins = 8;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.ip);
        const uint32_t server = MAKEIID(kSrv, ins);
        const uint32_t client = MAKEIID(kClt, ins);
        TMsgTest rec;
        rec.targetId = server;
        rec.alias = Alias("svrInst%d", ins);
        ASSERT_EQ(inet_pton(AF_INET, c.ip, &rec.ipNet), 1);
        rec.port = port_;
        PrepareReceiver(server, rec);
        Ask(client, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_MSG));
        screen_.Clear();
        ASSERT_EQ(PostTo(kClt, ins, JOV_AGT_EV_START, rec.Bytes()), JOV_POST_OK);
        const TCounters s =
            WaitCounters(server, [](const TCounters& t) { return t[kReceived] == 5; });
        EXPECT_EQ(s[kLenMismatch] + s[kContentMismatch], 0u);
        EXPECT_EQ(CJovAgtIns::s_dwAgentNode.load() != 0, c.connects);
        EXPECT_EQ(Screen().find("JovAgent: connect to server failed.") != std::string::npos,
                  !c.connects);
        ++ins;
    }
}

TEST_F(AgentTest, LogTestReportsWhetherItsLinesWereWritten) {
    struct TCase {
        const char* what;
        uint8_t output;  // 0 file
        uint8_t scope;
        uint8_t level;
        uint8_t lineLevel;
        uint32_t lines;
        bool written;
    };
    const TCase cases[] = {
        {"library screen level above the lines", 1, 0, 10, 5, 3, true},
        {"library screen level below the lines", 1, 0, 4, 5, 3, false},
        {"application screen level above the lines", 1, 1, 10, 5, 2, true},
        {"application screen level 0", 1, 1, 0, 5, 2, false},
        {"unknown scope", 1, 2, 10, 5, 2, false},
        {"library file level above the lines", 0, 0, 10, 5, 4, true},
    };
    const uint32_t iid = MAKEIID(kSrv, 9);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(screen_.Sync());
        screen_.Clear();
        Ask(iid, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_LOG));
        TJovAgtLogTestRec rec{};
        jov::AgtPut32(rec.abyKind, JOV_AGT_KIND_LOG);
        rec.byOutput = c.output;
        rec.byFileSizeKB = 64;
        jov::AgtPut32(rec.abyFileNum, 2);
        rec.byScope = c.scope;
        jov::AgtPut32(rec.abyLines, c.lines);
        rec.byLevel = c.level;
        rec.byLineLevel = c.lineLevel;
        ASSERT_EQ(Ask(iid, JOV_AGT_EV_START, std::string(reinterpret_cast<char*>(&rec), 24)).result,
                  0u);
        if (c.written) {
            EXPECT_TRUE(WaitFor([&] {
                return Ask(iid, JOV_AGT_EV_RESULT, Be32(JOV_AGT_KIND_LOG)).data ==
                       Be32(1) + Be32(1);
            }));
        } else {
            // Nothing was queued at all, so nothing can arrive later.
            EXPECT_EQ(Ask(iid, JOV_AGT_EV_RESULT, Be32(JOV_AGT_KIND_LOG)).data, Be32(0) + Be32(1));
        }
        const std::string screen = Screen();
        size_t onScreen = 0;
        for (size_t at = screen.find("Hello, world\n"); at != std::string::npos;
             at = screen.find("Hello, world\n", at + 1)) {
            ++onScreen;
        }
        EXPECT_EQ(onScreen, c.written && c.output != 0 ? c.lines : 0u);
        if (c.output == 0) {
            std::ifstream in(dir_.Add("log/" JOV_AGT_LOG_FILE_NAME));
            std::stringstream text;
            text << in.rdbuf();
            size_t inFile = 0;
            const std::string all = text.str();
            for (size_t at = all.find("Hello, world\n"); at != std::string::npos;
                 at = all.find("Hello, world\n", at + 1)) {
                ++inFile;
            }
            EXPECT_EQ(inFile, c.lines);
        }
    }
}

// The log test sets library-wide levels: a tester on another node (here this process, through
// its own node server) may not run it; the local tester may.
TEST_F(AgentTest, ALogTestFromAnotherNodeIsRefused) {
    const uint32_t node = JovConnectTcpNode(Loopback(), port_, 0, 0, 5000, nullptr);
    ASSERT_NE(node, 0u);
    TJovAgtLogTestRec rec{};
    jov::AgtPut32(rec.abyKind, JOV_AGT_KIND_LOG);
    rec.byOutput = 1;
    rec.byScope = 0;
    jov::AgtPut32(rec.abyLines, 2);
    rec.byLevel = 3;
    rec.byLineLevel = 2;
    const std::string record(reinterpret_cast<char*>(&rec), 24);
    const uint32_t iid = MAKEIID(kSrv, 8);
    const uint8_t level = Sys().globScrnLogLevel.load();
    ASSERT_NE(level, 3);

    EXPECT_EQ(Ask(iid, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_LOG), node).data.size(), 28u);
    EXPECT_EQ(Ask(iid, JOV_AGT_EV_START, record, node).result, 0u);
    EXPECT_EQ(Sys().globScrnLogLevel.load(), level) << "the library-wide level is unchanged";
    EXPECT_TRUE(WaitFor([&] {
        return Screen().find("JovAgent: log test from node ") != std::string::npos;
    })) << Screen();
    EXPECT_EQ(Screen().find("Hello, world"), std::string::npos);

    Ask(iid, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_LOG));
    EXPECT_EQ(Ask(iid, JOV_AGT_EV_START, record).result, 0u);
    EXPECT_EQ(Sys().globScrnLogLevel.load(), 3) << "the local tester runs it";
}

TEST_F(AgentTest, TimerTestCountsExpiriesInEveryMode) {
    struct TCase {
        const char* what;
        uint8_t mode;
        uint32_t count;
        uint32_t intervalMs;
        uint32_t timers;
        uint32_t minElapsedMs;
    };
    const TCase cases[] = {
        {"repeated", JOV_AGT_TIMER_REPEATED, 5, 200, 5, 1000},
        {"many timers", JOV_AGT_TIMER_MANY, 4, 100, 4, 120},
        {"absolute", JOV_AGT_TIMER_ABSOLUTE, 1, 0, 1, 1},
        {"set and kill", JOV_AGT_TIMER_SET_KILL, 3, 200, 0, 0},
    };
    uint16_t ins = 1;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t iid = MAKEIID(kClt, ins);
        Ask(iid, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_TIMER));
        TJovAgtTimerTestRec rec{};
        jov::AgtPut32(rec.abyKind, JOV_AGT_KIND_TIMER);
        jov::AgtPut32(rec.abyCount, c.count);
        rec.byMode = c.mode;
        jov::AgtPut32(rec.abyIntervalMs, c.intervalMs);
        if (c.mode == JOV_AGT_TIMER_ABSOLUTE) {
            // Whole seconds, and a time already past sets no timer: at least two seconds for
            // the record to reach the agent, however busy the machine.
            const time_t at = std::time(nullptr) + 3;
            tm local{};
            localtime_r(&at, &local);
            const uint16_t date[] = {static_cast<uint16_t>(local.tm_year + 1900),
                                     static_cast<uint16_t>(local.tm_mon + 1),
                                     static_cast<uint16_t>(local.tm_mday),
                                     static_cast<uint16_t>(local.tm_hour),
                                     static_cast<uint16_t>(local.tm_min),
                                     static_cast<uint16_t>(local.tm_sec)};
            uint8_t* field = rec.abyYear;
            for (uint16_t v : date) {
                field[0] = static_cast<uint8_t>(v >> 8);
                field[1] = static_cast<uint8_t>(v);
                field += 2;
            }
        }
        ASSERT_EQ(
            Ask(iid, JOV_AGT_EV_START, std::string(reinterpret_cast<char*>(&rec), sizeof(rec)))
                .result,
            0u);
        std::string result;
        if (c.timers == 0) {
            // Every timer was killed inside the handler that set it.
            result = Ask(iid, JOV_AGT_EV_RESULT, Be32(JOV_AGT_KIND_TIMER)).data;
            EXPECT_EQ(Be32At(result, 0), 0u);
        } else {
            EXPECT_TRUE(WaitFor([&] {
                result = Ask(iid, JOV_AGT_EV_RESULT, Be32(JOV_AGT_KIND_TIMER)).data;
                return result.size() == 8 && Be32At(result, 0) == c.timers &&
                       Be32At(result, 4) != 0;
            }));
            EXPECT_GE(Be32At(result, 4), c.minElapsedMs);
        }
        EXPECT_EQ(Agent(kClt, ins).FindInstTimerInfo(JOV_AGT_EV_TIMER), nullptr);
        ++ins;
    }
}

TEST_F(AgentTest, TimerRecordsBeyondTheLimitsSetNoTimer) {
    struct TCase {
        uint8_t mode;
        uint32_t count;
        uint32_t intervalMs;
    };
    const TCase cases[] = {{JOV_AGT_TIMER_REPEATED, 1001, 100},
                           {JOV_AGT_TIMER_REPEATED, 5, 3600001},
                           {JOV_AGT_TIMER_SET_KILL, 1000, 200}};
    const uint32_t iid = MAKEIID(kClt, 9);
    for (const TCase& c : cases) {
        Ask(iid, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_TIMER));
        TJovAgtTimerTestRec rec{};
        jov::AgtPut32(rec.abyCount, c.count);
        rec.byMode = c.mode;
        jov::AgtPut32(rec.abyIntervalMs, c.intervalMs);
        Ask(iid, JOV_AGT_EV_START, std::string(reinterpret_cast<char*>(&rec), 16));
        EXPECT_EQ(Agent(kClt, 9).FindInstTimerInfo(JOV_AGT_EV_TIMER), nullptr) << c.count;
    }
}

// The agent of a second process, reached over a node: the local client instances run the
// message test towards the peer's server instances in every send mode, with short lengths and
// with lengths up to the largest message.
class AgentPeerTest : public AgentTest {
protected:
    void SetUp() override {
        AgentTest::SetUp();
        ASSERT_GT(peer_.Pid(), 0);
        ASSERT_NE(peer_.Port(), 0) << "the peer did not start";
        node_ = JovConnectTcpNode(Loopback(), peer_.Port(), 0, 0, 5000, nullptr);
        ASSERT_NE(node_, 0u);
        ASSERT_TRUE(WaitFor([this] { return jov::NodeCompressOn(node_) == 1; }));
    }
    void TearDown() override {
        peer_.Stop();
        AgentTest::TearDown();
    }

    nodetest::CPeerProcess peer_{std::vector<std::string>{}};
    uint32_t node_ = 0;
};

TEST_F(AgentPeerTest, MessageTestRunsInEverySendModeAcrossTheNode) {
    struct TRange {
        uint16_t first;
        uint16_t last;
    };
    const TRange ranges[] = {{0, 3}, {32760, 32768}};
    for (uint8_t mode = 0; mode < 8; ++mode) {
        for (const TRange& range : ranges) {
            SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << ", lengths "
                                            << range.first << ".." << range.last);
            const uint16_t ins = static_cast<uint16_t>(mode + 1);
            const uint32_t server = MAKEIID(kSrv, ins);
            const uint32_t client = MAKEIID(kClt, ins);
            TMsgTest rec;
            rec.targetId = server;
            rec.alias = Alias("svrInst%d", ins);
            rec.ipNet = Loopback();
            rec.port = peer_.Port();
            rec.mode = mode;
            rec.rounds = 2;
            rec.perRound = 5;
            rec.firstLen = range.first;
            rec.lastLen = range.last;
            rec.patternLen = 32768;

            const TReply begin = Ask(server, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_MSG), node_);
            ASSERT_EQ(begin.data.size(), 28u) << testing::PrintToString(begin.data);
            EXPECT_EQ(Be32At(begin.data, 0), server);
            PrepareReceiver(server, rec, node_);
            Ask(client, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_MSG));
            ASSERT_EQ(PostTo(kClt, ins, JOV_AGT_EV_START, rec.Bytes()), JOV_POST_OK);

            const uint32_t bytes = rec.TotalBytes();
            const TCounters s = WaitCounters(
                server, [](const TCounters& t) { return t[kReceived] == 10; }, node_);
            EXPECT_EQ(s[kBytesReceived], bytes);
            EXPECT_EQ(s[kLenMismatch], 0u);
            EXPECT_EQ(s[kContentMismatch], 0u);

            const TCounters c =
                WaitCounters(client, [](const TCounters& t) { return t[kRoundsDone] == 2; });
            EXPECT_EQ(c[kAttempted], 10u);
            EXPECT_EQ(c[kSent], 10u);
            EXPECT_EQ(c[kTimeouts], 0u);
            EXPECT_EQ(c[kBytesSent], bytes);
            // The echoes travel back on the node the target closes at the end of the test, so
            // the last ones may be lost with it; those that arrive are whole and in order.
            EXPECT_LE(c[kReceived], 10u);
            EXPECT_EQ(c[kLenMismatch], 0u);
            EXPECT_EQ(c[kContentMismatch], 0u);
        }
    }
}

}  // namespace
