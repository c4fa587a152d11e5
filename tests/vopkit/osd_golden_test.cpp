// The exact requests of the OSD exports (settings, capabilities, item list, picture upload),
// written by hand from the request forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "golden_fixture.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykosd.h"

using goldentest::Put;
using logintest::kUntouched;

namespace {

// Compares the requests of the OSD exports with hand-written ones through ExpectEachSent, which
// takes a list of label, call and expected request, followed by the return value and error that
// all calls of the list must give. Gets are expected as Post with an empty feature part, sets as
// Feature with a root element and its child lines. Item fills a record and ItemLines gives the
// matching lines, so the two must agree on their fixed numbers. Refused calls stand in lists of
// their own, with an empty request, 0 and VYK_ERR_BUILD.
class OsdGolden : public goldentest::GoldenTest {};

constexpr char kData[] = "//zuvapi//video//1//osd//data";
constexpr char kPrepare[] = "//zuvapi//video//1//osd//upload//prepare";
constexpr char kUpload[] = "//zuvapi//video//1//osd//upload//uploadfile";
constexpr char kState[] = "//zuvapi//video//1//osd//upload//statequery";

TOsdItem Item(const char* type, uint8_t visiable, uint8_t sn, uint16_t x, uint8_t dynindex,
              const std::string& context) {
    TOsdItem item{};
    Put(item.type, type);
    item.visiable = visiable;
    item.sn = sn;
    item.x = x;
    // The position y, the width and the height are the same for each item and are repeated as
    // literals in ItemLines; change them in both places. 65535 is the largest 16-bit value and
    // shows that y is not printed as signed.
    item.y = 65535;
    item.width = 320;
    item.height = 32;
    item.dynindex = dynindex;
    Put(item.context, context);
    return item;
}

// An item's lines under osdlist (depth 1 below the feature element's children).
std::vector<std::string> ItemLines(const std::string& type, const std::string& visiable,
                                   const std::string& sn, const std::string& x,
                                   const std::string& dynindex, const std::string& context) {
    // The type travels as an attribute, and sn comes after the geometry, unlike in Item. The
    // context is inserted as given, so the caller passes it with its CDATA wrapping.
    return {"\t<osd type=\"" + type + "\">",
            "\t\t<visiable>" + visiable + "</visiable>",
            "\t\t<x>" + x + "</x>",
            "\t\t<y>65535</y>",
            "\t\t<width>320</width>",
            "\t\t<height>32</height>",
            "\t\t<sn>" + sn + "</sn>",
            "\t\t<dynindex>" + dynindex + "</dynindex>",
            "\t\t<context>" + context + "</context>",
            "\t</osd>"};
}

}  // namespace

TEST_F(OsdGolden, TheGetsAskWithTheLoginDocumentOnTheirPaths) {
    LoggedIn();
    TOsdCapInfo cap{};
    TOsdInfo osd{};
    TOsdListInfo list{};
    TOsdUploadStateInfo state{};
    int32_t len = 0;
    char capText[VYK_CAPTEXT_BYTES] = {};
    int32_t capTextLen = 0;
    // The three gets of the OSD data send one request.
    ExpectEachSent(
        {
            {"capabilities", [&](int* e) { return VYK_GetOsdCap(&handle, 1, &cap, &len, e); },
             Post(kData, "")},
            {"settings, low bits",
             [&](int* e) {
                 // 0x301 has 1 in its low byte, and the request is expected on the path of video
                 // 1: the higher bits must not reach the path.
                 return VYK_GetOsd(&handle, 0x301, &osd, &len, capText, &capTextLen, e);
             },
             Post(kData, "")},
            {"items", [&](int* e) { return VYK_GetOsdList(&handle, 1, &list, &len, e); },
             Post(kData, "")},
            {"upload state",
             [&](int* e) {
                 return VYK_GetOsdStateQuery(&handle, 1, &state, &len, capText, &capTextLen, e);
             },
             Post(kState, "")},
        },
        1, kUntouched);

    // Without a record to fill, a get is refused before anything is sent, even though the other
    // pointers are valid.
    ExpectEachSent(
        {
            {"null capabilities",
             [&](int* e) { return VYK_GetOsdCap(&handle, 1, nullptr, &len, e); }, ""},
            {"null settings",
             [&](int* e) { return VYK_GetOsd(&handle, 1, nullptr, &len, capText, &capTextLen, e); },
             ""},
            {"null items", [&](int* e) { return VYK_GetOsdList(&handle, 1, nullptr, &len, e); },
             ""},
            {"null state",
             [&](int* e) {
                 return VYK_GetOsdStateQuery(&handle, 1, nullptr, &len, capText, &capTextLen, e);
             },
             ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(OsdGolden, TheSettingsGoInTheCamerasOrderNotTheRecords) {
    LoggedIn();
    TOsdParam p{};
    p.videosource = 1;
    // The markup characters are there to be escaped: & and <x> go out as &amp; and &lt;x&gt;. Item
    // contexts are treated differently and go out in CDATA.
    Put(p.format, "YYYY-MM-DD hh:mm:ss & <x>");
    p.singlerow = 1;
    Put(p.name, "large");
    Put(p.color, "red");
    Put(p.bkcolor, "black");
    p.transparent = 0;
    // A truth value other than 1 on purpose: anything but 0 has to go out as true.
    p.edge = 7;
    // Four different numbers, so that a mix-up shows: they are sent as top, left, right, bottom.
    p.top = 1;
    p.bottom = 2;
    p.left = 3;
    p.right = 255;
    ExpectEachSent(
        {{"settings", [&](int* e) { return VYK_SetOsd(&handle, &p, 0, e); },
          Feature(
              kData, "osdinfo",
              {"<commparam>", "\t<time>", "\t\t<singlerow>true</singlerow>",
               "\t\t<format>YYYY-MM-DD hh:mm:ss &amp; &lt;x&gt;</format>", "\t</time>", "\t<font>",
               "\t\t<name>large</name>", "\t\t<color>red</color>", "\t\t<bkcolor>black</bkcolor>",
               "\t\t<transparent>false</transparent>", "\t\t<edge>true</edge>", "\t</font>",
               "\t<gauge>", "\t\t<top>1</top>", "\t\t<left>3</left>", "\t\t<right>255</right>",
               "\t\t<bottom>2</bottom>", "\t</gauge>", "</commparam>"})}},
        1, kUntouched);
    ExpectEachSent({{"null", [&](int* e) { return VYK_SetOsd(&handle, nullptr, 0, e); }, ""}}, 0,
                   VYK_ERR_BUILD);
}

TEST_F(OsdGolden, TheItemListSendsAnEmptyCommonPartAndTheFirstCountItems) {
    LoggedIn();
    TOsdListParam two{};
    two.videosource = 1;
    two.count = 2;
    two.item[0] = Item("time", 1, 1, 16, 3, "");
    two.item[1] = Item("title", 0, 2, 0, 0, "Gate <A> & ]]> B");
    // Lies beyond the count of 2, so none of its text may appear in the request.
    two.item[2] = Item("not sent", 1, 3, 3, 3, "not sent");
    // Keeps the filled items and changes just the count, which shows that the count alone decides
    // what is sent.
    TOsdListParam none = two;
    none.count = 0;

    std::vector<std::string> lines = {"<commparam/>", "<osdlist size=\"2\">"};
    // An empty context still goes out as an empty CDATA section, not as a self-closing element.
    for (const std::string& l : ItemLines("time", "true", "1", "16", "3", "<![CDATA[]]>")) {
        lines.push_back(l);
    }
    // The context contains "]]>", which would end a CDATA section early. It is split there: the
    // first section ends after "]]" and a second one starts with ">", so a reader that joins both
    // gets the original text back.
    for (const std::string& l :
         ItemLines("title", "false", "2", "0", "0", "<![CDATA[Gate <A> & ]]]]><![CDATA[> B]]>")) {
        lines.push_back(l);
    }
    lines.push_back("</osdlist>");
    ExpectEachSent(
        {
            {"two items", [&](int* e) { return VYK_SetOsdList(&handle, &two, 0, e); },
             Feature(kData, "osdinfo", lines)},
            {"no item", [&](int* e) { return VYK_SetOsdList(&handle, &none, 0, e); },
             Feature(kData, "osdinfo", {"<commparam/>", "<osdlist size=\"0\"/>"})},
        },
        1, kUntouched);

    TOsdListParam seventeen = two;
    // One more than the item array can hold. The call must refuse it, as following this count
    // would read past the end of the record.
    seventeen.count = VYK_OSD_ITEMS + 1;
    ExpectEachSent(
        {
            {"more items than the record holds",
             [&](int* e) { return VYK_SetOsdList(&handle, &seventeen, 0, e); }, ""},
            {"null", [&](int* e) { return VYK_SetOsdList(&handle, nullptr, 0, e); }, ""},
        },
        0, VYK_ERR_BUILD);
}

TEST_F(OsdGolden, TheUploadAnnouncesThePictureAndSendsPiecesAsTheyAre) {
    LoggedIn();
    TOsdPrepareUploadInfo prepare{};
    prepare.videosource = 1;
    Put(prepare.picid, "logo-1");
    prepare.isalarmin = 1;
    prepare.sn = 2;
    prepare.filelength = 65535;
    prepare.sendlenmax = 4;
    // Two hex digits stand for one byte, so these 8 characters match the datalen of 4. The mixed
    // case shows that the text is sent unchanged.
    const std::string piece = "00ff7A10";
    TOsdUploadInfo upload{};
    upload.videosource = 1;
    upload.startpos = 8;
    upload.datalen = 4;
    // The record stores just the pointer, so the string has to outlive the calls; the same holds
    // for longest and tooLong below.
    upload.data = piece.c_str();
    ExpectEachSent(
        {
            {"announcement", [&](int* e) { return VYK_SetOsdPrepare(&handle, &prepare, 0, e); },
             Feature(kPrepare, "prepareuploadinfo",
                     {"<picid>logo-1</picid>", "<isalarmin>true</isalarmin>", "<sn>2</sn>",
                      "<filelength>65535</filelength>", "<sendlenmax>4</sendlenmax>"})},
            {"a piece", [&](int* e) { return VYK_SetOsdUploadFile(&handle, &upload, 0, e); },
             Feature(kUpload, "uploadinfo",
                     {"<startpos>8</startpos>", "<datalen>4</datalen>", "<data>00ff7A10</data>"})},
        },
        1, kUntouched);

    // The largest piece fills the request buffer (its terminator included); one character more
    // is refused before anything is sent. The start position evens the text for the camera.
    const auto pieceRequest = [&](const std::string& startpos, const std::string& data) {
        return Feature(kUpload, "uploadinfo",
                       {"<startpos>" + startpos + "</startpos>",
                        "<datalen>" + std::to_string(data.size() / 2) + "</datalen>",
                        "<data>" + data + "</data>"});
    };
    // Characters left in the 40960-byte buffer after its terminator and a request with 40000
    // characters of data. The trial uses a one-digit start position.
    const size_t room = 40960 - 1 - pieceRequest("0", std::string(20000 * 2, 'a')).size();
    // The data needs an even length, two characters a byte. When room is odd, a two-digit start
    // position uses up one character, and the data gets room - 1 more. With a room of 301 that is
    // startpos 10, 40300 characters and a datalen of 20150.
    const std::string startpos = room % 2 == 0 ? "0" : "10";
    // Adding room does not change the width of the datalen element: it has five digits at 20000
    // and stays below 20480, so the size computed from the trial request holds.
    const std::string longest(40000 + room - (room % 2 == 0 ? 0 : 1), 'a');
    const std::string tooLong = longest + "a";
    // Guards the arithmetic above: if this is off, the two cases below no longer sit on either
    // side of the limit.
    ASSERT_EQ(pieceRequest(startpos, longest).size(), 40959u);
    // Announced anew with a higher maximum, because the earlier announcement said 4 and the next
    // piece has more than 20000 bytes.
    prepare.sendlenmax = 65535;
    TOsdUploadInfo fits = upload;
    fits.startpos = static_cast<uint16_t>(std::stoul(startpos));
    fits.datalen = static_cast<uint16_t>(longest.size() / 2);
    fits.data = longest.c_str();
    TOsdUploadInfo overflows = fits;
    // Just the text grows by one character; datalen stays as in the piece that fits. The request
    // would be 40960 characters long and leave no place for the terminator.
    overflows.data = tooLong.c_str();
    TOsdUploadInfo noText = upload;
    // The datalen of 4 remains, so it is the missing text alone that must cause the refusal.
    noText.data = nullptr;
    ExpectEachSent(
        {
            {"announcement", [&](int* e) { return VYK_SetOsdPrepare(&handle, &prepare, 0, e); },
             Feature(kPrepare, "prepareuploadinfo",
                     {"<picid>logo-1</picid>", "<isalarmin>true</isalarmin>", "<sn>2</sn>",
                      "<filelength>65535</filelength>", "<sendlenmax>65535</sendlenmax>"})},
            {"the largest piece",
             [&](int* e) { return VYK_SetOsdUploadFile(&handle, &fits, 0, e); },
             pieceRequest(startpos, longest)},
        },
        1, kUntouched);
    ExpectEachSent(
        {
            {"a piece beyond the buffer",
             [&](int* e) { return VYK_SetOsdUploadFile(&handle, &overflows, 0, e); }, ""},
            {"no text", [&](int* e) { return VYK_SetOsdUploadFile(&handle, &noText, 0, e); }, ""},
            {"null announcement", [&](int* e) { return VYK_SetOsdPrepare(&handle, nullptr, 0, e); },
             ""},
            {"null piece", [&](int* e) { return VYK_SetOsdUploadFile(&handle, nullptr, 0, e); },
             ""},
        },
        0, VYK_ERR_BUILD);
}
