// The library's exported functions, callable by name from the telnet shell.
#include <atomic>

#include "compat/thunk.h"
#include "jov/jovagent.h"
#include "jov/jovinit.h"
#include "jov/jovlog.h"
#include "jov/jovmem.h"
#include "jov/jovmsg.h"
#include "jov/jovnode.h"
#include "jov/jovos.h"
#include "jov/jovprogramexports.h"
#include "jov/jovshow.h"
#include "jov/jovsocks5.h"
#include "jov/jovtelnet.h"
#include "jov/jovtimer.h"
#include "src/jovtelnet.h"

namespace {

// The plain pointer type of a function: the printf-format checks of the print functions are
// attributes of their declared types, which mean nothing to the thunk.
template <typename R, typename... A>
auto PlainType(R (*)(A..., ...)) -> R (*)(A..., ...);
template <typename R, typename... A>
auto PlainType(R (*)(A...)) -> R (*)(A...);

#define JOV_EXPORT(name) {#name, &compat::TypedThunk<decltype(PlainType(&name)), &name>::Call},
#define JOV_EXPORT_ONLY(name)
#define JOV_EXPORT_CLASS(name)
const compat::ThunkEntry kExports[] = {
#include "exports/jov_exports.inc"
};
#undef JOV_EXPORT
#undef JOV_EXPORT_ONLY
#undef JOV_EXPORT_CLASS

// The program's finder of its own exported functions, or null.
std::atomic<JovExportFinder>& ProgramExports() {
    static std::atomic<JovExportFinder> finder{nullptr};
    return finder;
}
}  // namespace

compat::ThunkFn JovFindLibraryExport(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    return compat::FindThunk(kExports, sizeof(kExports) / sizeof(kExports[0]), name);
}

compat::ThunkFn JovFindExport(const char* name) {
    if (compat::ThunkFn fn = JovFindLibraryExport(name)) {
        return fn;
    }
    const JovExportFinder program = ProgramExports().load();
    return program != nullptr && name != nullptr ? program(name) : nullptr;
}

void JovSetProgramExports(JovExportFinder finder) {
    ProgramExports().store(finder);
}

size_t JovExportCount() {
    return sizeof(kExports) / sizeof(kExports[0]);
}
