// The agent's log test: sets a log level library-wide or for this application, optionally opens
// the log file, writes a number of lines at a given level and reports whether any record was
// written since.
#include <algorithm>
#include <cstring>

#include "jov/jovagent.h"
#include "jov/jovlog.h"

void CJovAgtIns::LogTestRun(const CMessage* msg) {
    if (msg->content == nullptr || msg->length == 0) {
        return;
    }
    // The record is the content; bytes beyond it count as zeros.
    uint8_t rec[sizeof(m_abyLogRec)] = {};
    std::memcpy(rec, msg->content, std::min<size_t>(msg->length, sizeof(rec)));
    TJovAgtLogTestRec head;
    std::memcpy(&head, rec, sizeof(head));
    const uint32_t lines = jov::AgtGet32(head.abyLines);
    if (lines > JOV_AGT_MAX_LOG_LINES) {
        return;
    }
    std::memcpy(m_abyLogRec, rec, sizeof(rec));

    const uint16_t appId = GetAppID();
    JovSetLogLevel(0, 0, 0);
    JovSetTrcFlag(0, 0, 0);
    JovSetLogLevel(appId, 0, 0);
    JovSetTrcFlag(appId, 0, 0);

    const bool toFile = head.byOutput == 0;
    if (head.byScope == 0 || head.byScope == 1) {
        const uint16_t levelApp = head.byScope == 0 ? 0 : appId;
        if (toFile) {
            JovSetFileLogLevel(levelApp, head.byLevel);
        } else {
            JovSetScrnLogLevel(levelApp, head.byLevel);
        }
    }
    if (toFile) {
        JovOpenLogFile(JOV_AGT_LOG_FILE_NAME, head.byFileSizeKB, jov::AgtGet32(head.abyFileNum));
    }
    m_dwFileLogStart = JovFileLogNum();
    m_dwScrnLogStart = JovScrnLogNum();
    for (uint32_t i = 0; i < lines; ++i) {
        if (head.byScope == 0) {
            JovLog(head.byLineLevel, "Hello, world\n");
        } else if (head.byScope == 1) {
            log(head.byLineLevel, "Hello, world\n");
        }
    }
}

void CJovAgtIns::LogResults(uint32_t* anyWritten) {
    m_dwFileLogged = JovFileLogNum() - m_dwFileLogStart;
    m_dwScrnLogged = JovScrnLogNum() - m_dwScrnLogStart;
    m_dwLogFileNo = JovLogFileNo();
    *anyWritten = m_dwFileLogged != 0 || m_dwScrnLogged != 0 ? 1 : 0;
}
