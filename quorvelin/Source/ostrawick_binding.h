#pragma once
// The binding to the outside discovery library "Ostrawick". The library is loaded by name from the
// program folder into g_hOstrawick; every entry is looked up by name at every call, so a library
// that lacks an entry, or no library at all, shows up as a failed call (result 0) and never as a
// crash. Results are 32-bit integers, nonzero = success; texts are zero-terminated.
#include <atomic>
#include <cstdint>
#include <string>

#include "ostrawick/ostrawick.h"

// The loaded library, or null. Not closed by a destructor: the library's threads may still run
// until ExitOstrawick reports them stopped, so only UnloadOstrawick closes it.
extern std::atomic<void*> g_hOstrawick;

// The file a logical library name maps to: "X" or "X.dll" becomes "libX.so".
std::string OstrawickFileName(const std::string& logicalName);

// Opens libOstrawick.so from the given folder (the program folder when empty) into
// g_hOstrawick. True when loaded (or already loaded); false leaves g_hOstrawick null and keeps
// the loader's reason for LastOstrawickError.
bool LoadOstrawick(const std::string& folder = std::string());

// The loader's reason for the last failed LoadOstrawick, empty after a success.
std::string LastOstrawickError();

// Calls ExitOstrawick and, only when it reports success, closes the library and clears
// g_hOstrawick. True when nothing is loaded any more.
bool UnloadOstrawick();

// The address of an exported entry, looked up now, or null when the library or the entry is
// missing.
void* FindOstrawickEntry(const char* name);

// Calls the named entry with the given arguments, looking it up now; 0 (failure) when the
// library or the entry is missing.
template <typename Fn, typename... Args>
int32_t CallOstrawick(const char* name, Args... args) {
    void* entry = FindOstrawickEntry(name);
    if (entry == nullptr) {
        return 0;
    }
    return reinterpret_cast<Fn>(entry)(args...);
}

namespace ostrawick {

// A callable that looks its entry up by name at every call and passes the arguments on, with the
// parameters of the entry's signature; 0 (failure) when the library or the entry is missing.
template <typename Signature>
class CEntryCall;

template <typename... Args>
class CEntryCall<int32_t(Args...)> {
public:
    constexpr explicit CEntryCall(const char* name) : m_name(name) {}
    int32_t operator()(Args... args) const {
        return CallOstrawick<int32_t (*)(Args...)>(m_name, args...);
    }

private:
    const char* m_name;
};

// One wrapper per entry of the library, named after it: ostrawick::SendRebootMsgS(dev, ...).
#define OSTRAWICK_ENTRY(name, words, signature) inline constexpr CEntryCall<signature> name{#name};
#define OSTRAWICK_LIBRARY_ONLY(name, signature) inline constexpr CEntryCall<signature> name{#name};
#include "ostrawick/entries.inc"

}  // namespace ostrawick
