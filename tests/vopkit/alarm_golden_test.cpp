// The exact requests of the alarm-input, alarm-output and exception exports, written by hand
// from the request forms, with the linkage block in the alarm-input and exception variants.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "golden_fixture.h"
#include "vopkit/vykalarm.h"
#include "vopkit/vykerror.h"
#include "xml_print.h"

using goldentest::Head;
using goldentest::kPlainForm;
using logintest::kUntouched;

namespace {

// Calls the alarm and exception exports against a simulated camera and compares the bytes each one
// sends with text written out here. Feature builds the element in the middle of a request, and
// Post from the base fixture puts the path and the rest of the document round it. SentBy runs one
// call and hands back its request, result and error, where an empty request means that nothing
// went out. A test calls LoggedIn first, then checks good records and after them the refused ones,
// which end in VYK_ERR_BUILD. Link and kTwoA1 are a pair: the record and the text expected for it.
class AlarmGolden : public goldentest::GoldenTest {
protected:
    // The feature element with its lines (two blanks a level below it), as the document holds it.
    static std::string Feature(const std::string& name, const std::string& lines) {
        // The opening tag sits one tab deep, and kPlainForm follows the name inside the tag.
        std::string out = "\t<" + name + kPlainForm + ">\n";
        // Each line gets four blanks, two levels: one for the feature element itself and one for
        // being its child. The caller's own blanks come on top of that, so nested lines keep their
        // depth.
        std::string indented;
        size_t at = 0;
        while (at < lines.size()) {
            // The last line needs no line break. For "<a>\n<b>" the first pass takes 0 to 3 and
            // goes on at 4; the second finds no break, substr stops at the end of the text and the
            // loop is over. A break at the very end adds no empty line.
            const size_t end = lines.find('\n', at);
            indented += "    " + lines.substr(at, end - at) + "\n";
            at = end == std::string::npos ? lines.size() : end + 1;
        }
        // Takes off the break after the last line; the closing tag is joined straight to what Doc
        // returns. This needs at least one line: with empty text there would be no character to
        // remove.
        indented.pop_back();
        out += testsupport::Doc(indented.c_str());
        return out + "\t</" + name + ">\n";
    }
};

// Fills a fixed-size character field. Text longer than the field is cut at N bytes, and text of N
// bytes or more leaves no closing zero.
template <size_t N>
void Put(char (&field)[N], const std::string& text) {
    // Clearing first matters when a field is reused: putting "" over "1" has to leave nothing of
    // the old text.
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N));
}

// A linkage block with both smtp and the ptz link switched on, so that each request form shows
// which of the two it sends. a1Count is taken as given, even beyond the five items filled in,
// because the tests need counts that must be refused.
TLinkModeInfo Link(uint32_t a1Count) {
    TLinkModeInfo l{};
    l.uploadcenter = 1;
    l.showosd = 0;
    l.audioout = 1;
    l.rec = 0;
    l.snap = 0;
    l.smtp = 1;
    l.ptzEnable = 1;
    l.ptzPreset = 7;
    // All five items are filled whatever the count, so an item sent beyond the count would show in
    // the request. The enable flag alternates: item 0 is true with index 10, item 1 false with
    // index 11.
    for (uint32_t i = 0; i < 5; ++i) {
        l.a1[i] = {static_cast<uint8_t>(i % 2 == 0), static_cast<uint16_t>(10 + i)};
    }
    l.a1Count = a1Count;
    l.otherPtz = 1;  // never sent
    l.otherPreset = 3;
    return l;
}

// What Link(2) must look like on the wire: the count as the size attribute, then the first two
// items. Lines are indented by two blanks a level, as Feature expects them.
constexpr char kTwoA1[] = R"(<otherlinkmode>
  <a1list size="2">
    <a1>
      <enable>true</enable>
      <index>10</index>
    </a1>
    <a1>
      <enable>false</enable>
      <index>11</index>
    </a1>
  </a1list>
</otherlinkmode>)";

}  // namespace

// The input is chosen by text in the body; the path ends in alarmin//1 for every row. An empty
// text is still a valid question and goes out as an empty element, while a null pointer is
// refused.
TEST_F(AlarmGolden, AlarmInGetNamesTheInputByItsText) {
    LoggedIn();
    const struct {
        const char* number;
        std::string sent;  // empty: nothing goes out, error 8
    } cases[] = {
        {"1", "<alarmnum>1</alarmnum>"},
        {"all", "<alarmnum>all</alarmnum>"},
        {"1&<2>", "<alarmnum>1&amp;&lt;2&gt;</alarmnum>"},
        {"", "<alarmnum/>"},
        {nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number != nullptr ? c.number : "null");
        TAlarmInInfo info{};
        int result = 0;
        int error = kUntouched;
        const std::string sent = SentBy(
            [&](int* e) {
                return VYK_GetAlarmIn(&handle, c.number, &info, 0, nullptr, nullptr, e);
            },
            &result, &error);
        // Only the null row has an empty expectation, so it is the one that must fail without
        // sending.
        if (c.sent.empty()) {
            EXPECT_EQ(sent, "");
            EXPECT_EQ(error, VYK_ERR_BUILD);
            continue;
        }
        EXPECT_EQ(sent, Post("//zuvapi//event//alarmin//1", Feature("alarminparam", c.sent)));
    }
    int error = kUntouched;
    // A null record for the answer is refused as well, although the input's text is good.
    EXPECT_EQ(Sent([&] { VYK_GetAlarmIn(&handle, "1", nullptr, 0, nullptr, nullptr, &error); }),
              "");
    EXPECT_EQ(error, VYK_ERR_BUILD);
}

// One record goes through three states: two a1 items, none, and too many. Only the fields named
// between the calls change, so the rest of the expected text stays the same.
TEST_F(AlarmGolden, AlarmInSetSendsItsLinkageWithThePtzLink) {
    LoggedIn();
    TAlarmInInfo info{};
    info.enabled = 1;
    info.alarmnum = 2;
    Put(info.alarmname, "Door & gate");
    Put(info.alarmtype, "NC");
    Put(info.copyto, "1");
    info.linkMode = Link(2);
    // The ptz link is part of this form and smtp is not, although the record has smtp set. The
    // text ends in a line break so that the next element can be joined to it.
    const std::string linkmodes = R"(<linkmodes>
  <uploadcenter>true</uploadcenter>
  <audioout>true</audioout>
  <snap>false</snap>
  <showosd>false</showosd>
  <rec>false</rec>
  <ptz>
    <enable>true</enable>
    <preset>7</preset>
  </ptz>
</linkmodes>
)";
    int result = 0;
    int error = kUntouched;
    EXPECT_EQ(SentBy([&](int* e) { return VYK_SetAlarmIn(&handle, &info, 0, e); }, &result, &error),
              Post("//zuvapi//event//alarmin//1", Feature("alarmininfo",
                                                          "<enabled>true</enabled>\n"
                                                          "<alarmnum>2</alarmnum>\n"
                                                          "<copyto>1</copyto>\n"
                                                          "<alarmname>Door &amp; gate</alarmname>\n"
                                                          "<alarmtype>NC</alarmtype>\n" +
                                                              linkmodes + kTwoA1)));
    EXPECT_EQ(result, 1) << error << " " << camera->Model().LastProblem();

    // No a1 item and an empty copyto.
    info.linkMode.a1Count = 0;
    // An empty copyto is sent as an empty element rather than left out, and so is the a1 list with
    // size 0.
    Put(info.copyto, "");
    EXPECT_EQ(SentBy([&](int* e) { return VYK_SetAlarmIn(&handle, &info, 0, e); }, &result, &error),
              Post("//zuvapi//event//alarmin//1", Feature("alarmininfo",
                                                          "<enabled>true</enabled>\n"
                                                          "<alarmnum>2</alarmnum>\n"
                                                          "<copyto/>\n"
                                                          "<alarmname>Door &amp; gate</alarmname>\n"
                                                          "<alarmtype>NC</alarmtype>\n" +
                                                              linkmodes +
                                                              "<otherlinkmode>\n"
                                                              "  <a1list size=\"0\"/>\n"
                                                              "</otherlinkmode>")));
    EXPECT_EQ(result, 1) << error << " " << camera->Model().LastProblem();

    // More a1 items than the block holds: refused, nothing sent.
    info.linkMode.a1Count = 6;
    // Link fills five items, so 6 is the first count beyond them.
    EXPECT_EQ(SentBy([&](int* e) { return VYK_SetAlarmIn(&handle, &info, 0, e); }, &result, &error),
              "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, VYK_ERR_BUILD);
    EXPECT_EQ(Sent([&] { VYK_SetAlarmIn(&handle, nullptr, 0, &error); }), "");
    EXPECT_EQ(error, VYK_ERR_BUILD);
}

// The query carries the type "all" and no delay, although the record holds "NO" and "30". The set
// call further down does send both values from the record.
TEST_F(AlarmGolden, AlarmOutAsksForAllWhateverTheRecordHolds) {
    LoggedIn();
    TAlarmOutInfo info{};
    Put(info.type, "NO");
    Put(info.delay, "30");
    int result = 0;
    int error = kUntouched;
    const std::string get =
        Post("//zuvapi//event//alarmout//1", Feature("alarmoutparam", "<type>all</type>"));
    // The size given may be small, exact or far too large; the request is the same.
    for (int size : {6, 36, 1000}) {
        EXPECT_EQ(SentBy([&](int* e) { return VYK_GetAlarmOut(&handle, &info, size, e); }, &result,
                         &error),
                  get);
        EXPECT_EQ(result, 1);
    }
    // A record too small for a delay, or none: not built.
    for (TAlarmOutInfo* record : {&info, static_cast<TAlarmOutInfo*>(nullptr)}) {
        // A size of 4 is refused even with a good record, and the null record fails the same way.
        EXPECT_EQ(
            SentBy([&](int* e) { return VYK_GetAlarmOut(&handle, record, 4, e); }, &result, &error),
            "");
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }

    Put(info.type, "NC");
    Put(info.delay, "a<b");
    // The delay is free text to the library: it is escaped and not checked for being a number. A
    // size of 0 is accepted here.
    EXPECT_EQ(
        SentBy([&](int* e) { return VYK_SetAlarmOut(&handle, &info, 0, e); }, &result, &error),
        Post("//zuvapi//event//alarmout//1",
             Feature("alarmoutinfo", "<type>NC</type>\n<delay>a&lt;b</delay>")));
    EXPECT_EQ(result, 1);
}

// Covers the list of types, the query for one type and the set call, each followed by its
// refusals.
TEST_F(AlarmGolden, ExceptionRequests) {
    LoggedIn();
    char types[64];
    int result = 0;
    int error = kUntouched;
    // The list is asked for with a bare GET: the 0 is the length of a body that is not there.
    EXPECT_EQ(SentBy([&](int* e) { return VYK_GetExceptType(&handle, types, sizeof types, e); },
                     &result, &error),
              Head("GET", "//zuvapi//event//exception//type", 0));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(
        SentBy([&](int* e) { return VYK_GetExceptType(&handle, nullptr, 64, e); }, &result, &error),
        "");
    EXPECT_EQ(error, VYK_ERR_BUILD);

    TExceptInfo info{};
    // The type asked for comes from the argument; the record is still all zero at this point.
    EXPECT_EQ(
        SentBy(
            [&](int* e) {
                return VYK_GetExcept(&handle, "diskfull", &info, 0, nullptr, nullptr, e);
            },
            &result, &error),
        Post("//zuvapi//event//exception", Feature("exceptionparam", "<type>diskfull</type>")));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(
        SentBy(
            [&](int* e) { return VYK_GetExcept(&handle, nullptr, &info, 0, nullptr, nullptr, e); },
            &result, &error),
        "");
    EXPECT_EQ(error, VYK_ERR_BUILD);

    // The query above was given this same record for its answer, so each field the expected text
    // shows is set anew.
    info.enabled = 1;
    Put(info.type, "netbroken");
    info.linkMode = Link(2);
    // The counterpart of the alarm input: the same Link block, but here smtp is sent and the ptz
    // link is not.
    EXPECT_EQ(SentBy([&](int* e) { return VYK_SetExcept(&handle, &info, 0, e); }, &result, &error),
              Post("//zuvapi//event//exception",
                   Feature("exceptioninfo", std::string("<enabled>true</enabled>\n"
                                                        "<type>netbroken</type>\n"
                                                        "<linkmodes>\n"
                                                        "  <uploadcenter>true</uploadcenter>\n"
                                                        "  <audioout>true</audioout>\n"
                                                        "  <snap>false</snap>\n"
                                                        "  <showosd>false</showosd>\n"
                                                        "  <rec>false</rec>\n"
                                                        "  <smtp>true</smtp>\n"
                                                        "</linkmodes>\n") +
                                                kTwoA1)));
    EXPECT_EQ(result, 1) << error << " " << camera->Model().LastProblem();
    // The limit on a1 items holds for this form too.
    info.linkMode.a1Count = 9;
    EXPECT_EQ(SentBy([&](int* e) { return VYK_SetExcept(&handle, &info, 0, e); }, &result, &error),
              "");
    EXPECT_EQ(error, VYK_ERR_BUILD);
}
