#pragma once
// The requests of a configuration file transfer, one frame row each: the upload's prepare request
// and chunk, the download's prepare request and chunk; and the Base64 steps of a chunk.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/frame.h"

// Bytes of the chunk buffers: the raw chunk and its Base64 text of an upload, the Base64 text of
// a downloaded chunk (terminating zero included).
inline constexpr size_t kConfigChunkBuffer = 40960;

// The upload's announcement (prepareuploadinfo).
struct TConfigPrepareUpload {
    uint32_t filelength;
    uint32_t sendlenmax;
};

// One uploaded chunk (uploadinfo): its position, its length and its Base64 text.
struct TConfigUploadChunk {
    uint32_t startpos;
    uint32_t datalen;
    const char* data;  // zero-terminated, alive until the request is built
};

// The download's announcement (preparedownloadinfo): the file's total length.
struct TConfigPrepareDownload {
    uint32_t upgradefilelength;
};

// One downloaded chunk (downloadinfo).
struct TConfigDownloadChunk {
    uint32_t startpos;
    uint32_t datalen;
    uint8_t found;                  // the reply held downloadinfo
    char data[kConfigChunkBuffer];  // its Base64 text, cut to the buffer
};

extern const TFrameRow kConfigPrepareUploadRow;
extern const TFrameRow kConfigUploadRow;
extern const TFrameRow kConfigPrepareDownloadRow;
extern const TFrameRow kConfigDownloadRow;

// Decodes a chunk's Base64 text into out (replaced). False when the text is not standard Base64
// (its length no multiple of 4, a character outside the alphabet, misplaced fill) or longer than
// a chunk buffer.
bool DecodeConfigChunk(std::string_view text, std::vector<uint8_t>* out);
