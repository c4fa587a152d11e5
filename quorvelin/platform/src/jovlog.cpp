// placeholder until the log system lands
#include "jov/jovlog.h"
#include "jovlogsys.h"
extern "C" {
void JovLog(uint8_t, const char*, ...) {}
void JovPrintf(BOOL, BOOL, const char*, ...) {}
void JovTrcPrintf(BOOL, BOOL, const char*, ...) {}
BOOL LogSysInit(void) { return 1; }
}
void CJovLogSys::Exit() {}
