#pragma once
// Checks that a printed document is well-formed XML by running xmllint --noout on it.
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "support/temp_dir.h"

extern char** environ;

namespace testsupport {

// True when xmllint accepts the text as a well-formed document.
inline bool XmlWellFormed(const std::string& text) {
    TempDir dir;
    const std::string path = dir.Write("doc.xml", text);
    std::string prog = "xmllint";
    std::string flag = "--noout";
    std::string file = path;
    char* argv[] = {prog.data(), flag.data(), file.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xmllint", nullptr, nullptr, argv, environ) != 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) {
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace testsupport
