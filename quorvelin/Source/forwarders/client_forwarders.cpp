// The camera and media forwarders, one per row of forwarder_table.inc.
#include "forwarders/client_libraries.h"
#include "forwarders/forwarder_export.h"
#include "forwarders/forwarders.h"

namespace qvfwd {

intptr_t ForwardToLibraries(const TForwardRow& row, const intptr_t* words) {
    // The use must be counted before the handles are read: Unload clears a handle first and then
    // waits for counted calls, so a handle seen below stays open until this object goes out of
    // scope.
    CLibraryUseGuard::CUse use(ClientLibraryUse());
    if (!use.Admitted()) {
        return VYK_ERR_NO_FUNCTION;
    }
    void* const client = row.scope == LibraryScope::ClientThenMedia
                             ? FindInLibrary(g_hVopkit.load(), row.lookupName)
                             : nullptr;
    void* const media = FindInLibrary(g_hGlintavo.load(), row.lookupName);
    void* const entry = client != nullptr ? client : media;
    if (entry == nullptr) {
        return VYK_ERR_NO_FUNCTION;
    }
    const intptr_t result = CallWords(entry, words, row.argc);
    // Entries return a 32-bit int; the rest of the result register is not theirs.
    if (row.width == ResultWidth::Whole32) {
        // Sign extension keeps negative codes: a register whose low half is 0xFFFFFFFF becomes -1,
        // whatever its upper half held.
        return static_cast<int32_t>(result);
    }
    // Only the lowest byte counts, zero-extended: 0x1200 becomes 0 and 0x1201 becomes 1.
    return static_cast<uint8_t>(result);
}

}  // namespace qvfwd

namespace {

constexpr qvfwd::ResultWidth kWidth_BYTE = qvfwd::ResultWidth::LowByte;
constexpr qvfwd::ResultWidth kWidth_WORD32 = qvfwd::ResultWidth::Whole32;
constexpr qvfwd::LibraryScope kScope_ANY = qvfwd::LibraryScope::ClientThenMedia;
constexpr qvfwd::LibraryScope kScope_MEDIA = qvfwd::LibraryScope::MediaOnly;

}  // namespace

// The argc of a row sizes the parameter list, the word array and kRow alike, so it must be a
// literal from 0 to 11 for the token pasting to find its lists.
#define QV_FORWARDER(name, lookup, argc, result, scope)                                           \
    QV_EXPORT intptr_t name(QV_PARAMS_##argc) {                                                   \
        static constexpr qvfwd::TForwardRow kRow{#lookup, argc, kWidth_##result, kScope_##scope}; \
        const std::array<intptr_t, argc> words{QV_ARGS_##argc};                                   \
        return qvfwd::ForwardToLibraries(kRow, words.data());                                     \
    }
#include "forwarders/forwarder_table.inc"
#undef QV_FORWARDER
