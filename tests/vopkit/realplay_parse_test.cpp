// The readers of the live-play replies: the audio channel ids of the camera's input list, and
// the RTSP address read from the raw reply text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "requests/media/realplay_rtspinfo.h"
#include "requests/media/realplay_sources.h"

namespace {

// Feeds hand-written reply texts to two readers and compares every result with a table of expected
// values, with no camera or network involved. The audio cases go through a helper that turns a
// string into a parsed document and hands its root to Analvze_AudioSourceList. The address cases
// pass the whole HTTP reply to Analvze_RtspInfo as text. Outputs are filled with marker values
// before that call, so a field the reader forgot to clear or wrongly wrote shows up as a mismatch.
TAudioIds IdsOf(const std::string& xml) {
    std::vector<char> text(xml.begin(), xml.end());
    text.push_back('\0');
    cgixml::XmlDocument doc;
    EXPECT_TRUE(cgixml::ParseXml(doc, text.data())) << xml;
    return Analvze_AudioSourceList(doc.first_node());
}

// The argument is pasted in as markup, not as a number, so one call can give an entry several id
// elements.
std::string Line(const char* ids) {
    return std::string("<type name=\"LINE-IN\">") + ids + "</type>";
}

}  // namespace

TEST(RealPlaySources, TheActiveInputsEntryGivesTheIds) {
    const std::string mic = "<type name=\"MIC-IN\"><id>2</id><id>4</id></type>";
    // With LINE-IN selected, the first id becomes id1 and the last of the others becomes id2: ids
    // 1, 3, 5 give 1 and 5, and the 3 is lost. With MIC-IN, ids 2 and 4 give 2 and 0, because
    // reading ends at the first child. An id of 0 also stands for a missing one.
    const struct {
        const char* name;
        std::string xml;
        uint32_t id1, id2;
    } cases[] = {
        {"line-in, two ids",
         "<s><select name=\"LINE-IN\"/><list>" + Line("<id>1</id><id>3</id>") + mic + "</list></s>",
         1, 3},
        {"line-in, the last further id wins",
         "<s><select name=\"LINE-IN\"/><list>" + Line("<id>1</id><id>3</id><id>5</id>") +
             "</list></s>",
         1, 5},
        {"line-in, a first id of 0",
         "<s><select name=\"LINE-IN\"/><list>" + Line("<id>0</id><id>5</id>") + "</list></s>", 0,
         5},
        {"microphone: its first child only",
         "<s><select name=\"MIC-IN\"/><list>" + Line("<id>1</id>") + mic + "</list></s>", 2, 0},
        {"microphone whose first child is no id",
         "<s><select name=\"MIC-IN\"/><list><type name=\"MIC-IN\"><x>9</x><id>2</id></type>"
         "</list></s>",
         0, 0},
        {"no select: line-in", "<s><list>" + mic + Line("<id>7</id>") + "</list></s>", 7, 0},
        {"another input", "<s><select name=\"SPDIF\"/><list>" + Line("<id>1</id>") + "</list></s>",
         0, 0},
        {"select's first attribute is not name",
         "<s><select id=\"1\" name=\"LINE-IN\"/><list>" + Line("<id>1</id>") + "</list></s>", 0, 0},
        {"an entry's first attribute is not name",
         "<s><select name=\"LINE-IN\"/><list><type id=\"1\" name=\"LINE-IN\"><id>1</id></type>"
         "</list></s>",
         0, 0},
        {"lists before select are not read",
         "<s><list>" + Line("<id>1</id>") + "</list><select name=\"LINE-IN\"/></s>", 0, 0},
        {"the first matching entry of later lists",
         "<s><select name=\"LINE-IN\"/><list>" + mic + "</list><list>" + Line("<id>4</id>") +
             Line("<id>6</id>") + "</list></s>",
         4, 0},
        {"no list", "<s><select name=\"LINE-IN\"/></s>", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TAudioIds ids = IdsOf(c.xml);
        EXPECT_EQ(ids.id1, c.id1);
        EXPECT_EQ(ids.id2, c.id2);
    }
    // A reply without a root element must be survivable: a null node gives no channels.
    EXPECT_EQ(Analvze_AudioSourceList(nullptr).Count(), 0);

    // The channels named in requests are the ids that are not 0, in order.
    const TAudioIds second{0, 5};
    // Channel indexes count the ids that are set, not the fields: with {0, 5}, index 0 yields 5.
    // The count is asserted first so that a wrong one stops the test before a channel is asked
    // for.
    ASSERT_EQ(second.Count(), 1);
    EXPECT_EQ(second.Channel(0), 5u);
    const TAudioIds both{1, 3};
    ASSERT_EQ(both.Count(), 2);
    EXPECT_EQ(both.Channel(0), 1u);
    EXPECT_EQ(both.Channel(1), 3u);
}

TEST(RealPlayRtspInfo, TheAddressIsTheRawTextBetweenTheMarks) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n\r\n";
    // The port follows the address as a sibling, so the cases with an empty or absent url can
    // still expect 8554 although parsing is reported as failed.
    const auto body = [](const std::string& url) {
        return "<videortspinfo>" + url + "<port>8554</port></videortspinfo>";
    };
    // 307 characters in total, well over the 259 that the url field holds beside its terminator.
    const std::string longUrl = "rtsp://" + std::string(300, 'u');
    constexpr int32_t kUnset = -5;
    // Two outcomes are kept apart: parsed means an address was found, readable is false just for
    // text that is not well-formed XML. A reply with no body at all therefore counts as readable
    // but not parsed.
    const struct {
        const char* name;
        std::string reply;
        bool parsed;
        bool readable;
        std::string url;
        uint16_t port;
    } cases[] = {
        {"plain", head + body("<url>rtsp://127.0.0.1/1</url>"), true, true, "rtsp://127.0.0.1/1",
         8554},
        {"CDATA marks kept", head + body("<url><![CDATA[rtsp://h/a?x=1&y=2]]></url>"), true, true,
         "<![CDATA[rtsp://h/a?x=1&y=2]]>", 8554},
        {"references not translated", head + body("<url>rtsp://h/a?x=1&amp;y=2</url>"), true, true,
         "rtsp://h/a?x=1&amp;y=2", 8554},
        {"cut to its field", head + body("<url>" + longUrl + "</url>"), true, true,
         longUrl.substr(0, 259), 8554},
        {"empty address", head + body("<url></url>"), false, true, "", 8554},
        {"empty element", head + body("<url/>"), false, true, "", 8554},
        {"no address", head + body(""), false, true, "", 8554},
        {"no element", head + "<other><url>rtsp://h/1</url><port>1</port></other>", false, true, "",
         0},
        {"not well-formed", head + "<videortspinfo><url>rtsp://h/1</url>", false, false, "", 0},
        {"no body", "HTTP/1.1 200 OK\r\n", false, true, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TRtspInfo info;
        // Filling the record with '#' makes the empty url and zero port of the failing cases
        // meaningful: they pass because the reader cleared the record, not because it started out
        // clear.
        std::memset(&info, '#', sizeof(info));
        int32_t infoLen = kUnset;
        // Starts as the opposite of the expected value, so the check fails if the reader leaves
        // the flag unwritten.
        bool readable = !c.readable;
        EXPECT_EQ(Analvze_RtspInfo(c.reply.c_str(), 1, &info, &infoLen, &readable), c.parsed);
        EXPECT_EQ(readable, c.readable);
        EXPECT_EQ(std::string(info.url), c.url);
        EXPECT_EQ(info.port, c.port);
        // The audio flag goes with the element; the record's rest stays clear.
        EXPECT_EQ(info.audio, c.port != 0 ? 1 : 0);
        EXPECT_EQ(info.url[259], '\0');
        // The length is written on success alone; a failed parse must leave the caller's -5 in
        // place, even where the port was filled.
        EXPECT_EQ(infoLen, c.parsed ? 263 : kUnset);
    }
}
