#pragma once
// The configuration file of one simulated camera and its chunked transfer: the upload (prepare,
// then Base64 chunks in order) replaces the file once it is whole; the download (prepare, then
// chunk after chunk, the camera keeping the position) serves it. Each request's method, body and
// numbers are checked; a request that breaks the rules is refused. Fault knobs make the camera
// hold a reply until the test releases it, cut a reply's body, announce a wrong length or stop
// advancing.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace devsim {

// Paths of the transfer, slashes folded.
inline constexpr char kConfigPrepareUploadPath[] = "/zuvapi/system/configfile/prepareupload";
inline constexpr char kConfigUploadPath[] = "/zuvapi/system/configfile/upload";
inline constexpr char kConfigPrepareDownloadPath[] = "/zuvapi/system/configfile/preparedownload";
inline constexpr char kConfigDownloadPath[] = "/zuvapi/system/configfile/download";

// The statuscode of a refused transfer request.
inline constexpr uint32_t kConfigRefusedStatus = 5;
// The largest configuration file the camera keeps.
inline constexpr size_t kMaxConfigFile = 64u * 1024 * 1024;
// Bytes per downloaded chunk unless set otherwise: the reply fits 1024 bytes.
inline constexpr size_t kDefaultConfigChunk = 600;

// Faults of the transfer, applied to requests that arrive after they are set. Chunks are
// counted from 1 since the last prepare request of their direction.
struct ConfigFaults {
    std::optional<uint64_t> announcedTotal =
        std::nullopt;            // the download's prepare announces this length
    size_t repeatFromChunk = 0;  // > 0: from this download chunk on, the same chunk again
    size_t cutChunk = 0;   // > 0: the reply to this chunk (either direction) is cut in its body
    size_t holdChunk = 0;  // > 0: the reply to this chunk (either direction) waits for Release
};

class CameraConfigFile {
public:
    CameraConfigFile() = default;
    CameraConfigFile(const CameraConfigFile&) = delete;
    CameraConfigFile& operator=(const CameraConfigFile&) = delete;

    void SetFile(std::string bytes);
    std::string File() const;
    void SetDownloadChunk(size_t bytes);
    // New faults; a hold they name waits for a new Release.
    void SetFaults(const ConfigFaults& faults);

    // Upload chunks taken and download chunks served since the last prepare of each.
    size_t UploadChunks() const;
    size_t DownloadChunks() const;
    // Why the last refused request was refused ("" when none was).
    std::string LastRefusal() const;

    // Whether a reply is being held, and its release (also of a hold still to come).
    bool Holding() const;
    void Release();
    // Releases every hold for good: the server is stopping.
    void Stop();

    struct Reply {
        std::string status;
        std::string body;
        bool cut = false;  // send only part of the body, then close
    };
    // Tells whether a body's login document is the camera's (its proof accepted).
    using LoginCheck = std::function<bool(std::string_view body)>;

    // The answer to a transfer request (method, path with slashes folded, the request head and
    // body); nothing for another path. May wait while a reply is held.
    std::optional<Reply> Answer(std::string_view method, const std::string& path,
                                std::string_view head, std::string_view body,
                                const LoginCheck& loginAccepted);

private:
    Reply PrepareUpload(std::string_view method, std::string_view body, bool login);
    Reply Upload(std::string_view method, std::string_view body, bool login);
    Reply PrepareDownload(std::string_view method, bool login);
    Reply Download(std::string_view method, std::string_view head, bool login);
    Reply Refuse(std::string why);
    // Holds the reply to chunk number `chunk` when the faults say so; m_mutex is held by lock.
    void HoldIfAsked(std::unique_lock<std::mutex>& lock, size_t chunk);

    mutable std::mutex m_mutex;  // guards everything below
    std::condition_variable m_holdChanged;
    std::string m_file;
    size_t m_chunkBytes = kDefaultConfigChunk;
    ConfigFaults m_faults;
    std::string m_refusal;
    bool m_holding = false;
    bool m_released = false;
    bool m_stopped = false;
    // Upload under way.
    bool m_uploadPrepared = false;
    size_t m_uploadLength = 0;
    size_t m_uploadChunkMax = 0;
    std::string m_upload;
    size_t m_uploadChunks = 0;
    // Download under way.
    size_t m_downloadPos = 0;
    size_t m_downloadChunks = 0;
    size_t m_lastChunkStart = 0;
};

}  // namespace devsim
