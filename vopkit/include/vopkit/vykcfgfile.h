#pragma once
// Configuration file transfer of a camera: VYK_ConfigUpload sends a local file to the camera,
// VYK_ConfigDownload fetches the camera's configuration file into a local file. Both announce or
// learn the length first and then move the file in Base64 chunks, synchronously on the caller's
// thread. Usable from C and C++.
#include "vopkit/vykapi.h"

#define VYK_CONFIG_PATH_BYTES 260
// The largest upload chunk the library can encode (its chunk buffers hold 40960 bytes).
#define VYK_CONFIG_CHUNK_MAX 30717

#pragma pack(push, 1)
// The caller's transfer record (268 bytes, packed).
typedef struct {
    uint32_t filelength;               // upload: the file's length, announced to the camera
    uint32_t sendlenmax;               // upload: bytes per chunk, 1 to VYK_CONFIG_CHUNK_MAX
    char path[VYK_CONFIG_PATH_BYTES];  // the local file, zero-terminated: read by the
                                       // upload, created (or emptied) by the download
} TConfigFileInfo;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TConfigFileInfo) == 268, "TConfigFileInfo is 268 bytes");
static_assert(offsetof(TConfigFileInfo, sendlenmax) == 4, "TConfigFileInfo.sendlenmax at 4");
static_assert(offsetof(TConfigFileInfo, path) == 8, "TConfigFileInfo.path at 8");
#else
_Static_assert(sizeof(TConfigFileInfo) == 268, "TConfigFileInfo is 268 bytes");
_Static_assert(offsetof(TConfigFileInfo, sendlenmax) == 4, "TConfigFileInfo.sendlenmax at 4");
_Static_assert(offsetof(TConfigFileInfo, path) == 8, "TConfigFileInfo.path at 8");
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Uploads the file info->path to the handle's camera in chunks of info->sendlenmax bytes, after
// announcing info->filelength. 1 when every chunk was taken. 0 on failure with *error = 6 (not
// logged in), 7 (no free buffer), 8 (null info, a path not terminated inside its field, a chunk
// length outside 1 to VYK_CONFIG_CHUNK_MAX, a file beyond 4 GiB, or a request that does not fit
// its buffer), 9 (exchange failed) or the camera's status; 0 with *error untouched when the file
// cannot be opened or read, the library is not started or the handle is unknown; 4 when the
// interface object cannot be made. size is not read. Every request must fit a 1024-byte buffer,
// which bounds the chunk length in practice (to some 280 bytes).
VYK_API int VYK_ConfigUpload(int* handle, const TConfigFileInfo* info, int size, int* error);

// Downloads the camera's configuration file into info->path (created, or emptied, at the first
// chunk; a camera whose file is empty leaves no file). 1 when the whole announced length
// arrived. 0 on failure with *error = 6, 7, 8 (null info, or a path not terminated inside its
// field), 9 (exchange failed; a reply too large for its 1024-byte buffer, not readable, holding
// no chunk, bad Base64, fewer bytes than it names, a chunk beyond the announced length, or a
// camera whose position stops advancing) or the camera's status; the chunks written so far stay
// in the file. 0 with *error untouched when the file cannot be created or written, the library
// is not started or the handle is unknown; 4 when the interface object cannot be made. size is
// not read.
VYK_API int VYK_ConfigDownload(int* handle, const TConfigFileInfo* info, int size, int* error);

#ifdef __cplusplus
}
#endif
