// The shell's input side: the option filter that swallows the client's telnet commands, and the
// line editor that echoes, edits and runs what the client types.
#include <cstring>

#include "jov/jovlog.h"
#include "jov/jovtelnet.h"
#include "src/jovtelnet.h"

namespace {

void Echo(const char* text, size_t len) {
    TeleSessionWrite(text, len);
}

void ClearLine(CTeleSession& s) {
    s.lineLen = 0;
    s.lineOverflow = false;
    std::memset(s.line, 0, sizeof(s.line));
}

// Edits the line with one byte from the client.
void LineEdit(CTeleSession& s, unsigned char c) {
    const int state = s.loginState.load();
    switch (c) {
        case 8:
        case 127:  // backspace, and the delete key that Linux terminals send for it
            if (s.lineLen > 0 && !s.lineOverflow) {
                --s.lineLen;
                s.line[s.lineLen] = '\0';
                if (state != JOV_TELE_WAIT_PASSWORD) {
                    Echo("\b \b", 3);
                }
            }
            return;
        case 0:  // the filler after a carriage return
        case 10:
        case 27:
        case 28:
        case 29:
        case 30:
            return;
        case 13:
            Echo("\r\n", 2);
            if (!s.lineOverflow) {
                CmdParse(s.line, s.lineLen);
            }
            ClearLine(s);
            PromptShow();
            return;
        case 18:
        case 19:
            // Switching the screen log is for a logged-in user only.
            if (state != JOV_TELE_LOGGED_IN) {
                return;
            }
            if (c == 18) {
                JovResumeScrnLog();
                JovPrintf(1, 0, "\nScreen log resumed again.\n");
            } else {
                JovStopScrnLog();
                JovPrintf(1, 0,
                          "\nScreen log disabled temporarily. Use ^R to resume it if "
                          "necessary.\n\n");
            }
            PromptShow();
            return;
        default:
            break;
    }
    if (s.lineOverflow) {
        return;
    }
    if (s.lineLen >= JOV_TELE_LINE_LEN) {
        // The whole line is refused: the rest up to the carriage return is dropped unseen.
        s.lineOverflow = true;
        TeleSessionPrintf("\nJov: command line too long, ignored.\n");
        return;
    }
    const char ch = static_cast<char>(c);
    if (state != JOV_TELE_WAIT_PASSWORD) {
        Echo(&ch, 1);
    }
    s.line[s.lineLen++] = ch;
}

}  // namespace

void TeleInputByte(CTeleSession& s, unsigned char c) {
    if (s.filter.Typed(c)) {
        LineEdit(s, c);
    }
}
