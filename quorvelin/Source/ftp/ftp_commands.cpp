// The commands the server knows, and those whose whole work is their reply.
#include <sys/socket.h>

#include "ftp/ftp_client_entry.h"
#include "ftp/ftp_server.h"

namespace ftp {

// The IPv6 server's passive command is EPSV: PASV cannot name an IPv6 address.
const CFtpClientEntry::TCommand CFtpClientEntry::kCommands[] = {
    {"QUIT", &CFtpClientEntry::CmdQuit, kBeforeLogin, kBothFamilies},
    {"USER", &CFtpClientEntry::CmdUser, kBeforeLogin, kBothFamilies},
    {"PASS", &CFtpClientEntry::CmdPass, kBeforeLogin, kBothFamilies},
    {"NOOP", &CFtpClientEntry::CmdNoop, kAfterLogin, kBothFamilies},
    {"ALLO", &CFtpClientEntry::CmdNoop, kAfterLogin, kBothFamilies},
    {"SITE", &CFtpClientEntry::CmdSite, kAfterLogin, kBothFamilies},
    {"HELP", &CFtpClientEntry::CmdHelp, kAfterLogin, kBothFamilies},
    {"SYST", &CFtpClientEntry::CmdSyst, kAfterLogin, kBothFamilies},
    {"STRU", &CFtpClientEntry::CmdStru, kAfterLogin, kBothFamilies},
    {"MODE", &CFtpClientEntry::CmdMode, kAfterLogin, kBothFamilies},
    {"TYPE", &CFtpClientEntry::CmdType, kAfterLogin, kBothFamilies},
    {"CLNT", &CFtpClientEntry::CmdClnt, kAfterLogin, kBothFamilies},
    {"PORT", &CFtpClientEntry::CmdPort, kAfterLogin, kBothFamilies},
    {"PASV", &CFtpClientEntry::CmdPasv, kAfterLogin, kIpv4Only},
    {"EPSV", &CFtpClientEntry::CmdEpsv, kAfterLogin, kBothFamilies},
    {"LIST", &CFtpClientEntry::CmdList, kAfterLogin, kBothFamilies},
    {"NLST", &CFtpClientEntry::CmdNlst, kAfterLogin, kBothFamilies},
    {"CWD", &CFtpClientEntry::CmdCwd, kAfterLogin, kBothFamilies},
    {"XCWD", &CFtpClientEntry::CmdCwd, kAfterLogin, kBothFamilies},
    {"FEAT", &CFtpClientEntry::CmdFeat, kAfterLogin, kBothFamilies},
    {"MDTM", &CFtpClientEntry::CmdMdtm, kAfterLogin, kBothFamilies},
    {"PWD", &CFtpClientEntry::CmdPwd, kAfterLogin, kBothFamilies},
    {"XPWD", &CFtpClientEntry::CmdPwd, kAfterLogin, kBothFamilies},
    {"CDUP", &CFtpClientEntry::CmdCdup, kAfterLogin, kBothFamilies},
    {"XCUP", &CFtpClientEntry::CmdCdup, kAfterLogin, kBothFamilies},
    {"STAT", &CFtpClientEntry::CmdStat, kAfterLogin, kBothFamilies},
    {"ABOR", &CFtpClientEntry::CmdAbor, kAfterLogin, kBothFamilies},
    {"REST", &CFtpClientEntry::CmdRest, kAfterLogin, kBothFamilies},
    {"RETR", &CFtpClientEntry::CmdRetr, kAfterLogin, kBothFamilies},
    {"STOR", &CFtpClientEntry::CmdStor, kAfterLogin, kBothFamilies},
    {"APPE", &CFtpClientEntry::CmdAppe, kAfterLogin, kBothFamilies},
    {"STOU", &CFtpClientEntry::CmdStou, kAfterLogin, kBothFamilies},
    {"SIZE", &CFtpClientEntry::CmdSize, kAfterLogin, kBothFamilies},
    {"DELE", &CFtpClientEntry::CmdDele, kAfterLogin, kBothFamilies},
    {"RNFR", &CFtpClientEntry::CmdRnfr, kAfterLogin, kBothFamilies},
    {"RNTO", &CFtpClientEntry::CmdRnto, kAfterLogin, kBothFamilies},
    {"MKD", &CFtpClientEntry::CmdMkd, kAfterLogin, kBothFamilies},
    {"XMKD", &CFtpClientEntry::CmdMkd, kAfterLogin, kBothFamilies},
    {"RMD", &CFtpClientEntry::CmdRmd, kAfterLogin, kBothFamilies},
    {"XRMD", &CFtpClientEntry::CmdRmd, kAfterLogin, kBothFamilies},
    {"OPTS", &CFtpClientEntry::CmdOpts, kAfterLogin, kBothFamilies},
    {"EPRT", &CFtpClientEntry::CmdEprt, kAfterLogin, kBothFamilies},
};

const CFtpClientEntry::TCommand* CFtpClientEntry::FindCommand(std::string_view verb, int family) {
    for (const TCommand& command : kCommands) {
        if (command.verb == verb) {
            return command.family == kIpv4Only && family == AF_INET6 ? nullptr : &command;
        }
    }
    return nullptr;
}

void CFtpClientEntry::Execute(std::string_view verb, const std::string& arg) {
    const TCommand* command = FindCommand(verb, m_server.Family());
    if (command == nullptr) {
        SendReply(EFtpReply::kSyntaxError, "Command not understood.");
    } else if (command->login == kAfterLogin && !m_loggedIn.load()) {
        SendReply(EFtpReply::kNotLoggedIn, "Please login with USER and PASS.");
    } else {
        (this->*command->handler)(arg);
    }
}

void CFtpClientEntry::CmdQuit(const std::string&) {
    SendReply(EFtpReply::kClosingControl, "Goodbye.");
    m_server.RaiseClient(FTP_EV_CLIENT_DISCONNECTED, this, std::string());
    m_quit = true;
}

void CFtpClientEntry::CmdNoop(const std::string&) {
    SendReply(EFtpReply::kCommandOk, "NOOP Command Successful.");
}

void CFtpClientEntry::CmdSite(const std::string&) {
    SendReply(EFtpReply::kSyntaxError, "Command not understood.");
}

void CFtpClientEntry::CmdHelp(const std::string&) {
    SendReply(EFtpReply::kSyntaxError, "No Help Available.");
}

void CFtpClientEntry::CmdSyst(const std::string&) {
    SendReply(EFtpReply::kSystemType, "UNIX Type: L8");
}

void CFtpClientEntry::CmdStru(const std::string& arg) {
    if (arg.empty()) {
        SendReply(EFtpReply::kArgumentError, kFtpInvalidArgumentCount);
    } else if (arg == "F" || arg == "f") {
        SendReply(EFtpReply::kCommandOk, "STRU Command Successful.");
    } else {
        SendReply(EFtpReply::kParameterNotImplemented, "STRU failled. Parametre not implemented");
    }
}

void CFtpClientEntry::CmdMode(const std::string& arg) {
    if (arg.empty()) {
        SendReply(EFtpReply::kArgumentError, kFtpInvalidArgumentCount);
    } else if (arg == "S" || arg == "s") {
        SendReply(EFtpReply::kCommandOk, "MODE set to S.");
    } else if (arg == "Z" || arg == "z") {
        SendReply(EFtpReply::kNotImplemented, "MODE Z non-implemented.");
    } else {
        SendReply(EFtpReply::kParameterNotImplemented,
                  "\"" + arg + "\": Unsupported transfer MODE.");
    }
}

void CFtpClientEntry::CmdType(const std::string& arg) {
    if (arg.empty()) {
        SendReply(EFtpReply::kArgumentError, kFtpInvalidArgumentCount);
    } else if (arg[0] == 'A' || arg[0] == 'a') {
        m_binary = false;
        SendReply(EFtpReply::kCommandOk, "ASCII transfer mode active.");
    } else if (arg[0] == 'I' || arg[0] == 'i') {
        m_binary = true;
        SendReply(EFtpReply::kCommandOk, "Binary transfer mode active.");
    } else {
        SendReply(EFtpReply::kFileUnavailable, "Error - unknown binary mode.");
    }
}

void CFtpClientEntry::CmdClnt(const std::string& arg) {
    if (arg.empty()) {
        SendReply(EFtpReply::kArgumentError, kFtpInvalidArgumentCount);
        return;
    }
    m_server.RaiseClient(FTP_EV_CLNT, this, arg);
    SendReply(EFtpReply::kCommandOk, "Ok.");
}

void CFtpClientEntry::CmdFeat(const std::string&) {
    SendText(FtpReplyFirstLine(EFtpReply::kSystemStatus, "Features:") +
             "\r\n CLNT\r\n MDTM\r\n REST STREAM\r\n SIZE\r\n" +
             FtpReply(EFtpReply::kSystemStatus, "End"));
}

void CFtpClientEntry::CmdPwd(const std::string&) {
    SendReply(EFtpReply::kPathName, "\"" + GetWorkingDirectory() + "\" is current directory.");
}

// Without an argument the server's status; with one, a listing over the control connection.
void CFtpClientEntry::CmdStat(const std::string& arg) {
    if (!arg.empty()) {
        StartListing(ETransfer::kStatus, arg);
    } else if (m_server.Family() == AF_INET6) {
        SendReply(EFtpReply::kSystemStatus, ":: CFtpServerIPV6 / Wendmir FTP Server::");
    } else {
        SendReply(EFtpReply::kSystemStatus, ":: CFtpServer / Wendmir FTP Server::");
    }
}

void CFtpClientEntry::CmdOpts(const std::string& arg) {
    SendReply(EFtpReply::kArgumentError,
              arg.empty() ? kFtpInvalidArgumentCount : "Option not understood.");
}

}  // namespace ftp
