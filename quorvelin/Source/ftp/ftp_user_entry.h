#pragma once
// One account of the FTP server: login, password, start directory, rights and client limit.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "ftp/ftp_root_dir.h"

namespace ftp {

// Rights bits of an account.
constexpr uint32_t FTP_RIGHT_READ = 1;    // RETR
constexpr uint32_t FTP_RIGHT_WRITE = 2;   // STOR, APPE, STOU
constexpr uint32_t FTP_RIGHT_DELETE = 4;  // DELE, RNFR
constexpr uint32_t FTP_RIGHT_LIST = 8;    // LIST, NLST, STAT with an argument
constexpr uint32_t FTP_RIGHT_MKDIR = 16;  // MKD, XMKD
constexpr uint32_t FTP_RIGHT_RMDIR = 32;  // RMD, XRMD
constexpr uint32_t FTP_RIGHTS_ALL = 63;

constexpr size_t kMaxLoginLength = 16;
constexpr size_t kMaxPasswordLength = 16;

class CFtpUserEntry {
public:
    CFtpUserEntry(std::string login, std::string password, std::string startDir,
                  std::unique_ptr<CFtpRootDir> root);

    CFtpUserEntry(const CFtpUserEntry&) = delete;
    CFtpUserEntry& operator=(const CFtpUserEntry&) = delete;

    // Refuses values of 64 or more.
    bool SetPrivileges(uint32_t rights);
    uint32_t GetPrivileges() const { return m_rights.load(); }
    bool Has(uint32_t right) const { return (m_rights.load() & right) != 0; }

    // At most this many clients logged in at once; 0 = no limit.
    void SetMaxNumberOfClient(uint32_t limit) { m_clientLimit.store(limit); }
    uint32_t GetMaxNumberOfClient() const { return m_clientLimit.load(); }

    // A virtual folder that names the start directory too: "/<alias>/x" is served as "/x".
    void SetAlias(std::string alias) { m_alias = std::move(alias); }
    const std::string& GetAlias() const { return m_alias; }

    const std::string& GetLogin() const { return m_login; }
    const std::string& GetStartDirectory() const { return m_startDir; }
    bool HasPassword() const { return !m_password.empty(); }
    // Exact comparison without an early exit on the first differing byte.
    bool PasswordMatches(const std::string& given) const;
    const CFtpRootDir& Root() const { return *m_root; }

    // Guarded by the server's accounts lock.
    bool enabled = true;
    uint32_t clientsLoggedIn = 0;

private:
    const std::string m_login;
    const std::string m_password;
    const std::string m_startDir;
    std::string m_alias;
    std::unique_ptr<CFtpRootDir> m_root;
    std::atomic<uint32_t> m_rights{0};
    std::atomic<uint32_t> m_clientLimit{0};
};

}  // namespace ftp
