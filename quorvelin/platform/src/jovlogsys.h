#pragma once
// The log system: records queued through the mailbox "log" to the one log task, which prints
// screen records and appends file records to a numbered, size-limited file.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "jov/jovapi.h"
#include "jov/jovlog.h"
#include "jov/jovos.h"

#define JOV_LOG_PATH_LEN 200
#define JOV_LOG_MAILBOX_DEPTH 2048
// Records are dropped this many places before the mailbox is full.
#define JOV_LOG_DROP_MARGIN 50
// Longest a caller waits for room in the mailbox.
#define JOV_LOG_PUT_TIMEOUT_MS 500
// Longest Exit waits for the log task to drain and end.
#define JOV_LOG_EXIT_WAIT_MS 2000

enum : uint8_t { JOV_LOG_KIND_LOG = 0, JOV_LOG_KIND_PRINT = 1 };

// One log record: a block of the pools with the text behind it.
struct CJovLogRecord {
    uint32_t dwKind;
    uint32_t dwToScreen;
    uint32_t dwToFile;
    uint32_t dwLength;
    char achText[1];  // dwLength bytes and a terminating zero
};

// Bytes of a record that carries len bytes of text and the terminating zero.
constexpr size_t JovLogRecordSize(uint32_t len) {
    return offsetof(CJovLogRecord, achText) + static_cast<size_t>(len) + 1;
}

class JOV_API CJovLogSys {
public:
    // Creates the log lock, the mailbox and the log task. 1 / 0.
    BOOL Init();
    // Queues the stop record, waits for the log task to drain and end.
    void Exit();
    // Queues one record (copies the text). 1 when the record is in the mailbox; 0 when it was
    // refused or dropped. Length 0 is refused: only Exit queues the stop record.
    BOOL Put(uint8_t kind, BOOL toScreen, BOOL toFile, const char* text, uint32_t len);
    // Body of the log task.
    void TaskLoop();

    // dirText is the directory followed by "/"; each level of it is created.
    BOOL OpenFile(const char* name, const char* dirText, uint32_t maxSizeKB, uint32_t maxFiles);
    BOOL CloseFile();
    void Show();
    // curFileNo, read under the log lock while the log system runs.
    uint32_t FileNo();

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

private:
    // Stopped: no lock, no mailbox, no task. Running: records are taken. Stopping: the gate is
    // closed and the log task is draining towards its end.
    enum class EState { Stopped, Running, Stopping };

    // Holds the log system open for one caller: while a CUse is alive the log lock and the
    // mailbox's write end are not closed under it.
    class CUse {
    public:
        explicit CUse(CJovLogSys& sys);
        ~CUse();
        CUse(const CUse&) = delete;
        CUse& operator=(const CUse&) = delete;
        explicit operator bool() const { return m_bIn; }

    private:
        CJovLogSys& m_tSys;
        bool m_bIn = false;
    };

    // Holds the log lock for one scope.
    class CLogLock {
    public:
        explicit CLogLock(SEMHANDLE lock) : m_hLock(lock) { JovSemTake(m_hLock); }
        ~CLogLock() { JovSemGive(m_hLock); }
        CLogLock(const CLogLock&) = delete;
        CLogLock& operator=(const CLogLock&) = delete;

    private:
        SEMHANDLE m_hLock;
    };

    // Closes the gate and waits until no caller is inside.
    void CloseGate();
    // Prints and files one record (the log task).
    void Handle(const CJovLogRecord& rec);
    // Appends one file record behind its "[mm:ss]: " prefix (the log task).
    void FileWrite(const char* text, uint32_t len);
    // Saves the working file under its number and starts a new one (under the log lock).
    void Rotate();
    // Writes the number, the begin line and the current time at the top of a new file part.
    void WriteHead();
    // The stop path of the log task.
    void Stop();

    std::mutex m_stateLock;
    std::condition_variable m_stateCv;
    EState m_eState = EState::Stopped;
    uint32_t m_dwUsers = 0;
    bool m_bRegistered = false;
};
