#include "ftp/ftp_progress_queue.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>

#include "compat/thread.h"
#include "ftp/ftp_progress_receivers.h"

namespace ftp {

namespace {

struct TClient {
    uint32_t ipv4 = 0;
    std::string ipv6;  // empty for an IPv4 client
    bool operator<(const TClient& o) const {
        return std::tie(ipv4, ipv6) < std::tie(o.ipv4, o.ipv6);
    }
};

void Deliver(const TClient& client, int percent) {
    if (client.ipv6.empty()) {
        DeliverFtpPercent(client.ipv4, percent);
    } else {
        DeliverFtpPercentIpv6(client.ipv6.c_str(), percent);
    }
}

}  // namespace

struct CFtpProgressQueue::TState {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<TClient> order;      // clients with a value waiting, oldest first
    std::map<TClient, int> latest;  // the waiting value of each of them
    std::map<TClient, int> last;    // the last value put in for each client
    bool stopped = false;
    bool delivering = false;  // a receiver is being called
    std::thread thread;

    // The delivery thread's loop; it holds the state, so the state outlives the queue when a
    // receiver is still running as the queue goes.
    static void Run(const std::shared_ptr<TState>& state) {
        compat::SetCurrentThreadName("ftp-progress");
        std::unique_lock<std::mutex> guard(state->lock);
        while (true) {
            state->wake.wait(guard, [&] { return state->stopped || !state->order.empty(); });
            if (state->stopped) {
                return;
            }
            const TClient client = state->order.front();
            state->order.pop_front();
            const auto it = state->latest.find(client);
            const int percent = it->second;
            state->latest.erase(it);
            state->delivering = true;
            guard.unlock();
            Deliver(client, percent);
            guard.lock();
            state->delivering = false;
        }
    }
};

CFtpProgressQueue::CFtpProgressQueue() : m_state(std::make_shared<TState>()) {}

CFtpProgressQueue::~CFtpProgressQueue() {
    std::unique_lock<std::mutex> guard(m_state->lock);
    m_state->stopped = true;
    m_state->order.clear();
    m_state->latest.clear();
    const bool busy = m_state->delivering;
    std::thread thread = std::move(m_state->thread);
    guard.unlock();
    m_state->wake.notify_all();
    if (!thread.joinable()) {
        return;
    }
    // A receiver may be waiting for the thread that destroys the queue (the page's thread): the
    // delivery thread is then left to end by itself.
    if (busy) {
        thread.detach();
    } else {
        thread.join();
    }
}

void CFtpProgressQueue::PutIpv4(uint32_t client, int percent) {
    Put(client, std::string(), percent);
}

void CFtpProgressQueue::PutIpv6(const std::string& client, int percent) {
    Put(0, client, percent);
}

void CFtpProgressQueue::Put(uint32_t ipv4, const std::string& ipv6, int percent) {
    TClient client{ipv4, ipv6};
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        if (m_state->stopped) {
            return;
        }
        // The delivery thread starts with the first value; one that cannot start now is tried
        // again with the next value (the values wait meanwhile, one per client).
        if (!m_state->thread.joinable()) {
            try {
                m_state->thread = std::thread(TState::Run, m_state);
            } catch (const std::system_error&) {
            }
        }
        m_state->last[client] = percent;
        const auto [it, added] = m_state->latest.try_emplace(client, percent);
        if (added) {
            m_state->order.push_back(std::move(client));
        } else {
            it->second = percent;
        }
    }
    m_state->wake.notify_one();
}

std::optional<int> CFtpProgressQueue::LastIpv4(uint32_t client) const {
    return Last(client, std::string());
}

std::optional<int> CFtpProgressQueue::LastIpv6(const std::string& client) const {
    return Last(0, client);
}

std::optional<int> CFtpProgressQueue::Last(uint32_t ipv4, const std::string& ipv6) const {
    std::lock_guard<std::mutex> guard(m_state->lock);
    const auto it = m_state->last.find(TClient{ipv4, ipv6});
    if (it == m_state->last.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace ftp
