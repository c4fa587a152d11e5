// The commands that act on one path of the account's tree: CWD, CDUP, MDTM, SIZE, DELE, RNFR,
// RNTO, MKD and RMD, and the checks every path command makes first.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "ftp/ftp_client_entry.h"
#include "ftp/ftp_path.h"
#include "ftp/ftp_server.h"

namespace ftp {

// Runs its checks in a fixed order: the right, a running transfer, an empty argument, then the
// path itself. The first one that fails sends its one reply and gives false, so a caller that gets
// false returns without replying; on true nothing has been sent yet. The target holds the account,
// so its root stays usable for the rest of the command even if the account is deleted meanwhile.
bool CFtpClientEntry::PreparePath(const std::string& arg, const TPathRule& rule,
                                  TPathTarget* target) {
    target->account = Account();
    const CFtpUserEntry* account = target->account.get();
    // A rule without a right lets a missing account through here; it then fails at the path step,
    // with the rule's own notFound text instead of the permission text.
    if (rule.right != 0 && (account == nullptr || !account->Has(rule.right))) {
        SendReply(EFtpReply::kFileUnavailable, kFtpPermissionDenied);
        return false;
    }
    if (rule.noTransfer && TransferRunning()) {
        SendReply(EFtpReply::kCannotOpenData, kFtpAlreadyConnected);
        return false;
    }
    if (!rule.emptyArgument.empty() && arg.empty()) {
        SendReply(EFtpReply::kArgumentError, rule.emptyArgument);
        return false;
    }
    bool found =
        account != nullptr && ResolvePath(arg, *account, &target->virtualPath, &target->realPath);
    // kResolved stops once the name is worked out and leaves target->st alone, for paths that need
    // not exist yet. The other needs go on to Stat, and two of them also test the type: SIZE on a
    // folder passes Stat, fails S_ISREG and is answered with 550 "No such file.".
    if (found && rule.need != EPathNeed::kResolved) {
        found = account->Root().Stat(target->virtualPath, &target->st) == 0 &&
                (rule.need != EPathNeed::kDirectory || S_ISDIR(target->st.st_mode)) &&
                (rule.need != EPathNeed::kFile || S_ISREG(target->st.st_mode));
    }
    if (!found) {
        SendReply(EFtpReply::kFileUnavailable, rule.notFound);
    }
    return found;
}

void CFtpClientEntry::CmdCwd(const std::string& arg) {
    static constexpr TPathRule kRule{.emptyArgument = kFtpInvalidArgumentCount,
                                     .need = EPathNeed::kDirectory,
                                     .notFound = kFtpNoSuchFileOrDirectory};
    TPathTarget target;
    if (!PreparePath(arg, kRule, &target)) {
        return;
    }
    {
        // The lock covers only the change of m_workingDir. The reply and the event go out after it
        // is released, so an event handler does not run with m_stateLock held.
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_workingDir = *BuildVirtualPath(m_workingDir, arg);
    }
    SendReply(EFtpReply::kFileActionDone, "CWD command successful.");
    // The event carries the real path, while m_workingDir keeps the virtual one.
    m_server.RaiseClient(FTP_EV_CWD, this, target.realPath);
}

// Works on the text of the working directory alone, without PreparePath: "/a/b" becomes "/a/b/..",
// which SimplifyPath then folds. Nothing is looked up on disk, and the command has no failure
// reply.
void CFtpClientEntry::CmdCdup(const std::string&) {
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_workingDir = SimplifyPath(m_workingDir + "/..");
    }
    SendReply(EFtpReply::kFileActionDone, "CDUP command successful.");
}

void CFtpClientEntry::CmdMdtm(const std::string& arg) {
    // kExists accepts a directory as well as a file, unlike the rule of SIZE.
    static constexpr TPathRule kRule{.emptyArgument = kFtpInvalidArgumentCount,
                                     .need = EPathNeed::kExists,
                                     .notFound = kFtpNoSuchFileOrDirectory};
    TPathTarget target;
    if (!PreparePath(arg, kRule, &target)) {
        return;
    }
    struct tm t {};
    const time_t mtime = target.st.st_mtime;
    gmtime_r(&mtime, &t);
    char stamp[32];
    // The time is in UTC. tm_year counts from 1900 and tm_mon from 0, so 1 February 2021, 03:04:05
    // is held as 121 and 1 and printed as 20210201030405.
    std::snprintf(stamp, sizeof(stamp), "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    SendReply(EFtpReply::kFileStatus, stamp);
}

void CFtpClientEntry::CmdSize(const std::string& arg) {
    static constexpr TPathRule kRule{.emptyArgument = kFtpArgumentSyntaxError,
                                     .need = EPathNeed::kFile,
                                     .notFound = "No such file."};
    TPathTarget target;
    if (PreparePath(arg, kRule, &target)) {
        SendReply(EFtpReply::kFileStatus, std::to_string(static_cast<int64_t>(target.st.st_size)));
    }
}

void CFtpClientEntry::CmdDele(const std::string& arg) {
    static constexpr TPathRule kRule{.right = FTP_RIGHT_DELETE,
                                     .emptyArgument = kFtpArgumentSyntaxError,
                                     .need = EPathNeed::kFile,
                                     .notFound = "No such file."};
    TPathTarget target;
    if (!PreparePath(arg, kRule, &target)) {
        return;
    }
    // The check in PreparePath and the removal are two separate steps, so the removal can still
    // fail after the check passed and needs its own reply.
    if (target.account->Root().RemoveFile(target.virtualPath) != 0) {
        SendReply(EFtpReply::kFileUnavailable, "Can' t Remove or Access Error.");
    } else {
        SendReply(EFtpReply::kFileActionDone, "DELE command successful.");
    }
}

// Keeps the virtual path, because Rename resolves both names beneath the account's root. A refused
// RNFR leaves an earlier source in place, and an accepted one replaces it.
void CFtpClientEntry::CmdRnfr(const std::string& arg) {
    static constexpr TPathRule kRule{.right = FTP_RIGHT_DELETE,
                                     .emptyArgument = kFtpArgumentSyntaxError,
                                     .need = EPathNeed::kExists,
                                     .notFound = kFtpNoSuchFileOrDirectory};
    TPathTarget target;
    if (PreparePath(arg, kRule, &target)) {
        m_renameFrom = target.virtualPath;
        SendReply(EFtpReply::kNeedMoreInformation,
                  "File or directory exists, ready for destination name.");
    }
}

// The rename source is used once: it is forgotten whether the rename works or not. Every failure
// after the sequence check, the missing right included, is a rename failure.
void CFtpClientEntry::CmdRnto(const std::string& arg) {
    // Refused before the source is taken, so the client can repeat RNTO with a name and needs no
    // new RNFR.
    if (arg.empty()) {
        SendReply(EFtpReply::kArgumentError, kFtpArgumentSyntaxError);
        return;
    }
    if (m_renameFrom.empty()) {
        SendReply(EFtpReply::kBadSequence, "Bad sequence of commands");
        return;
    }
    const std::string from = std::move(m_renameFrom);
    // A moved-from string has no guaranteed content; clearing it is what makes the next RNTO fail
    // the sequence check above.
    m_renameFrom.clear();
    const auto account = Account();
    std::string vpath;
    std::string real;
    // The order matters: the account is tested before it is used, and ResolvePath fills vpath
    // before Rename reads it.
    if (!account || !account->Has(FTP_RIGHT_DELETE) || !ResolvePath(arg, *account, &vpath, &real) ||
        account->Root().Rename(from, vpath) != 0) {
        SendReply(EFtpReply::kFileUnavailable, "Rename failure.");
        return;
    }
    SendReply(EFtpReply::kFileActionDone, "Rename successful.");
}

void CFtpClientEntry::CmdMkd(const std::string& arg) {
    static constexpr TPathRule kRule{.right = FTP_RIGHT_MKDIR,
                                     .emptyArgument = kFtpArgumentSyntaxError,
                                     .need = EPathNeed::kResolved,
                                     .notFound = "MKD Error Creating DIR."};
    TPathTarget target;
    if (!PreparePath(arg, kRule, &target)) {
        return;
    }
    const CFtpRootDir& root = target.account->Root();
    // The path was only resolved, so existence is tested here to give that case its own text. Any
    // Stat failure goes on to MakeDir, which has the last word.
    if (root.Stat(target.virtualPath, &target.st) == 0) {
        SendReply(EFtpReply::kFileUnavailable, "File Already Exists.");
    } else if (root.MakeDir(target.virtualPath) != 0) {
        SendReply(EFtpReply::kFileUnavailable, kRule.notFound);
    } else {
        SendReply(EFtpReply::kFileActionDone, "MKD command successful.");
    }
}

// The rule asks only that the path exists, so a regular file gets past PreparePath and fails in
// RemoveDir. It is then answered with 450, as is a folder that is not empty, while a missing path
// gets 550.
void CFtpClientEntry::CmdRmd(const std::string& arg) {
    static constexpr TPathRule kRule{.right = FTP_RIGHT_RMDIR,
                                     .emptyArgument = kFtpArgumentSyntaxError,
                                     .need = EPathNeed::kExists,
                                     .notFound = "Directory not found."};
    TPathTarget target;
    if (!PreparePath(arg, kRule, &target)) {
        return;
    }
    if (target.account->Root().RemoveDir(target.virtualPath) != 0) {
        SendReply(EFtpReply::kFileActionNotTaken, "Internal error deleting the directory.");
    } else {
        SendReply(EFtpReply::kFileActionDone, "Directory deleted successfully.");
    }
}

}  // namespace ftp
