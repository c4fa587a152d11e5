// The shell's command side: the login, trimming and parsing a typed line, calling an exported
// function by name, the prompt name, the module slots and the help text.
#include <string.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "jov/jovagent.h"
#include "jov/jovlog.h"
#include "jov/jovmem.h"
#include "jov/jovnode.h"
#include "jov/jovos.h"
#include "jov/jovshow.h"
#include "jov/jovtelnet.h"
#include "src/jovtelnet.h"

namespace {

constexpr const char* kJovVersion = "COMPRESS VYKV7 JOV_20151124";
constexpr uint32_t kByeWaitMs = 500;
constexpr const char* kEnvUser = "JOV_TELNET_USER";
constexpr const char* kEnvPassword = "JOV_TELNET_PASSWORD";
constexpr const char* kLoginOff =
    "Jov: telnet login is not configured; set JOV_TELNET_USER and JOV_TELNET_PASSWORD before "
    "the shell starts, or call JovTelAuthor.\n";
constexpr const char* kLineTooLong = "Jov: command line too long, ignored.\n";

// The login of the shell. Both texts must be set for any login to succeed.
struct TCredentials {
    // The lengths are stored beside the texts and stay below JOV_TELE_CRED_LEN, so an empty text
    // is recognised by length 0 and comparisons need no ending zero.
    char user[JOV_TELE_CRED_LEN] = {};
    size_t userLen = 0;
    char password[JOV_TELE_CRED_LEN] = {};
    size_t passwordLen = 0;

    bool Configured() const { return userLen > 0 && passwordLen > 0; }
    void Wipe() {
        // explicit_bzero is used because a plain memset of memory that is not read again may be
        // optimised away.
        explicit_bzero(user, sizeof(user));
        explicit_bzero(password, sizeof(password));
        userLen = 0;
        passwordLen = 0;
    }
};

// A copy of the login that is wiped when it goes out of scope.
struct TCredentialsCopy : TCredentials {
    TCredentialsCopy() = default;
    TCredentialsCopy(const TCredentialsCopy&) = delete;
    TCredentialsCopy& operator=(const TCredentialsCopy&) = delete;
    ~TCredentialsCopy() { Wipe(); }
};

struct TShellCmdState {
    // Guards both the login and the prompt, which are set and read from different threads.
    std::mutex lock;
    TCredentials credentials;
    char prompt[JOV_TELE_PROMPT_LEN + 1] = {};
};

TShellCmdState& CmdState() {
    static TShellCmdState state;
    return state;
}

CTeleSession g_localSession;
// Each thread has its own current session. Null means that no CTeleSessionScope is active on this
// thread, and TeleCurrentSession then falls back to the local session.
thread_local CTeleSession* t_pSession = nullptr;

void LoginCopy(TCredentialsCopy* out) {
    TShellCmdState& st = CmdState();
    std::lock_guard<std::mutex> lock(st.lock);
    // The assignment goes through the base type because the copy class deletes its own. Taking a
    // snapshot lets the comparison run without the lock while JovTelAuthor may replace the login.
    static_cast<TCredentials&>(*out) = st.credentials;
}

// Compares a typed text with a stored one in time that depends on neither text: both are
// padded to the field width and every byte is compared.
bool SameSecret(const char* typed, size_t typedLen, const char* stored, size_t storedLen) {
    // Both lengths must not exceed JOV_TELE_CRED_LEN, or the copies below would overrun.
    // CheckAuthorization and JovTelAuthor refuse longer texts beforehand.
    unsigned char a[JOV_TELE_CRED_LEN] = {};
    unsigned char b[JOV_TELE_CRED_LEN] = {};
    std::memcpy(a, typed, typedLen);
    std::memcpy(b, stored, storedLen);
    // Padding alone would make a text equal to the same text with zero bytes added, so the lengths
    // count too: 4 and 6 differ by the bit pattern 2, which leaves diff nonzero. The loop folds in
    // each byte, as size_t can be wider than diff.
    size_t lenDiff = typedLen ^ storedLen;
    unsigned diff = 0;
    for (size_t i = 0; i < sizeof(lenDiff); ++i) {
        diff |= static_cast<unsigned>(lenDiff & 0xFF);
        lenDiff >>= 8;
    }
    for (size_t i = 0; i < JOV_TELE_CRED_LEN; ++i) {
        diff |= static_cast<unsigned>(a[i] ^ b[i]);
    }
    explicit_bzero(a, sizeof(a));
    explicit_bzero(b, sizeof(b));
    return diff == 0;
}

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '(' || c == ')' || c == ',';
}

enum class EArgKind { Word, String, Char };

}  // namespace

CTeleSession& TeleCurrentSession() {
    return t_pSession != nullptr ? *t_pSession : g_localSession;
}

CTeleSessionScope::CTeleSessionScope(CTeleSession& session) : m_pPrev(t_pSession) {
    // The session must outlive the scope, and the scope must end on the thread that opened it.
    // Saving the earlier pointer lets scopes nest.
    t_pSession = &session;
}

CTeleSessionScope::~CTeleSessionScope() {
    t_pSession = m_pPrev;
}

// Cuts the line up in place: separators and quotes become zeros, and an argument starts at the
// first character after such a zero. From foo(12,"a b",'x') come the name foo and the arguments
// 12, a pointer to a b, and 120. String arguments point into line, so it must outlive their use.
// Empty quotes start no argument.
bool TeleParseCmdLine(char* line, TTeleCmdLine* out) {
    *out = TTeleCmdLine{};
    out->name = line;
    const char* argStart[JOV_TELE_MAX_ARGS] = {};
    EArgKind argKind[JOV_TELE_MAX_ARGS] = {};
    bool inString = false;
    bool inChar = false;
    size_t charOpen = 0;
    const auto startArg = [&](size_t i, EArgKind kind) {
        // Arguments beyond JOV_TELE_MAX_ARGS are dropped without an error.
        if (out->argc < JOV_TELE_MAX_ARGS) {
            argStart[out->argc] = line + i;
            argKind[out->argc] = kind;
            ++out->argc;
        }
    };
    for (size_t i = 0; line[i] != '\0'; ++i) {
        const char c = line[i];
        // The loop stops at the line's real end, so a zero behind the current position is one
        // written here in place of a separator or quote.
        const bool afterZero = i > 0 && line[i - 1] == '\0';
        if (inChar) {
            if (c == '\'') {
                // At most one character may stand between the quotes: 'x' gives a distance of 2,
                // while 'xy' gives 3 and the line is refused.
                if (i - charOpen > 2) {
                    return false;
                }
                line[i] = '\0';
                inChar = false;
            } else if (afterZero) {
                startArg(i, EArgKind::Char);
            }
            continue;
        }
        if (inString) {
            if (c == '"') {
                line[i] = '\0';
                inString = false;
            } else if (afterZero) {
                startArg(i, EArgKind::String);
            }
            continue;
        }
        if (c == '"') {
            line[i] = '\0';
            inString = true;
        } else if (c == '\'') {
            line[i] = '\0';
            inChar = true;
            charOpen = i;
        } else if (IsSeparator(c)) {
            line[i] = '\0';
        } else if (afterZero) {
            startArg(i, EArgKind::Word);
        }
    }
    if (inString || inChar) {
        return false;
    }
    // Values are converted only now, because a word has its ending zero only after the separator
    // behind it has been replaced.
    for (uint32_t k = 0; k < out->argc; ++k) {
        switch (argKind[k]) {
            case EArgKind::String:
                out->args[k] = reinterpret_cast<compat::ThunkWord>(argStart[k]);
                break;
            case EArgKind::Char:
                // The character is sign-extended, so byte 0xE9 arrives as -23 and not as 233.
                out->args[k] = static_cast<signed char>(argStart[k][0]);
                break;
            case EArgKind::Word:
                out->args[k] = WordParse(argStart[k]);
                break;
        }
    }
    return true;
}

void TeleLoadCredentialsFromEnv() {
    const char* user = std::getenv(kEnvUser);
    const char* password = std::getenv(kEnvPassword);
    // With one variable missing, the other is still passed on, and the empty half keeps the login
    // unconfigured. With neither set, a login given earlier through JovTelAuthor stays in place.
    if (user != nullptr || password != nullptr) {
        JovTelAuthor(user, password);
    }
}

std::string TelePromptName() {
    TShellCmdState& st = CmdState();
    std::lock_guard<std::mutex> lock(st.lock);
    // The returned string is built before the lock is released, so the caller gets a copy of its
    // own.
    return st.prompt;
}

extern "C" {

void CmdParse(const char* line, uint8_t len) {
    if (line == nullptr) {
        len = 0;
    }
    CTeleSession& session = TeleCurrentSession();
    if (session.loginState.load() != JOV_TELE_LOGGED_IN) {
        // The login takes the line as typed: a user name or password may well begin with a
        // blank or a punctuation mark.
        CheckAuthorization(line, len);
        return;
    }
    size_t start = 0;
    // Drops leading blanks and punctuation, so "  >foo 1" runs as "foo 1". The cast is needed
    // because isalnum is undefined for negative char values.
    while (start < len && std::isalnum(static_cast<unsigned char>(line[start])) == 0) {
        ++start;
    }
    const size_t left = len - start;
    if (left == 0) {
        CheckAuthorization("", 0);
        return;
    }
    if (left > JOV_TELE_CMD_LEN) {
        // Running only the first part of a line could call something else than was typed.
        JovPrintf(1, 0, "%s", kLineTooLong);
        return;
    }
    // line need not end in a zero, and RunCmd writes into what it is given. The extra zeroed byte
    // ends even a command of full length.
    char cmd[JOV_TELE_CMD_LEN + 1] = {};
    std::memcpy(cmd, line + start, left);
    RunCmd(cmd);
}

// Changes line while parsing it. The names bye and jovhelp are handled before the lookup, so an
// exported function of either name is not reached from here.
void RunCmd(char* line) {
    if (line == nullptr) {
        return;
    }
    CTeleSession& session = TeleCurrentSession();
    if (session.loginState.load() != JOV_TELE_LOGGED_IN) {
        CheckAuthorization(line, static_cast<uint32_t>(std::strlen(line)));
        return;
    }
    TTeleCmdLine cmd;
    if (!TeleParseCmdLine(line, &cmd)) {
        JovPrintf(1, 0, "input error.\n");
        return;
    }
    if (std::strcmp(cmd.name, "bye") == 0) {
        JovPrintf(1, 0, "\n  bye......\n");
        JovTaskDelay(kByeWaitMs);
        TeleCloseSession(session);
        return;
    }
    if (std::strcmp(cmd.name, "jovhelp") == 0) {
        jovhelp();
        return;
    }
    const CTeleCommand fn = CTeleCommand::Find(cmd.name);
    if (!fn) {
        JovPrintf(1, 0, "function '%s' doesn't exist!\n", cmd.name);
        return;
    }
    // The number of arguments is not passed on, so the called function cannot learn how many were
    // typed. It must not keep a string argument either: when the call comes from CmdParse, the
    // buffer behind it is gone afterwards.
    const int32_t result = fn.Call(cmd.args);
    JovPrintf(1, 0, "\nvalue=%d\n", static_cast<int>(result));
}

// Moves the session one step per line: from waiting for the user name to waiting for the password,
// and from there to logged in or back to the user name. In another state it does nothing, which is
// why CmdParse may pass it a blank line.
void CheckAuthorization(const char* text, uint32_t len) {
    if (text == nullptr) {
        text = "";
        len = 0;
    }
    CTeleSession& session = TeleCurrentSession();
    const int state = session.loginState.load();
    if (state != JOV_TELE_WAIT_USER && state != JOV_TELE_WAIT_PASSWORD) {
        return;
    }
    // An overlong text leaves the state alone, so the next line answers the same question.
    if (len >= JOV_TELE_CRED_LEN) {
        TeleSessionPrintf("Jov:CMD NAME is too long! dwCmdlen=%d\n", static_cast<int>(len));
        return;
    }
    TCredentialsCopy login;
    LoginCopy(&login);
    if (!login.Configured()) {
        // Without a configured login nobody gets in; the session starts over at the user name.
        TeleSessionPrintf("%s", kLoginOff);
        session.userMatched = false;
        session.loginState = JOV_TELE_WAIT_USER;
        return;
    }
    if (state == JOV_TELE_WAIT_USER) {
        // Whether the name matched is told only after the password.
        session.userMatched = SameSecret(text, len, login.user, login.userLen);
        session.loginState = JOV_TELE_WAIT_PASSWORD;
        return;
    }
    // The password is compared even when the user name was wrong, so both cases take the same work
    // and give the same answer.
    const bool passwordOk = SameSecret(text, len, login.password, login.passwordLen);
    if (passwordOk && session.userMatched) {
        session.loginState = JOV_TELE_LOGGED_IN;
        TeleSessionLoggedIn();
        return;
    }
    // The earlier match is forgotten, so each new attempt has to give both texts again.
    session.userMatched = false;
    session.loginState = JOV_TELE_WAIT_USER;
}

intptr_t WordParse(const char* word) {
    if (word == nullptr) {
        return 0;
    }
    const int value = std::atoi(word);
    // atoi gives 0 both for a zero and for text, and the first character tells them apart: "0"
    // gives 0, "abc" gives its own address, and "12abc" gives 12. A returned address is valid only
    // as long as word is.
    if (value == 0 && word[0] != '0') {
        return reinterpret_cast<intptr_t>(word);
    }
    return value;
}

// Shortens path in place and returns a pointer into it: "/opt/lib/libfoo.so.1" gives "libfoo". The
// dot is searched for from the base name on, so dots in directory names do no harm.
char* GetBaseModName(char* path) {
    if (path == nullptr) {
        return nullptr;
    }
    char* base = std::strrchr(path, '/');
    base = base == nullptr ? path : base + 1;
    if (char* dot = std::strchr(base, '.')) {
        *dot = '\0';
    }
    return base;
}

void JovTelAuthor(const char* user, const char* password) {
    // The scan stops at the limit, so a result equal to JOV_TELE_CRED_LEN means too long. Both
    // texts are checked before anything is stored, and a refusal keeps the old login whole.
    const size_t userLen = user == nullptr ? 0 : strnlen(user, JOV_TELE_CRED_LEN);
    const size_t passwordLen = password == nullptr ? 0 : strnlen(password, JOV_TELE_CRED_LEN);
    bool ok = true;
    if (userLen >= JOV_TELE_CRED_LEN) {
        JovPrintf(1, 0, "Jov: telnet username is too long!\n");
        ok = false;
    }
    if (passwordLen >= JOV_TELE_CRED_LEN) {
        JovPrintf(1, 0, "Jov: telnet password is too long!\n");
        ok = false;
    }
    if (!ok) {
        return;
    }
    TShellCmdState& st = CmdState();
    std::lock_guard<std::mutex> lock(st.lock);
    // Wiping first leaves no tail of a longer old text behind a shorter new one. A null or empty
    // text stays at length 0, which turns the login off.
    st.credentials.Wipe();
    if (userLen > 0) {
        std::memcpy(st.credentials.user, user, userLen);
    }
    if (passwordLen > 0) {
        std::memcpy(st.credentials.password, password, passwordLen);
    }
    st.credentials.userLen = userLen;
    st.credentials.passwordLen = passwordLen;
}

BOOL JovSetPrompt(const char* name) {
    // A name of exactly JOV_TELE_PROMPT_LEN characters is accepted, since the field has one more
    // byte for the zero. A refused name leaves the old prompt in place.
    if (name == nullptr || strnlen(name, JOV_TELE_PROMPT_LEN + 1) > JOV_TELE_PROMPT_LEN) {
        return 0;
    }
    TShellCmdState& st = CmdState();
    std::lock_guard<std::mutex> lock(st.lock);
    std::memset(st.prompt, 0, sizeof(st.prompt));
    std::memcpy(st.prompt, name, std::strlen(name));
    return 1;
}

void jovhelp(void) {
    JovPrintf(1, 0, "Jov Version: %s. ", kJovVersion);
    // These macros give the time at which this source file was compiled, not that of the whole
    // library.
    JovPrintf(1, 0, "Compile Time: %s  %s\n", __TIME__, __DATE__);
    struct THelpLine {
        const char* command;
        const char* lines[2];
    };
    static const THelpLine kHelp[] = {
        {"\nJovNodeShow:\n", {"Function: show information about all extern nodes\n", nullptr}},
        {"\nJovAppShow:\n", {"Function: show information about all apps on this node\n", nullptr}},
        {"\nJovInstShow:\n",
         {"Parameter: uAppId -- the app number to show\n",
          "Function: show information about all instances in specified app\n"}},
        {"\nJovInstShowAll:\n",
         {"Function: show information about all instances on this node\n", nullptr}},
        {"\nJovTrcAllOn:\n",
         {"Function: enable all trace flags of all apps on this node\n", nullptr}},
        {"\nJovTrcAllOff:\n",
         {"Function: disable all trace flags of all apps on this node\n", nullptr}},
        {"\nJovSendTrcOn:\n",
         {"Function: enable trace for all outgoing messages of this node\n", nullptr}},
        {"\nJovSendTrcOff:\n",
         {"Function: disable trace for all outgoing messages of this node\n", nullptr}},
        {"\nJovRcvTrcOn:\n",
         {"Function: enable trace for all incoming messages of this node\n", nullptr}},
        {"\nJovRcvTrcOff:\n",
         {"Function: disable trace for all incoming messages of this node\n", nullptr}},
        {"\nJovSetLogLevel:\n", {"Function: set loglevel for App\n", nullptr}},
    };
    for (const THelpLine& h : kHelp) {
        JovPrintf(1, 0, "%s", h.command);
        for (const char* line : h.lines) {
            if (line != nullptr) {
                JovPrintf(1, 0, "%s", line);
            }
        }
    }
}

void JovCmdFuncEnable(void) {
    JovStopScrnLog();
    JovResumeScrnLog();
    JovIsNodeCheckEnable(0);
    JovEnableNodeCheck(0);
    JovDisableNodeCheck(0);
    JovAgentStart(20000);
    JovSetHBParam(0, 0, 0);
    JovLogShow();
    IsJovInitd();
    JovMemShow();
    JovSetMemCheck(0);
    JovAddrListGet(nullptr, 0);
    // Two nulls count as empty texts, so this call clears the stored login, and no new login
    // succeeds until both texts are set again.
    JovTelAuthor(nullptr, nullptr);
}

}  // extern "C"
