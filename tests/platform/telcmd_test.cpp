// The shell's command side without a client: the parser, the login steps, the prompt, and
// exported functions called by name, as seen on the screen of the log task.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "jov/jovinit.h"
#include "jov/jovtelnet.h"
#include "src/jovtelnet.h"
#include "log_capture.h"
#include "support/temp_dir.h"
#include "support/vopkit_so.h"

namespace {

// An expected argument: a number, or the text an address points to.
struct TArg {
    // Selects the field that counts: str when true, num when false.
    bool text;
    intptr_t num;
    const char* str;
};
TArg N(intptr_t n) {
    return {false, n, nullptr};
}
TArg T(const char* s) {
    return {true, 0, s};
}

TEST(TeleParseCmdLine, SplitsNamesNumbersTextsAndCharacters) {
    struct Case {
        const char* line;
        bool ok;
        const char* name;
        std::vector<TArg> args;
    };
    // A word that starts with a number gives that number, so 12ab becomes 12, while abc and -0
    // stay texts. Inside double quotes separators are ordinary characters, and "12" stays a text.
    // Empty quotes yield no argument, so in f '' 5 the 5 comes first. An eleventh argument is
    // dropped without an error, but an unclosed quote or two characters in single quotes make the
    // whole line fail.
    const Case cases[] = {
        {"f 1,2 3", true, "f", {N(1), N(2), N(3)}},
        {"f(1,2)", true, "f", {N(1), N(2)}},
        {"f \"a b\" 'x'", true, "f", {T("a b"), N('x')}},
        {"f\t5\n", true, "f", {N(5)}},
        {"f 0", true, "f", {N(0)}},
        {"f 00", true, "f", {N(0)}},
        {"f -7", true, "f", {N(-7)}},
        {"f 12ab", true, "f", {N(12)}},
        {"f abc", true, "f", {T("abc")}},
        {"f -0", true, "f", {T("-0")}},
        {"f \"x,y(z) 'q'\"", true, "f", {T("x,y(z) 'q'")}},
        {"f '\"' ' '", true, "f", {N('"'), N(' ')}},
        {"f '' 5", true, "f", {N(5)}},
        {"f \"\" 6", true, "f", {N(6)}},
        {"f\"12\"", true, "f", {T("12")}},
        {"f '\xE9'", true, "f", {N(static_cast<signed char>('\xE9'))}},
        {"f 1 2 3 4 5 6 7 8 9 10 11",
         true,
         "f",
         {N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(9), N(10)}},
        {"f 'xy'", false, nullptr, {}},
        {"f \"open", false, nullptr, {}},
        {"f 'x", false, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The parser takes a writable line, and text arguments are addresses inside it, so the
        // copy includes the closing zero and must live as long as cmd is read.
        std::vector<char> buf(c.line, c.line + std::strlen(c.line) + 1);
        TTeleCmdLine cmd;
        ASSERT_EQ(TeleParseCmdLine(buf.data(), &cmd), c.ok);
        if (!c.ok) {
            continue;
        }
        EXPECT_STREQ(cmd.name, c.name);
        ASSERT_EQ(cmd.argc, c.args.size());
        // Goes past argc to the last slot, because unused slots must be 0: after f 1,2 3 the slots
        // from index 3 on are checked for that. A called function then sees 0 for an argument
        // nobody typed.
        for (size_t i = 0; i < JOV_TELE_MAX_ARGS; ++i) {
            if (i >= c.args.size()) {
                EXPECT_EQ(cmd.args[i], 0) << "missing argument " << i << " is 0";
            } else if (c.args[i].text) {
                const char* p = reinterpret_cast<const char*>(cmd.args[i]);
                // The text must lie in the caller's buffer and not in storage of the parser's own;
                // the two bounds check that before the contents are compared.
                EXPECT_GE(p, buf.data());
                EXPECT_LT(p, buf.data() + buf.size());
                EXPECT_STREQ(p, c.args[i].str) << "argument " << i;
            } else {
                EXPECT_EQ(cmd.args[i], c.args[i].num) << "argument " << i;
            }
        }
    }
}

TEST(WordParse, NumbersOrTheWordsAddress) {
    struct Case {
        const char* word;
        bool address;
        intptr_t value;
    };
    const Case cases[] = {
        {"0", false, 0},     {"42", false, 42}, {"-3", false, -3}, {"007", false, 7},
        {"12ab", false, 12}, {"abc", true, 0},  {"-0", true, 0},   {"", true, 0},
    };
    for (const Case& c : cases) {
        // For a word that is no number the result must be the very address passed in, so pointers
        // are compared and not texts. "007" gives 7, but "-0" and the empty word give their
        // addresses.
        const intptr_t expected = c.address ? reinterpret_cast<intptr_t>(c.word) : c.value;
        EXPECT_EQ(WordParse(c.word), expected) << '"' << c.word << '"';
    }
    EXPECT_EQ(WordParse(nullptr), 0);
}

TEST(GetBaseModName, LastPathElementUpToItsFirstDot) {
    struct Case {
        const char* path;
        const char* base;
    };
    const Case cases[] = {
        {"/usr/bin/quorvelin", "quorvelin"},
        {"dir/JovDll.dll", "JovDll"},
        {"a/b.c.d", "b"},
        {"noslash.exe", "noslash"},
        {"plain", "plain"},
        {"dir/", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // A writable copy is needed: the result points into the buffer and ends at the first dot,
        // so a zero has to be written there. For a/b.c.d the result is b.
        std::vector<char> buf(c.path, c.path + std::strlen(c.path) + 1);
        char* base = GetBaseModName(buf.data());
        ASSERT_NE(base, nullptr);
        EXPECT_STREQ(base, c.base) << c.path;
        EXPECT_GE(base, buf.data()) << "the name lies in the given buffer";
    }
    EXPECT_EQ(GetBaseModName(nullptr), nullptr);
}

// The library with a screen capture; lines are typed into the local session. The capture is
// put in place after the start, which may have given the screen to the shell.
class ShellCmdTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Values inherited from the environment would switch logins on; the tests expect them off
        // until they set a login themselves.
        unsetenv("JOV_TELNET_USER");
        unsetenv("JOV_TELNET_PASSWORD");
        ASSERT_EQ(JovInit(0, 0, InitModule(), 512, 1024), 1);
        ASSERT_TRUE(WaitShellBound());
        capture_ = std::make_unique<CScreenCapture>();
        // Sync lets the log task finish what the start printed, and Clear then drops it, so a test
        // begins with an empty screen.
        ASSERT_TRUE(Screen().Sync());
        Screen().Clear();
    }
    void TearDown() override {
        // Still null when SetUp stopped at a failed assertion, since TearDown runs even then. The
        // capture is released before JovQuit, but the object is destroyed only afterwards.
        if (capture_) {
            capture_->Release();
        }
        JovQuit();
        capture_.reset();
    }

    // Types one line (as the line editor hands it over) and returns what reached the screen.
    std::string Type(const std::string& line) {
        Screen().Clear();
        // The length travels in a byte, so a typed line may have at most 255 characters; a longer
        // one would arrive with a wrong length.
        CmdParse(line.data(), static_cast<uint8_t>(line.size()));
        // Output reaches the screen through the log task, so reading the text without waiting for
        // it could miss some or all of it.
        EXPECT_TRUE(Screen().Sync());
        return Screen().Text();
    }
    // Also the way to see the login state: "Username:" before a name, "Password:" after one, and
    // the prompt name with "->" once logged in.
    std::string Prompt() {
        Screen().Clear();
        PromptShow();
        EXPECT_TRUE(Screen().Sync());
        return Screen().Text();
    }
    // The prompt after a login attempt.
    std::string TryLogin(const std::string& user, const std::string& password) {
        Type(user);
        Type(password);
        return Prompt();
    }
    // Its assertions end only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // as well.
    void Login() {
        JovTelAuthor("admin", "secret");
        ASSERT_EQ(JovSetPrompt("jov"), 1);
        ASSERT_EQ(TryLogin("admin", "secret"), "jov->");
    }

    CScreenCapture& Screen() { return *capture_; }
    // The module name given to JovInit.
    virtual const char* InitModule() const { return nullptr; }

    std::unique_ptr<CScreenCapture> capture_;
};

// The test module, loaded for the length of a test as a caller loads a library.
using CShellModule = VopkitLibrary;

// Only a piece of the refusal message; the tests search for it and leave the rest of the wording
// open.
constexpr const char* kLoginOff = "JOV_TELNET_USER and JOV_TELNET_PASSWORD";

TEST_F(ShellCmdTest, WithoutALoginNobodyGetsIn) {
    EXPECT_EQ(Prompt(), "Username:");
    for (const char* typed : {"admin", "", "x"}) {
        EXPECT_NE(Type(typed).find(kLoginOff), std::string::npos) << typed;
        EXPECT_EQ(Prompt(), "Username:") << "no password is asked for";
    }
}

TEST_F(ShellCmdTest, LoginNeedsBothNameAndPassword) {
    struct Case {
        const char* user;
        const char* password;
        const char* prompt;
    };
    // The comparison is exact: a trailing blank or a capital letter in the password is enough to
    // refuse it. An empty pair is refused too while a login is set.
    const Case cases[] = {
        {"admin", "secret", "jov->"},      {"admin", "wrong", "Username:"},
        {"root", "secret", "Username:"},   {"", "", "Username:"},
        {"admin", "secret ", "Username:"}, {"admin", "Secret", "Username:"},
    };
    ASSERT_EQ(JovSetPrompt("jov"), 1);
    JovTelAuthor("admin", "secret");
    for (const Case& c : cases) {
        Type(c.user);
        EXPECT_EQ(Prompt(), "Password:") << "a wrong name is told only after the password";
        Type(c.password);
        EXPECT_EQ(Prompt(), c.prompt) << c.user << "/" << c.password;
        // Only a successful login has to be left with bye; after a refusal the shell is already
        // back at the user name for the next case.
        if (std::string(c.prompt) == "jov->") {
            Type("bye");
        }
    }
}

TEST_F(ShellCmdTest, LoginTextsAreTakenAsTyped) {
    // Blanks and punctuation at the start belong to the name and the password.
    ASSERT_EQ(JovSetPrompt("jov"), 1);
    JovTelAuthor("#ops", "!pass word");
    // Command lines lose leading blanks and punctuation. If login input did as well, "ops" would
    // match "#ops" here.
    EXPECT_EQ(TryLogin("ops", "pass word"), "Username:");
    EXPECT_EQ(TryLogin("#ops", "!pass word"), "jov->");
}

TEST_F(ShellCmdTest, TooLongLoginInputChangesNothing) {
    JovTelAuthor("admin", "secret");
    // One over the limit, as 19 characters are still taken. The refused input leaves the step as
    // it was: first at the user name, later at the password.
    const std::string twenty(20, 'u');
    EXPECT_EQ(Type(twenty), "Jov:CMD NAME is too long! dwCmdlen=20\n");
    EXPECT_EQ(Prompt(), "Username:");
    Type(std::string(19, 'u'));
    EXPECT_EQ(Prompt(), "Password:");
    EXPECT_EQ(Type(twenty), "Jov:CMD NAME is too long! dwCmdlen=20\n");
    EXPECT_EQ(Prompt(), "Password:");
}

TEST_F(ShellCmdTest, TelAuthorLengthsAndSwitchingLoginsOff) {
    struct Case {
        size_t userLen;
        size_t passwordLen;
        const char* message;
    };
    const Case cases[] = {
        {20, 6, "Jov: telnet username is too long!\n"},
        {5, 20, "Jov: telnet password is too long!\n"},
        {20, 20, "Jov: telnet username is too long!\nJov: telnet password is too long!\n"},
    };
    ASSERT_EQ(JovSetPrompt("jov"), 1);
    JovTelAuthor("admin", "secret");
    for (const Case& c : cases) {
        Screen().Clear();
        // A single text that is too long rejects the pair, even with the other one valid. With
        // both too long, both messages appear, the user name's first.
        JovTelAuthor(std::string(c.userLen, 'u').c_str(), std::string(c.passwordLen, 'p').c_str());
        ASSERT_TRUE(Screen().Sync());
        EXPECT_EQ(Screen().Text(), c.message);
        EXPECT_EQ(TryLogin("admin", "secret"), "jov->") << "the login is unchanged";
        Type("bye");
    }
    const std::string user19(19, 'u');
    const std::string password19(19, 'p');
    JovTelAuthor(user19.c_str(), password19.c_str());
    EXPECT_EQ(TryLogin(user19, password19), "jov->");
    Type("bye");

    // Empty or absent texts switch logins off; so does JovCmdFuncEnable.
    for (const auto& [user, password] : std::vector<std::pair<const char*, const char*>>{
             {"", ""}, {nullptr, nullptr}, {"admin", ""}, {"", "secret"}}) {
        JovTelAuthor(user, password);
        // An absent user name cannot be typed, so an empty line stands in for it. Half a login,
        // such as a name with an empty password, counts as none.
        EXPECT_NE(Type(user == nullptr ? "" : user).find(kLoginOff), std::string::npos);
        EXPECT_EQ(Prompt(), "Username:");
    }
    JovTelAuthor("admin", "secret");
    Screen().Clear();
    // Prints its settings and also drops the login set just above, so "admin" gets the refusal
    // again.
    JovCmdFuncEnable();
    ASSERT_TRUE(Screen().Sync());
    EXPECT_NE(Screen().Text().find("logFileOpen="), std::string::npos);
    EXPECT_NE(Type("admin").find(kLoginOff), std::string::npos);
}

TEST_F(ShellCmdTest, LoginFromTheEnvironmentAndJovTelAuthorOverridesIt) {
    ASSERT_EQ(JovSetPrompt("jov"), 1);
    // The start has already happened with these unset, so they take effect only through the
    // explicit load below. The next SetUp removes them again.
    setenv("JOV_TELNET_USER", "envuser", 1);
    setenv("JOV_TELNET_PASSWORD", "envpass", 1);
    TeleLoadCredentialsFromEnv();
    EXPECT_EQ(TryLogin("envuser", "envpass"), "jov->");
    Type("bye");
    JovTelAuthor("admin", "secret");
    // The pair from the environment is replaced and not kept beside the new one; the variables
    // themselves are still set at this point.
    EXPECT_EQ(TryLogin("envuser", "envpass"), "Username:");
    EXPECT_EQ(TryLogin("admin", "secret"), "jov->");
}

TEST_F(ShellCmdTest, PromptNames) {
    const std::string name21(21, 'n');
    ASSERT_EQ(JovSetPrompt(name21.c_str()), 1);
    // One character over the limit of 21. Neither this call nor the null one may touch the stored
    // name, which the login below then shows.
    EXPECT_EQ(JovSetPrompt(std::string(22, 'm').c_str()), 0);
    EXPECT_EQ(JovSetPrompt(nullptr), 0);
    JovTelAuthor("admin", "secret");
    EXPECT_EQ(TryLogin("admin", "secret"), name21 + "->") << "refused names change nothing";

    ASSERT_EQ(JovSetPrompt("%s%n"), 1);
    EXPECT_EQ(Prompt(), "%s%n->") << "the name is printed as it is";
    ASSERT_EQ(JovSetPrompt(""), 1);
    // An empty name is accepted and makes the shell fall back to the program's name, so this text
    // must change if the test program is renamed.
    EXPECT_EQ(Prompt(), "jov_shell_tests->") << "the program's own name";
}

// The functions typed here print nothing but their value: one that switched traces on would
// have other tasks' traces (the node manager's start, its ticks) reach the screen at any time.
TEST_F(ShellCmdTest, RunsExportedFunctionsByName) {
    ASSERT_NO_FATAL_FAILURE(Login());
    // The shell prints a line break and then the returned value, even when the function itself
    // printed nothing.
    EXPECT_EQ(Type("JovClkRateGet"), "\nvalue=1000\n");
    // A text and a number: the event name is stored and shown again.
    EXPECT_EQ(Type("JovAddEventDesc \"shell event\" 4321"), "\nvalue=0\n");
    EXPECT_EQ(Type("JovEventDescShow(4321)"), "Event 4321: shell event\n\nvalue=0\n");
    // Seven arguments of mixed kinds reach a function with variable arguments: 1, 0, the format,
    // 7, -8, the character z and the address of word. The format prints no line break, so the
    // shell's own one ends that line.
    EXPECT_EQ(Type("JovPrintf 1 0 \"%d|%d|%c|%s\" 7,-8 'z' word"), "7|-8|z|word\nvalue=0\n");
    // Leading blanks and punctuation are skipped.
    EXPECT_EQ(Type("  ;;JovClkRateGet"), "\nvalue=1000\n");
    // An empty line calls nothing, so there is no value line either.
    EXPECT_EQ(Type(""), "");
}

TEST_F(ShellCmdTest, RefusedCommandLinesKeepTheSession) {
    ASSERT_NO_FATAL_FAILURE(Login());
    EXPECT_EQ(Type("NoSuchFunction 1"), "function 'NoSuchFunction' doesn't exist!\n");
    // A name with percent signs must come back unchanged; used as a format it would read arguments
    // that were never passed.
    EXPECT_EQ(Type("x%s%n"), "function 'x%s%n' doesn't exist!\n");
    EXPECT_EQ(Type("JovClkRateGet 'xy'"), "input error.\n");
    EXPECT_EQ(Type("JovClkRateGet \"open"), "input error.\n");
    EXPECT_EQ(Prompt(), "jov->");

    // 99 characters run; a longer command is refused whole instead of being cut.
    const std::string cmd = "JovClkRateGet";
    // The name has 13 characters, so 86 blanks make 99 and the line runs; 87 blanks make 100 and
    // it is refused. Trailing blanks therefore count towards the length.
    EXPECT_EQ(Type(cmd + std::string(99 - cmd.size(), ' ')), "\nvalue=1000\n");
    EXPECT_EQ(Type(cmd + std::string(100 - cmd.size(), ' ')),
              "Jov: command line too long, ignored.\n");
    EXPECT_EQ(Type("  " + cmd + std::string(97 - cmd.size(), ' ')), "\nvalue=1000\n")
        << "the skipped start does not count";
    EXPECT_EQ(Prompt(), "jov->");
}

TEST_F(ShellCmdTest, ByeEndsTheLogin) {
    ASSERT_NO_FATAL_FAILURE(Login());
    EXPECT_EQ(Type("bye"), "\n  bye......\n");
    EXPECT_EQ(Prompt(), "Username:");
    // The same text ran as a command before bye. No value is printed now, and the prompt moves on
    // to the password.
    EXPECT_EQ(Type("JovClkRateGet"), "") << "taken as a user name";
    EXPECT_EQ(Prompt(), "Password:");
}

TEST_F(ShellCmdTest, HelpText) {
    ASSERT_NO_FATAL_FAILURE(Login());
    const std::string text = Type("jovhelp");
    const std::string head = "Jov Version: COMPRESS VYKV7 JOV_20151124. Compile Time: ";
    // A search backwards from position 0 can match only at the start, so this tests for a prefix.
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    const size_t bodyAt = text.find('\n');
    ASSERT_NE(bodyAt, std::string::npos);
    // The build time, two blanks, the build date.
    EXPECT_TRUE(std::regex_match(text.substr(head.size(), bodyAt - head.size()),
                                 std::regex(R"(\d\d:\d\d:\d\d  [A-Z][a-z]{2} [ 0-9]\d \d{4})")))
        << text.substr(0, bodyAt);
    const std::string body =
        "\n"
        "\nJovNodeShow:\nFunction: show information about all extern nodes\n"
        "\nJovAppShow:\nFunction: show information about all apps on this node\n"
        "\nJovInstShow:\nParameter: uAppId -- the app number to show\n"
        "Function: show information about all instances in specified app\n"
        "\nJovInstShowAll:\nFunction: show information about all instances on this node\n"
        "\nJovTrcAllOn:\nFunction: enable all trace flags of all apps on this node\n"
        "\nJovTrcAllOff:\nFunction: disable all trace flags of all apps on this node\n"
        "\nJovSendTrcOn:\nFunction: enable trace for all outgoing messages of this node\n"
        "\nJovSendTrcOff:\nFunction: disable trace for all outgoing messages of this node\n"
        "\nJovRcvTrcOn:\nFunction: enable trace for all incoming messages of this node\n"
        "\nJovRcvTrcOff:\nFunction: disable trace for all incoming messages of this node\n"
        "\nJovSetLogLevel:\nFunction: set loglevel for App\n";
    // Compared whole, from the end of the version line on: a help entry that is added, reworded or
    // moved must be changed here too.
    EXPECT_EQ(text.substr(bodyAt), body);
}

TEST_F(ShellCmdTest, RegisteredModulesFunctionsRunByName) {
    ASSERT_NO_FATAL_FAILURE(Login());
    EXPECT_EQ(Type("JovRegistModule \"shellmod.dll\""), "\nvalue=0\n") << "not loaded yet";
    EXPECT_EQ(Type("ShellModAdd 2 3"), "function 'ShellModAdd' doesn't exist!\n");
    // Loaded only now, so the calls above see the name unknown and those below see it loaded.
    // Registering is a separate step: the function is found only after JovRegistModule has
    // returned 1.
    CShellModule module(SHELL_MODULE_SO);
    ASSERT_TRUE(module.Loaded()) << dlerror();
    EXPECT_EQ(Type("ShellModAdd 2 3"), "function 'ShellModAdd' doesn't exist!\n")
        << "loaded is not registered";
    EXPECT_EQ(Type("JovRegistModule \"shellmod.dll\""), "\nvalue=1\n");

    struct Case {
        const char* line;
        const char* shown;
    };
    // In the second line -7 and 2 give -5. ShellModLength without an argument receives 0, a null
    // text, and answers -1.
    const Case cases[] = {
        {"ShellModAdd 2 3", "\nvalue=5\n"},
        {"ShellModAdd(-7, 2)", "\nvalue=-5\n"},
        {"ShellModLength \"four\"", "\nvalue=4\n"},
        {"ShellModLength", "\nvalue=-1\n"},
        // A variable is not a function; the module's own dependencies are not the module.
        {"ShellModValue", "function 'ShellModValue' doesn't exist!\n"},
        {"strlen abc", "function 'strlen' doesn't exist!\n"},
        // The program comes before the registered modules.
        {"jovver", "Jov version: "},
    };
    for (const Case& c : cases) {
        // Only the start is compared, because jovver prints a version whose remainder is not fixed
        // here.
        EXPECT_EQ(Type(c.line).rfind(c.shown, 0), 0u) << c.line;
    }
}

// JovInit named the test module: the shell looks there first, and still finds the library's
// own functions after it.
class ShellInitModuleTest : public ShellCmdTest {
protected:
    const char* InitModule() const override { return "shellmod.dll"; }
    // A member, so the module is loaded when the fixture is constructed, before SetUp passes its
    // name to JovInit, and is unloaded only after TearDown.
    CShellModule module_{SHELL_MODULE_SO};
};

TEST_F(ShellInitModuleTest, TheModuleNamedAtStartComesFirst) {
    ASSERT_TRUE(module_.Loaded()) << dlerror();
    ASSERT_NO_FATAL_FAILURE(Login());
    EXPECT_EQ(Type("ShellModAdd 40 2"), "\nvalue=42\n");
    // Both the module and the library export this name. In the test above, where the module was
    // merely registered, the library's version text came out instead.
    EXPECT_EQ(Type("jovver"), "\nvalue=77\n") << "the module's, not the library's";
    EXPECT_EQ(Type("JovClkRateGet"), "\nvalue=1000\n");
    EXPECT_EQ(Type("ShellModValue"), "function 'ShellModValue' doesn't exist!\n");
}

TEST(JovRegistModule, TakesLoadedModulesIntoTwentySlots) {
    EXPECT_EQ(JovRegistModule(nullptr), 0);
    EXPECT_EQ(JovRegistModule(""), 0);
    EXPECT_EQ(JovRegistModule("NoSuchModule.dll"), 0) << "not loaded";
    // Registering the same module again takes another slot, so one name fills all twenty. The
    // three refused calls above used none, and the test needs every slot free when it begins.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(JovRegistModule("libc.so.6"), 1) << "slot " << i;
    }
    EXPECT_EQ(JovRegistModule("libc.so.6"), 0) << "every slot is taken";
}

TEST_F(ShellCmdTest, ShellWindowThatCannotStartIsReported) {
    testsupport::TempDir empty;
    // An empty directory as the whole search path means that no program can be found by name,
    // which makes the start of the window fail.
    setenv("PATH", empty.Path().c_str(), 1);
    Screen().Clear();
    JovShellStart();
    ASSERT_TRUE(Screen().Sync());
    EXPECT_EQ(Screen().Text(), "Jov: create process for shell failed.\n");
    JovShellExit();
}

}  // namespace
