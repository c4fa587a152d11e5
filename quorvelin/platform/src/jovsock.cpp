// placeholder
#include "jov/jovos.h"
extern "C" {
BOOL SockInit(void) { return 1; }
BOOL SockCleanup(void) { return 1; }
}
