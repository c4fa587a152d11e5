#pragma once
// File operations confined to one folder. Every path is resolved by the kernel beneath the
// folder's descriptor (openat2 with RESOLVE_BENEATH), so neither "..", absolute names nor
// symbolic links can reach anything outside it, also when links change between a check and a
// use.
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "compat/unique_fd.h"

namespace ftp {

class CFtpRootDir {
public:
    // Opens the folder; Valid() tells whether it exists and is a directory.
    explicit CFtpRootDir(const std::string& folder);

    bool Valid() const { return m_fd.Valid(); }
    // The folder with symbolic links resolved.
    const std::string& Folder() const { return m_folder; }

    // The path below the folder of a normalised virtual path ("/a/b" -> "a/b", "/" -> ".").
    static std::string Relative(std::string_view virtualPath);

    // openat2 beneath the folder (close-on-exec added). -1 with errno on failure.
    int Open(std::string_view virtualPath, int flags, mode_t mode = 0) const;
    // 0 or -1 with errno, like stat.
    int Stat(std::string_view virtualPath, struct stat* st) const;
    int MakeDir(std::string_view virtualPath) const;
    int RemoveDir(std::string_view virtualPath) const;
    int RemoveFile(std::string_view virtualPath) const;
    int Rename(std::string_view from, std::string_view to) const;

private:
    // Opens the parent folder of a path beneath the root and gives the last component; -1 when
    // the path is the root itself or the parent cannot be opened.
    int OpenParent(std::string_view virtualPath, std::string* name) const;

    compat::UniqueFd m_fd;
    std::string m_folder;
};

}  // namespace ftp
