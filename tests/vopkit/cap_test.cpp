// The capability query and the pass-through request against the simulated camera's model: the
// exact requests, how the answers are read, what is refused before anything is sent, and replies
// no camera should send.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "golden_fixture.h"
#include "vopkit/vykcap.h"
#include "vopkit/vykerror.h"

using namespace logintest;
using namespace goldentest;

namespace {

// Tests the capability query and the pass-through call by their requests, their outputs and their
// behaviour on bad input. GetCap and Trans preset the output buffers with known values, run the
// export and return the request that was sent, so a test can tell what the call wrote from what it
// left alone. The fixture logs in before each test and afterwards expects that the camera's model
// rejected nothing. Faults are set per path on the model, which shapes the document, or on the
// camera, which shapes the transfer.
constexpr char kCapPath[] = "//zuvapi//getcap";
// The blank at the end is part of the path, and faults for this call are registered under the same
// text.
constexpr char kTransPath[] = "//zuvapi//transparent ";

class CapTest : public GoldenTest {
protected:
    // Each test here needs a logged-in handle, so the login is done once in this place.
    void SetUp() override {
        GoldenTest::SetUp();
        LoggedIn();
    }
    void TearDown() override {
        // Must run before the base class takes the camera down. The check for null covers a setup
        // that failed before there was a camera.
        if (camera) {
            EXPECT_EQ(camera->Model().Rejected(), 0u) << camera->Model().LastProblem();
        }
        GoldenTest::TearDown();
    }

    // Runs the query with values preset to 99; the request it sent, empty when none.
    std::string GetCap(std::vector<const char*> names, std::vector<int32_t>* values, int* result,
                       int* error) {
        // One value more than there are names: the last 99 has to survive, which shows that the
        // call writes no further than its count.
        values->assign(names.size() + 1, 99);
        return Sent([&] {
            *result = VYK_GetCap(&handle, static_cast<int>(names.size()), names.data(),
                                 values->data(), error);
        });
    }

    // Runs the pass-through with the caller's buffers; the request it sent, empty when none.
    std::string Trans(const char* eventtype, const char* body, int* result, int* error) {
        // The event type is both input and output, so it is copied into a buffer the call may
        // write to. The text must fit that buffer.
        std::strcpy(event, eventtype);
        // The filler makes unwritten bytes visible, and the zero at the end keeps the buffer a
        // proper string even if the call writes nothing.
        std::memset(answer, '#', sizeof(answer) - 1);
        answer[sizeof(answer) - 1] = '\0';
        answerLength = kUntouched;
        // The export takes the address of a pointer to the buffer, hence this extra variable.
        char* answerBuffer = answer;
        return Sent([&] {
            *result =
                VYK_SendTransData(&handle, event, body, 0, &answerBuffer, &answerLength, error);
        });
    }

    // These are members so that a test can look at them after Trans has returned.
    char event[VYK_TRANSDATA_EVENTTYPE_BYTES] = {};
    char answer[VYK_TRANSDATA_ANSWER_BYTES] = {};
    int answerLength = 0;
};

// Each name becomes name=true, joined by &. A name the camera does not know gives 0 and no error,
// and an empty list still sends a query that ends in the question mark.
TEST_F(CapTest, GetCapNamesItsCapabilitiesInThePath) {
    const struct {
        std::vector<const char*> names;
        const char* path;
        std::vector<int32_t> values;  // the camera's answers; then the untouched value after
    } cases[] = {
        {{"audio", "alarmin"}, "//zuvapi//getcap?audio=true&alarmin=true", {1, 2, 99}},
        {{"ptz"}, "//zuvapi//getcap?ptz=true", {0, 99}},
        {{"unknown", "streamnum"}, "//zuvapi//getcap?unknown=true&streamnum=true", {0, 3, 99}},
        {{}, "//zuvapi//getcap?", {99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<int32_t> values;
        int result = 0;
        int error = kUntouched;
        const std::string sent = GetCap(c.names, &values, &result, &error);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(error, kUntouched);
        // A GET that carries the login document as its body.
        const std::string body = Document("");
        EXPECT_EQ(sent, Head("GET", c.path, body.size()) + body);
        EXPECT_EQ(values, c.values);
    }
}

// The words true and false count in any mix of cases. Other texts are read as a number from the
// front: "12abc" gives 12, " 5" gives 5, and "yes" or an empty text gives 0.
TEST_F(CapTest, CapValuesFollowTheirTexts) {
    const struct {
        const char* text;  // nullptr: the camera has no such capability
        int32_t value;
    } cases[] = {
        {"true", 1},   {"TRUE", 1}, {"tRuE", 1}, {"false", 0}, {"False", 0}, {"42", 42},
        {"12abc", 12}, {"-7", -7},  {"yes", 0},  {"", 0},      {nullptr, 0}, {" 5", 5},
    };
    std::vector<std::string> keep;
    std::vector<const char*> names;
    for (size_t i = 0; i < std::size(cases); ++i) {
        keep.push_back("cap" + std::to_string(i));
        // For the null row nothing is put into the model, so the camera has no element of that
        // name to answer with.
        if (cases[i].text != nullptr) {
            camera->Model().SetValue("capinfo", keep.back(), cases[i].text);
        }
    }
    // The pointers are taken only once keep is complete. Taken while it grows, they could point
    // into strings that have since been moved.
    for (const std::string& name : keep) {
        names.push_back(name.c_str());
    }
    std::vector<int32_t> values;
    int result = 0;
    int error = kUntouched;
    GetCap(names, &values, &result, &error);
    // Stops here on failure, since the values would then be nothing but the preset 99.
    ASSERT_EQ(result, 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text != nullptr ? cases[i].text : "(no element)");
        EXPECT_EQ(values[i], cases[i].value);
    }
}

// A blank or line break in a name would break up the request line, so such names are refused
// rather than escaped. One bad name is enough to refuse the whole query.
TEST_F(CapTest, UnsafeOrOverlongQueriesAreNotSent) {
    // 1000 characters fit by themselves; with "=true", the second name and the start of the path
    // the total passes 1024.
    const std::string longName(1000, 'n');
    const struct {
        const char* name;
        std::vector<const char*> names;
    } cases[] = {
        {"a blank", {"audio", "pt z"}},
        {"a carriage return", {"audio\r"}},
        {"a line feed", {"au\ndio"}},
        {"a null name", {"audio", nullptr}},
        {"a path over 1024 bytes", {longName.c_str(), "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> values;
        int result = -1;
        int error = kUntouched;
        EXPECT_EQ(GetCap(c.names, &values, &result, &error), "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
    const char* names[] = {"audio"};
    // The values pointer is null in all three rows. It is an error for a count of 1, but 0x10000
    // leaves 0 in its low 16 bits, so there is nothing to write and the query succeeds.
    const struct {
        const char* name;
        int count;
        const char** names;
        int result;
        int error;
    } calls[] = {
        {"no values", 1, names, 0, VYK_ERR_BUILD},
        {"no names", 1, nullptr, 0, VYK_ERR_BUILD},
        // Only the low 16 bits of the count are a count: 65536 names are none.
        {"a count of 65536", 0x10000, nullptr, 1, kUntouched},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        int error = kUntouched;
        EXPECT_EQ(VYK_GetCap(&handle, c.count, c.names, nullptr, &error), c.result);
        EXPECT_EQ(error, c.error);
    }
}

// The path is composed in one more slot of the request's class: with only the pair free, the
// query cannot be built.
TEST_F(CapTest, NoScratchSlotMeansNoQuery) {
    std::vector<int> held;
    // Takes slots until LockSlot reports a negative index, which means that the class has none
    // left.
    for (int index = 0; index >= 0;) {
        CMemeryManager::LockSlot(CMemeryManager::kSmallClass, &index);
        if (index >= 0) {
            held.push_back(index);
        }
    }
    const auto giveBack = [&](size_t n) {
        // Gives back n slots from the end of the list, or fewer if fewer are held.
        for (; n > 0 && !held.empty(); --n) {
            TMemLockInfo lock{held.back(), -1, CMemeryManager::kSmallClass,
                              CMemeryManager::kSmallClass};
            CMemeryManager::unlock(&lock);
            held.pop_back();
        }
    };
    giveBack(2);
    std::vector<int32_t> values;
    int result = -1;
    int error = kUntouched;
    EXPECT_EQ(GetCap({"audio"}, &values, &result, &error), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, VYK_ERR_BUILD);
    // One slot more makes three, and the same query now works. This also shows that the refused
    // query gave its own slots back: had it kept one, three would not be free here.
    giveBack(1);
    error = kUntouched;
    EXPECT_NE(GetCap({"audio"}, &values, &result, &error), "");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(error, kUntouched);
    // The slots belong to the whole process, so the rest must go back for the tests that follow.
    giveBack(held.size());
}

// Follows one text through the full circle: escaped in the request, plain again in the camera's
// model, and plain in the caller's buffer.
TEST_F(CapTest, TransDataGoesOutEscapedAndTheAnswerComesBack) {
    int result = 0;
    int error = kUntouched;
    const std::string sent = Trans("door", "open <now> & stay", &result, &error);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(error, kUntouched);
    // The path ends in a blank: two blanks before the protocol name.
    EXPECT_EQ(sent, Post(kTransPath, std::string("\t<transparentinfo") + kPlainForm +
                                         ">\n\t\t<eventtype>door</eventtype>\n"
                                         "\t\t<body>open &lt;now&gt; &amp; stay</body>\n"
                                         "\t</transparentinfo>\n"));
    EXPECT_EQ(camera->Model().Value("transparentinfo", "body"), "open <now> & stay");
    // The camera answers what it was given.
    EXPECT_STREQ(event, "door");
    EXPECT_STREQ(answer, "open <now> & stay");
    // The length counts the plain text, "open <now> & stay", and not its longer escaped form.
    EXPECT_EQ(answerLength, 17);
}

TEST_F(CapTest, TransDataRefusesUnsafeEventTypes) {
    // The same characters are refused as in capability names, though here the event type goes into
    // the document and not into the path.
    for (const char* eventtype : {"two words", "cr\r", "lf\n"}) {
        SCOPED_TRACE(eventtype);
        int result = -1;
        int error = kUntouched;
        EXPECT_EQ(Trans(eventtype, "body", &result, &error), "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
    char* out = answer;
    const std::string longBody(700, 'b');
    const struct {
        const char* name;
        char* eventtype;
        const char* body;
    } calls[] = {
        {"no body", event, nullptr},
        {"no event type", nullptr, "b"},
        {"a request over its 1024-byte buffer", event, longBody.c_str()},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        int error = kUntouched;
        // Two checks in one: the inner one looks at the result, the outer one at the fact that
        // nothing was sent.
        EXPECT_EQ(Sent([&] {
                      EXPECT_EQ(VYK_SendTransData(&handle, c.eventtype, c.body, 0, &out,
                                                  &answerLength, &error),
                                0);
                  }),
                  "");
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
}

// Replies no camera should send: the call returns its code, or bounded texts.
TEST_F(CapTest, HostileRepliesToTransData) {
    const std::string longBody(300, 'b');
    const struct {
        const char* name;
        devsim::ModelFaults model;
        devsim::CameraFaults camera;
        std::string body;  // sent, and answered back
        int result;
        int error;
        std::string event;  // the caller's event type afterwards
        // The length stays untouched when the whole element is missing, but becomes 0 when the
        // element is there without a body. Failed calls leave it and the event type as they were.
        int length;         // *answerLength afterwards
    } cases[] = {
        {"no transparentinfo: nothing written",
         {.omitElement = "transparentinfo"},
         {},
         "x",
         1,
         kUntouched,
         "door",
         kUntouched},
        {"no eventtype, no body", {.omitElement = "body"}, {}, "x", 1, kUntouched, "door", 0},
        {"over-long texts", {.longTexts = 100}, {}, "x", 1, kUntouched, std::string(63, 'L'), 100},
        {"a long body answered whole", {}, {}, longBody, 1, kUntouched, "door", 300},
        {"the camera's error status", {.errorStatus = 17}, {}, "x", 0, 17, "door", kUntouched},
        {"a body cut short", {.truncated = true}, {}, "x", 0, VYK_ERR_SEND, "door", kUntouched},
        {"a reply over the buffer",
         {},
         {.oversizeBytes = 1100},
         "x",
         0,
         VYK_ERR_SEND,
         "door",
         kUntouched},
        {"no reply at all", {}, {.closeEarly = true}, "x", 0, VYK_ERR_SEND, "door", kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both kinds of fault are set in each row, even when empty, so that nothing from the row
        // before stays active.
        camera->Model().SetFaults(kTransPath, c.model);
        camera->SetFaults(c.camera);
        int result = -1;
        int error = kUntouched;
        Trans("door", c.body.c_str(), &result, &error);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(std::string(event), c.event);
        EXPECT_EQ(answerLength, c.length);
        // The comparison is needed only for the long body, the one row that expects 300: the text
        // has to come back complete and not only with the right length.
        if (c.length == 300) {
            EXPECT_EQ(std::string(answer), longBody);
        }
    }
}

// With a failed call all values keep their 99. With a successful one each asked value is written,
// and a missing or unreadable one becomes 0.
TEST_F(CapTest, HostileRepliesToGetCap) {
    const struct {
        const char* name;
        devsim::ModelFaults model;
        devsim::CameraFaults camera;
        int result;
        int error;
        // The number faults touch only alarmin, because audio is answered with a word and stays 1.
        // A number too large for 32 bits comes out as -1.
        std::vector<int32_t> values;  // audio, alarmin, then the value after them
    } cases[] = {
        {"no capinfo", {.omitElement = "capinfo"}, {}, 1, kUntouched, {0, 0, 99}},
        {"one capability missing", {.omitElement = "alarmin"}, {}, 1, kUntouched, {1, 0, 99}},
        {"non-numeric numbers", {.numberText = "many"}, {}, 1, kUntouched, {1, 0, 99}},
        {"a number beyond 32 bits", {.numberText = "99999999999"}, {}, 1, kUntouched, {1, -1, 99}},
        {"the camera's error status", {.errorStatus = 17}, {}, 0, 17, {99, 99, 99}},
        {"a body cut short", {.truncated = true}, {}, 0, VYK_ERR_SEND, {99, 99, 99}},
        {"a reply over the buffer", {}, {.oversizeBytes = 1100}, 0, VYK_ERR_SEND, {99, 99, 99}},
        {"no reply at all", {}, {.closeEarly = true}, 0, VYK_ERR_SEND, {99, 99, 99}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults(kCapPath, c.model);
        camera->SetFaults(c.camera);
        std::vector<int32_t> values;
        int result = -1;
        int error = kUntouched;
        // One capability with a word and one with a number, so that both ways of reading an answer
        // meet each fault.
        GetCap({"audio", "alarmin"}, &values, &result, &error);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(values, c.values);
    }
}

}  // namespace
