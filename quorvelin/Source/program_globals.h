#pragma once
// Program-wide values that exist before the program starts: the clipboard format of the device
// drag, the batch window's preselection, the batch window's tab captions and the paths of the
// program's INI files. (The application object, the discovery library's handle, the language
// tables, the skin image and the list captions live with their own modules.)
#include <atomic>
#include <string>

#include <QString>
#include <QStringList>

// MIME type under which dragged or copied device lists travel.
extern const QString g_cfDevList;

// Devices the batch window selects when it opens (device key texts), their device type, and
// whether the batch pages work on IPv6 devices (nonzero) or IPv4 devices.
extern QStringList g_arrBatchSelKeys;
extern QString g_strBatchDevType;
extern int g_bBatchIpv6;

// Captions of the batch window's tabs.
extern QString g_strBatTabName[11];

// A file in the program folder. Its path is made from the folder whenever it is asked for, so a
// folder set after start-up (SetAppDirA) is the one that counts.
class CProgramFile {
public:
    explicit constexpr CProgramFile(const char* name) : m_name(name) {}
    // <program folder><name>
    std::string Path() const;
    // Names another file of the program folder from now on (any thread may ask meanwhile).
    void PointAt(const CProgramFile& other) { m_name.store(other.m_name.load()); }

private:
    std::atomic<const char*> m_name;
};

// update.ini, updateback.ini and config.ini in the program folder. Once a downloaded update
// description turns out newer than the installed one, g_strUpdateIni names updateback.ini for
// the rest of the run.
extern CProgramFile g_strUpdateIni;
extern const CProgramFile g_strUpdateBackIni;
extern const CProgramFile g_strConfigIni;
