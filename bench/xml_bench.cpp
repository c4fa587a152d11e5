// Printing a typical request body and parsing a typical reply, next to a plain memcpy of the same
// bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cgixml.h"
#include "core/xmlprinter.h"

using namespace cgixml;

namespace {

const char kAuthText[] =
    "<contentroot>\n"
    "\t<authenticationinfo type=\"7.0\">\n"
    "\t\t<username>admin</username>\n"
    "\t\t<password>9f86d081884c7d65a2f1</password>\n"
    "\t\t<authenticationid>0a1b2c3d4e5f</authenticationid>\n"
    "\t</authenticationinfo>\n"
    "</contentroot>\n"
    "\n";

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

// The builder's work: parse the authentication text, add the feature element and its fields,
// print into a fixed send buffer.
size_t BuildRequest(XmlTextDoc& req, std::span<char> out) {
    req.Parse(kAuthText);
    XmlDocument& d = req.doc();
    XmlNode* f = AddNode_First(d, "videoenc");
    AddNode_Text("h265", d, f, "codec");
    AddNode_Text("1920x1080", d, f, "resolution");
    AddNode_U32(25, d, f, "framerate");
    AddNode_U32(4096, d, f, "bitrate");
    AddNode_Text("cbr", d, f, "bitratetype");
    AddNode_U32(6, d, f, "quality");
    AddNode_U32(50, d, f, "gop");
    AddNode_Text("main", d, f, "profile");
    AddNode_Bool(d, "smartenc", f, 1);
    AddNode_Text("Camera 01 & main <stream>", d, f, "name");
    return PrintXml(out, d);
}

void BM_BuildAndPrintRequest(benchmark::State& state) {
    std::vector<char> slot(4096);
    size_t n = 0;
    for (auto _ : state) {
        XmlTextDoc req;
        n = BuildRequest(req, slot);
        benchmark::DoNotOptimize(slot.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_PrintRequest(benchmark::State& state) {
    std::vector<char> slot(4096);
    XmlTextDoc req;
    const size_t n = BuildRequest(req, slot);
    for (auto _ : state) {
        benchmark::DoNotOptimize(PrintXml(std::span<char>(slot), req.doc()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_MemcpyRequest(benchmark::State& state) {
    std::vector<char> slot(4096);
    XmlTextDoc req;
    const size_t n = BuildRequest(req, slot);
    const std::vector<char> printed(slot.begin(), slot.begin() + static_cast<ptrdiff_t>(n));
    for (auto _ : state) {
        std::memcpy(slot.data(), printed.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * n));
}

// The frame's work on a reply: the receive slot is judged, its body parsed in place and the
// fields read into the caller's record.
void BM_ParseReply(benchmark::State& state) {
    std::vector<char> slot(4096);
    for (auto _ : state) {
        std::memcpy(slot.data(), kReply, sizeof(kReply));
        if (Analvze_ResponseStatus(slot.data()) != 1) {
            state.SkipWithError("status");
            break;
        }
        XmlDocument doc;
        EncRecord rec{};
        if (ParseReplyBody(doc, slot.data())) {
            const XmlNode* enc = FindChild(FindChild(&doc, "config"), "videoenc");
            Analvze_XmlStr(enc, "codec", rec.codec);
            Analvze_XmlStr(enc, "resolution", rec.resolution);
            Analvze_XmlU32(enc, reinterpret_cast<char*>(&rec) + offsetof(EncRecord, framerate),
                           "framerate");
            Analvze_XmlU32(enc, reinterpret_cast<char*>(&rec) + offsetof(EncRecord, bitrate),
                           "bitrate");
            Analvze_XmlStr(enc, "bitratetype", rec.bitratetype);
            Analvze_XmlU8(enc, &rec.quality, "quality");
            Analvze_XmlU16(enc, reinterpret_cast<char*>(&rec) + offsetof(EncRecord, gop), "gop");
            Analvze_XmlStr(enc, "profile", rec.profile);
            Analvze_XmlBool(enc, &rec.smartenc, "smartenc");
            Analvze_XmlStr(enc, "name", rec.name);
        }
        benchmark::DoNotOptimize(&rec);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (sizeof(kReply) - 1)));
}

void BM_MemcpyReply(benchmark::State& state) {
    std::vector<char> slot(4096);
    for (auto _ : state) {
        std::memcpy(slot.data(), kReply, sizeof(kReply));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (sizeof(kReply) - 1)));
}

}  // namespace

BENCHMARK(BM_BuildAndPrintRequest)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PrintRequest)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MemcpyRequest)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ParseReply)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_MemcpyReply)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
