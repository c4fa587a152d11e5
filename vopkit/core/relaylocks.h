#pragma once
// The locks of the two live-video relay tables: the video relay table and the metadata relay
// table. Each lock exists between its creation (the library's start) and its deletion (the
// release); the relays take a lock only while it exists.
#include <mutex>

// Creates the video relay lock unless it exists (part of the RTSP stack's start).
void RelayLocks_CreateVideo();
// Creates the metadata relay lock unless it exists.
void RelayLocks_CreateMeta();
// Deletes both locks; a relay table is not touched once its lock is gone.
void RelayLocks_DeleteAll();

// The lock of the table, or null when it does not exist.
std::mutex* RelayLocks_Video();
std::mutex* RelayLocks_Meta();
