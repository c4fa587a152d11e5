/*
 * Reads single values out of the update description, compares versions and builds the text that
 * tells the user about an update. ReadUpdateValue does the file access, and ReadUpdateParam turns
 * one of its results into a number. The remaining functions work on their arguments alone and keep
 * no state, so they can be called in any order. A missing file or key shows up as an empty text,
 * not as an error.
 */
#include "update_description.h"

#include <cstdlib>

#include <compat/ini_reader.h>

#include "version_compare.h"

namespace {

// Cuts a UTF-8 text after max characters, never inside one.
std::string CutCharacters(std::string_view text, size_t max) {
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Bytes of the form 10xxxxxx continue a character and are not counted. With max 1, "éa" is
        // cut at index 2: both bytes of "é" stay and "a" goes.
        if ((byte & 0xC0) != 0x80) {
            if (chars == max) {
                return std::string(text.substr(0, i));
            }
            ++chars;
        }
    }
    return std::string(text);
}

}  // namespace

std::string UpdateDescriptionUrl(std::string_view host) {
    const bool hasScheme = host.find("://") != std::string_view::npos;
    std::string url = hasScheme ? std::string(host) : "http://" + std::string(host);
    // kUpdateDescriptionPath begins with a slash, so those at the end of the host are dropped to
    // avoid doubling it.
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url + kUpdateDescriptionPath;
}

std::string ReadUpdateValue(const std::string& path, std::string_view name) {
    const std::optional<std::string> text = compat::ReadIniFile(path);
    if (!text) {
        return {};
    }
    // A description saved by a Windows editor may open with a UTF-8 byte order mark.
    std::string_view body(*text);
    if (body.substr(0, 3) == "\xEF\xBB\xBF") {
        body.remove_prefix(3);
    }
    compat::IniReader reader(body);
    compat::IniLine line;
    bool inSection = false;
    while (reader.Next(&line)) {
        if (line.kind == compat::IniLine::Kind::Section) {
            // Set anew at every section line, so an entry counts only while the latest section has
            // the wanted name; entries before the first section are skipped.
            inSection = line.name == name;
        } else if (inSection && line.kind == compat::IniLine::Kind::Entry && line.name == name) {
            std::string_view value = line.value;
            // The length test keeps a value that is a single quote character as it is. Only one
            // matching pair is removed, before the characters are counted.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return CutCharacters(value, kUpdateValueMaxChars);
        }
    }
    return {};
}

int ReadUpdateParam(const std::string& path) {
    const std::string value = ReadUpdateValue(path, "Param");
    // strtol stops at the first character that is no digit, so "1 x" gives 1 and an empty value
    // gives 0.
    return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

const char* ChangeLogKey(unsigned langType) {
    switch (langType) {
        case 0:
            return "Log";
        case 1:
            return "Log_en";
        case 2:
            return "Log_tw";
        case 10:
            return "Log_ru";
        default:
            return nullptr;
    }
}

std::string ExpandChangeLog(std::string_view log) {
    std::string out;
    out.reserve(log.size());
    for (size_t i = 0; i < log.size(); ++i) {
        // A backslash at the very end, or before another letter, is copied as it stands. In two
        // backslashes followed by n, the first is copied and the second forms the line break.
        if (log[i] == '\\' && i + 1 < log.size() && (log[i + 1] == 'n' || log[i + 1] == 't')) {
            out += log[i + 1] == 'n' ? "\r\n" : " ";
            ++i;
        } else {
            out += log[i];
        }
    }
    return out;
}

std::string BuildUpdateInfoText(std::string_view latestLabel, std::string_view latest,
                                std::string_view currentLabel, std::string_view current,
                                std::string_view changesLabel, std::string_view log) {
    std::string text;
    text.append(latestLabel).append(":\r\n  ").append(latest).append("\r\n");
    text.append(currentLabel).append(":\r\n  ").append(current).append("\r\n");
    text.append(changesLabel).append(":\r\n");
    text += ExpandChangeLog(log);
    return text;
}

TUpdateCheck CompareUpdateVersions(std::string_view installed, std::string_view downloaded,
                                   std::string_view programVersion) {
    TUpdateCheck check;
    // Only a result of 1 keeps the installed description; any other result selects the downloaded
    // one.
    if (IsVersionNotOlder(installed, downloaded) == 1) {
        check.strNewest = std::string(installed);
    } else {
        check.strNewest = std::string(downloaded);
        check.bUseDownloaded = true;
    }
    // Must follow the choice above, since it measures strNewest against the program's version.
    check.bNewerThanProgram = IsVersionNotOlder(programVersion, check.strNewest) == 0;
    return check;
}
