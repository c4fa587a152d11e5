#pragma once
// What the debug shells share of the telnet protocol: the command and option bytes, the options
// a shell asks for when a client connects, and the filter that swallows what the client sends
// back of the protocol.
#include <cstddef>
#include <cstdint>

namespace compat::telnet {

constexpr unsigned char IAC = 255;
constexpr unsigned char DONT = 254;
constexpr unsigned char DO = 253;
constexpr unsigned char WONT = 252;
constexpr unsigned char WILL = 251;
constexpr unsigned char SB = 250;
constexpr unsigned char SE = 240;
constexpr unsigned char OPT_ECHO = 1;
constexpr unsigned char OPT_SGA = 3;
constexpr unsigned char OPT_LFLOW = 33;
constexpr unsigned char OPT_LINEMODE = 34;

// Sent first to every client; the shell echoes what the client types itself.
inline constexpr unsigned char kShellOptions[] = {
    IAC, DO,   OPT_ECHO,      // DO ECHO
    IAC, DO,   OPT_LINEMODE,  // DO LINEMODE
    IAC, DO,   OPT_LFLOW,     // DO REMOTE-FLOW-CONTROL
    IAC, WILL, OPT_ECHO,      // WILL ECHO
    IAC, WILL, OPT_SGA,       // WILL SUPPRESS-GO-AHEAD
};

// The client's telnet commands and option negotiations, taken byte by byte and swallowed; the
// other bytes are what the client typed. One filter a connection, reset for a new one.
class OptionFilter {
public:
    // True when c is a typed byte; false when it belonged to the protocol. A sequence out of
    // place (a negotiation inside another, a stray sub-negotiation end, an unknown command) is
    // reported on the process's standard output and swallowed.
    bool Typed(unsigned char c);

private:
    enum class Mode { Normal, Option, SubNegotiation };

    Mode m_mode = Mode::Normal;
    bool m_iacSeen = false;
    // Bytes inside the current sub-negotiation; it ends by itself at 100.
    uint32_t m_subNegBytes = 0;
};

}  // namespace compat::telnet
