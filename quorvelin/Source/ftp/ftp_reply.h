#pragma once
// Reply codes of the FTP server by name, and the reply lines made of them.
#include <cstdint>
#include <string>
#include <string_view>

namespace ftp {

enum class EFtpReply : uint16_t {
    kOpeningData = 150,  // about to open the data connection
    kCommandOk = 200,
    kSystemStatus = 211,
    kFileStatus = 213,
    kSystemType = 215,
    kServiceReady = 220,
    kClosingControl = 221,
    kClosingData = 226,  // transfer complete, or ABOR done
    kEnteringPassive = 227,
    kEnteringExtendedPassive = 229,
    kLoggedIn = 230,
    kFileActionDone = 250,
    kPathName = 257,
    kNeedPassword = 331,
    kNeedMoreInformation = 350,
    kServiceClosing = 421,
    kCannotOpenData = 425,
    kTransferAborted = 426,
    kFileActionNotTaken = 450,
    kLocalError = 451,
    kSyntaxError = 500,  // command unknown or line too long
    kArgumentError = 501,
    kNotImplemented = 502,
    kBadSequence = 503,
    kParameterNotImplemented = 504,
    kProtocolNotSupported = 522,
    kNotLoggedIn = 530,
    kFileUnavailable = 550,
};

// Texts that several commands answer with.
inline constexpr std::string_view kFtpInvalidArgumentCount = "Invalid number of arguments.";
inline constexpr std::string_view kFtpArgumentSyntaxError = "Syntax error in arguments.";
inline constexpr std::string_view kFtpPermissionDenied = "Permission denied.";
inline constexpr std::string_view kFtpAlreadyConnected = "You're already connected.";
inline constexpr std::string_view kFtpNoSuchFileOrDirectory = "No such file or directory.";

// One reply line without its line end: the code's three digits, a blank and the text.
std::string FtpReply(EFtpReply code, std::string_view text);
// The first line of a reply that goes on over more lines: the code, "-" and the text.
std::string FtpReplyFirstLine(EFtpReply code, std::string_view text);

}  // namespace ftp
