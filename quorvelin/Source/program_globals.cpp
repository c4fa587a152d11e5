// Program-wide values that exist before the program starts.
#include "program_globals.h"

#include "public.h"

const QString g_cfDevList = QStringLiteral("CF_NorvalePuList");

QStringList g_arrBatchSelKeys;
QString g_strBatchDevType;
int g_bBatchIpv6 = 0;

QString g_strBatTabName[11];

std::string CProgramFile::Path() const {
    // One atomic load picks the name, so a PointAt running meanwhile yields either the old or the
    // new name, never a mixture.
    return GetAppDirA() + m_name.load();
}

CProgramFile g_strUpdateIni("update.ini");
const CProgramFile g_strUpdateBackIni("updateback.ini");
const CProgramFile g_strConfigIni("config.ini");
