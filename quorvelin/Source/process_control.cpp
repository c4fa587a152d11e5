/*
 * Starts a program through posix_spawnp and leaves a detached thread to collect its exit status.
 * RunCommandLine lays a null-terminated argv over the caller's strings, lets SpawnSetup prepare
 * the child's descriptors and signals, and passes the pid to ReapInBackground only after a
 * successful spawn. Prepare has to succeed before Actions and Attr are used, and the setup object
 * outlives the spawn call.
 */
#include "process_control.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace {

// Owns the spawn attribute objects for one call.
class SpawnSetup {
public:
    SpawnSetup() {
        m_ok = posix_spawn_file_actions_init(&m_actions) == 0;
        m_ok = posix_spawnattr_init(&m_attr) == 0 && m_ok;
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&m_actions);
        posix_spawnattr_destroy(&m_attr);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool Prepare() {
        if (!m_ok) {
            return false;
        }
        sigset_t empty;
        sigset_t defaults;
        sigemptyset(&empty);
        sigemptyset(&defaults);
        // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for
        // the child.
        sigaddset(&defaults, SIGPIPE);
        // The flags at the end matter: without them the mask and the default set stored here would
        // have no effect.
        return posix_spawn_file_actions_addclosefrom_np(&m_actions, 3) == 0 &&
               posix_spawnattr_setsigmask(&m_attr, &empty) == 0 &&
               posix_spawnattr_setsigdefault(&m_attr, &defaults) == 0 &&
               posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) ==
                   0;
    }
    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }
    const posix_spawnattr_t* Attr() const { return &m_attr; }

private:
    posix_spawn_file_actions_t m_actions{};
    posix_spawnattr_t m_attr{};
    bool m_ok = false;
};

// Waits for the child in the background so it does not stay behind as a zombie.
void ReapInBackground(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            // Only an interrupted wait is repeated; other errors end the thread.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the child is reaped when this process ends.
    }
}

}  // namespace

bool RunCommandLine(const std::vector<std::string>& args) {
    if (args.empty() || args[0].empty()) {
        return false;
    }
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) {
        // The pointers borrow from args, which outlives the spawn call.
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    SpawnSetup setup;
    if (!setup.Prepare()) {
        return false;
    }
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], setup.Actions(), setup.Attr(), argv.data(), environ) != 0) {
        return false;
    }
    ReapInBackground(pid);
    return true;
}
