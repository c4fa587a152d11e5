#pragma once
// The program's logger "Main": lines with a time stamp and a level written to a log file, set up
// from the log configuration file config.cfg in the program folder. Without a started logger
// nothing is logged (MainLogInfo drops its lines).
//
// config.cfg is an INI file; its section [Main] may hold
//   enable    = true | false          (default true)
//   path      = folder of the files   (default "log/", relative to the program folder)
//   level     = TRACE | DEBUG | INFO | WARN | ERROR | FATAL   (default DEBUG)
//   limitsize = megabytes per file before it is rotated       (default 100)
// A rotated file keeps the name with ".1" appended; the one before is replaced.
#include <cstdint>
#include <string>

enum class MainLogLevel { Trace, Debug, Info, Warn, Error, Fatal };

struct TMainLogConfig {
    bool bEnable = true;
    std::string strFolder;  // absolute, with a trailing "/"
    MainLogLevel level = MainLogLevel::Debug;
    uint64_t nLimitBytes = 100ull * 1024 * 1024;
};

// Reads the configuration; relative folders are taken from programFolder. False when the file
// cannot be opened for reading.
bool ReadMainLogConfig(const std::string& configPath, const std::string& programFolder,
                       TMainLogConfig* config);

// Starts the logger from the configuration file (replacing a running one) and makes it the
// writer of MainLogInfo. False, with nothing logged, when the file cannot be read, logging is
// disabled or the log file cannot be opened.
bool StartMainLogger(const std::string& configPath, const std::string& programFolder);

// Writes one line at a level (dropped below the configured level or without a logger).
void MainLog(MainLogLevel level, const std::string& line);

// The same for a crash handler: the line is dropped instead of waiting when another thread
// holds the logger.
void MainLogInfoNoWait(const char* line);

// Path of the current log file; empty without a logger.
std::string MainLogFilePath();

// Stops the logger; later lines are dropped.
void StopMainLogger();
