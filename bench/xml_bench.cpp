// Building and printing a typical request body and parsing a typical reply, as the families do
// it (through the record's table), next to the same work written out call by call and to a plain
// memcpy of the same bytes. Both forms are checked to give the same bytes and the same record.
// The nesting check of a reply is timed alone too.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "compat/xml_depth.h"
#include "core/cgixml.h"
#include "core/xmlprinter.h"
#include "core/xmlrecord.h"

using namespace cgixml;

namespace {

// Both builders parse this text at the start of every request, so its parsing is part of the build
// figures. BM_PrintRequest and BM_MemcpyRequest parse it once, before their loops.
const char kAuthText[] =
    "<contentroot>\n"
    "\t<authenticationinfo type=\"7.0\">\n"
    "\t\t<username>admin</username>\n"
    "\t\t<password>9f86d081884c7d65a2f1</password>\n"
    "\t\t<authenticationid>0a1b2c3d4e5f</authenticationid>\n"
    "\t</authenticationinfo>\n"
    "</contentroot>\n"
    "\n";

// An array and not a pointer, so sizeof counts the terminating zero: copies take sizeof(kReply)
// bytes to keep the text terminated, while byte rates use one less.
const char kReply[] =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: application/xml\r\n"
    "\r\n"
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<config version=\"1.0\" xmlns=\"http://www.vopkit.org/ver10/XMLSchema\">\n"
    "\t<videoenc>\n"
    "\t\t<codec opt=\"h264,h265,mjpeg\">h265</codec>\n"
    "\t\t<resolution opt=\"1920x1080,1280x720\">1920x1080</resolution>\n"
    "\t\t<framerate min=\"1\" max=\"30\">25</framerate>\n"
    "\t\t<bitrate min=\"64\" max=\"16384\">4096</bitrate>\n"
    "\t\t<bitratetype>cbr</bitratetype>\n"
    "\t\t<quality>6</quality>\n"
    "\t\t<gop>50</gop>\n"
    "\t\t<profile>main</profile>\n"
    "\t\t<smartenc>true</smartenc>\n"
    "\t\t<name>Camera 01 main stream</name>\n"
    "\t</videoenc>\n"
    "</config>\n";

// Holds only arrays and numbers, no pointers, so a filled record stays valid after the document
// and the slot it was read from are gone. A char[17] takes 16 characters and the zero.
struct EncRecord {
    char codec[17];
    char resolution[17];
    uint32_t framerate;
    uint32_t bitrate;
    char bitratetype[9];
    uint8_t quality;
    uint16_t gop;
    char profile[17];
    uint8_t smartenc;
    char name[64];
};

// The rows must stand in the order of the calls in BuildRequestByHand, since FormsAgree compares
// the printed bytes. A new field needs a row here and a call in both hand-written forms.
constexpr XmlField kEncFields[] = {
    Text("codec", XML_AT(EncRecord, codec)),
    Text("resolution", XML_AT(EncRecord, resolution)),
    U32("framerate", XML_AT(EncRecord, framerate)),
    U32("bitrate", XML_AT(EncRecord, bitrate)),
    Text("bitratetype", XML_AT(EncRecord, bitratetype)),
    U8("quality", XML_AT(EncRecord, quality)),
    U16("gop", XML_AT(EncRecord, gop)),
    Text("profile", XML_AT(EncRecord, profile)),
    Bool("smartenc", XML_AT(EncRecord, smartenc)),
    Text("name", XML_AT(EncRecord, name)),
};
constexpr XmlRecord kEncRecord{"videoenc", false, sizeof(EncRecord), kEncFields};
// Checked at compile time, so a table that fails the check stops the build before anything is
// timed.
static_assert(XmlRecordFits(kEncRecord));

// The name holds '&', '<' and '>', which XML text must escape, so both forms are compared on
// escaping too. Each string must fit its array with the zero: the name takes 25 + 1 of 64 bytes.
EncRecord Settings() {
    EncRecord rec{};
    std::strcpy(rec.codec, "h265");
    std::strcpy(rec.resolution, "1920x1080");
    rec.framerate = 25;
    rec.bitrate = 4096;
    std::strcpy(rec.bitratetype, "cbr");
    rec.quality = 6;
    rec.gop = 50;
    std::strcpy(rec.profile, "main");
    rec.smartenc = 1;
    std::strcpy(rec.name, "Camera 01 & main <stream>");
    return rec;
}

// A builder's work: parse the authentication text, add the feature element and the record's
// fields, print into a fixed send buffer.
size_t BuildRequest(XmlTextDoc& req, const EncRecord& rec, std::span<char> out) {
    req.Parse(kAuthText);
    XmlDocument& d = req.doc();
    WriteFields(d, AddNode_First(d, "videoenc"), kEncRecord, &rec);
    // The returned length is what FormsAgree compares and what the byte rates are computed from.
    // The document stays with the caller, which lets BM_PrintRequest print it again.
    return PrintXml(out, d);
}

// The same request written field by field.
size_t BuildRequestByHand(XmlTextDoc& req, const EncRecord& rec, std::span<char> out) {
    req.Parse(kAuthText);
    XmlDocument& d = req.doc();
    XmlNode* f = AddNode_First(d, "videoenc");
    AddNode_Text(rec.codec, d, f, "codec");
    AddNode_Text(rec.resolution, d, f, "resolution");
    AddNode_U32(rec.framerate, d, f, "framerate");
    AddNode_U32(rec.bitrate, d, f, "bitrate");
    AddNode_Text(rec.bitratetype, d, f, "bitratetype");
    // quality and gop are narrower than 32 bits and widen here; the digits must equal those of the
    // table's U8 and U16 rows.
    AddNode_U32(rec.quality, d, f, "quality");
    AddNode_U32(rec.gop, d, f, "gop");
    AddNode_Text(rec.profile, d, f, "profile");
    AddNode_Bool(d, "smartenc", f, rec.smartenc);
    AddNode_Text(rec.name, d, f, "name");
    return PrintXml(out, d);
}

// Reading the record from the element: through its table, or field by field.
void ReadByTable(const XmlNode* enc, EncRecord& rec) {
    ReadFields(enc, kEncRecord, &rec);
}

void ReadByHand(const XmlNode* enc, EncRecord& rec) {
    Analvze_XmlStr(enc, "codec", rec.codec);
    Analvze_XmlStr(enc, "resolution", rec.resolution);
    Analvze_XmlU32(enc, &rec.framerate, "framerate");
    Analvze_XmlU32(enc, &rec.bitrate, "bitrate");
    Analvze_XmlStr(enc, "bitratetype", rec.bitratetype);
    Analvze_XmlU8(enc, &rec.quality, "quality");
    Analvze_XmlU16(enc, &rec.gop, "gop");
    Analvze_XmlStr(enc, "profile", rec.profile);
    Analvze_XmlBool(enc, &rec.smartenc, "smartenc");
    Analvze_XmlStr(enc, "name", rec.name);
}

// The frame's work on a reply: the receive slot is judged, its body parsed in place and the
// record's fields read.
template <void (*Read)(const XmlNode*, EncRecord&)>
bool ParseReply(std::vector<char>& slot, EncRecord& rec) {
    // Parsing in place alters the slot, so every call starts from a fresh copy, terminating zero
    // included. The slot must hold at least sizeof(kReply) bytes. This copy is inside the timed
    // work; BM_MemcpyReply shows its cost alone.
    std::memcpy(slot.data(), kReply, sizeof(kReply));
    if (Analvze_ResponseStatus(slot.data()) != 1) {
        return false;
    }
    // Lives only for this call, so Read has to copy the values into rec before it returns.
    XmlDocument doc;
    if (!ParseReplyBody(doc, slot.data())) {
        return false;
    }
    Read(FindChild(FindChild(&doc, "config"), "videoenc"), rec);
    return true;
}

// Both forms give the same request bytes and the same record; false (with a message) otherwise.
bool FormsAgree(benchmark::State& state) {
    const EncRecord rec = Settings();
    std::vector<char> a(4096);
    std::vector<char> b(4096);
    XmlTextDoc ra;
    XmlTextDoc rb;
    const size_t na = BuildRequest(ra, rec, a);
    const size_t nb = BuildRequestByHand(rb, rec, b);
    // The lengths are compared first, so that memcmp covers the whole of both outputs.
    if (na != nb || std::memcmp(a.data(), b.data(), na) != 0) {
        state.SkipWithError("the table writes other bytes than the calls");
        return false;
    }
    EncRecord x{};
    EncRecord y{};
    // The two buffers are reused as receive slots, their requests being done with. Comparing x
    // with y alone would miss a field that both forms fail to read, as it would stay zero in both;
    // the name and gop are therefore also held against the reply's own text.
    if (!ParseReply<ReadByTable>(a, x) || !ParseReply<ReadByHand>(b, y) ||
        std::memcmp(&x, &y, sizeof x) != 0 || std::strcmp(x.name, "Camera 01 main stream") != 0 ||
        x.gop != 50) {
        state.SkipWithError("the table reads another record than the calls");
        return false;
    }
    return true;
}

// Build is a template argument, so each form gets its own loop with the call fixed at compile
// time. The agreement check runs before the loop and is not timed.
template <size_t (*Build)(XmlTextDoc&, const EncRecord&, std::span<char>)>
void BuildAndPrint(benchmark::State& state) {
    if (!FormsAgree(state)) {
        return;
    }
    const EncRecord rec = Settings();
    std::vector<char> slot(4096);
    size_t n = 0;
    for (auto _ : state) {
        // A new document for each pass, so its construction and destruction are timed along with
        // parsing, adding and printing.
        XmlTextDoc req;
        n = Build(req, rec, slot);
        benchmark::DoNotOptimize(slot.data());
    }
    // The input is the same on every pass, so the last length stands for all: bytes are iterations
    // times n.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_BuildAndPrintRequest(benchmark::State& state) {
    BuildAndPrint<BuildRequest>(state);
}

void BM_BuildAndPrintRequestByHand(benchmark::State& state) {
    BuildAndPrint<BuildRequestByHand>(state);
}

// The document is built once outside the loop, so only printing is timed; the gap to
// BM_BuildAndPrintRequest is the cost of parsing the text and adding the nodes.
void BM_PrintRequest(benchmark::State& state) {
    std::vector<char> slot(4096);
    XmlTextDoc req;
    const size_t n = BuildRequest(req, Settings(), slot);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PrintXml(std::span<char>(slot), req.doc()));
        // Makes the compiler treat the slot's bytes as observed, so the writes of each pass have
        // to take place.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_MemcpyRequest(benchmark::State& state) {
    std::vector<char> slot(4096);
    XmlTextDoc req;
    const size_t n = BuildRequest(req, Settings(), slot);
    // A separate copy of exactly n bytes, because memcpy must not have overlapping source and
    // destination.
    const std::vector<char> printed(slot.begin(), slot.begin() + static_cast<ptrdiff_t>(n));
    for (auto _ : state) {
        std::memcpy(slot.data(), printed.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

template <bool (*Parse)(std::vector<char>&, EncRecord&)>
void ParseReplies(benchmark::State& state) {
    if (!FormsAgree(state)) {
        return;
    }
    std::vector<char> slot(4096);
    for (auto _ : state) {
        // Cleared on each pass, so no value is carried over from the pass before.
        EncRecord rec{};
        if (!Parse(slot, rec)) {
            state.SkipWithError("reply");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(&rec);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (sizeof(kReply) - 1)));
}

void BM_ParseReply(benchmark::State& state) {
    ParseReplies<ParseReply<ReadByTable>>(state);
}

void BM_ParseReplyByHand(benchmark::State& state) {
    ParseReplies<ParseReply<ReadByHand>>(state);
}

// Copies the same bytes as ParseReply does first and reports the same byte count, so the rates
// compare directly.
void BM_MemcpyReply(benchmark::State& state) {
    std::vector<char> slot(4096);
    for (auto _ : state) {
        std::memcpy(slot.data(), kReply, sizeof(kReply));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (sizeof(kReply) - 1)));
}

// The nesting check that comes before every reply's parse, alone on the same body: its share of
// BM_ParseReply.
void BM_ReplyNestingDepth(benchmark::State& state) {
    // Steps over the four characters of the blank line, so the body starts at the XML declaration.
    const char* body = std::strstr(kReply, "\r\n\r\n") + 4;
    // config is level 1, videoenc 2 and codec with its siblings 3.
    if (compat::XmlNestingDepth(body, compat::kXmlMaxNesting) != 3) {
        state.SkipWithError("the reply's depth is 3");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(compat::XmlNestingDepth(body, compat::kXmlMaxNesting));
    }
    // Counts the body without the HTTP header, unlike BM_ParseReply, so compare the times of the
    // two and not their byte rates.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * std::strlen(body)));
}

}  // namespace

// Each table form is registered next to its hand-written twin, and the memcpy of the same bytes
// follows, so related figures print together.
BENCHMARK(BM_BuildAndPrintRequest)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_BuildAndPrintRequestByHand)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PrintRequest)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MemcpyRequest)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ParseReply)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ParseReplyByHand)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MemcpyReply)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ReplyNestingDepth)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
