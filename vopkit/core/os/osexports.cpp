// The library's exported functions, callable by name from the debug shell.
#include "core/os/osexports.h"

#include "compat/thunk.h"
#include "vopkit/osapi.h"
#include "vopkit/vykalarm.h"
#include "vopkit/vykaudio.h"
#include "vopkit/vykcall.h"
#include "vopkit/vykcap.h"
#include "vopkit/vykcfgfile.h"
#include "vopkit/vykconnect.h"
#include "vopkit/vykeventtime.h"
#include "vopkit/vykevent.h"
#include "vopkit/vykeventmedia.h"
#include "vopkit/vykhandle.h"
#include "vopkit/vykimage.h"
#include "vopkit/vykimageaux.h"
#include "vopkit/vykimagedynamic.h"
#include "vopkit/vykimageircut.h"
#include "vopkit/vykinit.h"
#include "vopkit/vykmaintain.h"
#include "vopkit/vykplatform.h"
#include "vopkit/vykptz.h"
#include "vopkit/vykptzpos.h"
#include "vopkit/vykplayback.h"
#include "vopkit/vykrealplay.h"
#include "vopkit/vykptzcfg.h"
#include "vopkit/vyknetservice.h"
#include "vopkit/vyknetwork.h"
#include "vopkit/vykrecsearch.h"
#include "vopkit/vykosd.h"
#include "vopkit/vykrecsnap.h"
#include "vopkit/vykregion.h"
#include "vopkit/vykrtsp.h"
#include "vopkit/vykstorage.h"
#include "vopkit/vyksystem.h"
#include "vopkit/vyktime.h"
#include "vopkit/vykupgrade.h"
#include "vopkit/vykuser.h"
#include "vopkit/vykvideo.h"
#include "vopkit/vykvideoctl.h"
#include "vopkit/vykwireless.h"

namespace {
// Pairs the spelling of a function, made by #name, with a thunk built from its address. Since
// &name must compile, the header declaring each listed function has to be included above. The
// macro has to exist before the .inc is read, and is undefined once the table is built.
#define VYK_EXPORT(name) {#name, compat::ThunkOrNull<&name>()},
const compat::ThunkEntry kExports[] = {
#include "exports/vopkit_exports.inc"
};
#undef VYK_EXPORT
}  // namespace

// Null means the name gave no thunk; OsRunCmdLine then tries the registered commands, so an export
// wins over a command of the same name.
compat::ThunkFn VykFindExport(const char* name) {
    return compat::FindThunk(kExports, sizeof(kExports) / sizeof(kExports[0]), name);
}

// Counts table entries at compile time, whether or not an entry's thunk is null.
size_t VykExportCount() {
    return sizeof(kExports) / sizeof(kExports[0]);
}
