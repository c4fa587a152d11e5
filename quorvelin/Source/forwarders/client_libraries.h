#pragma once
// The client and media libraries as the forwarders see them: their handles, the use count that
// keeps them loaded while a call runs inside them, and the lookup of a name in both.
#include <cstddef>
#include <cstdint>

#include "forwarders/library_use_guard.h"

namespace qvfwd {

// Which part of a target's result a forwarder passes back.
enum class ResultWidth { LowByte, Whole32 };
// Where a forwarder looks its name up.
enum class LibraryScope { ClientThenMedia, MediaOnly };

struct TForwardRow {
    const char* lookupName;
    size_t argc;
    ResultWidth width;
    LibraryScope scope;
};

// Counts every call that runs inside the client or the media library.
CLibraryUseGuard& ClientLibraryUse();

// The address of name in the library, or null when the library is not loaded or lacks it.
void* FindInLibrary(void* handle, const char* name);

// One forwarder call: looks the name up in both libraries (before either entry is called), calls
// the client library's entry or else the media library's with the words and reduces its result;
// VYK_ERR_NO_FUNCTION when neither has it.
intptr_t ForwardToLibraries(const TForwardRow& row, const intptr_t* words);

}  // namespace qvfwd
