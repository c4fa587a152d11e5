#pragma once
// Shared pieces of the self-test agent tests: the message-test record and counters in host
// terms, and a fixture whose tester application drives agent instances by command, here or over
// a node to another process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app_fixtures.h"
#include "jov/jovagent.h"
#include "jov/jovnode.h"
#include "node_fixtures.h"
#include "support/temp_dir.h"

namespace agenttest {

using nodetest::Loopback;
using nodetest::WaitFor;

constexpr uint16_t kTesterApp = 42;
constexpr uint16_t kAskEvent = 700;
constexpr uint16_t kSrv = JOV_AGT_SERVER_APP_ID;
constexpr uint16_t kClt = JOV_AGT_CLIENT_APP_ID;

inline std::string Be32(uint32_t v) {
    uint8_t b[4];
    jov::AgtPut32(b, v);
    return std::string(reinterpret_cast<char*>(b), 4);
}

inline uint32_t Be32At(const std::string& s, size_t at) {
    return jov::AgtGet32(reinterpret_cast<const uint8_t*>(s.data()) + at);
}

inline std::string Alias(const char* fmt, int i) {
    char text[32];
    std::snprintf(text, sizeof(text), fmt, i);
    return std::string(text, std::strlen(text) + 1);  // with the terminating zero
}

// A message-test record in host terms.
struct TMsgTest {
    uint32_t targetId = 0;
    std::string alias;
    uint32_t run = 1;
    uint32_t ipNet = 0;
    uint16_t port = 0;
    uint8_t mode = 0;
    uint32_t rounds = 1;
    uint16_t intervalMs = 10;
    uint16_t perRound = 5;
    uint16_t firstLen = 10;
    uint16_t lastLen = 12;
    uint32_t checkLen = 1;
    uint32_t checkContent = 1;
    uint16_t patternLen = 64;
    uint8_t aliasLenOverride = 0;  // nonzero: the alias-length byte sent instead

    std::string Bytes() const {
        TJovAgtMsgTestRec rec{};
        auto put16 = [](uint8_t* at, uint16_t v) {
            at[0] = static_cast<uint8_t>(v >> 8);
            at[1] = static_cast<uint8_t>(v);
        };
        jov::AgtPut32(rec.abyKind, JOV_AGT_KIND_MSG);
        jov::AgtPut32(rec.abyTargetId, targetId);
        rec.byTargetAliasLen =
            aliasLenOverride != 0 ? aliasLenOverride : static_cast<uint8_t>(alias.size());
        std::memcpy(rec.achTargetAlias, alias.data(),
                    std::min(alias.size(), sizeof(rec.achTargetAlias)));
        jov::AgtPut32(rec.abyRun, run);
        std::memcpy(rec.abyServerIp, &ipNet, 4);
        put16(rec.abyServerPort, port);
        rec.bySendMode = mode;
        jov::AgtPut32(rec.abyRounds, rounds);
        put16(rec.abyIntervalMs, intervalMs);
        put16(rec.abyMsgsPerRound, perRound);
        put16(rec.abyFirstLen, firstLen);
        put16(rec.abyLastLen, lastLen);
        jov::AgtPut32(rec.abyCheckLen, checkLen);
        jov::AgtPut32(rec.abyCheckContent, checkContent);
        put16(rec.abyPatternLen, patternLen);
        return std::string(reinterpret_cast<char*>(&rec), sizeof(rec));
    }
    // Bytes of all messages the test sends: lengths first, first + 1, ..., last, first, ...
    uint32_t TotalBytes() const {
        uint32_t sum = 0;
        uint32_t len = firstLen;
        for (uint32_t i = 0; i < rounds * perRound; ++i) {
            sum += len;
            len = len + 1 > lastLen ? firstLen : len + 1;
        }
        return sum;
    }
};

using TCounters = std::array<uint32_t, 11>;
enum ECounter {
    kRoundsDone,
    kAttempted,
    kSent,
    kTimeouts,
    kBytesSent,
    kSendMs,
    kReceived,
    kLenMismatch,
    kContentMismatch,
    kBytesReceived,
    kRecvMs
};

struct TReply {
    uint32_t result = 0xFFFFFFFFu;
    std::string data;
};

class AgentTest : public AppFixture {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.Path().empty());
        ASSERT_EQ(chdir(dir_.Path().c_str()), 0);
        AppFixture::SetUp();
        tester_ = &MakeApp<1>(kTesterApp, "agentTester", 256);
        port_ = JovAgentStart(0);
        ASSERT_NE(port_, 0);
    }
    void TearDown() override {
        AppFixture::TearDown();
        EXPECT_EQ(chdir("/"), 0);
    }

    static CJovAgtIns& Agent(uint16_t app, uint16_t ins) {
        return *static_cast<CJovAgtIns*>(JovCtx().FindApp(app)->InstanceAt(ins));
    }

    // The tester's instance sends one command (CInstance::send, by id or, with an alias, by
    // alias) and hands back the result and the reply.
    TReply Ask(uint32_t dstid, uint16_t event, const std::string& content, uint32_t node = 0,
               const std::string& alias = "") {
        if (node != 0) {
            return AskRemote(dstid, event, content, node);
        }
        struct TState {
            std::promise<TReply> reply;
            std::atomic<bool> done{false};
        };
        auto state = std::make_shared<TState>();
        auto future = state->reply.get_future();
        tester_->SetHook([=](CTestInst& inst, CMessage* msg) {
            if (msg->event != kAskEvent || state->done.exchange(true)) {
                return;
            }
            static uint8_t buf[JOV_MAX_MSG_LEN];
            uint16_t len = 0;
            const void* data = content.empty() ? nullptr : content.data();
            const auto size = static_cast<uint16_t>(content.size());
            const uint32_t r =
                alias.empty()
                    ? inst.send(dstid, event, data, size, node, buf, sizeof(buf), &len, 5000)
                    : inst.send(alias.data(), static_cast<uint8_t>(alias.size()), GETAPP(dstid),
                                event, data, size, node, buf, sizeof(buf), &len, 5000);
            state->reply.set_value(
                {r, std::string(reinterpret_cast<char*>(buf), std::min<size_t>(len, sizeof(buf)))});
        });
        EXPECT_EQ(PostTo(kTesterApp, 1, kAskEvent), 0u);
        if (future.wait_for(std::chrono::seconds(15)) != std::future_status::ready) {
            ADD_FAILURE() << "the tester got no answer to event " << event;
            return {};
        }
        return future.get();
    }

    // Commands to another process go through JovSend: an instance's synchronous send hands
    // back a reply the node layer compressed (the agent's longer replies) without expanding it.
    static TReply AskRemote(uint32_t dstid, uint16_t event, const std::string& content,
                            uint32_t node) {
        static uint8_t buf[JOV_MAX_MSG_LEN];
        uint16_t len = 0;
        const uint32_t r = JovSend(dstid, event, content.empty() ? nullptr : content.data(),
                                   static_cast<uint16_t>(content.size()), node, 0, 0, buf,
                                   sizeof(buf), &len, 5000);
        return {r, std::string(reinterpret_cast<char*>(buf), std::min<size_t>(len, sizeof(buf)))};
    }

    std::optional<TCounters> Counters(uint32_t iid, uint32_t node = 0) {
        const TReply r = Ask(iid, JOV_AGT_EV_RESULT, Be32(JOV_AGT_KIND_MSG), node);
        if (r.result != 0 || r.data.size() != 44) {
            return std::nullopt;
        }
        TCounters c{};
        for (size_t i = 0; i < c.size(); ++i) {
            c[i] = Be32At(r.data, 4 * i);
        }
        return c;
    }
    TCounters CountersNow(uint32_t iid, uint32_t node = 0) {
        auto c = Counters(iid, node);
        if (!c) {
            ADD_FAILURE() << "no results from " << std::hex << iid;
            return {};
        }
        return *c;
    }
    // Waits until the counters of iid satisfy cond; the last counters read.
    TCounters WaitCounters(uint32_t iid, const std::function<bool(const TCounters&)>& cond,
                           uint32_t node = 0) {
        TCounters last{};
        EXPECT_TRUE(WaitFor([&] {
            auto c = Counters(iid, node);
            if (c) {
                last = *c;
            }
            return c && cond(*c);
        }));
        return last;
    }

    // Clears the message counters of an instance and gives it the record (run flag 0 only
    // stores it: the receiving side's length and content checks).
    void PrepareReceiver(uint32_t iid, TMsgTest rec, uint32_t node = 0) {
        EXPECT_EQ(Ask(iid, JOV_AGT_EV_BEGIN, Be32(JOV_AGT_KIND_MSG), node).data.size(), 28u);
        rec.run = 0;
        EXPECT_EQ(Ask(iid, JOV_AGT_EV_START, rec.Bytes(), node).result, 0u);
    }

    testsupport::TempDir dir_;
    CTestApp<1>* tester_ = nullptr;
    uint16_t port_ = 0;
};

}  // namespace agenttest
