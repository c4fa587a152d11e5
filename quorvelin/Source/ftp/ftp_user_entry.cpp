/*
 * Stores one account's fixed identity and root directory, validates changes to its rights and
 * checks passwords.
 */
#include "ftp/ftp_user_entry.h"

namespace ftp {

CFtpUserEntry::CFtpUserEntry(std::string login, std::string password, std::string startDir,
                             std::unique_ptr<CFtpRootDir> root)
    : m_login(std::move(login)),
      m_password(std::move(password)),
      m_startDir(std::move(startDir)),
      m_root(std::move(root)) {}

bool CFtpUserEntry::SetPrivileges(uint32_t rights) {
    // The six rights add up to 63, so 64 is the first value with an undefined bit.
    if (rights >= 64) {
        return false;
    }
    m_rights.store(rights);
    return true;
}

bool CFtpUserEntry::PasswordMatches(const std::string& given) const {
    // The loop indexes both strings by given's size, so the lengths have to be equal.
    if (given.size() != m_password.size()) {
        return false;
    }
    unsigned diff = 0;
    for (size_t i = 0; i < given.size(); ++i) {
        diff |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(m_password[i]);
    }
    return diff == 0;
}

}  // namespace ftp
