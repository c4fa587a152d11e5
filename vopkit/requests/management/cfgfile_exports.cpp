// The configuration file exports: VYK_ConfigUpload and VYK_ConfigDownload, each one call of the
// frame holding one slot pair for its prepare request and all its chunks.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/base64.h"
#include "core/frame.h"
#include "core/interfacenormal.h"
#include "requests/management/cfgfile_request.h"
#include "vopkit/osapi.h"
#include "vopkit/vykcfgfile.h"
#include "vopkit/vykerror.h"

namespace {

// The class of the slot pair each transfer opens; the four rows run on that pair carry the same
// number.
constexpr int kSlotClass = 3;

// unique_ptr calls this only for an open file, so fclose never gets null, and every early return
// closes the file. The result of fclose is dropped, which is why ConfigDownload flushes before it
// reports success.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The caller's path, which must end inside its field.
bool PathOf(const TConfigFileInfo& info, std::string* path) {
    // The search is bounded by the field, so the assign below, which reads up to the zero, cannot
    // run past it.
    const void* end = std::memchr(info.path, '\0', sizeof(info.path));
    if (end == nullptr) {
        return false;
    }
    path->assign(info.path);
    return true;
}

// Announces the length the caller gave, then sends the file in pieces of sendlenmax raw bytes. A
// file of 2500 bytes with sendlenmax 1000 goes out as position and length 0/1000, 1000/1000 and
// 2000/500. Returns VYK_OK or 0.
int ConfigUpload(int* handle, const TConfigFileInfo* info, int* error) {
    const FrameCall call(FrameLookup::kSlotsFirst, kSlotClass, handle, error);
    if (!call.ok()) {
        return 0;
    }
    std::string path;
    // A sendlenmax of 0 would make the first read return nothing and end the loop with no data
    // sent. The upper limit keeps both the raw piece and its Base64 text, a third longer, inside
    // buffers of kConfigChunkBuffer bytes.
    if (info == nullptr || info->sendlenmax == 0 || info->sendlenmax > VYK_CONFIG_CHUNK_MAX ||
        !PathOf(*info, &path)) {
        TraceError("CAucManager::Build Config Prepare Upload failed");
        FrameSetError(error, VYK_ERR_BUILD);
        return 0;
    }
    TConfigPrepareUpload prepare{info->filelength, info->sendlenmax};
    if (RunFrameStep(kConfigPrepareUploadRow, call, &prepare, error) != VYK_OK) {
        return 0;
    }
    // The file is only read.
    const File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        TraceError("VYK_ConfigUpload: cannot open %s", path.c_str());
        return 0;
    }
    const size_t chunkLength = info->sendlenmax;
    std::vector<uint8_t> raw(kConfigChunkBuffer);
    std::vector<char> text(kConfigChunkBuffer);
    size_t position = 0;
    for (;;) {
        const size_t read = std::fread(raw.data(), 1, chunkLength, file.get());
        // A file that cannot be read to its end is not reported as uploaded.
        if (std::ferror(file.get()) != 0) {
            TraceError("VYK_ConfigUpload: cannot read %s", path.c_str());
            return 0;
        }
        // Reached when the length is an exact multiple of the piece: 2000 bytes in pieces of 1000
        // end on a third, empty read. An empty file ends here too, with only the prepare request
        // sent.
        if (read == 0) {
            break;
        }
        // The position travels as 32 bits; a larger one would wrap and point back near the file's
        // start.
        if (position > UINT32_MAX) {
            TraceError("CAucManager::Build Config Upload failed");
            FrameSetError(error, VYK_ERR_BUILD);
            return 0;
        }
        Base64_Encode(text.data(), raw.data(), static_cast<int>(read));
        // datalen counts raw bytes, not Base64 characters: 3 bytes give 4 characters and a datalen
        // of 3. The chunk only points into text, which the next round overwrites, so it serves one
        // step.
        TConfigUploadChunk chunk{static_cast<uint32_t>(position), static_cast<uint32_t>(read),
                                 text.data()};
        if (RunFrameStep(kConfigUploadRow, call, &chunk, error) != VYK_OK) {
            return 0;
        }
        position += read;
        if (read < chunkLength) {
            break;
        }
    }
    return VYK_OK;
}

// Fails the download with 9: the camera's chunk cannot be taken.
int BadChunk(int* error, const char* why) {
    TraceError("CAucManager::Analyze Config Download failed: %s", why);
    FrameSetError(error, VYK_ERR_SEND);
    return 0;
}

// The download request carries no position, so the camera decides which piece comes next, and the
// loop follows the startpos and datalen of each reply until the announced total is reached.
int ConfigDownload(int* handle, const TConfigFileInfo* info, int* error) {
    const FrameCall call(FrameLookup::kSlotsFirst, kSlotClass, handle, error);
    if (!call.ok()) {
        return 0;
    }
    std::string path;
    if (info == nullptr || !PathOf(*info, &path)) {
        TraceError("CAucManager::Build Config Prepare Download failed");
        FrameSetError(error, VYK_ERR_BUILD);
        return 0;
    }
    TConfigPrepareDownload prepare{};
    if (RunFrameStep(kConfigPrepareDownloadRow, call, &prepare, error) != VYK_OK) {
        return 0;
    }
    const size_t total = prepare.upgradefilelength;
    // Returning before the file is opened leaves an existing local file as it was.
    if (total == 0) {
        return VYK_OK;
    }
    const auto chunk = std::make_unique<TConfigDownloadChunk>();
    std::vector<uint8_t> bytes;
    File file;
    size_t reached = 0;  // where the camera's last chunk ended
    while (reached < total) {
        if (RunFrameStep(kConfigDownloadRow, call, chunk.get(), error) != VYK_OK) {
            return 0;
        }
        if (chunk->found == 0) {
            return BadChunk(error, "no downloadinfo");
        }
        // Opened only after a first reply with downloadinfo, because "wb" empties an existing
        // file; an earlier failure leaves it intact.
        if (!file) {
            file.reset(std::fopen(path.c_str(), "wb"));
            if (!file) {
                TraceError("VYK_ConfigDownload: cannot create %s", path.c_str());
                return 0;
            }
        }
        if (!DecodeConfigChunk(chunk->data, &bytes)) {
            return BadChunk(error, "data is no Base64");
        }
        // A chunk is written only when it is whole and moves the position on.
        const size_t datalen = chunk->datalen;
        // Decoded bytes beyond datalen are tolerated and not written; fewer would make fwrite read
        // past the vector.
        if (bytes.size() < datalen) {
            return BadChunk(error, "data shorter than datalen");
        }
        // Each chunk must end later than the last one, or a camera repeating itself would keep the
        // loop running forever. With 1000 reached, startpos 500 and datalen 500 end at 1000 and
        // are refused, as is an empty chunk at 1000.
        const size_t end = static_cast<size_t>(chunk->startpos) + datalen;
        if (end <= reached) {
            return BadChunk(error, "position does not advance");
        }
        if (end > total) {
            return BadChunk(error, "chunk beyond the announced length");
        }
        if (std::fwrite(bytes.data(), 1, datalen, file.get()) != datalen) {
            TraceError("VYK_ConfigDownload: cannot write %s", path.c_str());
            return 0;
        }
        reached = end;
    }
    // The total is above 0 here, so the loop has opened the file. Bytes still buffered are pushed
    // out now, so that a full disk fails the call.
    if (std::fflush(file.get()) != 0) {
        TraceError("VYK_ConfigDownload: cannot write %s", path.c_str());
        return 0;
    }
    return VYK_OK;
}

}  // namespace

extern "C" {

// Without an instance the code is the return value itself and error is not written; later failures
// return 0.
int VYK_ConfigUpload(int* handle, const TConfigFileInfo* info, int /*size*/, int* error) {
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    return ConfigUpload(handle, info, error);
}

int VYK_ConfigDownload(int* handle, const TConfigFileInfo* info, int /*size*/, int* error) {
    if (InterfaceNormal_Ensure() == nullptr) {
        return VYK_ERR_NO_INSTANCE;
    }
    return ConfigDownload(handle, info, error);
}

}  // extern "C"
