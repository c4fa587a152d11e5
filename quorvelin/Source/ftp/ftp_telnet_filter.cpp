/*
 * Strips Telnet commands from received bytes with a three-state machine; the state is kept in the
 * object, so a command split between two calls of Feed is still recognised.
 */
#include "ftp/ftp_telnet_filter.h"

namespace ftp {

namespace {

constexpr unsigned char kIac = 255;
constexpr unsigned char kFirstCommand = 240;  // SE; 240..250 stand alone
constexpr unsigned char kWill = 251;          // WILL, WONT, DO, DONT take an option byte

}  // namespace

void CFtpTelnetFilter::Feed(std::string_view in, std::string* out) {
    for (const char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        switch (m_state) {
            case EState::Data:
                if (c == kIac) {
                    m_state = EState::Command;
                } else {
                    out->push_back(ch);
                }
                break;
            case EState::Command:
                if (c == kIac) {
                    out->push_back(ch);
                    // For the bytes 255 253 6 'A', 253 is at least kWill, so Option swallows the 6
                    // and only 'A' reaches *out. After 255 244 the next byte is data again.
                    m_state = EState::Data;
                } else if (c >= kWill) {
                    m_state = EState::Option;
                } else if (c >= kFirstCommand) {
                    m_state = EState::Data;
                } else {
                    out->push_back(ch);
                    m_state = EState::Data;
                }
                break;
            case EState::Option:
                m_state = EState::Data;
                break;
        }
    }
}

}  // namespace ftp
