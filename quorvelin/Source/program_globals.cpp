// Program-wide values that exist before the program starts.
#include "program_globals.h"

#include "public.h"

const QString g_cfDevList = QStringLiteral("CF_NorvalePuList");

QStringList g_arrBatchSelKeys;
QString g_strBatchDevType;

QString g_strBatTabName[11];

const std::string g_strUpdateIni = GetAppDirA() + "update.ini";
const std::string g_strUpdateBackIni = GetAppDirA() + "updateback.ini";
const std::string g_strConfigIni = GetAppDirA() + "config.ini";
