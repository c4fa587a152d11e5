// Window messages between threads (send, post, timers, the shutdown gate) and the subscriber
// registry that broadcasts device messages to the windows waiting for them.
#include "subscriber_registry.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <compat/msg_target.h>

namespace {

using compat::CMsgTarget;

constexpr uint16_t kMsgA = 2026;
constexpr uint16_t kMsgB = 2027;

struct Delivery {
    std::string name;
    uint32_t msg;
    uintptr_t wParam;
    intptr_t lParam;
    QThread* thread;
};

// Records every message it handles into a shared log and returns a fixed result. The log is
// only touched on the target's thread and read after the worker has been joined.
class Recorder : public CMsgTarget {
public:
    Recorder(std::string name, std::vector<Delivery>* log) : m_name(std::move(name)), m_log(log) {}

    intptr_t OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
        m_log->push_back({m_name, msg, wParam, lParam, QThread::currentThread()});
        if (onMessage) {
            onMessage(msg);
        }
        return result;
    }

    std::function<void(uint32_t)> onMessage;
    intptr_t result = 0;

private:
    std::string m_name;
    std::vector<Delivery>* m_log;
};

std::vector<std::string> Names(const std::vector<Delivery>& log) {
    std::vector<std::string> names;
    for (const Delivery& d : log) {
        names.push_back(d.name);
    }
    return names;
}

// Ends the event loop of its thread when any message reaches it.
class LoopQuitter : public CMsgTarget {
public:
    intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override {
        QCoreApplication::quit();
        return 0;
    }
};

class MsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }

    void TearDown() override {
        compat::OpenMessageGate();
        m_app.reset();
    }

    // Runs work on another thread while this (the UI) thread runs the event loop; the loop
    // ends once work has returned. The end is posted as a window message, so what the worker
    // wrote is seen as written before it also under ThreadSanitizer.
    void RunOnWorker(const std::function<void()>& work) {
        LoopQuitter quitter;
        std::thread worker([&] {
            work();
            compat::PostMessageTo(&quitter, kMsgA, 0, 0);
        });
        m_app->exec();
        worker.join();
    }

    int m_argc = 1;
    char m_arg0[16] = "msg_tests";
    char* m_argv[2] = {m_arg0, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

// ---- Sending and posting ----

TEST_F(MsgTest, SendOnOwnThreadIsDirectCall) {
    std::vector<Delivery> log;
    Recorder target("t", &log);
    target.result = 42;
    // No event loop runs: only a direct call can deliver it.
    EXPECT_EQ(42, compat::SendMessageTo(&target, kMsgA, 5, -6));
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(kMsgA, log[0].msg);
    EXPECT_EQ(5u, log[0].wParam);
    EXPECT_EQ(-6, log[0].lParam);
}

TEST_F(MsgTest, SendFromOtherThreadRunsOnTargetThreadAndReturnsResult) {
    std::vector<Delivery> log;
    Recorder target("t", &log);
    target.result = -1234;
    intptr_t got = 0;
    RunOnWorker([&] { got = compat::SendMessageTo(&target, kMsgB, 9, 10); });
    EXPECT_EQ(-1234, got);
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(QThread::currentThread(), log[0].thread);
    EXPECT_EQ(9u, log[0].wParam);
    EXPECT_EQ(10, log[0].lParam);
}

TEST_F(MsgTest, PostIsQueuedUntilEventsRun) {
    std::vector<Delivery> log;
    Recorder target("t", &log);
    EXPECT_TRUE(compat::PostMessageTo(&target, kMsgA, 1, 2));
    EXPECT_TRUE(log.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(1u, log.size());
    EXPECT_EQ(kMsgA, log[0].msg);
}

TEST_F(MsgTest, SendAndPostToDestroyedTargetReturnZero) {
    std::vector<Delivery> log;
    auto target = std::make_unique<Recorder>("t", &log);
    target->result = 7;
    CMsgTarget* stale = target.get();
    target.reset();
    EXPECT_EQ(0, compat::SendMessageTo(stale, kMsgA, 0, 0));
    EXPECT_FALSE(compat::PostMessageTo(stale, kMsgA, 0, 0));
    intptr_t fromWorker = -1;
    RunOnWorker([&] { fromWorker = compat::SendMessageTo(stale, kMsgA, 0, 0); });
    EXPECT_EQ(0, fromWorker);
    EXPECT_EQ(0, compat::SendMessageTo(nullptr, kMsgA, 0, 0));
    EXPECT_TRUE(log.empty());
}

TEST_F(MsgTest, SendToTargetDestroyedBeforeHandlingReleasesSender) {
    std::vector<Delivery> log;
    auto victim = std::make_unique<Recorder>("victim", &log);
    victim->result = 99;
    CMsgTarget* victimPtr = victim.get();
    Recorder killer("killer", &log);
    killer.onMessage = [&](uint32_t) { victim.reset(); };
    intptr_t got = -1;
    // The post is queued before the send, so the victim is gone either before the send looks it
    // up or while the send waits in the queue; both must end with 0 and no handling.
    RunOnWorker([&] {
        compat::PostMessageTo(&killer, kMsgA, 0, 0);
        got = compat::SendMessageTo(victimPtr, kMsgA, 0, 0);
    });
    EXPECT_EQ(0, got);
    EXPECT_EQ(std::vector<std::string>{"killer"}, Names(log));
}

// ---- The shutdown gate ----

TEST_F(MsgTest, ClosedGateMakesSendFromOtherThreadReturnAtOnce) {
    std::vector<Delivery> log;
    Recorder target("t", &log);
    target.result = 5;
    compat::CloseMessageGate();
    intptr_t got = -1;
    // This thread runs no event loop and joins the sender: a send that waited would hang here.
    std::thread sender([&] { got = compat::SendMessageTo(&target, kMsgA, 0, 0); });
    sender.join();
    EXPECT_EQ(0, got);
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.empty());
    // A send on the target's own thread is a direct call and still works.
    EXPECT_EQ(5, compat::SendMessageTo(&target, kMsgA, 0, 0));
}

TEST_F(MsgTest, ClosingGateReleasesSenderAlreadyWaiting) {
    std::vector<Delivery> log;
    Recorder target("t", &log);
    target.result = 5;
    intptr_t got = -1;
    std::thread sender([&] { got = compat::SendMessageTo(&target, kMsgA, 0, 0); });
    // Give the sender time to start waiting; the outcome is the same if it has not yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    compat::CloseMessageGate();
    sender.join();  // would hang if the waiting sender were not released
    EXPECT_EQ(0, got);
}

TEST_F(MsgTest, SendReleasedByTheGateIsNeverDeliveredLater) {
    // A released sender's arguments may live on its stack: once it has returned, its queued
    // message must not run, even when the target's thread handles events again (as it does
    // while shutting down).
    std::vector<Delivery> log;
    Recorder marker("marker", &log);
    Recorder target("t", &log);
    int onSenderStack = 0;
    std::thread sender;
    target.onMessage = [&](uint32_t) { ++onSenderStack; };
    // The marker arrives first; by then the send is queued behind it (or, if it was not yet,
    // the closed gate refuses it). Either way the sender returns before the loop goes on.
    marker.onMessage = [&](uint32_t) {
        compat::CloseMessageGate();
        sender.join();
    };
    sender = std::thread([&] {
        compat::PostMessageTo(&marker, kMsgB, 0, 0);
        int argument = 7;
        compat::SendMessageTo(&target, kMsgA, 0, reinterpret_cast<intptr_t>(&argument));
    });
    while (sender.joinable()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(std::vector<std::string>{"marker"}, Names(log));
    EXPECT_EQ(0, onSenderStack);
}

// ---- Timers ----

TEST_F(MsgTest, TimersFireByIdUntilKilled) {
    class TimerTarget : public CMsgTarget {
    public:
        void OnTimer(uint32_t id) override {
            ++fired[id];
            if (id == 7 && fired[id] == 3) {
                EXPECT_TRUE(KillTimer(7));
            }
            if (id == 9 && fired[id] == 2) {
                EXPECT_TRUE(KillTimer(9));
            }
            if (fired[7] >= 3 && fired[9] >= 2 && !quitting) {
                quitting = true;
                // Keep the loop running a while so a timer that failed to stop would show.
                QTimer::singleShot(100, [] { QCoreApplication::quit(); });
            }
        }
        std::map<uint32_t, int> fired;
        bool quitting = false;
    };
    TimerTarget target;
    EXPECT_FALSE(target.KillTimer(7));
    ASSERT_TRUE(target.SetTimer(7, 5));
    ASSERT_TRUE(target.SetTimer(9, 1000));
    ASSERT_TRUE(target.SetTimer(9, 8));  // replaces the first timer with id 9
    m_app->exec();
    EXPECT_EQ((std::map<uint32_t, int>{{7, 3}, {9, 2}}), target.fired);
    EXPECT_FALSE(target.KillTimer(7));
}

// ---- Subscriber registry ----

struct OrderCase {
    const char* label;
    std::vector<int> subscribe;  // indexes of targets, in subscription order
    std::vector<std::string> expected;
};

class BroadcastOrderTest : public MsgTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(BroadcastOrderTest, ReachesEverySubscriberOnUiThreadInOrderOnce) {
    std::vector<Delivery> log;
    Recorder a("a", &log), b("b", &log), c("c", &log), other("other", &log);
    Recorder* targets[] = {&a, &b, &c};
    CSubscriberRegistry registry;
    for (int i : GetParam().subscribe) {
        registry.SubscribeMsg(targets[i], kMsgA);
    }
    registry.SubscribeMsg(&other, kMsgB);
    registry.SubscribeMsg(nullptr, kMsgA);  // ignored
    std::size_t seenWhenReturned = 0;
    RunOnWorker([&] {
        registry.BroadcastMsg(kMsgA, 11, -12);
        // The broadcast is synchronous: every handler has run when it returns.
        seenWhenReturned = log.size();
    });
    EXPECT_EQ(GetParam().expected, Names(log));
    EXPECT_EQ(GetParam().expected.size(), seenWhenReturned);
    for (const Delivery& d : log) {
        EXPECT_EQ(QThread::currentThread(), d.thread) << d.name;
        EXPECT_EQ(kMsgA, d.msg);
        EXPECT_EQ(11u, d.wParam);
        EXPECT_EQ(-12, d.lParam);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, BroadcastOrderTest,
    ::testing::Values(OrderCase{"InOrder", {0, 1, 2}, {"a", "b", "c"}},
                      OrderCase{"Reversed", {2, 1, 0}, {"c", "b", "a"}},
                      OrderCase{"SubscribedTwice", {0, 1, 0, 2, 1, 2}, {"a", "b", "c"}},
                      OrderCase{"OnlyOne", {1, 1}, {"b"}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return info.param.label; });

TEST_F(MsgTest, HandlerUnsubscribingItselfDuringBroadcastDoesNotBlock) {
    std::vector<Delivery> log;
    CSubscriberRegistry registry;
    Recorder first("first", &log), quitter("quitter", &log), last("last", &log);
    quitter.onMessage = [&](uint32_t msg) {
        registry.UnsubscribeMsg(static_cast<uint16_t>(msg), &quitter);
    };
    registry.SubscribeMsg(&first, kMsgA);
    registry.SubscribeMsg(&quitter, kMsgA);
    registry.SubscribeMsg(&last, kMsgA);
    RunOnWorker([&] {
        registry.BroadcastMsg(kMsgA, 0, 0);
        registry.BroadcastMsg(kMsgA, 0, 0);
    });
    EXPECT_EQ((std::vector<std::string>{"first", "quitter", "last", "first", "last"}), Names(log));
}

TEST_F(MsgTest, UnsubscribingLastTargetRemovesEntry) {
    std::vector<Delivery> log;
    CSubscriberRegistry registry;
    Recorder a("a", &log), b("b", &log);
    registry.SubscribeMsg(&a, kMsgA);
    registry.SubscribeMsg(&b, kMsgA);
    registry.SubscribeMsg(&a, kMsgB);
    EXPECT_EQ(2u, registry.MessageCount());
    registry.UnsubscribeMsg(kMsgA, &a);
    registry.UnsubscribeMsg(999, &a);    // unknown message: ignored
    registry.UnsubscribeMsg(kMsgA, &a);  // no longer there: ignored
    EXPECT_EQ(2u, registry.MessageCount());
    registry.UnsubscribeMsg(kMsgA, &b);
    EXPECT_EQ(1u, registry.MessageCount());
    RunOnWorker([&] { registry.BroadcastMsg(kMsgA, 0, 0); });
    EXPECT_TRUE(log.empty());
    registry.ClearSubscriptions();
    EXPECT_EQ(0u, registry.MessageCount());
    RunOnWorker([&] { registry.BroadcastMsg(kMsgB, 0, 0); });
    EXPECT_TRUE(log.empty());
}

TEST_F(MsgTest, DestroyedSubscriberIsSkipped) {
    std::vector<Delivery> log;
    CSubscriberRegistry registry;
    Recorder a("a", &log), c("c", &log);
    auto b = std::make_unique<Recorder>("b", &log);
    registry.SubscribeMsg(&a, kMsgA);
    registry.SubscribeMsg(b.get(), kMsgA);
    registry.SubscribeMsg(&c, kMsgA);
    b.reset();  // closed without unsubscribing
    RunOnWorker([&] { registry.BroadcastMsg(kMsgA, 0, 0); });
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), Names(log));
}

TEST_F(MsgTest, SubscriberDestroyedDuringBroadcastIsSkipped) {
    std::vector<Delivery> log;
    CSubscriberRegistry registry;
    Recorder a("a", &log), c("c", &log);
    auto b = std::make_unique<Recorder>("b", &log);
    // The first handler closes the next window while the broadcast has already copied the list.
    a.onMessage = [&](uint32_t) { b.reset(); };
    registry.SubscribeMsg(&a, kMsgA);
    registry.SubscribeMsg(b.get(), kMsgA);
    registry.SubscribeMsg(&c, kMsgA);
    RunOnWorker([&] { registry.BroadcastMsg(kMsgA, 0, 0); });
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), Names(log));
}

TEST_F(MsgTest, BroadcastAfterGateClosedReturnsAtOnce) {
    std::vector<Delivery> log;
    CSubscriberRegistry registry;
    Recorder a("a", &log);
    registry.SubscribeMsg(&a, kMsgA);
    compat::CloseMessageGate();
    // No event loop runs while this thread joins the broadcaster.
    std::thread broadcaster([&] { registry.BroadcastMsg(kMsgA, 0, 0); });
    broadcaster.join();
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.empty());
}

}  // namespace
