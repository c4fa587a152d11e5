#pragma once
// The control connection carries a Telnet data stream: clients that interrupt a transfer send
// the Telnet commands "interrupt process" and "data mark" before ABOR (the server keeps urgent
// data in line, so they arrive in order). The filter keeps the data bytes and drops the
// commands, across reads.
#include <string>
#include <string_view>

namespace ftp {

class CFtpTelnetFilter {
public:
    // Appends the data bytes of `in` to *out: IAC IAC is one 0xFF byte; IAC with a command
    // (IP, DM, ...) is dropped, with the option byte for WILL, WONT, DO and DONT; an IAC before
    // any other byte is dropped alone.
    void Feed(std::string_view in, std::string* out);

private:
    enum class EState { Data, Command, Option };
    EState m_state = EState::Data;
};

}  // namespace ftp
