#pragma once
// The telnet debug shell: a loopback TCP shell, one client at a time, that runs every exported
// function of the library by name after a login.
#include "jov/jovapi.h"

#ifdef __cplusplus
extern "C" {
#endif

// Body of the accept task "JovTeleDaemon"; the parameter carries the port (0: the first free
// port from 2500 to 7999).
JOV_API void* JovTeleDaemon(void* port);
// Body of the reading task "TeleSockEcho".
JOV_API void* TeleSockEcho(void* param);
// Sends a zero-terminated text to the client, each "\n" as "\n\r". 0 when there is no client or
// no text, else 1.
JOV_API BOOL TelePrint(const char* text);
// Queues bytes for the client as a print record of the log task.
JOV_API void TeleCmdEcho(const char* data, uint32_t len);
// Queues the telnet command IAC, cmd, option.
JOV_API void TeleSendCmd(uint8_t cmd, uint8_t option);
// Queues the prompt of the current login state.
JOV_API void PromptShow(void);
// Trims one typed line and runs it.
JOV_API void CmdParse(const char* line, uint8_t len);
// Runs one trimmed line (parsed in place) in the current login state.
JOV_API void RunCmd(char* line);
// One step of the login.
JOV_API void CheckAuthorization(const char* text, uint32_t len);
// The word's decimal value, or the word's address when it does not read as a number.
JOV_API intptr_t WordParse(const char* word);
// The last path element up to its first "." (the path buffer is changed).
JOV_API char* GetBaseModName(char* path);
// Sets the login; each text under 20 characters. Null or empty texts switch logins off.
JOV_API void JovTelAuthor(const char* user, const char* password);
// The prompt name (at most 21 characters). 1 ok, 0 for null or longer.
JOV_API BOOL JovSetPrompt(const char* name);
// Keeps the handle of an already loaded module in the first free of 20 slots. 1 ok, 0 when the
// module is not loaded or every slot is taken.
JOV_API BOOL JovRegistModule(const char* moduleName);
// Prints the help text.
JOV_API void jovhelp(void);
// Opens a terminal window that runs the telnet client on the shell's port.
JOV_API void JovShellStart(void);
// Closes that terminal window if it still runs.
JOV_API void JovShellExit(void);
// Runs the library's status and switch functions once.
JOV_API void JovCmdFuncEnable(void);

#ifdef __cplusplus
}
#endif
