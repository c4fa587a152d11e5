// The log system's queue and its task: callers put record pointers into the mailbox "log", the
// one log task takes them in order, prints the screen records and files the file records.
#include "src/jovlogsys.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "jov/jovmem.h"
#include "jov/jovos.h"
#include "jov/jovscreen.h"
#include "src/jovblockptr.h"
#include "src/jovcontext.h"

namespace {

constexpr uint8_t kLogTaskPriority = 250;
constexpr uint32_t kLogTaskStack = 40960;

// Set while a caller allocates its record: a pool that fails logs through JovLog, and that log
// must not try to allocate again on the same thread.
thread_local bool t_bInPut = false;

// One log record, from the pools.
using TRecordPtr = JovBlockPtr<CJovLogRecord>;

__attribute__((format(printf, 2, 3))) void AppendF(std::string& out, const char* fmt, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof(buf), fmt, ap);
    va_end(ap);
    if (n > 0) {
        out.append(buf, std::min(static_cast<size_t>(n), sizeof(buf) - 1));
    }
}

}  // namespace

CJovLogSys::CUse::CUse(CJovLogSys& sys) : m_tSys(sys) {
    std::lock_guard<std::mutex> lock(m_tSys.m_stateLock);
    if (m_tSys.m_eState == EState::Running) {
        ++m_tSys.m_dwUsers;
        m_bIn = true;
    }
}

CJovLogSys::CUse::~CUse() {
    if (!m_bIn) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_tSys.m_stateLock);
    if (--m_tSys.m_dwUsers == 0) {
        m_tSys.m_stateCv.notify_all();
    }
}

BOOL CJovLogSys::Init() {
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        if (m_eState == EState::Running) {
            return 1;  // already started by an earlier start-up that failed later on
        }
        if (m_eState == EState::Stopping) {
            return 0;  // the previous log task has not ended yet
        }
    }
    globScrnLogLevel = 20;
    globFileLogLevel = 20;
    msgIncome = 0;
    msgProcessed = 0;
    msgDropped = 0;
    fileLogNum = 0;
    scrnLogNum = 0;
    scrnLogEnable = 1;
    longMsgTrcEnable = 0;
    maxMsgWaiting = JOV_LOG_MAILBOX_DEPTH;

    SEMHANDLE logLock = nullptr;
    if (!JovSemBCreate(&logLock)) {
        return 0;
    }
    MAILBOXID readEnd = 0;
    MAILBOXID writeEnd = 0;
    if (!JovCreateMailbox("log", JOV_LOG_MAILBOX_DEPTH, sizeof(CJovLogRecord*), &readEnd,
                          &writeEnd)) {
        JovSemDelete(logLock);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        m_hLogLock = logLock;
        m_hMbRead = readEnd;
        m_hMbWrite = writeEnd;
        m_bRegistered = false;
        // Open before the task starts, so that what is logged while it starts is kept.
        m_eState = EState::Running;
    }

    TASKID taskId = 0;
    TASKHANDLE task =
        JovTaskCreate(LogTask, "JovLogTask", kLogTaskPriority, kLogTaskStack, nullptr, 0, &taskId);
    if (task == nullptr) {
        CloseGate();
        bool more = true;
        while (more) {
            TRecordPtr rec;  // back to its pool at the end of the turn
            more = JovMailboxTake(readEnd, 0, &rec);
        }
        std::lock_guard<std::mutex> lock(m_stateLock);
        JovCloseMailbox(m_hMbRead, m_hMbWrite);
        m_hMbRead = 0;
        m_hMbWrite = 0;
        JovSemDelete(m_hLogLock);
        m_hLogLock = nullptr;
        m_eState = EState::Stopped;
        return 0;
    }
    const BOOL registered = JovCtx().m_tTaskList.Add(task, taskId, "JovLogTask");
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_hTask = task;
    m_dwTaskId = taskId;
    m_bRegistered = registered != 0;
    return 1;
}

void CJovLogSys::Exit() {
    TASKHANDLE task = nullptr;
    bool registered = false;
    MAILBOXID writeEnd = 0;
    {
        std::unique_lock<std::mutex> lock(m_stateLock);
        if (m_eState != EState::Running) {
            return;
        }
        // Records put from now on are dropped; those already inside finish first, so that the
        // stop record is the last one in the mailbox.
        m_eState = EState::Stopping;
        m_stateCv.wait(lock, [this] { return m_dwUsers == 0; });
        ++m_dwUsers;  // keeps the write end open for the stop record
        task = m_hTask;
        m_hTask = nullptr;
        registered = m_bRegistered;
        writeEnd = m_hMbWrite;
    }

    bool sent = false;
    if (TRecordPtr rec = JovAllocBlock<CJovLogRecord>(JovLogRecordSize(0))) {
        rec->dwKind = JOV_LOG_KIND_PRINT;
        rec->dwToScreen = 1;
        rec->dwToFile = 0;
        rec->dwLength = 0;
        rec->achText[0] = '\0';
        sent = JovMailboxPut(writeEnd, rec, JOV_LOG_PUT_TIMEOUT_MS);
        if (sent) {
            ++msgIncome;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        if (!sent && m_hMbWrite != 0) {
            // No stop record: the closed write end ends the task once it has drained the rest.
            JovCloseMailbox(0, m_hMbWrite);
            m_hMbWrite = 0;
        }
        if (--m_dwUsers == 0) {
            m_stateCv.notify_all();
        }
    }

    if (task == nullptr) {
        return;
    }
    const BOOL ended = JovTaskWait(task, JOV_LOG_EXIT_WAIT_MS);
    // A task that did not end keeps its registry record, whose handle is closed by whoever
    // empties the registry; the handle is closed here only when no record holds it.
    if (ended || !registered) {
        JovTaskHandleClose(task);
    }
}

BOOL CJovLogSys::Put(uint8_t kind, BOOL toScreen, BOOL toFile, const char* text, uint32_t len) {
    if ((toScreen == 0 && toFile == 0) || text == nullptr || len == 0 || len > MAX_LOG_MSG_LEN) {
        return 0;
    }
    if (t_bInPut) {
        return 0;
    }
    CUse use(*this);
    if (!use) {
        return 0;
    }
    t_bInPut = true;
    TRecordPtr rec = JovAllocBlock<CJovLogRecord>(JovLogRecordSize(len));
    t_bInPut = false;
    if (!rec) {
        return 0;
    }
    rec->dwKind = kind;
    rec->dwToScreen = toScreen != 0 ? 1 : 0;
    rec->dwToFile = toFile != 0 ? 1 : 0;
    rec->dwLength = len;
    std::memcpy(rec->achText, text, len);
    rec->achText[len] = '\0';

    // The task may count a record before its sender does; a negative difference is no backlog.
    const uint32_t processed = msgProcessed.load();
    const int32_t diff = static_cast<int32_t>(msgIncome.load() - processed);
    const uint32_t waiting = diff > 0 ? static_cast<uint32_t>(diff) : 0;
    if (waiting + JOV_LOG_DROP_MARGIN >= maxMsgWaiting ||
        !JovMailboxPut(m_hMbWrite, rec, JOV_LOG_PUT_TIMEOUT_MS)) {
        ++msgDropped;
        return 0;
    }
    ++msgIncome;
    return 1;
}

void CJovLogSys::CloseGate() {
    std::unique_lock<std::mutex> lock(m_stateLock);
    if (m_eState == EState::Running) {
        m_eState = EState::Stopping;
    }
    m_stateCv.wait(lock, [this] { return m_dwUsers == 0; });
}

void CJovLogSys::TaskLoop() {
    const MAILBOXID readEnd = m_hMbRead;
    for (;;) {
        TRecordPtr rec;  // back to its pool at the end of its turn
        if (!JovMailboxTake(readEnd, JOV_WAIT_FOREVER, &rec)) {
            break;  // every write end is closed
        }
        if (!rec) {
            continue;
        }
        ++msgProcessed;
        if (rec->dwKind > JOV_LOG_KIND_PRINT || rec->dwLength > MAX_LOG_MSG_LEN) {
            continue;
        }
        if (rec->dwLength == 0) {
            break;  // the stop record
        }
        Handle(*rec);
    }
    Stop();
}

void CJovLogSys::Handle(const CJovLogRecord& rec) {
    if (rec.dwToScreen != 0) {
        ++scrnLogNum;
        if (scrnLogEnable.load() == 1 || rec.dwKind == JOV_LOG_KIND_PRINT) {
            jov::ScreenWrite(rec.achText, rec.dwLength);
        }
    }
    if (rec.dwToFile != 0) {
        FileWrite(rec.achText, rec.dwLength);
    }
}

void CJovLogSys::Stop() {
    // Nobody may be inside when the mailbox and the lock go away.
    CloseGate();
    const MAILBOXID readEnd = m_hMbRead;
    for (;;) {
        TRecordPtr rec;  // dropped: back to its pool at the end of the turn
        if (!JovMailboxTake(readEnd, 0, &rec)) {
            break;
        }
        if (rec) {
            ++msgProcessed;
            ++msgDropped;
        }
    }
    {
        CLogLock fileLock(m_hLogLock);
        if (m_pFile != nullptr) {
            std::fclose(m_pFile);
            m_pFile = nullptr;
        }
        m_dwOpenFlag = 0;
    }
    bool registered = false;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        JovCloseMailbox(m_hMbRead, m_hMbWrite);
        m_hMbRead = 0;
        m_hMbWrite = 0;
        registered = m_bRegistered;
        m_bRegistered = false;
    }
    if (registered) {
        JovCtx().m_tTaskList.Remove(JovTaskSelfID());
    }
    JovSemDelete(m_hLogLock);
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_hLogLock = nullptr;
    m_eState = EState::Stopped;
}

void CJovLogSys::Show() {
    CUse use(*this);
    if (!use) {
        return;
    }
    std::string text;
    {
        CLogLock fileLock(m_hLogLock);
        const bool open = m_pFile != nullptr;
        AppendF(text, "logFileOpen=%d, ", open ? 1 : 0);
        if (open && m_dwOpenFlag == 1) {
            text += "logFileName=\"";
            text += logFileName;
            text += "\"";
            AppendF(text, ", maxFileSize=%d, maxFileNum=%d, curFileNo=%d, ",
                    static_cast<int>(maxFileSize), static_cast<int>(maxFileNum),
                    static_cast<int>(curFileNo));
        }
    }
    AppendF(text, "scrnLogEnable=%d, longMsgTrcEnable=%d, ", static_cast<int>(scrnLogEnable.load()),
            static_cast<int>(longMsgTrcEnable));
    AppendF(text, "globScrnLogLevel=%d, globFileLogLevel=%d, ",
            static_cast<int>(globScrnLogLevel.load()), static_cast<int>(globFileLogLevel.load()));
    AppendF(text, "msgIncome=%d, msgProcessed=%d, msgDropped=%d, maxMsgWaiting=%d, ",
            static_cast<int>(msgIncome.load()), static_cast<int>(msgProcessed.load()),
            static_cast<int>(msgDropped.load()), static_cast<int>(maxMsgWaiting));
    AppendF(text, "scrnLogNum=%d, fileLogNum=%d\n", static_cast<int>(scrnLogNum.load()),
            static_cast<int>(fileLogNum.load()));
    Put(JOV_LOG_KIND_PRINT, 1, 0, text.data(), static_cast<uint32_t>(text.size()));
}
