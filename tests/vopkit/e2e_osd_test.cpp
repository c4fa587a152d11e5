// The OSD exports through the loaded library against the simulated camera: settings and items
// set are read back, the capabilities are read from the camera's attributes, a picture uploaded
// in pieces arrives byte for byte, and hostile replies end in an error code or a bounded record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "e2e_channel_records.h"
#include "e2e_guarded.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykosd.h"

using e2etest::AllZero;
using e2etest::FirstDifference;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::TextOf;

namespace {

// One reply from the data path feeds three exports, the capabilities, the settings and the item
// list, so a fault set on it reaches all three.
constexpr char kDataPath[] = "/zuvapi/video/1/osd/data";
constexpr char kStatePath[] = "/zuvapi/video/1/osd/upload/statequery";

// Builds an item whose numbers follow from sn and x, so that fields swapped on the way would show.
// For sn 2 and x 9, visiable is 0, y is 10 and height is 20, while width stays at the 16-bit
// maximum.
TOsdItem Item(const char* type, uint8_t sn, uint16_t x, const std::string& context) {
    TOsdItem item{};
    PutText(item.type, type);
    item.visiable = sn % 2;
    item.sn = sn;
    item.x = x;
    item.y = static_cast<uint16_t>(x + 1);
    item.width = 65535;
    item.height = static_cast<uint16_t>(sn * 10);
    // Not 0 on purpose: the item list comes back with 0 here, and that could not be told from a
    // plain round trip if 0 had been sent.
    item.dynindex = 3;
    PutText(item.context, context);
    return item;
}

// The picture's bytes of a piece as the camera takes them: two hexadecimal digits a byte.
std::string Hex(const std::string& bytes) {
    std::string out;
    // Two digits and the terminator that snprintf writes.
    char two[3];
    // The loop variable must be unsigned. A signed byte 0x80 would be widened to FFFFFF80, and the
    // buffer would keep the first two digits, FF, instead of 80.
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        out += two;
    }
    return out;
}

// The exports come in three shapes. GetTextFn differs from GetFn in that the call also hands back
// the start tag of an element, which Got keeps in capText with its length in capTextLen.
class E2eOsd : public e2etest::E2eChannelRecords {
protected:
    void SetUp() override {
        E2eChannelRecords::SetUp();
        getCap = Sym<GetFn<TOsdCapInfo>>("VYK_GetOsdCap");
        getOsd = Sym<GetTextFn<TOsdInfo>>("VYK_GetOsd");
        setOsd = Sym<SetFn<TOsdParam>>("VYK_SetOsd");
        getList = Sym<GetFn<TOsdListInfo>>("VYK_GetOsdList");
        setList = Sym<SetFn<TOsdListParam>>("VYK_SetOsdList");
        getState = Sym<GetTextFn<TOsdUploadStateInfo>>("VYK_GetOsdStateQuery");
        prepare = Sym<SetFn<TOsdPrepareUploadInfo>>("VYK_SetOsdPrepare");
        upload = Sym<SetFn<TOsdUploadInfo>>("VYK_SetOsdUploadFile");
    }

    GetFn<TOsdCapInfo> getCap = nullptr;
    GetTextFn<TOsdInfo> getOsd = nullptr;
    SetFn<TOsdParam> setOsd = nullptr;
    GetFn<TOsdListInfo> getList = nullptr;
    SetFn<TOsdListParam> setList = nullptr;
    GetTextFn<TOsdUploadStateInfo> getState = nullptr;
    SetFn<TOsdPrepareUploadInfo> prepare = nullptr;
    SetFn<TOsdUploadInfo> upload = nullptr;
};

}  // namespace

TEST_F(E2eOsd, OneRequestIsReadThreeWays) {
    Got<TOsdInfo> osd;
    // This text has 43 characters and the expected tag 38, so a tag appended to it, or copied
    // without a terminator, would leave a visible rest.
    std::strcpy(osd.capText, "an earlier text that the start tag replaces");
    ASSERT_EQ(Get(getOsd, osd), 1);
    EXPECT_EQ(osd.infoLen, 96);
    EXPECT_EQ(std::string(osd.capText), "<name opt=\"auto,small,large\" max=\"3\" >");
    EXPECT_EQ(osd.capTextLen, static_cast<int32_t>(std::strlen(osd.capText)));
    // The whole record is compared byte by byte, so a field not set below is expected to be 0.
    TOsdInfo want{};
    want.isuploadosdpic = 1;
    want.resolutionwidth = 704;
    want.resolutionheight = 576;
    PutText(want.format, "YYYY-MM-DD hh:mm:ss");
    PutText(want.name, "auto");
    PutText(want.color, "white");
    PutText(want.bkcolor, "none");
    want.transparent = 1;
    want.top = 4;
    want.left = 6;
    want.right = 8;
    want.bottom = 10;
    const TOsdInfo got = osd.info();
    EXPECT_EQ(FirstDifference(&got, &want, sizeof(want)), "");

    Got<TOsdCapInfo> cap;
    ASSERT_EQ(Get(getCap, cap), 1);
    EXPECT_EQ(cap.infoLen, 181);
    EXPECT_EQ(TextOf(cap.info().format), "YYYY-MM-DD,MM/DD/YYYY,DD/MM/YYYY");
    // The same name element gives two results: the settings get returns its whole start tag, this
    // one just the list inside its opt attribute.
    EXPECT_EQ(TextOf(cap.info().name), "auto,small,large");
    EXPECT_EQ(TextOf(cap.info().color), "white,black,red");
    EXPECT_EQ(TextOf(cap.info().bkcolor), "none,black");
    EXPECT_EQ(TextOf(cap.info().caps), "time title ");

    Got<TOsdListInfo> list;
    ASSERT_EQ(Get(getList, list), 1);
    EXPECT_EQ(list.infoLen, 1488);
    const TOsdListInfo items = list.info();
    EXPECT_EQ(TextOf(items.item[0].type), "time");
    EXPECT_EQ(+items.item[0].x, 16);
    EXPECT_EQ(TextOf(items.item[1].type), "title");
    EXPECT_EQ(+items.item[1].y, 520);
    EXPECT_EQ(items.item[1].sn, 2);
    EXPECT_EQ(TextOf(items.item[1].context), "Gate <A> & B");
    // The camera has two items, so the other 14 of the 16 places must be cleared.
    EXPECT_TRUE(AllZero(&items.item[2], 14 * sizeof(TOsdItem)));
}

TEST_F(E2eOsd, SettingsSetAreReadBack) {
    // The format texts bring in markup characters and a length of 32. The margins are divided
    // further down so that the four sides differ: 255 gives top 255, bottom 127, left 85 and right
    // 63, and a mix-up of sides would show.
    const struct {
        const char* name;
        uint8_t flags;  // singlerow, transparent, edge
        uint8_t margins;
        const char* format;
    } cases[] = {
        {"all on", 1, 255, "MM/DD/YYYY hh:mm:ss"},
        {"all off", 0, 0, "a & <b>"},
        {"a full format", 1, 1, "12345678901234567890123456789012"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOsdParam p{};
        p.videosource = 1;
        PutText(p.format, c.format);
        p.singlerow = c.flags;
        PutText(p.name, "large");
        PutText(p.color, "red");
        PutText(p.bkcolor, "black");
        p.transparent = c.flags;
        p.edge = c.flags;
        p.top = c.margins;
        p.bottom = static_cast<uint8_t>(c.margins / 2);
        p.left = static_cast<uint8_t>(c.margins / 3);
        p.right = static_cast<uint8_t>(c.margins / 4);
        Set(setOsd, p);
        Got<TOsdInfo> g;
        ASSERT_EQ(Get(getOsd, g), 1);
        // The upload flag and the resolution are the camera's own; the record that is set does not
        // carry them, so they are expected at the values read before any set.
        TOsdInfo want{};
        want.isuploadosdpic = 1;
        want.resolutionwidth = 704;
        want.resolutionheight = 576;
        // The copy below treats everything from format on as one block with the same layout in
        // both records. The assertion compares lengths only, so a change to the order of fields
        // has to be made in both.
        static_assert(sizeof(TOsdInfo) - offsetof(TOsdInfo, format) ==
                      sizeof(TOsdParam) - offsetof(TOsdParam, format));
        std::memcpy(&want.format, &p.format, sizeof(TOsdParam) - offsetof(TOsdParam, format));
        const TOsdInfo got = g.info();
        EXPECT_EQ(FirstDifference(&got, &want, sizeof(want)), "");
    }
}

TEST_F(E2eOsd, ItemsSetAreReadBackWithoutTheirDynamicIndex) {
    // Fills every place of the record. The numbers run from 0 to 15, so the last item has x 600, y
    // 601 and height 150.
    std::vector<TOsdItem> sixteen;
    for (uint8_t i = 0; i < VYK_OSD_ITEMS; ++i) {
        sixteen.push_back(
            Item("title", i, static_cast<uint16_t>(i * 40), "line " + std::to_string(i)));
    }
    // The context with ]]> would end a CDATA section early if it were sent as it stands. The empty
    // list comes last, when the camera still holds an item from the row before, so it also shows
    // that a set replaces the list.
    const struct {
        const char* name;
        std::vector<TOsdItem> items;
    } cases[] = {
        {"two items", {Item("time", 1, 0, ""), Item("title", 2, 9, "Gate ]]> <A> & \"B\"")}},
        {"sixteen items", sixteen},
        {"a context as long as its field", {Item("t", 0, 1, std::string(64, 'c'))}},
        {"no item", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TOsdListParam p{};
        p.videosource = 1;
        p.count = static_cast<uint8_t>(c.items.size());
        // The record has room for VYK_OSD_ITEMS items, so no row may hold more than that.
        for (size_t i = 0; i < c.items.size(); ++i) {
            p.item[i] = c.items[i];
        }
        Set(setList, p);
        Got<TOsdListInfo> g;
        ASSERT_EQ(Get(getList, g), 1);
        // The length is that of the full list, whether none, one, two or sixteen items were sent.
        EXPECT_EQ(g.infoLen, 1488);
        // Places without an item are expected to be clear, which also catches items left over from
        // a longer list.
        TOsdListInfo want{};
        for (size_t i = 0; i < c.items.size(); ++i) {
            want.item[i] = c.items[i];
            want.item[i].dynindex = 0;
        }
        const TOsdListInfo got = g.info();
        EXPECT_EQ(FirstDifference(&got, &want, sizeof(want)), "");
    }
    // The common settings stay as they were.
    Got<TOsdInfo> osd;
    ASSERT_EQ(Get(getOsd, osd), 1);
    EXPECT_EQ(TextOf(osd.info().format), "YYYY-MM-DD hh:mm:ss");
}

TEST_F(E2eOsd, RepliesAreReadWithinTheRecords) {
    using devsim::ModelEntries;
    // Capabilities whose text is true in any case are named, each followed by a blank.
    const struct {
        const char* name;
        // The keys are paths into the model's section: cap#2 is the second cap element and
        // cap#2/@x its attribute x. The attribute gives the name that is listed and the element's
        // text decides whether it is. An element called note is passed over although its text is
        // true.
        ModelEntries caps;
        // In the row with long names the first one and its blank take 41 characters, which leaves
        // 23 of the 40 for the second: 40 + 1 + 23 is 64.
        std::string want;
    } caps[] = {
        {"cases of true",
         {{"commparam/osdcaps/cap#1/@x", "a"},
          {"commparam/osdcaps/cap#1", "true"},
          {"commparam/osdcaps/cap#2/@x", "b"},
          {"commparam/osdcaps/cap#2", "FALSE"},
          {"commparam/osdcaps/cap#3/@x", "c"},
          {"commparam/osdcaps/cap#3", "True"}},
         "a c "},
        {"other elements between",
         {{"commparam/osdcaps/cap#1/@x", "a"},
          {"commparam/osdcaps/cap#1", "true"},
          {"commparam/osdcaps/note", "true"},
          {"commparam/osdcaps/cap#2/@x", "b"},
          {"commparam/osdcaps/cap#2", "true"}},
         "a b "},
        {"names beyond the field",
         {{"commparam/osdcaps/cap#1/@x", std::string(40, 'a')},
          {"commparam/osdcaps/cap#1", "true"},
          {"commparam/osdcaps/cap#2/@x", std::string(40, 'b')},
          {"commparam/osdcaps/cap#2", "true"}},
         std::string(40, 'a') + " " + std::string(23, 'b')},
        {"no capabilities", {{"commparam/time/format", "x"}}, ""},
    };
    for (const auto& c : caps) {
        SCOPED_TRACE(c.name);
        // Replaces the whole section, so elements not named in the row are gone from the reply.
        camera->Model().SetSection("osdinfo", c.caps);
        Got<TOsdCapInfo> g;
        ASSERT_EQ(Get(getCap, g), 1);
        EXPECT_EQ(TextOf(g.info().caps), c.want);
        // Empty in the last row too, where the format element has a text but no attribute: the
        // capability is taken from the attribute alone.
        EXPECT_EQ(TextOf(g.info().format), "");
    }

    // More items than the record holds: the first sixteen.
    camera->Model().Reset();
    camera->Model().SetFaults(kDataPath, {.itemCount = 40});
    Got<TOsdListInfo> many;
    ASSERT_EQ(Get(getList, many), 1);
    const TOsdListInfo got = many.info();
    EXPECT_EQ(TextOf(got.item[0].type), "time");
    for (size_t i = 1; i < VYK_OSD_ITEMS; ++i) {
        EXPECT_EQ(TextOf(got.item[i].type), "title") << i;
    }

    // Without the item list the record stays clear and its length unwritten.
    camera->Model().SetFaults(kDataPath, {.omitElement = "osdlist"});
    Got<TOsdListInfo> none;
    // A reply without the list still counts as success, and what tells the caller is the length
    // left unwritten.
    ASSERT_EQ(Get(getList, none), 1);
    EXPECT_TRUE(AllZero(none.data(), none.size()));
    EXPECT_EQ(none.infoLen, kUntouched);
    EXPECT_EQ(none.error, kUntouched);
}

TEST_F(E2eOsd, APictureUploadedInPiecesArrivesByteForByte) {
    std::string picture;
    for (size_t i = 0; i < 5000; ++i) {
        // The i / 7 term keeps the pattern from repeating every 256 bytes. Bytes 1500 apart differ
        // by 106 or 107 modulo 256, so a piece stored in the place of its neighbour cannot match.
        // Zero bytes and bytes above 0x7F occur as well.
        picture.push_back(static_cast<char>((i * 131 + i / 7) & 0xFF));
    }
    // 5000 bytes make three full pieces and a last one of 500, so a short piece is covered too.
    constexpr size_t kPiece = 1500;
    TOsdPrepareUploadInfo announce{};
    announce.videosource = 1;
    PutText(announce.picid, "logo");
    announce.sn = 1;
    // The length and the start positions are 16-bit fields, so a test picture must stay within
    // 65535 bytes; the cast would silently drop the rest.
    announce.filelength = static_cast<uint16_t>(picture.size());
    announce.sendlenmax = kPiece;
    // Has to come before the pieces: it gives the camera the total length, against which the
    // progress is counted, and moves the state to uploading.
    Set(prepare, announce);

    Got<TOsdUploadStateInfo> state;
    std::strcpy(state.capText, "an earlier text that the start tag replaces");
    ASSERT_EQ(Get(getState, state), 1);
    EXPECT_EQ(TextOf(state.info().state), "uploading");
    EXPECT_EQ(state.info().progress, 0);
    EXPECT_EQ(state.infoLen, 18);
    EXPECT_EQ(std::string(state.capText), "<state opt=\"idle,uploading,finished\" >");
    EXPECT_EQ(state.capTextLen, static_cast<int32_t>(std::strlen(state.capText)));

    // The pieces go last first; the state follows each.
    std::vector<size_t> starts;
    for (size_t at = 0; at < picture.size(); at += kPiece) {
        // Inserting at the front reverses the order: 4500, 3000, 1500, 0. The camera must then
        // place the pieces by startpos and not by arrival.
        starts.insert(starts.begin(), at);
    }
    size_t sent = 0;
    for (size_t start : starts) {
        const std::string piece = picture.substr(start, kPiece);
        // The record holds just a pointer to this text, so the string has to live until the call
        // is over.
        const std::string text = Hex(piece);
        TOsdUploadInfo info{};
        info.videosource = 1;
        info.startpos = static_cast<uint16_t>(start);
        // Counts the picture's bytes, not the digits: a full piece says 1500 and carries 3000
        // characters.
        info.datalen = static_cast<uint16_t>(piece.size());
        info.data = text.c_str();
        Set(upload, info);
        sent += piece.size();
        Got<TOsdUploadStateInfo> s;
        ASSERT_EQ(Get(getState, s), 1);
        // With the short piece first, the percentages are 10, 40, 70 and 100.
        EXPECT_EQ(s.info().progress, sent * 100 / picture.size());
        EXPECT_EQ(TextOf(s.info().state), sent == picture.size() ? "finished" : "uploading");
    }
    // The camera's data is compared with the original bytes, so this checks the decoding of the
    // digits and the placing of the pieces together.
    EXPECT_EQ(camera->Model().Value("osdpicture/1", "data"), picture);
    EXPECT_EQ(camera->Model().Value("osdpicture/1", "picid"), "logo");
}

TEST_F(E2eOsd, HostileRepliesGiveAnErrorOrABoundedRecord) {
    // Runs the shared set of hostile replies against every get of this fixture. Each entry names
    // the path to disturb, the reply's outer element and the export to call.
    ExpectHostileRepliesBounded({
        HostileGetOf(kDataPath, "osdinfo", getCap),
        HostileGetOf(kDataPath, "osdinfo", getList),
        HostileGetOf(kDataPath, "osdinfo", getOsd),
        HostileGetOf(kStatePath, "uploadstateinfo", getState),
    });
}
