#pragma once
// The firmware upgrade of one simulated camera: the prepare request, the state query and the
// multipart upload, as a state machine that tests can script and break.
//
// Phases: idle -> prepared (the prepare request was accepted) -> ready (the camera waits for the
// package) -> receiving (the upload is under way) -> burning (the package arrived whole and
// passed its checks) -> idle. A state query answers the phase's state text; the prepared and
// burning phases move on after a scripted number of queries unless they are held. An upload
// that breaks off or fails a check takes the camera back to idle.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "devsim/upload_check.h"

namespace devsim {

// Paths of the upgrade requests, slashes folded.
inline constexpr char kPrepareUpgradePath[] = "/zuvapi/system/upgrade/prepareupgrade";
inline constexpr char kUpgradeStatePath[] = "/zuvapi/system/upgrade/statequery";
inline constexpr char kUpgradeUploadPath[] = "/zuvapi/system/upgrade/uploadfromfile";

// The statuscode of a refused prepare request or upload (unless the faults name another).
inline constexpr uint32_t kUpgradeRefusedStatus = 5;
// The largest upload the camera takes.
inline constexpr size_t kMaxUpgradeUpload = 256u * 1024 * 1024;
// Body bytes of an upload that go into the request journal.
inline constexpr size_t kJournaledUploadBytes = 1024 * 1024;

enum class UpgradePhase { kIdle, kPrepared, kReady, kReceiving, kBurning };

// What the camera reports and how it moves on.
struct UpgradeScript {
    std::string idleState = "idel";
    std::string prepareState = "prepare";
    std::string uploadingState = "uploading";  // ready, receiving and burning
    int preparePolls = 1;            // queries answered prepareState before the camera is ready
    int burnPolls = 1;               // queries answered uploadingState after the package arrived
    bool holdPrepare = false;        // stay prepared, whatever the count, until released
    bool holdBurn = false;           // stay burning, whatever the count, until released
    std::string rawUploadFile = "";  // when set: each upload's raw request (head and body) is
                                     // written to this file as it arrives, for an outside parser
};

// Faults of the upgrade, applied to requests that arrive after they are set.
struct UpgradeFaults {
    uint32_t refusePrepareStatus = 0;  // > 0: the prepare request is refused with this status
    bool neverReady = false;           // the camera never leaves the prepared phase
    size_t closeUploadAfter = 0;       // > 0: the upload connection is closed after this many
                                       // body bytes, without a reply
    size_t stallUploadAfter = 0;       // > 0: the camera stops reading the upload after this
                                       // many body bytes and holds the connection until the
                                       // server stops (or a minute passes)
};

class CameraUpgrade {
public:
    CameraUpgrade() = default;
    CameraUpgrade(const CameraUpgrade&) = delete;
    CameraUpgrade& operator=(const CameraUpgrade&) = delete;

    void SetScript(const UpgradeScript& script);
    UpgradeScript Script() const;
    // Sets or releases the two holds of the script.
    void SetHolds(bool holdPrepare, bool holdBurn);
    void SetFaults(const UpgradeFaults& faults);
    // Back to idle; the records and counters are emptied (script and faults stay).
    void Reset();

    UpgradePhase Phase() const;
    // Body bytes of the upload under way (or of the last one).
    size_t BytesReceived() const;
    size_t StateQueries() const;
    size_t UploadsReceived() const;
    std::optional<PrepareRecord> LastPrepare() const;
    std::optional<UploadRecord> LastUpload() const;
    // What was wrong with the last upload ("" when it was complete), without copying it; nothing
    // before the first upload.
    std::optional<std::string> LastUploadProblem() const;

    // The answer (status line text and body) to a prepare or state request; nothing for another
    // path.
    struct Reply {
        std::string status;
        std::string body;
    };
    std::optional<Reply> Answer(const std::string& path, std::string_view body);

    // Reads and checks an upload whose head (empty line included) has arrived, with the body
    // bytes read so far, from the non-blocking socket fd, giving up when stopFd becomes
    // readable. The body streams through the check; it is never kept whole. The complete HTTP
    // reply to send, or an empty text when the connection is to be closed without one.
    // journal (when given) receives the head and the first kJournaledUploadBytes body bytes
    // read before the upload's record and phase change: whoever sees the upload received finds
    // it in the journal.
    std::string ServeUpload(int fd, int stopFd, std::string head, std::string bodyStart,
                            const std::function<void(std::string)>& journal);

    // State queries whose body carried a login document (an upgrade worker's, not a caller's)
    // and that were answered with the uploading state, since the last accepted prepare. A
    // worker waits for that answer once before its upload and once after it; the second can
    // come before this camera has begun to read an upload that the socket buffers held whole.
    size_t LoginQueriesAnsweredUploading() const;

private:
    Reply Prepare(std::string_view body);
    Reply StateQuery(std::string_view body);

    mutable std::mutex m_mutex;  // guards everything below
    UpgradeScript m_script;
    UpgradeFaults m_faults;
    UpgradePhase m_phase = UpgradePhase::kIdle;
    int m_queriesInPhase = 0;
    size_t m_received = 0;
    size_t m_expected = 0;
    size_t m_stateQueries = 0;
    size_t m_loginUploadingAnswers = 0;
    size_t m_uploads = 0;
    std::optional<PrepareRecord> m_prepare;
    std::optional<UploadRecord> m_upload;
};

}  // namespace devsim
