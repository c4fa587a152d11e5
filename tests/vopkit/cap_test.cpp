// The capability query and the pass-through request against the simulated camera: the exact
// requests, how the answers are read, what is refused before anything is sent, and replies no
// camera should send.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "request_fixture.h"
#include "vopkit/vykcap.h"
#include "vopkit/vykerror.h"
#include "xml_wellformed.h"

using namespace logintest;
using namespace requesttest;

namespace {

constexpr char kTransparentTag[] =
    "\t<transparentinfo  version=\"1.0\" xmlns=\"http://www.vopkit.org/ver10/XMLSchema\">\n";

class CapTest : public RequestTest {
protected:
    void SetUp() override {
        RequestTest::SetUp();
        LogIn();
    }

    // Runs the query; the request it sent, empty when none.
    std::string GetCap(std::vector<const char*> names, std::vector<int32_t>* values, int* result,
                       int* error, int count = -1) {
        camera->ClearJournal();
        *result = VYK_GetCap(&handle, count < 0 ? static_cast<int>(names.size()) : count,
                             names.data(), values->data(), error);
        const auto journal = camera->Journal();
        return journal.empty() ? std::string() : journal.back();
    }

    // Runs the pass-through with the caller's buffers; the request it sent, empty when none.
    std::string Trans(const char* eventtype, const char* body, int* result, int* error) {
        std::strcpy(event, eventtype);
        std::memset(answer, '#', sizeof(answer));
        answer[sizeof(answer) - 1] = '\0';
        answerLength = kUntouched;
        char* answerBuffer = answer;
        camera->ClearJournal();
        *result = VYK_SendTransData(&handle, event, body, 0, &answerBuffer, &answerLength, error);
        const auto journal = camera->Journal();
        return journal.empty() ? std::string() : journal.back();
    }

    char event[VYK_TRANSDATA_EVENTTYPE_BYTES] = {};
    char answer[VYK_TRANSDATA_ANSWER_BYTES] = {};
    int answerLength = 0;
};

TEST_F(CapTest, GetCapSendsTheNamesInItsPath) {
    const struct {
        std::vector<const char*> names;
        const char* path;
    } cases[] = {
        {{"audio", "ptz"}, "//zuvapi//getcap?audio=true&ptz=true"},
        {{"wifi"}, "//zuvapi//getcap?wifi=true"},
        {{}, "//zuvapi//getcap?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<int32_t> values(c.names.size() + 1, 99);
        int result = 0;
        int error = kUntouched;
        const std::string sent = GetCap(c.names, &values, &result, &error);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(error, kUntouched);
        // A GET that carries the login document as its body.
        const std::string body = Document();
        EXPECT_EQ(sent, Head("GET", c.path, body.size()) + body);
        EXPECT_TRUE(testsupport::XmlWellFormed(body));
        // The camera names none of them: each value 0; nothing beyond the count is written.
        for (size_t i = 0; i < c.names.size(); ++i) {
            EXPECT_EQ(values[i], 0);
        }
        EXPECT_EQ(values.back(), 99);
    }
}

TEST_F(CapTest, CapValuesFollowTheirTexts) {
    const struct {
        const char* text;  // nullptr: no element
        int32_t value;
    } cases[] = {
        {"true", 1},   {"TRUE", 1}, {"tRuE", 1}, {"false", 0}, {"False", 0}, {"42", 42},
        {"12abc", 12}, {"-7", -7},  {"yes", 0},  {"", 0},      {nullptr, 0}, {" 5", 5},
    };
    std::vector<const char*> names;
    std::vector<std::string> keep;
    std::string reply = "<capinfo>";
    for (size_t i = 0; i < std::size(cases); ++i) {
        keep.push_back("cap" + std::to_string(i));
        if (cases[i].text != nullptr) {
            reply += "<" + keep.back() + ">" + cases[i].text + "</" + keep.back() + ">";
        }
    }
    reply += "</capinfo>";
    std::string path = "/zuvapi/getcap?";
    for (size_t i = 0; i < keep.size(); ++i) {
        names.push_back(keep[i].c_str());
        path += (i > 0 ? "&" : "") + keep[i] + "=true";
    }
    camera->SetReply(path, reply);
    std::vector<int32_t> values(names.size(), 99);
    int result = 0;
    int error = kUntouched;
    GetCap(names, &values, &result, &error);
    ASSERT_EQ(result, 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text != nullptr ? cases[i].text : "(no element)");
        EXPECT_EQ(values[i], cases[i].value);
    }
}

TEST_F(CapTest, UnsafeOrOverlongQueriesAreNotSent) {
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
        std::vector<int32_t> values(c.names.size(), 99);
        int result = -1;
        int error = kUntouched;
        EXPECT_EQ(GetCap(c.names, &values, &result, &error), "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
    int error = kUntouched;
    const char* names[] = {"audio"};
    EXPECT_EQ(VYK_GetCap(&handle, 1, names, nullptr, &error), 0);
    EXPECT_EQ(error, VYK_ERR_BUILD);
    error = kUntouched;
    EXPECT_EQ(VYK_GetCap(&handle, 1, nullptr, nullptr, &error), 0);
    EXPECT_EQ(error, VYK_ERR_BUILD);
    // Only the low 16 bits of the count are a count: 65536 names are none.
    error = kUntouched;
    EXPECT_EQ(VYK_GetCap(&handle, 0x10000, nullptr, nullptr, &error), 1);
    EXPECT_EQ(error, kUntouched);
}

// The path is composed in one more slot of the request's class: with only the pair free, the
// query cannot be built.
TEST_F(CapTest, NoScratchSlotMeansNoQuery) {
    std::vector<int> held;
    for (;;) {
        int index = -1;
        CMemeryManager::LockSlot(CMemeryManager::kSmallClass, &index);
        if (index < 0) {
            break;
        }
        held.push_back(index);
    }
    ASSERT_GE(held.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        TMemLockInfo lock{held.back(), -1, CMemeryManager::kSmallClass,
                          CMemeryManager::kSmallClass};
        CMemeryManager::unlock(&lock);
        held.pop_back();
    }
    std::vector<int32_t> values(1, 99);
    int result = -1;
    int error = kUntouched;
    EXPECT_EQ(GetCap({"audio"}, &values, &result, &error), "");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(error, VYK_ERR_BUILD);
    for (int index : held) {
        TMemLockInfo lock{index, -1, CMemeryManager::kSmallClass, CMemeryManager::kSmallClass};
        CMemeryManager::unlock(&lock);
    }
    EXPECT_EQ(GetCap({"audio"}, &values, &result, &error).empty(), false);
    EXPECT_EQ(result, 1);
}

TEST_F(CapTest, TransDataGoesOutEscapedAndTheAnswerComesBack) {
    camera->SetReply("/zuvapi/transparent",
                     "<transparentinfo><eventtype>bell</eventtype><body>ring &amp; wait"
                     "</body></transparentinfo>");
    int result = 0;
    int error = kUntouched;
    const std::string sent = Trans("door", "open <now> & stay", &result, &error);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(error, kUntouched);
    const std::string body = Document(std::string(kTransparentTag) +
                                      "\t\t<eventtype>door</eventtype>\n"
                                      "\t\t<body>open &lt;now&gt; &amp; stay</body>\n"
                                      "\t</transparentinfo>\n");
    // The path ends in a blank: two blanks before the protocol name.
    EXPECT_EQ(sent, Head("POST", "//zuvapi//transparent ", body.size()) + body);
    EXPECT_TRUE(testsupport::XmlWellFormed(body));
    EXPECT_STREQ(event, "bell");
    EXPECT_STREQ(answer, "ring & wait");
    EXPECT_EQ(answerLength, 11);
}

TEST_F(CapTest, TransDataRefusesUnsafeEventTypes) {
    for (const char* eventtype : {"two words", "cr\r", "lf\n"}) {
        SCOPED_TRACE(eventtype);
        int result = -1;
        int error = kUntouched;
        EXPECT_EQ(Trans(eventtype, "body", &result, &error), "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
    int error = kUntouched;
    char* out = answer;
    EXPECT_EQ(VYK_SendTransData(&handle, event, nullptr, 0, &out, &answerLength, &error), 0);
    EXPECT_EQ(error, VYK_ERR_BUILD);
    error = kUntouched;
    EXPECT_EQ(VYK_SendTransData(&handle, nullptr, "b", 0, &out, &answerLength, &error), 0);
    EXPECT_EQ(error, VYK_ERR_BUILD);
}

// Replies no camera should send: the call returns its code, or bounded texts.
TEST_F(CapTest, HostileRepliesToTransData) {
    const std::string longType(100, 'e');
    const std::string longBody(700, 'b');
    const struct {
        const char* name;
        std::string reply;
        devsim::CameraFaults faults;
        int result;
        int error;
        std::string event;  // the caller's event type afterwards
        int length;         // *answerLength afterwards
    } cases[] = {
        {"no transparentinfo: nothing written",
         "<otherinfo/>",
         {},
         1,
         kUntouched,
         "door",
         kUntouched},
        {"no eventtype, no body", "<transparentinfo/>", {}, 1, kUntouched, "", 0},
        {"an event type over the buffer",
         "<transparentinfo><eventtype>" + longType + "</eventtype><body>" + longBody +
             "</body></transparentinfo>",
         {},
         1,
         kUntouched,
         longType.substr(0, 63),
         700},
        {"the camera's error status", "", {.errorStatus = 17}, 0, 17, "door", kUntouched},
        {"a reply over the buffer",
         "",
         {.oversizeBytes = 1100},
         0,
         VYK_ERR_SEND,
         "door",
         kUntouched},
        {"a body cut short",
         "<transparentinfo><eventtype>x</eventtype>",
         {},
         0,
         VYK_ERR_SEND,
         "door",
         kUntouched},
        {"no reply at all", "", {.closeEarly = true}, 0, VYK_ERR_SEND, "door", kUntouched},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetReply("/zuvapi/transparent", c.reply);
        camera->SetFaults(c.faults);
        int result = -1;
        int error = kUntouched;
        Trans("door", "x", &result, &error);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(std::string(event), c.event);
        EXPECT_EQ(answerLength, c.length);
        if (c.length > 0) {
            EXPECT_EQ(std::string(answer), longBody);
        }
    }
}

TEST_F(CapTest, HostileRepliesToGetCap) {
    const struct {
        const char* name;
        std::string reply;
        devsim::CameraFaults faults;
        int result;
        int error;
        int32_t value;  // values[0] afterwards
    } cases[] = {
        {"no capinfo", "<otherinfo><audio>true</audio></otherinfo>", {}, 1, kUntouched, 0},
        {"a number beyond 32 bits",
         "<capinfo><audio>99999999999</audio></capinfo>",
         {},
         1,
         kUntouched,
         -1},
        {"a text over the reader's limit",
         "<capinfo><audio>" + std::string(500, '7') + "</audio></capinfo>",
         {},
         1,
         kUntouched,
         -1},
        {"the camera's error status", "", {.errorStatus = 17}, 0, 17, 99},
        {"a reply over the buffer", "", {.oversizeBytes = 1100}, 0, VYK_ERR_SEND, 99},
        {"a body cut short", "<capinfo><audio>1</audio>", {}, 0, VYK_ERR_SEND, 99},
        {"no reply at all", "", {.closeEarly = true}, 0, VYK_ERR_SEND, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetReply("/zuvapi/getcap?audio=true", c.reply);
        camera->SetFaults(c.faults);
        std::vector<int32_t> values(1, 99);
        int result = -1;
        int error = kUntouched;
        GetCap({"audio"}, &values, &result, &error);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(values[0], c.value);
    }
}

}  // namespace
