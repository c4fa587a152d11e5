#pragma once
// What the password recovery dialogs show of the maker's recovery service: the device's recovery
// code as 64 hexadecimal digits, and the addresses of the recovery web pages. The pages are on
// the recovery host (the setting RecoveryHost of the section "Settings"), reached by HTTPS; a
// Chinese user interface (language index 0 or 2) gets the Chinese pages, every other language
// the English ones. Device texts in an address are percent-encoded (RFC 3986 unreserved
// characters stay as they are), so a serial number cannot change the address's meaning.
#include <QString>

#include <string>
#include <string_view>

#include "devitem.h"

// Settings entry of the recovery host and its value when none is stored.
inline constexpr const char* kRecoveryHostEntry = "RecoveryHost";
inline constexpr const char* kDefaultRecoveryHost = "pwdrecovery.quorvelin.net";

// The recovery host, read from the settings now.
std::string GetRecoveryHost();

enum class TRecoveryPage {
    Computer,  // the page a computer's browser opens
    Phone,     // the page the QR Code sends a phone to
};

// "https://" + host + the page's path for the language, ending in "?sn=".
std::string RecoveryPageBase(std::string_view host, TRecoveryPage page, unsigned langType);

// The page's address for one device: the base, the recovery code, "&pid=" and the serial.
std::string RecoveryPageAddress(std::string_view host, TRecoveryPage page, unsigned langType,
                                const TDevItem& item);

// The device's recovery code: 64 upper-case hexadecimal digits.
QString RecoveryCodeText(const TDevItem& item);
