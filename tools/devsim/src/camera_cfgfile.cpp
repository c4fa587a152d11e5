// The simulated camera's configuration file and its chunked transfer.
#include "devsim/camera_cfgfile.h"

#include <algorithm>
#include <array>

#include "devsim/http_head.h"
#include "devsim/login_proof.h"
#include "devsim/xml_text.h"

namespace devsim {

namespace {

// The start tag of the upload chunk's element: the login namespace, then the version.
constexpr std::string_view kUploadInfoTag =
    "<uploadinfo xmlns=\"http://www.vopkit.org/security/ver10/XMLSchema\" version=\"1.0\">";

// A character's position is its 6-bit value: 'A' is 0, 'a' 26, '0' 52, '+' 62 and '/' 63.
// Base64Decode builds its reverse table from this order.
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Strict standard Base64: whole groups of four, "=" only to close the last group.
std::optional<std::string> Base64Decode(std::string_view text) {
    // Empty text passes this check and decodes to an empty string, not to a failure.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::array<int, 256> value{};
    // -1 marks the bytes outside the alphabet. "=" is among them, so it is only accepted by the
    // padding branch below.
    value.fill(-1);
    for (size_t i = 0; i < kAlphabet.size(); ++i) {
        value[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int>(i);
    }
    std::string out;
    for (size_t g = 0; g < text.size(); g += 4) {
        const bool last = g + 4 == text.size();
        int v[4];
        int fill = 0;
        for (size_t k = 0; k < 4; ++k) {
            const char c = text[g + k];
            // Padding may stand only in the third or fourth place of the last group, so "TQ=="
            // decodes and "T===" does not.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++fill;
                continue;
            }
            // Once a "=" was seen, only another "=" may follow in the group. The cast to unsigned
            // char keeps bytes above 0x7F from becoming negative indexes.
            if (fill > 0 || (v[k] = value[static_cast<unsigned char>(c)]) < 0) {
                return std::nullopt;
            }
        }
        // Four 6-bit values make 24 bits: "TWFu" gives 19, 22, 5 and 46, which join to 0x4D616E,
        // the bytes of "Man".
        const uint32_t bits = static_cast<uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        out.push_back(static_cast<char>(bits >> 16));
        // Each "=" takes one byte off the group: "TWE=" yields two bytes and "TQ==" one.
        if (fill < 2) {
            out.push_back(static_cast<char>(bits >> 8 & 0xFF));
        }
        if (fill < 1) {
            out.push_back(static_cast<char>(bits & 0xFF));
        }
    }
    return out;
}

// A body that holds a login document.
bool HasLogin(std::string_view body) {
    // Only the presence of the login document is checked here, by exact text of its start tags.
    // Whether its proof holds is left to the loginAccepted callback in Answer.
    return body.find("<contentroot>") != std::string_view::npos &&
           body.find("<authenticationinfo type=\"7.0\">") != std::string_view::npos &&
           !TagText(body, "authenticationid").empty();
}

CameraConfigFile::Reply Accepted() {
    return {"200 OK", StatusBody(1)};
}

}  // namespace

void CameraConfigFile::SetFile(std::string bytes) {
    std::lock_guard lock(m_mutex);
    m_file = std::move(bytes);
}

std::string CameraConfigFile::File() const {
    std::lock_guard lock(m_mutex);
    return m_file;
}

void CameraConfigFile::SetDownloadChunk(size_t bytes) {
    std::lock_guard lock(m_mutex);
    // At least one byte per chunk, since with zero Download would never move m_downloadPos
    // forward.
    m_chunkBytes = std::max<size_t>(bytes, 1);
}

void CameraConfigFile::SetFaults(const ConfigFaults& faults) {
    std::lock_guard lock(m_mutex);
    m_faults = faults;
    // New faults arm the hold again, so an earlier Release does not let the next held chunk
    // through.
    m_released = false;
}

size_t CameraConfigFile::UploadChunks() const {
    std::lock_guard lock(m_mutex);
    return m_uploadChunks;
}

size_t CameraConfigFile::DownloadChunks() const {
    std::lock_guard lock(m_mutex);
    return m_downloadChunks;
}

std::string CameraConfigFile::LastRefusal() const {
    std::lock_guard lock(m_mutex);
    return m_refusal;
}

bool CameraConfigFile::Holding() const {
    std::lock_guard lock(m_mutex);
    return m_holding;
}

// Lets the held request go on and keeps later holds open as well, until SetFaults clears
// m_released.
void CameraConfigFile::Release() {
    std::lock_guard lock(m_mutex);
    m_released = true;
    m_holdChanged.notify_all();
}

// Ends a hold like Release, but SetFaults does not undo it, so a request cannot get stuck in a
// hold set up after the stop.
void CameraConfigFile::Stop() {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
    m_holdChanged.notify_all();
}

// Chunks count from 1, so a holdChunk of 0 means no hold. The caller passes its own lock on
// m_mutex, and the state it relies on may have changed when this returns.
void CameraConfigFile::HoldIfAsked(std::unique_lock<std::mutex>& lock, size_t chunk) {
    if (m_faults.holdChunk == 0 || chunk != m_faults.holdChunk) {
        return;
    }
    m_holding = true;
    // The wait gives up m_mutex while it sleeps. Without that, Holding could not report the hold,
    // and Release and Stop could not end it.
    m_holdChanged.wait(lock, [this] { return m_released || m_stopped; });
    m_holding = false;
}

std::optional<CameraConfigFile::Reply> CameraConfigFile::Answer(std::string_view method,
                                                                const std::string& path,
                                                                std::string_view head,
                                                                std::string_view body,
                                                                const LoginCheck& loginAccepted) {
    // The callback runs before the handlers take m_mutex, and only when the body holds a login
    // document at all.
    const auto login = [&] { return HasLogin(body) && loginAccepted(body); };
    if (path == kConfigPrepareUploadPath) {
        return PrepareUpload(method, body, login());
    }
    if (path == kConfigUploadPath) {
        return Upload(method, body, login());
    }
    if (path == kConfigPrepareDownloadPath) {
        return PrepareDownload(method, login());
    }
    if (path == kConfigDownloadPath) {
        return Download(method, head, login());
    }
    // Not a path of the configuration file; the caller can tell this from a refusal, which is a
    // reply of its own.
    return std::nullopt;
}

// Called with m_mutex held.
CameraConfigFile::Reply CameraConfigFile::Refuse(std::string why) {
    m_refusal = std::move(why);
    return {"400 Bad Request", StatusBody(kConfigRefusedStatus)};
}

CameraConfigFile::Reply CameraConfigFile::PrepareUpload(std::string_view method,
                                                        std::string_view body, bool login) {
    std::lock_guard lock(m_mutex);
    // Cleared before the checks, so even a refused prepare ends an upload that was under way.
    m_uploadPrepared = false;
    if (method != "POST" || !login) {
        return Refuse("prepareupload: not a POST with the login document");
    }
    const std::string_view info = TagText(body, "prepareuploadinfo");
    // A length above kMaxConfigFile gives nothing and is refused just like a missing one.
    const auto length = Decimal(TagText(info, "filelength"), kMaxConfigFile);
    const auto chunkMax = Decimal(TagText(info, "sendlenmax"), UINT32_MAX);
    if (!length || !chunkMax || *chunkMax == 0) {
        return Refuse("prepareupload: no prepareuploadinfo with filelength and sendlenmax");
    }
    m_uploadPrepared = true;
    m_uploadLength = *length;
    m_uploadChunkMax = *chunkMax;
    m_upload.clear();
    m_uploadChunks = 0;
    // An empty file has no chunk to wait for, as Upload refuses chunks of zero bytes, so it takes
    // effect right here.
    if (m_uploadLength == 0) {
        m_file.clear();
    }
    return Accepted();
}

CameraConfigFile::Reply CameraConfigFile::Upload(std::string_view method, std::string_view body,
                                                 bool login) {
    std::unique_lock lock(m_mutex);
    if (method != "POST" || !login) {
        return Refuse("upload: not a POST with the login document");
    }
    if (!m_uploadPrepared) {
        return Refuse("upload: no upload prepared");
    }
    // The start tag is sought as a whole because TagText only finds elements without attributes.
    // Attributes in another order or spacing are therefore refused.
    const size_t open = body.find(kUploadInfoTag);
    const size_t close = body.find("</uploadinfo>");
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return Refuse("upload: no uploadinfo in the login namespace");
    }
    const std::string_view info = body.substr(open, close - open);
    const auto start = Decimal(TagText(info, "startpos"), UINT32_MAX);
    const auto length = Decimal(TagText(info, "datalen"), UINT32_MAX);
    const auto data = Base64Decode(TagText(info, "data"));
    if (!start || !length || !data) {
        return Refuse("upload: startpos, datalen or data missing or malformed");
    }
    // Chunks must follow each other without gap or overlap. With filelength 10 and sendlenmax 4,
    // starts 0, 4 and 8 with lengths 4, 4 and 2 pass; a second chunk at 0 or a last one of 3 bytes
    // does not.
    if (*start != m_upload.size() || *length != data->size() || *length == 0 ||
        *length > m_uploadChunkMax || m_upload.size() + *length > m_uploadLength) {
        // A refused chunk leaves m_upload as it was, so the right chunk can still follow.
        return Refuse("upload: chunk at " + std::to_string(*start) + " of " +
                      std::to_string(*length) + " bytes does not continue the upload");
    }
    m_upload += *data;
    const size_t chunk = ++m_uploadChunks;
    // The stored file is replaced only when the last byte has arrived; until then File and
    // downloads see the old one. Another upload needs a new prepare.
    if (m_upload.size() == m_uploadLength) {
        m_file = std::move(m_upload);
        m_upload.clear();
        m_uploadPrepared = false;
    }
    // The chunk is already stored when the hold begins, so a client that gives up during the hold
    // has still delivered it.
    HoldIfAsked(lock, chunk);
    Reply reply = Accepted();
    reply.cut = chunk == m_faults.cutChunk;
    return reply;
}

CameraConfigFile::Reply CameraConfigFile::PrepareDownload(std::string_view method, bool login) {
    std::lock_guard lock(m_mutex);
    if (method != "POST" || !login) {
        return Refuse("preparedownload: not a POST with the login document");
    }
    m_downloadPos = 0;
    m_downloadChunks = 0;
    m_lastChunkStart = 0;
    // The fault changes only the announced length. Download goes on serving the real bytes of
    // m_file.
    const uint64_t total = m_faults.announcedTotal.value_or(m_file.size());
    return {"200 OK", "<preparedownloadinfo><upgradefilelength>" + std::to_string(total) +
                          "</upgradefilelength></preparedownloadinfo>"};
}

CameraConfigFile::Reply CameraConfigFile::Download(std::string_view method, std::string_view head,
                                                   bool login) {
    std::unique_lock lock(m_mutex);
    if (method != "GET" || !HeaderValue(head, "content-length") || !login) {
        return Refuse("download: not a GET with the login document as its body");
    }
    const size_t chunk = ++m_downloadChunks;
    size_t start = m_downloadPos;
    // With repeatFromChunk 2 and chunks of 4 bytes, the starts run 0, 4, 4, 4: from the third
    // chunk on, the second one is sent again.
    if (m_faults.repeatFromChunk > 0 && chunk > m_faults.repeatFromChunk) {
        start = m_lastChunkStart;
    }
    // The file may have become shorter since the last chunk. Past its end the reply carries
    // datalen 0 and no data.
    start = std::min(start, m_file.size());
    const size_t length = std::min(m_chunkBytes, m_file.size() - start);
    m_lastChunkStart = start;
    m_downloadPos = start + length;
    Reply reply{"200 OK", "<downloadinfo><startpos>" + std::to_string(start) +
                              "</startpos><datalen>" + std::to_string(length) + "</datalen><data>" +
                              Base64Encode(m_file.substr(start, length)) +
                              "</data></downloadinfo>"};
    // The reply is complete before the hold, so a file changed meanwhile does not alter it. The
    // cut fault is read after the hold.
    HoldIfAsked(lock, chunk);
    reply.cut = chunk == m_faults.cutChunk;
    return reply;
}

}  // namespace devsim
