#pragma once
// The CGI-version cache: per handle, the device's CGI version text (empty when reading it
// failed), filled after a login and emptied by a logout. The version is read with one frame row
// (frame.h), so the cache sits above the row runner and the login.
#include <cstddef>
#include <string>
#include <string_view>

// Longest version text kept (the cache entry holds 260 bytes with its terminator).
inline constexpr size_t kCgiVersionSize = 260;
// Versions from this one on support the newer request forms.
inline constexpr char kCgiVersionFloor[] = "7.1.3.1";

// Reads the device's CGI version into *version (at most 63 characters) with one request. 1 on
// success; otherwise 0 with *error as RunFrame reports it, *version left empty.
int GetCgiVersion(int* handle, std::string* version, int* error);

// When the cache has no entry for the handle: stores an empty one, reads the version and keeps
// it in the entry. Nothing when an entry exists.
void CgiVersion_Fetch(int* handle);
// A copy of the cached text; false when the handle has no entry.
bool CgiVersion_Find(int handle, std::string* out);
// Whether the handle's cached version is kCgiVersionFloor or newer. Without an entry, fetches
// it and answers false for this call.
bool CgiVersion_Check(int* handle);
// Empties the cache for all handles.
void CgiVersion_ClearAll();

// Compares two version texts numerically, field by field ("7.1.10.0" is newer than "7.1.3.1");
// a missing field counts as 0, a field's value is its leading digits. An empty text is older
// than every other one.
bool CgiVersionAtLeast(std::string_view version, std::string_view floor);
