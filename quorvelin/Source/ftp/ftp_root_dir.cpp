/*
 * Runs file operations beneath one folder, held open as a descriptor. Opening and Stat hand the
 * whole relative path to openat2. Operations that change a name first open its parent that way and
 * then act on the last component alone, so the kernel's confinement covers them too. Failures come
 * back as -1 with errno, which is kept across the closing of helper descriptors.
 */
#include "ftp/ftp_root_dir.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace ftp {

namespace {

int OpenBeneath(int dirFd, const std::string& rel, int flags, mode_t mode) {
    open_how how{};
    how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
    // openat2 rejects a nonzero mode when nothing is to be created, so the mode is passed on only
    // with O_CREAT.
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd;
    // Besides EINTR, openat2 gives EAGAIN when a rename elsewhere races with a ".." in the path;
    // trying again is the expected answer.
    do {
        fd = syscall(SYS_openat2, dirFd, rel.c_str(), &how, sizeof(how));
    } while (fd < 0 && (errno == EINTR || errno == EAGAIN));
    return static_cast<int>(fd);
}

// Closes a descriptor and keeps errno of the operation before it.
void CloseKeepErrno(int fd) {
    const int saved = errno;
    close(fd);
    errno = saved;
}

}  // namespace

// m_folder is set only once the descriptor is open, so a folder that cannot be resolved or opened
// leaves both empty.
CFtpRootDir::CFtpRootDir(const std::string& folder) {
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr) {
        return;
    }
    m_fd.Reset(open(resolved, O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (m_fd) {
        m_folder = resolved;
    }
}

std::string CFtpRootDir::Relative(std::string_view virtualPath) {
    while (!virtualPath.empty() && virtualPath.front() == '/') {
        virtualPath.remove_prefix(1);
    }
    return virtualPath.empty() ? std::string(".") : std::string(virtualPath);
}

int CFtpRootDir::Open(std::string_view virtualPath, int flags, mode_t mode) const {
    if (!m_fd) {
        errno = EBADF;
        return -1;
    }
    return OpenBeneath(m_fd.Get(), Relative(virtualPath), flags, mode);
}

int CFtpRootDir::Stat(std::string_view virtualPath, struct stat* st) const {
    // O_PATH needs no read permission on the target itself, and fstat works on such a descriptor.
    // Links are followed as long as they stay beneath the root.
    const int fd = Open(virtualPath, O_PATH);
    if (fd < 0) {
        return -1;
    }
    const int rc = fstat(fd, st);
    CloseKeepErrno(fd);
    return rc;
}

// Splits at the last slash: "/a/b/c" gives the parent "a/b" and the name "c", and "/a" gives the
// parent "." and the name "a".
int CFtpRootDir::OpenParent(std::string_view virtualPath, std::string* name) const {
    const std::string rel = Relative(virtualPath);
    if (rel == ".") {
        errno = EPERM;
        return -1;
    }
    const size_t slash = rel.rfind('/');
    *name = slash == std::string::npos ? rel : rel.substr(slash + 1);
    const std::string parent = slash == std::string::npos ? "." : rel.substr(0, slash);
    // The name goes to calls that do not pass through openat2, so one that would lead back to the
    // folder or above it is refused here.
    if (*name == "." || *name == "..") {
        errno = EPERM;
        return -1;
    }
    return OpenBeneath(m_fd.Get(), parent, O_PATH | O_DIRECTORY, 0);
}

int CFtpRootDir::MakeDir(std::string_view virtualPath) const {
    std::string name;
    const int dir = OpenParent(virtualPath, &name);
    if (dir < 0) {
        return -1;
    }
    const int rc = mkdirat(dir, name.c_str(), 0755);
    CloseKeepErrno(dir);
    return rc;
}

int CFtpRootDir::RemoveDir(std::string_view virtualPath) const {
    std::string name;
    const int dir = OpenParent(virtualPath, &name);
    if (dir < 0) {
        return -1;
    }
    const int rc = unlinkat(dir, name.c_str(), AT_REMOVEDIR);
    CloseKeepErrno(dir);
    return rc;
}

int CFtpRootDir::RemoveFile(std::string_view virtualPath) const {
    std::string name;
    const int dir = OpenParent(virtualPath, &name);
    if (dir < 0) {
        return -1;
    }
    const int rc = unlinkat(dir, name.c_str(), 0);
    CloseKeepErrno(dir);
    return rc;
}

// Both parents stay open until renameat has run. An existing destination file is replaced, as
// renameat does.
int CFtpRootDir::Rename(std::string_view from, std::string_view to) const {
    std::string fromName;
    std::string toName;
    const int fromDir = OpenParent(from, &fromName);
    if (fromDir < 0) {
        return -1;
    }
    const int toDir = OpenParent(to, &toName);
    if (toDir < 0) {
        CloseKeepErrno(fromDir);
        return -1;
    }
    const int rc = renameat(fromDir, fromName.c_str(), toDir, toName.c_str());
    CloseKeepErrno(fromDir);
    CloseKeepErrno(toDir);
    return rc;
}

}  // namespace ftp
