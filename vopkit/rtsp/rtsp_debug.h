#pragma once
// The stack's telnet shell commands.

// Registers rtspdbg, rtspver, rtsptype, rtsphelp, rtstack, rtsession, rtdev, rtsock and rtmedia
// with the shell (once per process: a later start finds them registered).
void RsRegisterCommands();
