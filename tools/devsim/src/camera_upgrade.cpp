// The simulated camera's firmware upgrade: prepare, state query and the multipart upload.
#include "devsim/camera_upgrade.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <utility>

#include "devsim/login_proof.h"

namespace devsim {

namespace {

constexpr int kIdleMs = 10000;   // a silent client is given up after this
constexpr int kStallMs = 60000;  // the longest a stalled upload holds its connection
constexpr size_t kRecvChunk = 1024 * 1024;

std::string StatusBody(uint32_t code) {
    return "<responsestatus><statuscode>" + std::to_string(code) + "</statuscode></responsestatus>";
}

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

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

// The text of the first element of that name; empty when missing.
std::string_view TagText(std::string_view xml, std::string_view name) {
    std::string open = "<";
    open.append(name).append(">");
    std::string close = "</";
    close.append(name).append(">");
    const size_t at = xml.find(open);
    if (at == std::string_view::npos) {
        return {};
    }
    const size_t end = xml.find(close, at + open.size());
    if (end == std::string_view::npos) {
        return {};
    }
    return Trim(xml.substr(at + open.size(), end - at - open.size()));
}

// A decimal number made of digits only; nothing when the text is empty, holds anything else or
// exceeds limit.
std::optional<uint64_t> Decimal(std::string_view text, uint64_t limit) {
    if (text.empty()) {
        return std::nullopt;
    }
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > limit) {
            return std::nullopt;
        }
    }
    return value;
}

// The value of the header of that (lower-case) name, looked for in each line of the head.
std::optional<std::string> HeaderValue(std::string_view head, std::string_view name) {
    size_t pos = 0;
    while (pos < head.size()) {
        size_t end = head.find('\n', pos);
        if (end == std::string_view::npos) {
            end = head.size();
        }
        const std::string_view line = head.substr(pos, end - pos);
        pos = end + 1;
        const size_t colon = line.find(':');
        if (colon != std::string_view::npos && Lower(Trim(line.substr(0, colon))) == name) {
            return std::string(Trim(line.substr(colon + 1)));
        }
    }
    return std::nullopt;
}

// The value of a parameter (name=value or name="value") of a header value; nothing when absent.
std::optional<std::string> HeaderParam(std::string_view value, std::string_view name) {
    size_t pos = 0;
    while (pos < value.size()) {
        size_t end = value.find(';', pos);
        if (end == std::string_view::npos) {
            end = value.size();
        }
        const std::string_view item = Trim(value.substr(pos, end - pos));
        pos = end + 1;
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos || Lower(Trim(item.substr(0, eq))) != name) {
            continue;
        }
        std::string_view v = Trim(item.substr(eq + 1));
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') {
            v = v.substr(1, v.size() - 2);
        }
        return std::string(v);
    }
    return std::nullopt;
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
        if (rc < 0 || fds[1].revents != 0) {
            return Wait::kStopped;
        }
        return rc == 0 ? Wait::kTimedOut : Wait::kReady;
    }
}

}  // namespace

void CameraUpgrade::SetScript(const UpgradeScript& script) {
    std::lock_guard lock(m_mutex);
    m_script = script;
}

UpgradeScript CameraUpgrade::Script() const {
    std::lock_guard lock(m_mutex);
    return m_script;
}

void CameraUpgrade::SetHolds(bool holdPrepare, bool holdBurn) {
    std::lock_guard lock(m_mutex);
    m_script.holdPrepare = holdPrepare;
    m_script.holdBurn = holdBurn;
}

void CameraUpgrade::SetFaults(const UpgradeFaults& faults) {
    std::lock_guard lock(m_mutex);
    m_faults = faults;
}

void CameraUpgrade::Reset() {
    std::lock_guard lock(m_mutex);
    m_phase = UpgradePhase::kIdle;
    m_queriesInPhase = 0;
    m_received = 0;
    m_expected = 0;
    m_stateQueries = 0;
    m_loginQueries = 0;
    m_loginQueriesAtUpload = 0;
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

size_t CameraUpgrade::LoginQueriesSinceUpload() const {
    std::lock_guard lock(m_mutex);
    return m_loginQueries - m_loginQueriesAtUpload;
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
    return std::nullopt;
}

CameraUpgrade::Reply CameraUpgrade::Prepare(std::string_view body) {
    std::lock_guard lock(m_mutex);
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
    if (!length || !sendLenMax || check.empty() || check.size() % 4 != 0 ||
        check.size() > (kUpgradeCheckBytes / 3) * 4) {
        return Refused(kUpgradeRefusedStatus);
    }
    m_prepare = PrepareRecord{*length, static_cast<uint32_t>(*sendLenMax), std::string(check)};
    m_phase = UpgradePhase::kPrepared;
    m_queriesInPhase = 0;
    m_received = 0;
    m_expected = 0;
    return Accepted();
}

CameraUpgrade::Reply CameraUpgrade::StateQuery(std::string_view body) {
    std::lock_guard lock(m_mutex);
    ++m_stateQueries;
    if (body.find("<authenticationinfo") != std::string_view::npos) {
        ++m_loginQueries;
    }
    std::string state;
    uint64_t progress = 0;
    if (m_phase == UpgradePhase::kPrepared) {
        if (!m_script.holdPrepare && !m_faults.neverReady &&
            m_queriesInPhase >= m_script.preparePolls) {
            m_phase = UpgradePhase::kReady;
        } else {
            ++m_queriesInPhase;
            state = m_script.prepareState;
        }
    } else if (m_phase == UpgradePhase::kBurning) {
        if (!m_script.holdBurn && m_queriesInPhase >= m_script.burnPolls) {
            m_phase = UpgradePhase::kIdle;
        } else {
            ++m_queriesInPhase;
            state = m_script.uploadingState;
            progress = 100;
        }
    }
    if (state.empty()) {
        switch (m_phase) {
            case UpgradePhase::kIdle:
                state = m_script.idleState;
                break;
            case UpgradePhase::kReceiving:
                progress = m_expected > 0 ? m_received * 100 / m_expected : 0;
                state = m_script.uploadingState;
                break;
            default:
                state = m_script.uploadingState;
                break;
        }
    }
    return {"200 OK", "<upgradestateinfo><state>" + state + "</state><progress>" +
                          std::to_string(progress) + "</progress></upgradestateinfo>"};
}

std::string CameraUpgrade::ServeUpload(int fd, int stopFd, std::string head, std::string bodyStart,
                                       std::string* bodyRead) {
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
        m_loginQueriesAtUpload = m_loginQueries;
        faults = m_faults;
        script = m_script;
        prepared = m_prepare;
        ready = m_phase == UpgradePhase::kReady;
        if (ready && lengthOk) {
            m_phase = UpgradePhase::kReceiving;
            m_received = std::min(bodyStart.size(), total);
            m_expected = total;
        }
    }
    std::string body = std::move(bodyStart);
    // Hands the bytes read to the caller's journal and keeps the record.
    const auto finish = [&](bool complete) {
        if (bodyRead != nullptr) {
            *bodyRead = body;
        }
        std::lock_guard lock(m_mutex);
        if (ready && m_phase == UpgradePhase::kReceiving) {
            m_phase = complete ? UpgradePhase::kBurning : UpgradePhase::kIdle;
            m_queriesInPhase = 0;
        }
        m_upload = std::move(record);
    };

    if (!lengthOk) {
        record.problem = "the upload head has no usable Content-Length";
        finish(false);
        return HttpReply(Refused(kUpgradeRefusedStatus));
    }
    if (!ready) {
        // Read on, so that the client can finish its send, but take nothing.
        record.problem = "the camera was not ready for a package";
    }
    // The body is read straight into its buffer.
    size_t count = std::min(body.size(), total);
    body.resize(total);
    while (count < total) {
        if (faults.closeUploadAfter > 0 && count >= faults.closeUploadAfter) {
            record.problem =
                "the camera closed the upload after " + std::to_string(count) + " bytes";
            body.resize(count);
            finish(false);
            return {};
        }
        if (faults.stallUploadAfter > 0 && count >= faults.stallUploadAfter) {
            WaitReadable(-1, stopFd, kStallMs);
            record.problem =
                "the camera stalled the upload after " + std::to_string(count) + " bytes";
            body.resize(count);
            finish(false);
            return {};
        }
        if (WaitReadable(fd, stopFd, kIdleMs) != Wait::kReady) {
            record.problem = "the upload stopped after " + std::to_string(count) + " of " +
                             std::to_string(total) + " bytes";
            break;
        }
        size_t want = std::min(total - count, kRecvChunk);
        for (size_t limit : {faults.closeUploadAfter, faults.stallUploadAfter}) {
            if (limit > count) {
                want = std::min(want, limit - count);
            }
        }
        const ssize_t n = recv(fd, body.data() + count, want, 0);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            continue;
        }
        if (n <= 0) {
            record.problem = "the connection ended after " + std::to_string(count) + " of " +
                             std::to_string(total) + " bytes";
            break;
        }
        count += static_cast<size_t>(n);
        if (ready) {
            std::lock_guard lock(m_mutex);
            m_received = count;
        }
    }
    body.resize(count);
    PackageSpan span;
    if (record.problem.empty()) {
        span = CheckUpload(record.head, body, prepared, &record);
    }
    const bool complete = record.problem.empty();
    record.complete = complete;
    record.package = body.substr(span.offset, span.length);
    if (script.keepRawUpload) {
        record.rawBody = body;
    }
    finish(complete);
    return HttpReply(complete ? Accepted() : Refused(kUpgradeRefusedStatus));
}

CameraUpgrade::PackageSpan CameraUpgrade::CheckUpload(const std::string& head,
                                                      std::string_view body,
                                                      const std::optional<PrepareRecord>& prepared,
                                                      UploadRecord* record) {
    const auto fail = [record](std::string problem) {
        record->problem = std::move(problem);
        return PackageSpan{};
    };
    // The head: a multipart form with its boundary.
    const auto type = HeaderValue(head, "content-type");
    if (!type || Lower(*type).rfind("multipart/form-data", 0) != 0) {
        return fail("the upload is not multipart/form-data");
    }
    const auto boundary = HeaderParam(*type, "boundary");
    if (!boundary || boundary->empty()) {
        return fail("the upload head names no boundary");
    }
    const std::string delimiter = "--" + *boundary;
    // The part: its boundary line, its head and its empty line.
    if (body.substr(0, delimiter.size() + 2) != delimiter + "\r\n") {
        return fail("the body does not begin with the boundary line");
    }
    const size_t partHeadStart = delimiter.size() + 2;
    const size_t partHeadEnd = body.find("\r\n\r\n", partHeadStart - 2);
    if (partHeadEnd == std::string_view::npos) {
        return fail("the part head does not end");
    }
    const std::string_view partHead = body.substr(partHeadStart, partHeadEnd - partHeadStart + 2);
    const auto disposition = HeaderValue(partHead, "content-disposition");
    if (!disposition || Lower(*disposition).rfind("form-data", 0) != 0) {
        return fail("the part is not form-data");
    }
    record->fieldName = HeaderParam(*disposition, "name").value_or("");
    record->fileName = HeaderParam(*disposition, "filename").value_or("");
    if (record->fieldName != "file" || record->fileName.empty()) {
        return fail("the part is not the file field with a file name");
    }
    const auto partType = HeaderValue(partHead, "content-type");
    if (!partType || Lower(*partType) != "application/octet-stream") {
        return fail("the part is not application/octet-stream");
    }
    const auto encoding = HeaderValue(partHead, "content-transfer-encoding");
    if (encoding && Lower(*encoding) != "binary") {
        return fail("the part's transfer encoding is not binary");
    }
    // The closing boundary line, with or without the final pair of hyphens.
    const size_t packageStart = partHeadEnd + 4;
    size_t closing = 0;
    for (const std::string& end :
         {"\r\n" + delimiter + "\r\n", "\r\n" + delimiter + "--\r\n", "\r\n" + delimiter + "--"}) {
        if (body.size() >= packageStart + end.size() &&
            body.substr(body.size() - end.size()) == end) {
            closing = end.size();
            break;
        }
    }
    if (closing == 0) {
        return fail("the body does not end with the boundary line");
    }
    const std::string_view package =
        body.substr(packageStart, body.size() - closing - packageStart);
    if (package.find("\r\n" + delimiter) != std::string_view::npos) {
        return fail("the upload holds more than one part");
    }
    // The package against its announcement.
    if (!prepared) {
        return fail("no prepare request announced the package");
    }
    if (package.size() != prepared->fileLength) {
        return fail("the package has " + std::to_string(package.size()) +
                    " bytes, the prepare request announced " +
                    std::to_string(prepared->fileLength));
    }
    if (Base64Encode(package.substr(0, kUpgradeCheckBytes)) != prepared->checkData) {
        return fail("the package does not begin as the prepare request's check text says");
    }
    return {packageStart, package.size()};
}

}  // namespace devsim
