// The logger "Main": configuration from config.cfg, a file sink with size rotation.
#include "main_logger.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>

#include "compat/ini_reader.h"
#include "public.h"

namespace {

// The lock guards the other fields. A null file means a stopped logger or a reopening that failed
// in RotateLocked, and WriteLocked drops lines in both cases.
struct Logger {
    std::mutex lock;
    bool bRunning = false;
    TMainLogConfig config;
    std::string strPath;
    std::FILE* file = nullptr;
    uint64_t nWritten = 0;
};

Logger& TheLogger() {
    static Logger logger;
    return logger;
}

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An unknown name leaves *level as it was, which is how ReadMainLogConfig keeps its earlier level
// without checking the result.
bool ParseLevel(const std::string& text, MainLogLevel* level) {
    static constexpr struct {
        const char* name;
        MainLogLevel level;
    } kLevels[] = {{"trace", MainLogLevel::Trace}, {"debug", MainLogLevel::Debug},
                   {"info", MainLogLevel::Info},   {"warn", MainLogLevel::Warn},
                   {"error", MainLogLevel::Error}, {"fatal", MainLogLevel::Fatal}};
    const std::string lower = Lower(text);
    for (const auto& entry : kLevels) {
        if (lower == entry.name) {
            *level = entry.level;
            return true;
        }
    }
    return false;
}

const char* LevelName(MainLogLevel level) {
    switch (level) {
        case MainLogLevel::Trace:
            return "TRACE";
        case MainLogLevel::Debug:
            return "DEBUG";
        case MainLogLevel::Info:
            return "INFO";
        case MainLogLevel::Warn:
            return "WARN";
        case MainLogLevel::Error:
            return "ERROR";
        case MainLogLevel::Fatal:
            return "FATAL";
    }
    return "INFO";
}

// Closes the current file, keeps it as "<name>.1" and opens a new one. Called with the lock.
void RotateLocked(Logger& logger) {
    if (logger.file != nullptr) {
        std::fclose(logger.file);
        logger.file = nullptr;
    }
    std::error_code ec;
    // The error_code overload keeps a failed rename from throwing into the code that logs; append
    // mode then preserves whatever is still under the name.
    std::filesystem::rename(logger.strPath, logger.strPath + ".1", ec);
    logger.file = std::fopen(logger.strPath.c_str(), "a");
    logger.nWritten = 0;
}

void WriteInfoLine(const std::string& line) {
    MainLog(MainLogLevel::Info, line);
}

}  // namespace

bool ReadMainLogConfig(const std::string& configPath, const std::string& programFolder,
                       TMainLogConfig* config) {
    const std::optional<std::string> text = compat::ReadIniFile(configPath);
    if (!text) {
        return false;
    }
    // Collected in a local that starts from the defaults, so *config stays untouched when the file
    // cannot be read.
    TMainLogConfig result;
    std::string folder = "log/";
    std::string_view section;
    compat::IniReader reader(*text);
    compat::IniLine line;
    // Keys are taken in any case, the section name as written; a later key wins.
    while (reader.Next(&line)) {
        if (line.kind == compat::IniLine::Kind::Section) {
            section = line.name;
            continue;
        }
        if (line.kind != compat::IniLine::Kind::Entry || section != "Main") {
            continue;
        }
        const std::string key = Lower(std::string(line.name));
        const std::string value(line.value);
        if (key == "enable") {
            // Only "false" in any case and "0" switch logging off; another value, even an empty
            // one, leaves it on.
            result.bEnable = Lower(value) != "false" && value != "0";
        } else if (key == "path" && !value.empty()) {
            folder = value;
        } else if (key == "level") {
            ParseLevel(value, &result.level);
        } else if (key == "limitsize") {
            char* end = nullptr;
            const unsigned long long mb = std::strtoull(value.c_str(), &end, 10);
            // The number must reach the end of the value: "50" gives 50 * 1024 * 1024 = 52428800
            // bytes, while "50MB" stops at the M and is ignored. Zero is refused because
            // WriteLocked would then rotate after every line.
            if (end != value.c_str() && *end == '\0' && mb > 0) {
                result.nLimitBytes = mb * 1024 * 1024;
            }
        }
    }
    std::filesystem::path path(folder);
    if (path.is_relative()) {
        path = std::filesystem::path(programFolder) / path;
    }
    result.strFolder = path.lexically_normal().string();
    // StartMainLogger appends "Main.log" directly to this folder, so the slash must be there. With
    // program folder "/opt/app", the default "log/" becomes "/opt/app/log/".
    if (result.strFolder.empty() || result.strFolder.back() != '/') {
        result.strFolder += '/';
    }
    *config = result;
    return true;
}

bool StartMainLogger(const std::string& configPath, const std::string& programFolder) {
    // Must come before the lock below, since StopMainLogger takes the same non-recursive mutex. A
    // running logger is therefore stopped even when the new configuration turns out to be
    // unusable.
    StopMainLogger();
    TMainLogConfig config;
    if (!ReadMainLogConfig(configPath, programFolder, &config) || !config.bEnable) {
        return false;
    }
    std::error_code ec;
    // A failure here is not checked, as it shows up when fopen cannot open the file.
    std::filesystem::create_directories(config.strFolder, ec);
    Logger& logger = TheLogger();
    {
        std::lock_guard lock(logger.lock);
        logger.config = config;
        logger.strPath = config.strFolder + "Main.log";
        logger.file = std::fopen(logger.strPath.c_str(), "a");
        if (logger.file == nullptr) {
            return false;
        }
        // The size left by earlier runs counts towards the limit, so a restart does not begin a
        // fresh allowance.
        std::fseek(logger.file, 0, SEEK_END);
        const long size = std::ftell(logger.file);
        logger.nWritten = size > 0 ? static_cast<uint64_t>(size) : 0;
        logger.bRunning = true;
    }
    // Registered only once the file is open; the early returns leave the null writer set by
    // StopMainLogger.
    SetMainLogWriter(&WriteInfoLine);
    return true;
}

namespace {

// Writes one line; called with the lock held.
void WriteLocked(Logger& logger, MainLogLevel level, const char* line) {
    // Levels compare in their declaration order, so a configured Warn drops Info and passes Error.
    if (!logger.bRunning || logger.file == nullptr || level < logger.config.level) {
        return;
    }
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &tm);
    const int n = std::fprintf(logger.file, "%s %s Main %s\n", stamp, LevelName(level), line);
    // Flushing each line hands it to the system, so it is not lost in the buffer if the process
    // dies.
    std::fflush(logger.file);
    if (n > 0) {
        logger.nWritten += static_cast<uint64_t>(n);
    }
    // Checked after the write, so a line is never split between files and the file may pass the
    // limit by its last line.
    if (logger.nWritten >= logger.config.nLimitBytes) {
        RotateLocked(logger);
    }
}

}  // namespace

void MainLog(MainLogLevel level, const std::string& line) {
    Logger& logger = TheLogger();
    std::lock_guard lock(logger.lock);
    WriteLocked(logger, level, line.c_str());
}

// Takes a plain pointer, so no std::string has to be built on the way to WriteLocked.
void MainLogInfoNoWait(const char* line) {
    Logger& logger = TheLogger();
    std::unique_lock lock(logger.lock, std::try_to_lock);
    if (lock.owns_lock()) {
        WriteLocked(logger, MainLogLevel::Info, line);
    }
}

std::string MainLogFilePath() {
    Logger& logger = TheLogger();
    std::lock_guard lock(logger.lock);
    // Rotation reopens the same name, so the path stays valid for the whole run.
    return logger.bRunning ? logger.strPath : std::string();
}

void StopMainLogger() {
    // The writer is detached before the file is closed. Calling this without a running logger is
    // harmless, which StartMainLogger relies on.
    SetMainLogWriter(nullptr);
    Logger& logger = TheLogger();
    std::lock_guard lock(logger.lock);
    if (logger.file != nullptr) {
        std::fclose(logger.file);
        logger.file = nullptr;
    }
    logger.bRunning = false;
}
