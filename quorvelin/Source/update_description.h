#pragma once
// The update description: an INI file (UTF-8) that names the newest version of the program, the
// download address of its setup program, whether the update is mandatory and a change log per
// language. Every section holds one key of its own name:
//   [FILE_VER] FILE_VER = 3.0.441100.0     version of the setup program
//   [Param]    Param = 1                   bit 0 set: the update is mandatory
//   [Path]     Path = http://...           where the setup program is downloaded from
//   [SHA256]   SHA256 = <64 hex digits>    optional: the setup program's SHA-256
//   [Log], [Log_en], [Log_tw], [Log_ru]    change logs; "\n" stands for a line break, "\t" for
//                                          a blank
// The publisher's detached signature of the setup program lies beside it: Path + ".sig".
#include <string>
#include <string_view>

// The version built into the program.
inline constexpr const char* kProgramVersion = "3.0.441020";

// Where the description lies on the update host, and the host used when the setting names none.
inline constexpr const char* kUpdateDescriptionPath = "/cn/r/cms/www/download/2021/update.ini";
inline constexpr const char* kDefaultUpdateHost = "update.quorvelin.net";
// Settings entry (section "Settings") of the update host: a host name with an optional port,
// optionally preceded by "http://" or "https://" (plain HTTP when no scheme is given).
inline constexpr const char* kUpdateHostEntry = "UpdateHost";
// Settings entry: the PEM file of the publisher's public key that must have signed a setup
// program before it is started. With none, no setup program is started.
inline constexpr const char* kUpdatePublisherKeyEntry = "UpdatePublisherKey";
inline constexpr const char* kSignatureSuffix = ".sig";
// Settings entry: 1 = no update check at start-up.
inline constexpr const char* kDisAutoUpdateEntry = "DisAutoUpdate";

// Name under which the setup program is saved in the program folder.
inline constexpr const char* kSetupFileName = "Quorvelin3.0Setup.exe";

// Longest value read from a description, in characters.
inline constexpr size_t kUpdateValueMaxChars = 259;

// The address of the description on an update host (the setting's value).
std::string UpdateDescriptionUrl(std::string_view host);

// The value of the key `name` in the section `name` of the description file at path (the first
// such entry, a pair of surrounding quotes removed, cut after kUpdateValueMaxChars characters).
// Empty when the file, the section or the key is missing.
std::string ReadUpdateValue(const std::string& path, std::string_view name);

// Param of a description as a number (0 when it is missing or not a decimal number).
int ReadUpdateParam(const std::string& path);

// The change-log key of a user-interface language: "Log" (0), "Log_en" (1), "Log_tw" (2),
// "Log_ru" (10); nullptr for every other language, which shows no change log.
const char* ChangeLogKey(unsigned langType);

// A change log as shown: each backslash-n pair becomes "\r\n", each backslash-t pair a blank.
std::string ExpandChangeLog(std::string_view log);

// The version block and change log shown by the update dialog:
//   <latestLabel>:\r\n  <latest>\r\n<currentLabel>:\r\n  <current>\r\n<changesLabel>:\r\n<log>
// with the change log expanded.
std::string BuildUpdateInfoText(std::string_view latestLabel, std::string_view latest,
                                std::string_view currentLabel, std::string_view current,
                                std::string_view changesLabel, std::string_view log);

// What a check concluded from the installed and the downloaded description's versions.
struct TUpdateCheck {
    bool bUseDownloaded = false;     // the downloaded description is the newer one
    std::string strNewest;           // the newer of both versions
    bool bNewerThanProgram = false;  // strNewest is newer than the program's own version
};
TUpdateCheck CompareUpdateVersions(std::string_view installed, std::string_view downloaded,
                                   std::string_view programVersion = kProgramVersion);
