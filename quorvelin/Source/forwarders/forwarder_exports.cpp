// The shell's table of this layer's exported functions, made from the same tables as the
// functions and the executable's export list.
#include <cstring>

#include "forwarders/forwarders.h"

namespace {

// Taking &name ties each row to a function declared in forwarders.h, and #name stores its exact
// exported spelling.
#define QV_LOADER(name) {#name, compat::ThunkOrNull<&name>()},
#define QV_FORWARDER(name, lookup, argc, result, scope) {#name, compat::ThunkOrNull<&name>()},
#define OSTRAWICK_ENTRY(name, words, signature) {#name, compat::ThunkOrNull<&name>()},
#define OSTRAWICK_FORWARDER_ONLY(name, words) {#name, compat::ThunkOrNull<&name>()},
// Rows keep the include order: loaders first, then the camera and media forwarders, then the
// discovery entries. QuorvelinExportNames returns the names in this same order.
const compat::ThunkEntry kExports[] = {
#include "forwarders/loader_table.inc"
#include "forwarders/forwarder_table.inc"
#include "ostrawick/entries.inc"
};
#undef QV_LOADER
#undef QV_FORWARDER

constexpr size_t kExportCount = sizeof(kExports) / sizeof(kExports[0]);

}  // namespace

// count may be null when a caller wants the table alone. The returned array has static storage, so
// the caller must not free it.
const compat::ThunkEntry* QuorvelinExportTable(size_t* count) {
    if (count != nullptr) {
        *count = kExportCount;
    }
    return kExports;
}

compat::ThunkFn QuorvelinFindExport(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    return compat::FindThunk(kExports, kExportCount, name);
}

std::vector<std::string> QuorvelinExportNames() {
    std::vector<std::string> names;
    names.reserve(kExportCount);
    for (const compat::ThunkEntry& e : kExports) {
        names.emplace_back(e.name);
    }
    return names;
}
