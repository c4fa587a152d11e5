#pragma once
// Internals of the telnet debug shell: its start and stop, the state of one session, the
// command-line parser and the table of functions callable by name.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "compat/telnet_filter.h"
#include "compat/thunk.h"
#include "jov/jovapi.h"

// Line buffer of the reading task, and the longest command that runs.
#define JOV_TELE_LINE_LEN 100
#define JOV_TELE_CMD_LEN 99
// Credentials are shorter than this.
#define JOV_TELE_CRED_LEN 20
#define JOV_TELE_PROMPT_LEN 21
#define JOV_TELE_MAX_ARGS 10

enum : int {
    JOV_TELE_WAIT_USER = 1,
    JOV_TELE_WAIT_PASSWORD = 2,
    JOV_TELE_LOGGED_IN = 3,
};

// The state of one session: a new one for every accepted client, so nothing typed on a
// previous connection (login, partial line, option negotiation) carries over.
struct CTeleSession {
    std::atomic<int> loginState{JOV_TELE_WAIT_USER};
    bool userMatched = false;
    char line[JOV_TELE_LINE_LEN] = {};
    uint8_t lineLen = 0;
    // The line outgrew its buffer: the rest up to the carriage return is dropped.
    bool lineOverflow = false;
    compat::telnet::OptionFilter filter;
    // The connection this session belongs to; null for the local session.
    void* conn = nullptr;
};

// The session the shell's functions act on: on the reading task the session of the byte being
// handled; on any other thread the local session, which no client reaches.
CTeleSession& TeleCurrentSession();

// Makes a session current on this thread for one scope.
class CTeleSessionScope {
public:
    explicit CTeleSessionScope(CTeleSession& session);
    ~CTeleSessionScope();
    CTeleSessionScope(const CTeleSessionScope&) = delete;
    CTeleSessionScope& operator=(const CTeleSessionScope&) = delete;

private:
    CTeleSession* m_pPrev;
};

// Ends a session's connection ("bye"); the session then waits for a user name.
void TeleCloseSession(CTeleSession& session);

// Output for the current session's client. The logged-in client (and the local session) gets
// it through the log task, in order with everything else printed for it; a connection still
// logging in gets it directly, and nothing else reaches such a connection.
void TeleSessionWrite(const char* data, size_t len);
void TeleSessionPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The current session has just logged in: its connection becomes the shell's client, which
// closes the previous client.
void TeleSessionLoggedIn();
// One byte typed by the session's client: the option filter, then the line editor.
void TeleInputByte(CTeleSession& session, unsigned char c);

// One command line split in place: the name and up to ten argument words.
struct TTeleCmdLine {
    const char* name = nullptr;
    compat::ThunkWord args[JOV_TELE_MAX_ARGS] = {};
    uint32_t argc = 0;
};

// Splits the line in place. False for an unclosed quote or a character literal of more than
// one character. Words beyond the tenth argument are ignored.
bool TeleParseCmdLine(char* line, TTeleCmdLine* out);

// Sets the login from JOV_TELNET_USER and JOV_TELNET_PASSWORD when either is in the
// environment.
void TeleLoadCredentialsFromEnv();
// The prompt name set by JovSetPrompt (may be empty).
std::string TelePromptName();

// The program's exported functions by name: the library's own, then those of the program's
// finder. Null when there is none.
compat::ThunkFn JovFindExport(const char* name);
// The library's own exported functions by name; null when there is none.
compat::ThunkFn JovFindLibraryExport(const char* name);
size_t JovExportCount();

// A function the shell runs by name: a typed thunk of the program's tables, or an exported
// function of a module called with the ten argument words as they are. A module named at
// JovInit stays loaded while the command exists.
class CTeleCommand {
public:
    // Looks the name up, first match wins: among the exports of the module named at JovInit
    // (or of the program when none was named), in the registered modules in slot order, and
    // among the library's own functions. Empty when none has it.
    static CTeleCommand Find(const char* name);

    CTeleCommand() = default;
    CTeleCommand(CTeleCommand&& other) noexcept;
    CTeleCommand& operator=(CTeleCommand&& other) noexcept;
    CTeleCommand(const CTeleCommand&) = delete;
    CTeleCommand& operator=(const CTeleCommand&) = delete;
    ~CTeleCommand();

    explicit operator bool() const { return m_thunk != nullptr || m_pFunction != nullptr; }
    // Calls it with the ten words; the low 32 bits of its result.
    int32_t Call(const compat::ThunkWord* args) const;

private:
    compat::ThunkFn m_thunk = nullptr;
    void* m_pFunction = nullptr;
    void* m_pModule = nullptr;
};

// Starts the shell: the daemon task "JovTeleDaemon" (registered as "JovTeleDeamon") on the
// port, or on the first free port from 2500 to 7999. The screen output of the log task goes to
// the shell's client from then on. 1 ok (also when the shell runs already), 0 when the task
// could not be created.
BOOL JovTelnetStart(uint16_t port);
// Stops the shell: closes the session, the listening socket and the terminal window, and
// waits for the daemon and reading tasks to end.
void JovTelnetStop();
// The port the shell listens on; 0 until it is bound.
uint16_t JovTelnetPort();
// How long an accepted connection may take to log in before it is closed (60 s; tests shorten
// it). Applies to connections accepted from then on.
void JovTeleSetLoginTimeout(uint32_t ms);
