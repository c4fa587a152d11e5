// The simulated camera's firmware upgrade: prepare, state query and the multipart upload.
#include "compat/send_all.h"
#include "compat/unique_fd.h"
#include "devsim/camera_upgrade.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "devsim/http_head.h"
#include "devsim/login_proof.h"
#include "devsim/xml_text.h"

namespace devsim {

namespace {

constexpr int kIdleMs = 10000;   // a silent client is given up after this
constexpr int kStallMs = 60000;  // the longest a stalled upload holds its connection
constexpr size_t kRecvChunk = 256 * 1024;

CameraUpgrade::Reply Accepted() {
    return {"200 OK", StatusBody(1)};
}

CameraUpgrade::Reply Refused(uint32_t code) {
    return {"400 Bad Request", StatusBody(code)};
}

std::string HttpReply(const CameraUpgrade::Reply& reply) {
    return "HTTP/1.1 " + reply.status + "\r\nContent-Type: application/xml\r\nContent-Length: " +
           std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
}

enum class Wait { kReady, kTimedOut, kStopped };

Wait WaitReadable(int fd, int stopFd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    pollfd* first = fd >= 0 ? &fds[0] : &fds[1];
    const nfds_t count = fd >= 0 ? 2 : 1;
    for (;;) {
        const int rc = poll(first, count, timeoutMs);
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        // As in the server's wait, a stop or a failed poll comes before readiness. With a negative
        // fd only the stop event is watched, which the scripted stall uses as a sleep.
        if (rc < 0 || fds[1].revents != 0) {
            return Wait::kStopped;
        }
        return rc == 0 ? Wait::kTimedOut : Wait::kReady;
    }
}

// The raw request of an upload written to a file as it arrives (nothing when no path is set).
class RawUploadFile {
public:
    RawUploadFile(const std::string& path, std::string_view head)
        : m_fd(path.empty() ? -1
                            : open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)),
          m_ok(path.empty() || m_fd) {
        Write(head);
    }

    void Write(std::string_view bytes) {
        // One failed write ends the writing for good, so the file holds an unbroken start of the
        // request rather than one with a gap. The failure is kept for Ok(), which the upload asks
        // at its end. Without a path nothing is written and Ok() stays true.
        if (m_fd && m_ok) {
            m_ok = compat::WriteAll(m_fd.Get(), bytes.data(), bytes.size()).Complete();
        }
    }
    bool Ok() const { return m_ok; }

private:
    // The constructor computes m_ok from m_fd, and members are initialised in the order of
    // declaration, so m_fd must stay first.
    const compat::UniqueFd m_fd;
    bool m_ok;
};

}  // namespace

void CameraUpgrade::SetScript(const UpgradeScript& script) {
    // State queries read the script afresh, but an upload copies it together with the faults when
    // it begins. A change made during an upload therefore reaches the queries at once and the
    // transfer only next time.
    std::lock_guard lock(m_mutex);
    m_script = script;
}

UpgradeScript CameraUpgrade::Script() const {
    std::lock_guard lock(m_mutex);
    return m_script;
}

void CameraUpgrade::SetHolds(bool holdPrepare, bool holdBurn) {
    // Only the two holds change; the phase and its query count stay. A released hold therefore
    // takes effect at the next state query, not at this call.
    std::lock_guard lock(m_mutex);
    m_script.holdPrepare = holdPrepare;
    m_script.holdBurn = holdBurn;
}

void CameraUpgrade::SetFaults(const UpgradeFaults& faults) {
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

void CameraUpgrade::Reset() {
    // Progress, counters and records are cleared, while the script and the faults stay. An upload
    // still running finds at its end that the phase is no longer kReceiving and leaves it alone.
    std::lock_guard lock(m_mutex);
    m_phase = UpgradePhase::kIdle;
    m_queriesInPhase = 0;
    m_received = 0;
    m_expected = 0;
    m_stateQueries = 0;
    m_loginUploadingAnswers = 0;
    m_uploads = 0;
    m_prepare.reset();
    m_upload.reset();
}

UpgradePhase CameraUpgrade::Phase() const {
    std::lock_guard lock(m_mutex);
    return m_phase;
}

size_t CameraUpgrade::BytesReceived() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

size_t CameraUpgrade::StateQueries() const {
    std::lock_guard lock(m_mutex);
    return m_stateQueries;
}

size_t CameraUpgrade::LoginQueriesAnsweredUploading() const {
    std::lock_guard lock(m_mutex);
    return m_loginUploadingAnswers;
}

size_t CameraUpgrade::UploadsReceived() const {
    std::lock_guard lock(m_mutex);
    return m_uploads;
}

std::optional<PrepareRecord> CameraUpgrade::LastPrepare() const {
    std::lock_guard lock(m_mutex);
    return m_prepare;
}

std::optional<UploadRecord> CameraUpgrade::LastUpload() const {
    std::lock_guard lock(m_mutex);
    return m_upload;
}

std::optional<std::string> CameraUpgrade::LastUploadProblem() const {
    std::lock_guard lock(m_mutex);
    // No value means that no upload has been recorded yet, while an empty text means that the last
    // one had no problem.
    if (!m_upload) {
        return std::nullopt;
    }
    return m_upload->problem;
}

std::optional<CameraUpgrade::Reply> CameraUpgrade::Answer(const std::string& path,
                                                          std::string_view body) {
    if (path == kPrepareUpgradePath) {
        return Prepare(body);
    }
    if (path == kUpgradeStatePath) {
        return StateQuery(body);
    }
    // No value tells the caller that the path is not an upgrade path, so that it tries its other
    // sources.
    return std::nullopt;
}

CameraUpgrade::Reply CameraUpgrade::Prepare(std::string_view body) {
    std::lock_guard lock(m_mutex);
    // A scripted refusal leaves the phase and the last announcement as they were.
    if (m_faults.refusePrepareStatus > 0) {
        return Refused(m_faults.refusePrepareStatus);
    }
    // A camera that takes a package announces no other meanwhile.
    if (m_phase == UpgradePhase::kReceiving || m_phase == UpgradePhase::kBurning) {
        return Refused(kUpgradeRefusedStatus);
    }
    const std::string_view info = TagText(body, "prepareupgradeinfo");
    const auto length = Decimal(TagText(info, "upgradefilelength"), kMaxUpgradeUpload);
    const auto sendLenMax = Decimal(TagText(info, "sendlenmax"), UINT32_MAX);
    const std::string_view check = TagText(info, "checkdata");
    // The check text must be non-empty, made of whole groups of four characters, and no longer
    // than four characters for every three bytes of kUpgradeCheckBytes. If that were 300, up to
    // 400 characters would pass.
    if (!length || !sendLenMax || check.empty() || check.size() % 4 != 0 ||
        check.size() > (kUpgradeCheckBytes / 3) * 4) {
        return Refused(kUpgradeRefusedStatus);
    }
    // A new announcement replaces an earlier one that was prepared or even ready, so the count of
    // queries must start again from zero before the camera becomes ready.
    m_prepare = PrepareRecord{*length, static_cast<uint32_t>(*sendLenMax), std::string(check)};
    m_phase = UpgradePhase::kPrepared;
    m_queriesInPhase = 0;
    m_received = 0;
    m_expected = 0;
    m_loginUploadingAnswers = 0;
    return Accepted();
}

CameraUpgrade::Reply CameraUpgrade::StateQuery(std::string_view body) {
    std::lock_guard lock(m_mutex);
    ++m_stateQueries;
    std::string state;
    uint64_t progress = 0;
    if (m_phase == UpgradePhase::kPrepared) {
        // Queries move the phase on, not time. With preparePolls at 2, the first two queries
        // answer prepareState and raise the count to 2, and the third makes the camera ready. With
        // 0 the first query already does so.
        if (!m_script.holdPrepare && !m_faults.neverReady &&
            m_queriesInPhase >= m_script.preparePolls) {
            m_phase = UpgradePhase::kReady;
        } else {
            ++m_queriesInPhase;
            state = m_script.prepareState;
        }
    } else if (m_phase == UpgradePhase::kBurning) {
        // Burning is counted off in the same way: burnPolls queries report 100 percent, and the
        // next one finds the camera idle again.
        if (!m_script.holdBurn && m_queriesInPhase >= m_script.burnPolls) {
            m_phase = UpgradePhase::kIdle;
        } else {
            ++m_queriesInPhase;
            state = m_script.uploadingState;
            progress = 100;
        }
    }
    // A phase that has just moved on is answered under its new name: kReady gets uploadingState
    // from the default branch, and the end of burning gets idleState.
    if (state.empty()) {
        switch (m_phase) {
            case UpgradePhase::kIdle:
                state = m_script.idleState;
                break;
            case UpgradePhase::kReceiving:
                // A percentage in whole numbers, rounded down: 500 of 2000 bytes give 25. An
                // announced length of zero would divide by zero, so it reports 0.
                progress = m_expected > 0 ? m_received * 100 / m_expected : 0;
                state = m_script.uploadingState;
                break;
            default:
                state = m_script.uploadingState;
                break;
        }
    }
    // The count follows the state that is sent, not the phase, so answers given when ready or
    // burning count as well as those during the transfer.
    if (state == m_script.uploadingState &&
        body.find("<authenticationinfo") != std::string_view::npos) {
        ++m_loginUploadingAnswers;
    }
    return {"200 OK", "<upgradestateinfo><state>" + state + "</state><progress>" +
                          std::to_string(progress) + "</progress></upgradestateinfo>"};
}

std::string CameraUpgrade::ServeUpload(int fd, int stopFd, std::string head, std::string bodyStart,
                                       const std::function<void(std::string)>& journal) {
    const auto lengthText = HeaderValue(head, "content-length");
    const std::optional<uint64_t> announced =
        lengthText ? Decimal(*lengthText, kMaxUpgradeUpload) : std::nullopt;
    const bool lengthOk = announced.has_value();
    const size_t total = static_cast<size_t>(announced.value_or(0));
    UploadRecord record;
    record.head = std::move(head);
    UpgradeFaults faults;
    UpgradeScript script;
    std::optional<PrepareRecord> prepared;
    bool ready = false;
    {
        std::lock_guard lock(m_mutex);
        ++m_uploads;
        faults = m_faults;
        script = m_script;
        prepared = m_prepare;
        // Readiness is read and the phase moved to kReceiving under one lock, so of two uploads
        // arriving together only one is taken. The other sees kReceiving, and its body is read to
        // the end and refused.
        ready = m_phase == UpgradePhase::kReady;
        if (ready && lengthOk) {
            m_phase = UpgradePhase::kReceiving;
            // Bytes that came with the head may run past the announced length, so the figure is
            // capped to keep the progress at 100 or less.
            m_received = std::min(bodyStart.size(), total);
            m_expected = total;
        }
    }
    std::string journalBody;
    // Journals the request, then keeps the record and moves the phase on.
    const auto finish = [&](bool complete) {
        // The callback runs before m_mutex is taken, because it locks the server's own mutex and
        // the two must not nest.
        if (journal) {
            journal(record.head + journalBody);
        }
        std::lock_guard lock(m_mutex);
        // Only the upload that was taken may end the receiving phase, and not if Reset has changed
        // it meanwhile. The record is moved away below, so finish must be the last step to use it.
        if (ready && m_phase == UpgradePhase::kReceiving) {
            m_phase = complete ? UpgradePhase::kBurning : UpgradePhase::kIdle;
            m_queriesInPhase = 0;
        }
        m_upload = std::move(record);
    };

    // The phase was not touched for such an upload, so a camera that was ready stays ready for the
    // next attempt. None of the remaining body is read.
    if (!lengthOk) {
        record.problem = "the upload head has no usable Content-Length";
        finish(false);
        return HttpReply(Refused(kUpgradeRefusedStatus));
    }
    if (!ready) {
        // Read on, so that the client can finish its send, but take nothing.
        record.problem = "the camera was not ready for a package";
    }
    UploadCheck check(record.head, total, prepared);
    RawUploadFile raw(script.rawUploadFile, record.head);
    size_t count = 0;
    // Every body byte read passes the check, the journal's share and the raw file.
    const auto take = [&](std::string_view bytes) {
        // Bytes past the announced length are dropped: with 100 announced and 90 taken, a block of
        // 16 adds only 10. This also keeps count from passing total, on which the subtractions
        // below rely.
        bytes = bytes.substr(0, total - count);
        if (journalBody.size() < kJournaledUploadBytes) {
            journalBody.append(bytes.substr(0, kJournaledUploadBytes - journalBody.size()));
        }
        raw.Write(bytes);
        // Once a problem is known the check gets no more bytes, while the journal and the raw file
        // still do. An upload that came when the camera was not ready has its problem set from the
        // start.
        if (record.problem.empty()) {
            check.Add(bytes);
        }
        count += bytes.size();
        // An upload that was not taken must not write here, or it would disturb the progress of
        // the one being received.
        if (ready) {
            std::lock_guard lock(m_mutex);
            m_received = count;
        }
    };
    take(bodyStart);
    std::vector<char> buffer(kRecvChunk);
    while (count < total) {
        // The limits are looked at only while bytes are missing, so a limit at or above the
        // announced length never acts. The empty return makes the caller close without a reply,
        // and finish puts the phase back to idle.
        if (faults.closeUploadAfter > 0 && count >= faults.closeUploadAfter) {
            record.problem =
                "the camera closed the upload after " + std::to_string(count) + " bytes";
            finish(false);
            return {};
        }
        if (faults.stallUploadAfter > 0 && count >= faults.stallUploadAfter) {
            // Only the stop event is watched, and the socket is left unread, so the client's send
            // comes to a halt once the buffers are full.
            WaitReadable(-1, stopFd, kStallMs);
            record.problem =
                "the camera stalled the upload after " + std::to_string(count) + " bytes";
            finish(false);
            return {};
        }
        if (WaitReadable(fd, stopFd, kIdleMs) != Wait::kReady) {
            record.problem = "the upload stopped after " + std::to_string(count) + " of " +
                             std::to_string(total) + " bytes";
            break;
        }
        size_t want = std::min(total - count, buffer.size());
        // The read is cut so that count lands exactly on a fault's limit. With a limit of 300000
        // and 262144 bytes taken, at most 37856 are asked for. A limit already reached is passed
        // over, since the subtraction would wrap.
        for (size_t limit : {faults.closeUploadAfter, faults.stallUploadAfter}) {
            if (limit > count) {
                want = std::min(want, limit - count);
            }
        }
        const ssize_t n = recv(fd, buffer.data(), want, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            continue;
        }
        if (n <= 0) {
            record.problem = "the connection ended after " + std::to_string(count) + " of " +
                             std::to_string(total) + " bytes";
            break;
        }
        take(std::string_view(buffer.data(), static_cast<size_t>(n)));
    }
    // A failed raw file makes the upload fail, but it is reported only when nothing else went
    // wrong before.
    if (record.problem.empty() && !raw.Ok()) {
        record.problem = "the raw upload could not be written to " + script.rawUploadFile;
    }
    if (record.problem.empty()) {
        check.Finish(&record);
    }
    // This is read after Finish, so a problem found in the final check still turns the upload
    // down. It is kept in a local because finish moves the record away before the reply is built.
    const bool complete = record.problem.empty();
    record.complete = complete;
    finish(complete);
    return HttpReply(complete ? Accepted() : Refused(kUpgradeRefusedStatus));
}

}  // namespace devsim
