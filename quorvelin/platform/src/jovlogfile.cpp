// The log file: a working file that is saved under a number when it grows past its limit, so
// that at most maxFileNum numbered files and the working file exist.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "jov/jovlog.h"
#include "src/jovcontext.h"
#include "src/jovlogsys.h"
#include "src/jovstdout.h"

namespace {

constexpr uint32_t kMaxFileSizeKB = 5120;
constexpr size_t kPrefixLen = 9;  // "[mm:ss]: "

// The C library's date text of the current local time ("Wed Jun 30 21:49:08 1993\n").
void DateText(char (&out)[64]) {
    const std::time_t now = std::time(nullptr);
    if (ctime_r(&now, out) == nullptr) {
        std::snprintf(out, sizeof(out), "??? ??? ?? ??:??:?? ????\n");
    }
}

size_t DecimalDigits(uint32_t v) {
    size_t n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

// Creates every level of a directory text: each part up to and including a "/" that does not
// exist yet.
void MakeDirs(const std::string& dirText) {
    for (size_t pos = dirText.find('/'); pos != std::string::npos;
         pos = dirText.find('/', pos + 1)) {
        const std::string part = dirText.substr(0, pos + 1);
        struct stat st;
        if (::stat(part.c_str(), &st) == 0) {
            continue;
        }
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
            jov::StdoutPrintf("make dir[%s] fail\n", part.c_str());
        }
    }
}

// Copies a text that is known to fit into a path field.
void CopyPath(char (&field)[JOV_LOG_PATH_LEN], std::string_view text) {
    const size_t len = std::min(text.size(), sizeof(field) - 1);
    std::memcpy(field, text.data(), len);
    field[len] = '\0';
}

// The decimal number at the very start of the file, or -1 when it starts otherwise.
int64_t LeadingNumber(FILE* file) {
    std::rewind(file);
    char head[16] = {};
    const size_t n = std::fread(head, 1, sizeof(head) - 1, file);
    int64_t value = -1;
    for (size_t i = 0; i < n && std::isdigit(static_cast<unsigned char>(head[i])) != 0; ++i) {
        value = (value < 0 ? 0 : value) * 10 + (head[i] - '0');
    }
    return value;
}

}  // namespace

void CJovLogSys::WriteHead() {
    char date[64];
    DateText(date);
    std::fprintf(m_pFile, "%u\n", curFileNo);
    std::fputs("************* file log begin ************\n", m_pFile);
    std::fprintf(m_pFile, "Current time: %s\n", date);
    std::fflush(m_pFile);
}

BOOL CJovLogSys::OpenFile(const char* name, const char* dirText, uint32_t maxSizeKB,
                          uint32_t maxFiles) {
    if (name == nullptr || dirText == nullptr) {
        return 0;
    }
    const size_t nameLen = std::strlen(name);
    if (nameLen >= JOV_LOG_PATH_LEN) {
        return 0;
    }
    const uint32_t fileNum = maxFiles == 0 ? 1 : maxFiles;
    // The working and the rotated path must fit their fields whole, the rotated one with the
    // longest number it can carry; a path cut short would name another file.
    const size_t dirLen = std::strlen(dirText);
    if (dirLen + DecimalDigits(fileNum - 1) + nameLen >= JOV_LOG_PATH_LEN) {
        return 0;
    }
    CUse use(*this);
    if (!use) {
        return 0;
    }
    CLogLock fileLock(m_hLogLock);
    if (m_dwOpenFlag == 1 && m_pFile != nullptr) {
        return 0;
    }
    MakeDirs(dirText);
    CopyPath(logFileName, name);
    CopyPath(m_achDirText, dirText);
    CopyPath(m_achWorkPath, std::string(dirText) + name);
    maxFileSize = std::min(maxSizeKB, kMaxFileSizeKB) * 1024;
    maxFileNum = fileNum;
    // A failed open still counts as opened; with no file a later open may try again.
    m_dwOpenFlag = 1;

    FILE* file = std::fopen(m_achWorkPath, "a+");
    if (file == nullptr) {
        return 0;
    }
    const int64_t number = LeadingNumber(file);
    curFileNo = number < 0 || number >= fileNum ? 0 : static_cast<uint32_t>(number);
    std::fclose(file);
    m_pFile = std::fopen(m_achWorkPath, "a+");
    if (m_pFile == nullptr) {
        return 0;
    }
    WriteHead();
    const long pos = std::ftell(m_pFile);
    m_dwWritten = pos > 0 ? static_cast<uint32_t>(pos) : 0;
    return 1;
}

BOOL CJovLogSys::CloseFile() {
    CUse use(*this);
    if (!use) {
        return 0;
    }
    CLogLock fileLock(m_hLogLock);
    const bool closed = m_pFile != nullptr;
    if (closed) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_dwOpenFlag = 0;
    return closed ? 1 : 0;
}

uint32_t CJovLogSys::FileNo() {
    CUse use(*this);
    if (!use) {
        return curFileNo;
    }
    CLogLock fileLock(m_hLogLock);
    return curFileNo;
}

void CJovLogSys::FileWrite(const char* text, uint32_t len) {
    CLogLock fileLock(m_hLogLock);
    ++fileLogNum;
    if (m_pFile == nullptr) {
        return;
    }
    char date[64];
    DateText(date);
    char prefix[kPrefixLen + 1];
    // Minutes and seconds: characters 15 to 19 of the date text.
    std::snprintf(prefix, sizeof(prefix), "[%.5s]: ", date + 14);
    std::fwrite(prefix, 1, kPrefixLen, m_pFile);
    std::fwrite(text, 1, len, m_pFile);
    std::fflush(m_pFile);
    m_dwWritten += static_cast<uint32_t>(kPrefixLen) + len;
    if (m_dwWritten > maxFileSize) {
        Rotate();
    }
}

void CJovLogSys::Rotate() {
    std::fputs("\n---------------------------------------------------------------------\n",
               m_pFile);
    const long pos = std::ftell(m_pFile);
    std::fprintf(m_pFile, "Jov: log file's size is %u by ftell().\n", static_cast<unsigned>(pos));
    std::fprintf(m_pFile,
                 "Jov: log file's size is %u u8s and exceeds the maximum size %u u8s, save to "
                 "file %u%s\n",
                 m_dwWritten, maxFileSize, curFileNo, logFileName);
    std::fflush(m_pFile);

    // Fits: the open checked the directory, the longest number and the name together.
    const std::string rotated = std::string(m_achDirText) + std::to_string(curFileNo) + logFileName;
    CopyPath(m_achRotatePath, rotated);
    struct stat st;
    if (::stat(m_achRotatePath, &st) == 0 && std::remove(m_achRotatePath) != 0) {
        std::perror("Jov: could not remove old log file.\n");
    }
    if (std::fclose(m_pFile) != 0) {
        std::perror("Jov: could not close log file.\n");
    }
    m_pFile = nullptr;
    if (std::rename(m_achWorkPath, m_achRotatePath) != 0) {
        std::perror("Jov: could not rename log file, remove it.\n");
        if (std::remove(m_achWorkPath) != 0) {
            std::perror("Jov: both rename and remove log file fail.\n");
        }
        m_pFile = std::fopen(m_achWorkPath, "w+");
    } else {
        m_pFile = std::fopen(m_achWorkPath, "a+");
    }
    if (m_pFile == nullptr) {
        std::perror("Jov: open working log file failed, log system cannot continue!\n");
        return;
    }
    curFileNo = (curFileNo + 1) % maxFileNum;
    WriteHead();
    m_dwWritten = 0;
}

extern "C" {

BOOL JovOpenLogFile(const char* name, uint32_t maxSizeKB, uint32_t maxFiles) {
    return JovCtx().m_tLogSys.OpenFile(name, "log/", maxSizeKB, maxFiles);
}

BOOL JovOpenLogFileEx(const char* name, const char* dir, uint32_t maxSizeKB, uint32_t maxFiles) {
    if (name == nullptr) {
        return 0;
    }
    std::string dirText = dir != nullptr && dir[0] != '\0' ? dir : "./";
    dirText += '/';
    return JovCtx().m_tLogSys.OpenFile(name, dirText.c_str(), maxSizeKB, maxFiles);
}

BOOL JovCloseLogFile(void) {
    return JovCtx().m_tLogSys.CloseFile();
}

}  // extern "C"
