#pragma once
// Program-wide values that exist before the program starts: the clipboard format of the device
// drag, the batch window's preselection, the batch window's tab captions and the paths of the
// program's INI files. (The application object, the discovery library's handle, the language
// tables, the skin image and the list captions live with their own modules.)
#include <string>

#include <QString>
#include <QStringList>

// MIME type under which dragged or copied device lists travel.
extern const QString g_cfDevList;

// Devices the batch window selects when it opens (device key texts), and their device type.
extern QStringList g_arrBatchSelKeys;
extern QString g_strBatchDevType;

// Captions of the batch window's tabs.
extern QString g_strBatTabName[11];

// <program folder>update.ini, <program folder>updateback.ini and <program folder>config.ini.
extern const std::string g_strUpdateIni;
extern const std::string g_strUpdateBackIni;
extern const std::string g_strConfigIni;
