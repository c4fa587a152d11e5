#include "compat/telnet_filter.h"

#include <cstdio>

#include "compat/sigpipe.h"

namespace compat::telnet {

namespace {

// A sub-negotiation whose end never comes is given up after this many bytes.
constexpr uint32_t kMaxSubNegBytes = 100;

// The commands without an option byte: go-ahead, break, erase and the like.
constexpr unsigned char kFirstPlainCommand = 241;
constexpr unsigned char kLastPlainCommand = 249;

// On the process's standard output; a reader of it that has gone raises no SIGPIPE.
void Report(const char* text) {
    const SigpipeGuard noSigpipe;
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

bool OptionFilter::Typed(unsigned char c) {
    if (!m_iacSeen) {
        if (c == IAC) {
            m_iacSeen = true;
            return false;
        }
        if (m_mode == Mode::Option) {
            m_mode = Mode::Normal;  // the option byte
            return false;
        }
        if (m_mode == Mode::SubNegotiation) {
            if (++m_subNegBytes >= kMaxSubNegBytes) {
                m_mode = Mode::Normal;
            }
            return false;
        }
        return true;
    }
    m_iacSeen = false;
    if (c == SE) {
        if (m_mode != Mode::SubNegotiation) {
            Report(" illegal sub end.\n");
        }
        m_mode = Mode::Normal;
    } else if (c == SB) {
        if (m_mode != Mode::Normal) {
            Report(" illegal sub negotiation.\n");
        }
        m_subNegBytes = 0;
        m_mode = Mode::SubNegotiation;
    } else if (c >= WILL && c <= DONT) {
        if (m_mode != Mode::Normal) {
            Report(" illegal negotiation.\n");
        }
        m_mode = Mode::Option;
    } else if (c >= kFirstPlainCommand && c <= kLastPlainCommand && m_mode == Mode::Normal) {
        // Nothing to do.
    } else {
        // A second IAC, a command in the middle of a negotiation, or no command at all.
        Report("illegal command.\n");
        m_mode = Mode::Normal;
    }
    return false;
}

}  // namespace compat::telnet
