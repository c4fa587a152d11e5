// The RTSP message codec: request texts from request records, response records from reply texts
// (status line, the headers the stack acts on, and the SDP body), and reply framing by the head's
// empty line and Content-Length.
#include "rtsp/rtsp_codec.h"

#include <strings.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "rtsp/rtsp_auth.h"
#include "rtsp/rtsp_session.h"
#include "vopkit/vykrtsp.h"

namespace {

// Indexed by the RTSP_METHOD_ number in rs_fill_req, so the order here must follow those numbers;
// a new method needs its name in the matching place.
const char* const kMethodNames[] = {"DESCRIBE", "SETUP",         "PLAY",          "PAUSE",
                                    "TEARDOWN", "SET_PARAMETER", "GET_PARAMETER", "OPTIONS"};

// Copies text into a fixed field, cut to the field's width less the terminating zero.
// An empty view may carry no data pointer at all, so nothing is copied from it.
void CopyField(char* dst, size_t size, std::string_view text) {
    // Callers pass sizeof of a real array, so size is at least 1; with size 0 the subtraction
    // would wrap round and the copy would run past the field.
    const size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (n > 0) {
        std::memcpy(dst, text.data(), n);
    }
    dst[n] = '\0';
}

// A bounded output buffer: an append that does not fit fails and leaves the buffer as it was.
class COutBuf {
public:
    COutBuf(char* area, size_t cap) : m_area(area), m_cap(cap) {
        if (cap > 0) {
            area[0] = '\0';
        }
    }
    bool Append(const char* fmt, ...) VYK_PRINTF(2, 3) {
        // True only for a buffer of capacity 0, since accepted text leaves room for the
        // terminating zero. It also keeps the subtractions below from wrapping.
        if (m_used >= m_cap) {
            return false;
        }
        va_list ap;
        va_start(ap, fmt);
        const int n = std::vsnprintf(m_area + m_used, m_cap - m_used, fmt, ap);
        va_end(ap);
        // vsnprintf returns the length the whole text needs, without its zero. With 10 bytes left,
        // a text of 10 characters needs 11 and is refused.
        if (n < 0 || static_cast<size_t>(n) >= m_cap - m_used) {
            // vsnprintf has already written the part that fitted; putting the zero back at the old
            // end drops it. This lets rs_req_build leave out an optional line and carry on.
            m_area[m_used] = '\0';
            return false;
        }
        m_used += static_cast<size_t>(n);
        return true;
    }
    size_t Used() const { return m_used; }

private:
    char* m_area;
    size_t m_cap;
    size_t m_used = 0;
};

// Writes one header of the request by its index; false when it does not fit.
bool WriteHeader(COutBuf& out, const TRsReq& req, int index) {
    switch (index) {
        case RTSP_HEAD_ACCEPT:
            return out.Append("%s: %s\r\n", "Accept", "application/sdp");
        case RTSP_HEAD_CONTENT_LENGTH:
            return out.Append("%s: %d\r\n", "Content-Length", 0);
        case RTSP_HEAD_CONTENT_TYPE:
            return out.Append("%s: %s\r\n", "Content-Type", "text/parameters");
        case RTSP_HEAD_RANGE:
            return out.Append("Range: npt=0.000-\r\n");
        case RTSP_HEAD_SESSION:
            return out.Append("%s: %s\r\n", "Session", req.session);
        case RTSP_HEAD_TRANSPORT:
            // Channel 2 gives "interleaved=2-3": the even number and the one after it form the
            // pair.
            return out.Append("%s: RTP/AVP/TCP;%s;interleaved=%d-%d;\r\n", "Transport", "unicast",
                              req.channel, req.channel + 1);
        case RTSP_HEAD_WWW_AUTH: {
            // The line is built in a buffer of its own and passed as an argument, not as the
            // format, so a percent sign in it is copied as it is. A failure to build it counts
            // like a header that does not fit.
            char line[RTSP_AUTH_LINE];
            return rs_auth_line(req, line, sizeof(line)) && out.Append("%s", line);
        }
        default:
            return true;  // headers without a generator are not written
    }
}

// The size is compared first because a view has no terminating zero: strncasecmp could otherwise
// read beyond its end.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

std::string_view TrimLeft(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) {
        v.remove_prefix(1);
    }
    return v;
}

std::string_view TrimRight(std::string_view v) {
    // The carriage return is included for a last line that arrives with its CR but no LF; NextLine
    // relies on this.
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r')) {
        v.remove_suffix(1);
    }
    return v;
}

// The next line of text (without its CR LF or LF); false at the end.
bool NextLine(std::string_view& text, std::string_view* line) {
    if (text.empty()) {
        return false;
    }
    // An empty line in the middle of the text still returns true, with an empty view. rs_rsp_parse
    // depends on that to see where the head ends.
    const size_t lf = text.find('\n');
    if (lf == std::string_view::npos) {
        *line = TrimRight(text);
        text = {};
    } else {
        *line = text.substr(0, lf);
        // Only the CR of the line end is removed here; blanks before it stay, and rs_rsp_parse
        // trims them from names and values itself.
        if (!line->empty() && line->back() == '\r') {
            line->remove_suffix(1);
        }
        text.remove_prefix(lf + 1);
    }
    return true;
}

// The next item of a list separated by sep; false at the end.
bool NextItem(std::string_view& text, char sep, std::string_view* item) {
    // At the end *item keeps what it held before, so a caller that must tell a missing item from a
    // present one has to look at the result.
    if (text.empty()) {
        return false;
    }
    // Two separators in a row give an empty item, while one at the very end gives none: "a;;b;"
    // yields "a", "" and "b". With no separator left, substr takes all the rest.
    const size_t at = text.find(sep);
    *item = TrimLeft(text.substr(0, at));
    text = at == std::string_view::npos ? std::string_view{} : text.substr(at + 1);
    return true;
}

// strtoul needs a terminated string, which a view is not, hence the copy; 31 characters of it are
// used. Reading stops at the first character that is no digit, so "96 x" gives 96, and text
// without digits gives 0.
uint32_t ToNumber(std::string_view text, int base = 10) {
    char buf[32];
    CopyField(buf, sizeof(buf), text);
    return static_cast<uint32_t>(std::strtoul(buf, nullptr, base));
}

// "a-b" into a pair of ports.
void ParsePair(std::string_view text, uint16_t pair[2]) {
    // "5000-5001" gives 5000 and 5001. A single number fills only the first port, and the second
    // keeps its value, 0 in a fresh record.
    const size_t dash = text.find('-');
    pair[0] = static_cast<uint16_t>(ToNumber(text.substr(0, dash)));
    if (dash != std::string_view::npos) {
        pair[1] = static_cast<uint16_t>(ToNumber(text.substr(dash + 1)));
    }
}

std::string_view ValueOf(std::string_view item) {
    const size_t eq = item.find('=');
    return eq == std::string_view::npos ? std::string_view{} : item.substr(eq + 1);
}

// Transport: profile; mode; then destination, source, the port pair, the server port pair and
// the ssrc (hexadecimal text kept as it is).
void ParseTransport(std::string_view value, TRsTransportHead* t) {
    std::string_view item;
    // Example: "RTP/AVP/TCP;unicast;interleaved=0-1;ssrc=1A2B" sets mode to "unicast", port to 0
    // and 1, and ssrc to "1A2B". The profile is read only to step over it.
    NextItem(value, ';', &item);  // the profile
    if (!NextItem(value, ';', &item)) {
        return;
    }
    // The field holds nine characters, just enough for "multicast". SetupReply later compares it
    // with "unicast".
    CopyField(t->mode, sizeof(t->mode), item);
    // The client pair is recognised by its shape, the first otherwise unmatched item whose value
    // has a dash, so client_port and interleaved both end up in port. The named items must be
    // tested first, or the pair of server_port could be taken for it.
    bool havePair = false;
    while (NextItem(value, ';', &item)) {
        if (StartsWithNoCase(item, "destination")) {
            CopyField(t->destination, sizeof(t->destination), ValueOf(item));
        } else if (StartsWithNoCase(item, "source")) {
            CopyField(t->source, sizeof(t->source), ValueOf(item));
        } else if (StartsWithNoCase(item, "server_port")) {
            ParsePair(ValueOf(item), t->serverPort);
        } else if (StartsWithNoCase(item, "ssrc")) {
            CopyField(t->ssrc, sizeof(t->ssrc), ValueOf(item));
        } else if (!havePair && item.find('=') != std::string_view::npos &&
                   ValueOf(item).find('-') != std::string_view::npos) {
            ParsePair(ValueOf(item), t->port);
            havePair = true;
        }
    }
}

// RTP-Info: the url, seq and rtptime of the first entry.
void ParseRtpInfo(std::string_view value, TRsRsp* rsp) {
    std::string_view entry;
    // Entries are separated by commas and the parts of an entry by semicolons, so the entry is cut
    // out first and only then split.
    NextItem(value, ',', &entry);
    std::string_view item;
    while (NextItem(entry, ';', &item)) {
        if (StartsWithNoCase(item, "url=")) {
            CopyField(rsp->rtpUrl, sizeof(rsp->rtpUrl), ValueOf(item));
        } else if (StartsWithNoCase(item, "seq=")) {
            rsp->rtpSeq = ToNumber(ValueOf(item));
        } else if (StartsWithNoCase(item, "rtptime=")) {
            rsp->rtpTime = ToNumber(ValueOf(item));
        }
    }
}

// WWW-Authenticate: the scheme (Digest wins over Basic), the first quoted text as realm and the
// second as nonce.
void ParseWwwAuth(std::string_view value, TRsRsp* rsp) {
    // When neither scheme is named the type stays 0, and rs_fill_req adds no credentials for a
    // session whose type is 0.
    if (value.find("Basic") != std::string_view::npos) {
        rsp->byAuthType = 1;
    }
    if (value.find("Digest") != std::string_view::npos) {
        rsp->byAuthType = 2;
    }
    // Both views start empty, so a challenge without a nonce, as with Basic, stores an empty text.
    // In 'Digest realm="cam", nonce="7f"' the two passes find "cam" and "7f".
    std::string_view quoted[2];
    for (std::string_view& q : quoted) {
        const size_t open = value.find('"');
        if (open == std::string_view::npos) {
            break;
        }
        const size_t close = value.find('"', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        q = value.substr(open + 1, close - open - 1);
        // Drops everything up to and including the closing quote; otherwise the second pass would
        // take that quote as an opening one.
        value.remove_prefix(close + 1);
    }
    CopyField(rsp->authRealm, sizeof(rsp->authRealm), quoted[0]);
    CopyField(rsp->authNonce, sizeof(rsp->authNonce), quoted[1]);
}

// Range: "npt=" start "-" end, each seconds with an optional fraction.
void ParseRange(std::string_view value, TRsRsp* rsp) {
    // A range in another unit, such as clock=, leaves the four numbers at 0.
    if (!StartsWithNoCase(value, "npt=")) {
        return;
    }
    value.remove_prefix(4);
    const size_t dash = value.find('-');
    // Element 0 of each side takes the seconds and element 1 the digits behind the dot, read as a
    // number. "npt=0.000-12.5" gives start 0, 0 and end 12, 5; an open end, "npt=0.000-", gives
    // end 0, 0.
    int32_t* sides[2] = {rsp->rangeStart, rsp->rangeEnd};
    std::string_view parts[2] = {value.substr(0, dash), dash == std::string_view::npos
                                                            ? std::string_view{}
                                                            : value.substr(dash + 1)};
    for (int i = 0; i < 2; ++i) {
        const size_t dot = parts[i].find('.');
        sides[i][0] = static_cast<int32_t>(ToNumber(parts[i].substr(0, dot)));
        if (dot != std::string_view::npos) {
            sides[i][1] = static_cast<int32_t>(ToNumber(parts[i].substr(dot + 1)));
        }
    }
}

// Scale: an optional minus sign, the integer part and up to four fraction digits.
void ParseScale(std::string_view value, TRsRsp* rsp) {
    // The sign has its own element because an integer part of 0 cannot carry one: "-0.5" becomes
    // -1, 0, 5000.
    rsp->scale[0] = 1;
    if (!value.empty() && value.front() == '-') {
        rsp->scale[0] = -1;
        value.remove_prefix(1);
    }
    const size_t dot = value.find('.');
    rsp->scale[1] = static_cast<int32_t>(ToNumber(value.substr(0, dot)));
    if (dot != std::string_view::npos) {
        int32_t fraction = 0;
        std::string_view digits = value.substr(dot + 1);
        // Four rounds always run, and a missing digit counts as 0, which brings the fraction to
        // 1/10000: "5" goes 5, 50, 500, 5000 and "25" ends at 2500. Digits after the fourth are
        // dropped.
        for (size_t i = 0; i < 4; ++i) {
            const bool digit = i < digits.size() && digits[i] >= '0' && digits[i] <= '9';
            fraction = fraction * 10 + (digit ? digits[i] - '0' : 0);
        }
        rsp->scale[2] = fraction;
    }
}

void ParseHeader(std::string_view name, std::string_view value, TRsRsp* rsp) {
    struct TKnown {
        const char* name;
        int index;
    };
    static const TKnown kKnown[] = {
        {"CSeq", RTSP_HEAD_CSEQ},
        {"Content-Length", RTSP_HEAD_CONTENT_LENGTH},
        {"Session", RTSP_HEAD_SESSION},
        {"Transport", RTSP_HEAD_TRANSPORT},
        {"RTP-Info", RTSP_HEAD_RTP_INFO},
        {"WWW-Authenticate", RTSP_HEAD_WWW_AUTH},
        {"Accept", RTSP_HEAD_ACCEPT},
        {"Bandwidth", RTSP_HEAD_BANDWIDTH},
        {"Content-Type", RTSP_HEAD_CONTENT_TYPE},
        {"Content-Base", RTSP_HEAD_CONTENT_BASE},
        {"Range", RTSP_HEAD_RANGE},
        {"Scale", RTSP_HEAD_SCALE},
    };
    // A name that is not in the table runs through the loop and leaves the record unchanged, so
    // unknown headers are no error.
    for (const TKnown& k : kKnown) {
        // The lengths must agree before the text is compared, so that a mere beginning of a known
        // name does not match and the unterminated view is not read past its end.
        if (name.size() != std::strlen(k.name) ||
            strncasecmp(name.data(), k.name, name.size()) != 0) {
            continue;
        }
        // The bit records that the header was there, whatever its value. This is how rs_rsp_parse
        // tells a Content-Length of 0 from none, and RsDispatchReply a reply with a Session header
        // from one without.
        rsp->headFlags |= 1u << k.index;
        switch (k.index) {
            case RTSP_HEAD_CSEQ:
                rsp->cseq = ToNumber(value);
                break;
            case RTSP_HEAD_CONTENT_LENGTH:
                rsp->contentLength = ToNumber(value);
                break;
            case RTSP_HEAD_SESSION:
                CopyField(rsp->session, sizeof(rsp->session), value);
                break;
            case RTSP_HEAD_TRANSPORT:
                ParseTransport(value, &rsp->transport);
                break;
            case RTSP_HEAD_RTP_INFO:
                ParseRtpInfo(value, rsp);
                break;
            case RTSP_HEAD_WWW_AUTH:
                ParseWwwAuth(value, rsp);
                break;
            case RTSP_HEAD_BANDWIDTH:
                rsp->bandwidth = ToNumber(value);
                break;
            case RTSP_HEAD_CONTENT_TYPE:
                CopyField(rsp->contentType, sizeof(rsp->contentType), value);
                break;
            case RTSP_HEAD_CONTENT_BASE:
                CopyField(rsp->contentBase, sizeof(rsp->contentBase), value);
                break;
            case RTSP_HEAD_RANGE:
                ParseRange(value, rsp);
                break;
            case RTSP_HEAD_SCALE:
                ParseScale(value, rsp);
                break;
            default:
                break;  // Accept: nothing of it is used
        }
        return;
    }
}

// The comparison is exact, case included. A medium of another kind gets RTSP_MEDIA_NONE but still
// takes its place in the record, so the positions of the media after it do not shift.
uint32_t MediaTypeOf(std::string_view word) {
    if (word == "video") {
        return RTSP_MEDIA_VIDEO;
    }
    if (word == "audio") {
        return RTSP_MEDIA_AUDIO;
    }
    if (word == "application") {
        return RTSP_MEDIA_METADATA;
    }
    return RTSP_MEDIA_NONE;
}

// The SDP body: each m= line starts the next medium; its rtpmap and control attributes follow.
void ParseSdp(std::string_view body, TRsRsp* rsp) {
    std::string_view line;
    // Null until the first m= line, so attributes of the whole presentation, such as a control
    // line at the top, are not stored with any medium.
    TRsSdpMedia* cur = nullptr;
    while (NextLine(body, &line)) {
        if (line.substr(0, 2) == "m=") {
            // The count goes on past RTSP_MEDIA_MAX, so readers of the record must limit it before
            // they index media, as DescribeReply does. A null cur then keeps the attributes of a
            // surplus medium from overwriting those of the last recorded one.
            const uint32_t index = rsp->mediaCount++;
            cur = index < RTSP_MEDIA_MAX ? &rsp->media[index] : nullptr;
            if (cur == nullptr) {
                continue;
            }
            // "m=video 0 RTP/AVP 96" gives the type video, port 0, protocol "RTP/AVP" and payload
            // type 96. Further payload types on the line are not read.
            std::string_view rest = line.substr(2);
            std::string_view word;
            NextItem(rest, ' ', &word);
            cur->mediaType = MediaTypeOf(word);
            NextItem(rest, ' ', &word);
            cur->port = static_cast<int32_t>(ToNumber(word));
            NextItem(rest, ' ', &word);
            CopyField(cur->protocol, sizeof(cur->protocol), word);
            if (NextItem(rest, ' ', &word)) {
                cur->payloadType = static_cast<int32_t>(ToNumber(word));
            }
        } else if (cur != nullptr && StartsWithNoCase(line, "a=rtpmap:")) {
            // 9 is the length of "a=rtpmap:". From "96 H264/90000" come 96, "H264" and 90000;
            // splitting at the slash also keeps the channel count of "97 L16/8000/2" out of the
            // clock rate.
            std::string_view rest = line.substr(9);
            std::string_view word;
            NextItem(rest, ' ', &word);
            cur->rtpmapPayloadType = static_cast<int32_t>(ToNumber(word));
            NextItem(rest, '/', &word);
            CopyField(cur->encodingName, sizeof(cur->encodingName), word);
            NextItem(rest, '/', &word);
            cur->clockRate = static_cast<int32_t>(ToNumber(word));
        } else if (cur != nullptr && StartsWithNoCase(line, "a=control:")) {
            CopyField(cur->control, sizeof(cur->control), TrimLeft(line.substr(10)));
        }
    }
}

}  // namespace

int rs_fill_req(TRsSession* s, TRsReq* req, uint32_t method, const char* url) {
    // The method check is the bound for the index into kMethodNames below.
    if (s == nullptr || req == nullptr || url == nullptr ||
        method >= sizeof(kMethodNames) / sizeof(kMethodNames[0])) {
        return RTSP_ERR_HANDLE;
    }
    *req = TRsReq{};
    req->dwMethType = method;
    CopyField(req->method, sizeof(req->method), kMethodNames[method]);
    const bool hasScheme =
        std::strstr(url, "rtsp://") != nullptr || std::strstr(url, "RTSP://") != nullptr;
    const int n =
        std::snprintf(req->url, sizeof(req->url), "%s%s", hasScheme ? "" : "rtsp://", url);
    // A URL that would be cut is refused, since the shortened text would name another resource.
    if (n < 0 || static_cast<size_t>(n) >= sizeof(req->url)) {
        return RTSP_ERR_SEND;
    }
    CopyField(req->version, sizeof(req->version), "1.0");
    // Counted up only after the checks above, so a refused request uses no number. RsDispatchReply
    // accepts a reply as the answer only when its CSeq equals this latest value.
    ++s->lastCSeq;
    req->cseq = s->lastCSeq;
    // After a challenge every request of the session carries the answer: servers check each.
    if (s->authNeeded != 0 && s->byAuthType != 0) {
        // The same bit tells RsDispatchReply that this request already carried credentials, which
        // makes another 401 final.
        req->headFlags |= 1u << RTSP_HEAD_WWW_AUTH;
        req->byAuthType = s->byAuthType;
        CopyField(req->achuser, sizeof(req->achuser), s->user);
        CopyField(req->achpass, sizeof(req->achpass), s->password);
        CopyField(req->realm, sizeof(req->realm), s->realm);
        CopyField(req->nonce, sizeof(req->nonce), s->nonce);
    }
    // Methods numbered above SETUP get the Session header even while the id is still empty;
    // DESCRIBE and SETUP get it only when the session already has an id.
    if (method > RTSP_METHOD_SETUP || s->tSessionID[0] != '\0') {
        req->headFlags |= 1u << RTSP_HEAD_SESSION;
        CopyField(req->session, sizeof(req->session), s->tSessionID);
    }
    return RTSP_OK;
}

int rs_req_build(const TRsReq& req, char* area, size_t cap) {
    // The text is written straight into area, so after a -1 it holds the beginning of a request
    // and must not be sent.
    COutBuf out(area, cap);
    if (!out.Append("%s %s RTSP/%s\r\n", req.method, req.url, req.version) ||
        !out.Append("%s: %u\r\n", "CSeq", req.cseq)) {
        return -1;
    }
    // Headers go out in the order of their index, and RTSP_HEAD_WWW_AUTH must stay the highest one
    // or later ones would not be written. CSeq is skipped because it was written above.
    for (int index = 0; index <= RTSP_HEAD_WWW_AUTH; ++index) {
        if (index != RTSP_HEAD_CSEQ && (req.headFlags & (1u << index)) != 0 &&
            !WriteHeader(out, req, index)) {
            return -1;
        }
    }
    if (req.dwMethType == RTSP_METHOD_GET_PARAMETER ||
        req.dwMethType == RTSP_METHOD_SET_PARAMETER) {
        // The title display parameter, switched off; its second and third lines are left out
        // when they do not fit.
        if (!out.Append("%s: %s\r\n", "TitleDisplay", "OFF")) {
            return -1;
        }
        // The results are ignored on purpose: a failed Append leaves the text as it was, so the
        // request stays well formed without the line.
        out.Append("%s: %s, %d,%d\r\n", "TitleAttrib", "White", 0, 0);
        out.Append("%s: %s\r\n", "TitleChar", "");
    }
    // The empty line ends the head. A request without it would leave the server waiting for more
    // headers, so not fitting it is a failure.
    if (!out.Append("\r\n")) {
        return -1;
    }
    return static_cast<int>(out.Used());
}

int rs_rsp_parse(const char* text, size_t len, TRsRsp* rsp) {
    if (text == nullptr || rsp == nullptr) {
        return RTSP_ERR_HANDLE;
    }
    *rsp = TRsRsp{};
    std::string_view rest(text, len);
    std::string_view status;
    // A status line with nothing behind it is refused too, as there is not even the empty line
    // that ends a head.
    if (!NextLine(rest, &status) || rest.empty()) {
        return -1;
    }
    // Status line: "RTSP/<version> <code> <reason>".
    const size_t slash = status.find('/');
    if (slash == std::string_view::npos) {
        return -1;
    }
    // Example: "RTSP/1.0 404 Not Found" leaves "1.0 404 Not Found", from which come version "1.0",
    // code 404 and, as all the remaining text, the reason "Not Found".
    status.remove_prefix(slash + 1);
    std::string_view version;
    std::string_view code;
    // ToNumber would read "20x" as 20 and "abc" as 0, so the code is checked to be digits
    // throughout before it is converted.
    if (!NextItem(status, ' ', &version) || !NextItem(status, ' ', &code) || code.empty() ||
        code.find_first_not_of("0123456789") != std::string_view::npos) {
        return -1;
    }
    CopyField(rsp->version, sizeof(rsp->version), version);
    rsp->statCode = static_cast<int32_t>(ToNumber(code));
    CopyField(rsp->reason, sizeof(rsp->reason), TrimLeft(status));

    int result = 0;
    std::string_view line;
    // NextLine also consumes the empty line that stops the loop, so rest then starts at the first
    // byte of the body.
    while (NextLine(rest, &line) && !line.empty()) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            result = -1;  // a line that is no header; the others are still read
            continue;
        }
        ParseHeader(TrimRight(line.substr(0, colon)), TrimRight(TrimLeft(line.substr(colon + 1))),
                    rsp);
    }
    // The body is what follows the head: Content-Length bytes of it when the header is there.
    const bool haveLength = (rsp->headFlags & (1u << RTSP_HEAD_CONTENT_LENGTH)) != 0;
    // substr limits the count to what is there, so a Content-Length larger than the text takes the
    // rest and does not read past it.
    std::string_view body = haveLength ? rest.substr(0, rsp->contentLength) : rest;
    // The description is parsed from its version line on, and anything before that is skipped.
    // Without one sdpPresent stays 0, and a body of another kind is ignored.
    if (body.find("v=") != std::string_view::npos) {
        rsp->sdpPresent = 1;
        ParseSdp(body.substr(body.find("v=")), rsp);
    }
    return result;
}

int rs_msg_length(const char* data, size_t len, bool sdpExpected, size_t* total) {
    const std::string_view text(data, len);
    const size_t end = text.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        return 0;
    }
    // Keeps the line end of the last header but not the empty line, so the loop below meets header
    // lines only.
    std::string_view head = text.substr(0, end + 2);
    std::string_view status;
    NextLine(head, &status);
    std::string_view line;
    bool haveLength = false;
    uint32_t contentLength = 0;
    while (NextLine(head, &line)) {
        if (StartsWithNoCase(line, "Content-Length:")) {
            // 15 is the length of "Content-Length:". If the header is repeated the last one
            // counts, as it does in ParseHeader.
            contentLength = ToNumber(TrimLeft(line.substr(15)));
            haveLength = true;
        }
    }
    // The four bytes are the CR LF of the last line and the CR LF of the empty line.
    const size_t headLen = end + 4;
    if (!haveLength && sdpExpected && status.find(" 200") != std::string_view::npos) {
        // A camera that leaves out Content-Length: the description is what follows the head up
        // to the next reply (no description line starts like one), taken once its version line
        // and a whole last line have arrived.
        std::string_view body = text.substr(headLen);
        // The next reply may follow at once, at position 0, or after a line end. For
        // "v=0\r\nRTSP/1.0" the search finds the LF at 4, and the cut at next + 1 keeps the five
        // bytes of the version line.
        const size_t next = body.substr(0, 5) == "RTSP/" ? 0 : body.find("\nRTSP/");
        if (next != std::string_view::npos) {
            body = body.substr(0, next == 0 ? 0 : next + 1);
        }
        const bool described = body.find("v=") != std::string_view::npos;
        // With a following reply in sight the body is known to be complete. Without one, a missing
        // version line or a half-received last line means waiting for more input.
        if (next == std::string_view::npos && (!described || body.back() != '\n')) {
            return 0;
        }
        contentLength = described ? static_cast<uint32_t>(body.size()) : 0;
    }
    *total = headLen + contentLength;
    // *total may be larger than len: a head of 100 bytes with Content-Length 400 gives 500 even if
    // only 120 bytes have arrived. The caller must compare the two before it parses.
    return 1;
}
