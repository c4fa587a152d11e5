#pragma once
// The log system: records queued through the mailbox "log" to the one log task, which prints
// screen records and appends file records to a numbered, size-limited file.
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "jov/jovapi.h"
#include "jov/jovlog.h"

#define JOV_LOG_PATH_LEN 200
#define JOV_LOG_MAILBOX_DEPTH 2048

enum : uint8_t { JOV_LOG_KIND_LOG = 0, JOV_LOG_KIND_PRINT = 1 };

// One log record: a block of the pools with the text behind it.
struct CJovLogRecord {
    uint32_t dwKind;
    uint32_t dwToScreen;
    uint32_t dwToFile;
    uint32_t dwLength;
    char achText[1];  // dwLength bytes and a terminating zero
};

class JOV_API CJovLogSys {
public:
    // Creates the log lock, the mailbox and the log task. 1 / 0.
    BOOL Init();
    // Queues the stop record, waits for the log task to drain and end.
    void Exit();
    // Queues one record (copies the text).
    void Put(uint8_t kind, BOOL toScreen, BOOL toFile, const char* text, uint32_t len);
    // Body of the log task.
    void TaskLoop();

    BOOL OpenFile(const char* name, const char* dirText, uint32_t maxSizeKB, uint32_t maxFiles);
    BOOL CloseFile();
    void Show();

    // Fields, under the names JovLogShow prints.
    TASKID m_dwTaskId = 0;
    TASKHANDLE m_hTask = nullptr;
    MAILBOXID m_hMbRead = 0;
    MAILBOXID m_hMbWrite = 0;
    std::atomic<uint32_t> msgIncome{0};
    std::atomic<uint32_t> msgProcessed{0};
    std::atomic<uint32_t> msgDropped{0};
    uint32_t maxMsgWaiting = JOV_LOG_MAILBOX_DEPTH;
    uint32_t m_dwOpenFlag = 0;
    FILE* m_pFile = nullptr;
    char logFileName[JOV_LOG_PATH_LEN] = {};
    char m_achDirText[JOV_LOG_PATH_LEN] = {};
    char m_achWorkPath[JOV_LOG_PATH_LEN] = {};
    char m_achRotatePath[JOV_LOG_PATH_LEN] = {};
    uint32_t maxFileSize = 0;
    uint32_t maxFileNum = 1;
    uint32_t m_dwWritten = 0;
    uint32_t curFileNo = 0;
    std::atomic<uint32_t> fileLogNum{0};
    std::atomic<uint32_t> scrnLogNum{0};
    std::atomic<uint8_t> globScrnLogLevel{20};
    std::atomic<uint8_t> globFileLogLevel{20};
    std::atomic<uint32_t> scrnLogEnable{1};
    uint32_t longMsgTrcEnable = 0;
    SEMHANDLE m_hLogLock = nullptr;

    // Global trace flags and the dump switches.
    std::atomic<uint16_t> m_wScrnTrcFlag{0};
    std::atomic<uint16_t> m_wFileTrcFlag{0};
    std::atomic<uint32_t> m_dwSendDump{0};
    std::atomic<uint32_t> m_dwRcvDump{0};
};
