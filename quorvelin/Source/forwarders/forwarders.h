#pragma once
// The functions the program exports for other programs and for its debug shell: the loader and
// release of the camera client library "vopkit" and the media library "glintavo", a forwarder
// for every camera and media function under the library's own name, and the loader, release and
// forwarders of the discovery library. Every forwarder looks its function up by name at each call
// and passes its argument words on unchanged.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "compat/thunk.h"
#include "forwarders/forward_call.h"
#include "ostrawick_binding.h"

// Results of this layer, besides what the libraries return.
constexpr int VYK_ERR_LOAD = 2;         // a library file could not be loaded
constexpr int VYK_ERR_NO_FUNCTION = 3;  // no loaded library has the function

// The loaded libraries, null while not loaded.
extern std::atomic<void*> g_hVopkit;
extern std::atomic<void*> g_hGlintavo;

extern "C" {

// Loads "vopkit.dll" (libvopkit.so) or "glintavo.dll" (libglintavo.so) from the program folder
// and starts it. Exact names only; any other name loads nothing and returns 1. 0 with
// VYK_ERR_LOAD in *error when the file cannot be loaded; 0 when the client library's start
// fails (its code in *error); else 1.
int VYK_InitDll(const char* fileName, int shellPort, uint8_t flag, int* error);
// Releases and unloads the media library (when loaded), waits 200 ms, then releases and unloads
// the client library. Always 1.
int VYK_ReleaseDll(void* reserved);
// Lets both libraries release their media part, then unloads the media library. Always 1.
int MED_FreeMedia(void);

// Loads the discovery library from the program folder and registers the answer callback. 1 when
// the library started and took the callback, else 0.
int QUORVELIN_InitDll(OstrawickAckCB callback, void* user);
// Stops and unloads the discovery library. 1 when nothing is loaded afterwards; 0 when the
// library did not report its stop (it then stays loaded).
int QUORVELIN_ReleaseDll(void);

#define QV_FORWARDER(name, lookup, argc, result, scope) intptr_t name(QV_PARAMS_##argc);
#include "forwarders/forwarder_table.inc"
#undef QV_FORWARDER

#define OSTRAWICK_ENTRY(name, words, signature) intptr_t name(QV_PARAMS_##words);
#define OSTRAWICK_FORWARDER_ONLY(name, words) intptr_t name(QV_PARAMS_##words);
#include "ostrawick/entries.inc"

}  // extern "C"

// Every exported function of this layer, by name, for the debug shell: each takes the shell's
// argument words. Functions of more than the shell's ten words are listed with a null call.
const compat::ThunkEntry* QuorvelinExportTable(size_t* count);
// The shell's call of an exported function of this layer, or null.
compat::ThunkFn QuorvelinFindExport(const char* name);
// The names this layer exports, in table order.
std::vector<std::string> QuorvelinExportNames();
