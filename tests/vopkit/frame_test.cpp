// The per-call frame engine: request forms, lookup order, result codes and the parser hook.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <functional>
#include <string>

#include "canned_server.h"
#include "golden_fixture.h"
#include "core/cgixml_groups.h"
#include "core/frame.h"
#include "login_fixture.h"
#include "vopkit/vykerror.h"

using namespace logintest;
using goldentest::Head;

namespace {

// One record serves both directions: number feeds the request and value receives the reply. The
// clearing test relies on number being the first four bytes, and the strict list reuses the bytes
// of value as its items.
struct TestRecord {
    uint32_t number;
    char value[64];
};

// The record's number goes out as "value"; the reply's "value" comes back as text.
constexpr cgixml::XmlField kNumberFields[] = {
    cgixml::U32("value", XML_AT(TestRecord, number)),
};
constexpr cgixml::XmlRecord kNumberRecord{nullptr, false, sizeof(TestRecord), kNumberFields};
constexpr cgixml::XmlField kValueFields[] = {
    cgixml::Text("value", XML_AT(TestRecord, value)),
};
constexpr cgixml::XmlRecord kValueRecord{nullptr, false, sizeof(TestRecord), kValueFields};

// A strict list of a1 items over the text's bytes, with the number as its count: a count beyond
// the 21 items fails the request.
constexpr cgixml::XmlField kStrictListFields[] = {
    cgixml::List("a1list", offsetof(TestRecord, value), 63, cgixml::kA1Record,
                 offsetof(TestRecord, number))
        .Strict(),
};
constexpr cgixml::XmlRecord kStrictListRecord{nullptr, false, sizeof(TestRecord),
                                              kStrictListFields};
// This is evaluated at compile time, so a table that does not pass stops the build instead of
// failing a test.
static_assert(cgixml::XmlRecordFits(kStrictListRecord));

// Returning false is how a build hook reports failure; the engine then sends nothing and gives
// VYK_ERR_BUILD.
bool BuildFails(cgixml::XmlDocument&, cgixml::XmlNode*, const void*, TTempStrPool&) {
    return false;
}

bool BuildLongText(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void*,
                   TTempStrPool& pool) {
    // The text comes from the pool handed to the hook, with one byte more than its 2000 characters
    // for the terminator. The length is chosen to overflow a small slot and still fit a large one.
    char* text = Alloc_TempStr(pool, 2001);
    std::memset(text, 'x', 2000);
    return cgixml::AddNode_Text(text, doc, feature, "text") != nullptr;
}

// A row of the shape the families use; tests vary single fields.
TFrameRow Row(FrameBody body, int slotClass = 3) {
    // Without a feature element there is nothing for a request table to fill, so kNone and
    // kAuthOnly get a null request. The remaining forms, kNewRoot and kAuthAny among them, carry
    // kNumberRecord.
    const bool hasFeature = body != FrameBody::kNone && body != FrameBody::kAuthOnly;
    return TFrameRow{
        .traceName = "Test Value",
        .method = body == FrameBody::kNone ? "GET" : "POST",
        .path = "//zuvapi//test//value",
        .slotClass = slotClass,
        .send = FrameSend::kOneShot,
        .lookup = FrameLookup::kLoginFirst,
        .body = body,
        .feature = "video",
        .request = hasFeature ? &kNumberRecord : nullptr,
        .replyRoot = "valueinfo",
        .reply = &kValueRecord,
        .build = nullptr,
        .parse = nullptr,
        .needsRecord = true,
    };
}

class FrameTest : public goldentest::GoldenTest {
protected:
    // Runs the row against the simulated camera; the request it sent, empty when none.
    std::string Sent(const TFrameRow& row, TestRecord* record, int* result, int* error) {
        // Clearing first means that the journal's last entry can only come from this run;
        // otherwise an earlier request, such as the login, could pass for it.
        camera->ClearJournal();
        *result = RunFrame(row, &handle, record, error);
        const auto journal = camera->Journal();
        return journal.empty() ? std::string() : journal.back();
    }
};

// Every slot of the class is free.
void ExpectAllFree(int slotClass) {
    // The hog takes the slots of the class that it can get, so a slot that a frame failed to give
    // back makes its count fall short of the total. A hog held elsewhere has to be gone before
    // this is called.
    SlotHog hog(slotClass);
    EXPECT_EQ(hog.Held(), CMemeryManager::SlotCount(slotClass));
}

}  // namespace

TEST_F(FrameTest, BodyFormsGoOutByteForByte) {
    LoggedIn();
    // The closing tag of video is part of this shared tail, because the three feature forms differ
    // only in their opening tag. The 7 is the number of the record set up in the loop.
    const std::string value = "\t\t<value>7</value>\n\t</video>\n";
    const struct {
        const char* name;
        FrameBody body;
        std::string feature;  // lines after the login element; unused for kNone
    } cases[] = {
        {"auth only", FrameBody::kAuthOnly, ""},
        {"shared writer", FrameBody::kFeature,
         "\t<video  version=\"1.0\" xmlns=\"http://www.vopkit.org/ver10/XMLSchema\">\n" + value},
        {"own element", FrameBody::kOwnFeature,
         "\t<video xmlns=\"http://www.vopkit.org/security/ver10/XMLSchema\" version=\"1.0\">\n" +
             value},
        {"bare element", FrameBody::kBare, "\t<video>\n" + value},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRecord record{7, {}};
        int result = 0;
        int error = kUntouched;
        const std::string sent = Sent(Row(c.body), &record, &result, &error);
        EXPECT_EQ(result, 1);
        // A successful call leaves the caller's error variable alone, so success is read from the
        // result and not from the error.
        EXPECT_EQ(error, kUntouched);
        // The head is built from the length of the expected body, so a body that differs by one
        // byte breaks the comparison even if the head were right.
        const std::string body = Document(c.feature);
        EXPECT_EQ(sent, Head("POST", "//zuvapi//test//value", body.size()) + body);
    }

    // A GET without a body: the path's trailing blank gives two blanks before the version.
    TFrameRow get = Row(FrameBody::kNone);
    get.path = "//zuvapi//network//1//upnp ";
    TestRecord record{};
    int result = 0;
    int error = kUntouched;
    EXPECT_EQ(Sent(get, &record, &result, &error), Head("GET", "//zuvapi//network//1//upnp ", 0));
    EXPECT_EQ(result, 1);
}

TEST_F(FrameTest, TheParserReadsTheReplyRoot) {
    LoggedIn();
    // The reply is registered under single slashes although the row's path doubles them; the
    // simulated camera still matches the two.
    camera->SetReply("/zuvapi/test/value", "<valueinfo><value>fourty-two</value></valueinfo>");
    TestRecord record{};
    int error = kUntouched;
    EXPECT_EQ(RunFrame(Row(FrameBody::kNone), &handle, &record, &error), 1);
    EXPECT_STREQ(record.value, "fourty-two");

    // A successful reply without the root leaves the record as the parser cleared it.
    camera->SetReply("/zuvapi/test/value", "<otherinfo><value>1</value></otherinfo>");
    // The record still holds "fourty-two" from the first call, so the empty text below shows that
    // the clearing took place.
    EXPECT_EQ(RunFrame(Row(FrameBody::kNone), &handle, &record, &error), 1);
    EXPECT_STREQ(record.value, "");
    EXPECT_EQ(error, kUntouched);

    // A row that clears only the record's head leaves the rest as the caller had it.
    TFrameRow head = Row(FrameBody::kNone);
    // Four bytes cover exactly number, which comes first. The reply set above still lacks the
    // root, so nothing is read into value and "kept" can only survive if the clearing stops there.
    // Rows that do not set clearBytes have the whole record cleared.
    head.clearBytes = 4;
    record.number = 9;
    std::strcpy(record.value, "kept");
    EXPECT_EQ(RunFrame(head, &handle, &record, &error), 1);
    EXPECT_EQ(record.number, 0u);
    EXPECT_STREQ(record.value, "kept");
}

bool BuildExtra(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void*, TTempStrPool&) {
    return cgixml::AddNode_Text("x", doc, feature, "extra") != nullptr;
}

// The result depends on the order: the record is cleared before the reply is read, so a hook that
// ran before the table would count an empty text and give 0 instead of 4.
void CountValue(const cgixml::XmlNode*, void* record) {
    auto* r = static_cast<TestRecord*>(record);
    r->number = static_cast<uint32_t>(std::strlen(r->value));
}

// What no table expresses goes into the hooks, which run after the tables: the builder appends
// after the table's fields, the parser sees what the table read.
TEST_F(FrameTest, HooksRunAfterTheTables) {
    LoggedIn();
    camera->SetReply("/zuvapi/test/value", "<valueinfo><value>abcd</value></valueinfo>");
    TFrameRow row = Row(FrameBody::kBare);
    row.build = BuildExtra;
    row.parse = CountValue;
    TestRecord record{7, {}};
    int result = 0;
    int error = kUntouched;
    const std::string sent = Sent(row, &record, &result, &error);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(error, kUntouched);
    const std::string body =
        Document("\t<video>\n\t\t<value>7</value>\n\t\t<extra>x</extra>\n\t</video>\n");
    EXPECT_EQ(sent, Head("POST", "//zuvapi//test//value", body.size()) + body);
    EXPECT_STREQ(record.value, "abcd");
    // The 7 was needed for the request; after the reply the same field holds the length of "abcd".
    EXPECT_EQ(record.number, 4u);
}

TEST_F(FrameTest, LookupOrderDecidesBetweenNoLoginAndNoSlot) {
    const struct {
        FrameLookup lookup;
        bool loggedIn;
        bool slotsBusy;
        int error;
    } cases[] = {
        {FrameLookup::kLoginFirst, false, true, VYK_ERR_NOT_LOGIN},
        {FrameLookup::kSlotsFirst, false, true, VYK_ERR_NO_BUFFER},
        {FrameLookup::kSlotsFirst, false, false, VYK_ERR_NOT_LOGIN},
        {FrameLookup::kLoginFirst, true, true, VYK_ERR_NO_BUFFER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "slots first " << (c.lookup == FrameLookup::kSlotsFirst) << ", logged in "
                     << c.loggedIn << ", busy " << c.slotsBusy);
        // Fixture setup normally runs once per test; running it by hand gives each case a new
        // start, so the login of one case cannot reach the next.
        TearDown();
        SetUp();
        if (c.loggedIn) {
            LoggedIn();
        } else {
            handle = CameraHandle();
        }
        // The row must use the same slot class that the hog fills, or the busy cases would find a
        // free slot.
        TFrameRow row = Row(FrameBody::kFeature, CMemeryManager::kLargeClass);
        row.lookup = c.lookup;
        TestRecord record{};
        int result = 0;
        int error = kUntouched;
        {
            // The inner block ends the hog's life before ExpectAllFree, which needs to take those
            // same slots itself. The pointer stays empty when the case wants free slots.
            std::unique_ptr<SlotHog> hog;
            if (c.slotsBusy) {
                hog = std::make_unique<SlotHog>(CMemeryManager::kLargeClass);
            }
            EXPECT_TRUE(Sent(row, &record, &result, &error).empty());
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, c.error);
        ExpectAllFree(CMemeryManager::kLargeClass);
    }
}

TEST_F(FrameTest, BusyLargeSlotsLeaveSmallRequestsWorking) {
    LoggedIn();
    // The classes do not lend to each other: with all large slots held, a large request fails at
    // once with VYK_ERR_NO_BUFFER, while a small one is still served.
    SlotHog hog(CMemeryManager::kLargeClass);
    TestRecord record{};
    int error = kUntouched;
    EXPECT_EQ(
        RunFrame(Row(FrameBody::kFeature, CMemeryManager::kLargeClass), &handle, &record, &error),
        0);
    EXPECT_EQ(error, VYK_ERR_NO_BUFFER);
    error = kUntouched;
    EXPECT_EQ(
        RunFrame(Row(FrameBody::kFeature, CMemeryManager::kSmallClass), &handle, &record, &error),
        1);
    EXPECT_EQ(error, kUntouched);
}

TEST_F(FrameTest, UnknownHandleOrStoppedLibraryTouchesNothing) {
    LoggedIn();
    TestRecord record{};
    int error = kUntouched;
    int unknown = 99;
    EXPECT_EQ(RunFrame(Row(FrameBody::kFeature), &unknown, &record, &error), 0);
    EXPECT_EQ(RunFrame(Row(FrameBody::kFeature), nullptr, &record, &error), 0);
    // Stopping comes last because it makes even the valid handle fail. In these three calls only
    // the return value tells of the failure; the error variable is not written.
    LoginMgrStop();
    EXPECT_EQ(RunFrame(Row(FrameBody::kFeature), &handle, &record, &error), 0);
    EXPECT_EQ(error, kUntouched);
    EXPECT_TRUE(camera->Journal().empty());
}

TEST_F(FrameTest, RequestsThatCannotBeBuiltFailWithEight) {
    LoggedIn();
    TFrameRow failing = Row(FrameBody::kFeature);
    failing.build = BuildFails;
    // Only the slot class makes this row fail; the same row passes further down with a large slot.
    TFrameRow tooLong = Row(FrameBody::kFeature, CMemeryManager::kSmallClass);
    tooLong.build = BuildLongText;
    TFrameRow strict = Row(FrameBody::kFeature);
    strict.request = &kStrictListRecord;
    const struct {
        const char* name;
        TFrameRow row;
        bool nullRecord;
        uint32_t number;
    } cases[] = {
        {"null record", Row(FrameBody::kFeature), true, 0},
        {"builder fails", failing, false, 0},
        {"request larger than its slot", tooLong, false, 0},
        {"count beyond its list", strict, false, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestRecord record{};
        record.number = c.number;
        int result = 0;
        int error = kUntouched;
        EXPECT_TRUE(Sent(c.row, c.nullRecord ? nullptr : &record, &result, &error).empty());
        EXPECT_EQ(result, 0);
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
    // A failed build must hand its slot back as well, or repeated bad requests would use up the
    // class.
    ExpectAllFree(CMemeryManager::kSmallClass);
    // The same long request fits a large slot.
    tooLong.slotClass = CMemeryManager::kLargeClass;
    TestRecord record{};
    int error = kUntouched;
    EXPECT_EQ(RunFrame(tooLong, &handle, &record, &error), 1);
    // A count that fills the list goes out.
    strict.slotClass = CMemeryManager::kLargeClass;
    // 21 items of three bytes fill the 63 bytes of the list exactly, the highest count it accepts.
    record.number = 21;
    EXPECT_EQ(RunFrame(strict, &handle, &record, &error), 1);
}

TEST_F(FrameTest, AfterAFailedLoginOnlyRequestsWithoutBodyGoOut) {
    handle = CameraHandle();
    int error = kUntouched;
    // After a rejected login the handle passes the login lookup, so the error is VYK_ERR_BUILD and
    // not the VYK_ERR_NOT_LOGIN of a handle that never tried. What is lacking is the login element
    // that a body starts with, and a GET without a body does not need it.
    ASSERT_EQ(VYK_Login(&handle, kUser, "wrong", &error), 0);
    TestRecord record{};
    int result = 0;
    // The login may have written its own error, so the variable is reset before the frame is
    // judged by it.
    error = kUntouched;
    EXPECT_TRUE(Sent(Row(FrameBody::kFeature), &record, &result, &error).empty());
    EXPECT_EQ(error, VYK_ERR_BUILD);
    error = kUntouched;
    EXPECT_FALSE(Sent(Row(FrameBody::kNone), &record, &result, &error).empty());
    EXPECT_EQ(result, 1);
    EXPECT_EQ(error, kUntouched);
}

TEST_F(FrameTest, FailedExchangesFailWithNineAndFreeTheSlots) {
    LoggedIn();
    const struct {
        const char* name;
        FrameSend send;
        devsim::CameraFaults faults;
        bool offline;
    } cases[] = {
        {"unreachable", FrameSend::kOneShot, {}, true},
        {"reply larger than the slot", FrameSend::kOneShot, {.oversizeBytes = 1024}, false},
        {"reply larger than the slot, length send",
         FrameSend::kLength,
         {.oversizeBytes = 1024},
         false},
        {"silent device, length send", FrameSend::kLength, {.delayMs = 5000}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults and the online state are both set for each case, so the empty faults of one entry
        // also undo what the entry before it left.
        camera->SetFaults(c.faults);
        camera->SetOnline(!c.offline);
        if (c.faults.delayMs != 0) {
            SilentCameraWaits();
        }
        TFrameRow row = Row(FrameBody::kFeature, CMemeryManager::kSmallClass);
        row.send = c.send;
        TestRecord record{};
        int error = kUntouched;
        EXPECT_EQ(RunFrame(row, &handle, &record, &error), 0);
        EXPECT_EQ(error, VYK_ERR_SEND);
        // Checking inside the loop ties a lost slot to the case that lost it, before it can turn a
        // later send error into a missing buffer.
        ExpectAllFree(CMemeryManager::kSmallClass);
    }
}

// Runs fn on a thread with a 1 MiB stack, the size many callers' threads have.
void OnSmallStack(const std::function<void()>& fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 1u << 20);
    pthread_t thread;
    // A lambda without captures converts to the plain function pointer that pthread_create takes,
    // so fn has to travel through the void pointer. The const_cast only serves that parameter
    // type; the lambda casts back to const.
    auto call = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    // A failed ASSERT returns from this helper only, not from the calling test, and fn has then
    // not run.
    ASSERT_EQ(pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&fn)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// `depth` start tags that never close, as a hostile or broken device might send: 13,600 of
// them fill a large slot.
std::string Opened(size_t depth) {
    std::string open;
    for (size_t i = 0; i < depth; ++i) {
        open += "<a>";
    }
    return open;
}

TEST_F(FrameTest, TheReplyStatusDecides) {
    const std::string status5 = "<responsestatus><statuscode>5</statuscode></responsestatus>";
    const std::string deep = "<valueinfo>" + Opened(13600);
    const struct {
        const char* name;
        std::string reply;
        int result;
        int error;
    } cases[] = {
        {"device status", testsupport::CannedReply("HTTP/1.1 400 Bad Request", status5), 0, 5},
        {"no status", testsupport::CannedReply("HTTP/1.1 500 Internal", "<other/>"), 0, 0},
        {"status 1 without 200",
         testsupport::CannedReply("HTTP/1.1 404 Not Found",
                                  "<responsestatus><statuscode>1</statuscode></responsestatus>"),
         1, kUntouched},
        {"empty 200", testsupport::CannedReply("HTTP/1.1 200 OK", ""), 1, kUntouched},
        {"200 with a broken body",
         testsupport::CannedReply("HTTP/1.1 200 OK", "<valueinfo><value>1</valueinfo>"), 0,
         VYK_ERR_SEND},
        // Nested far deeper than any real reply: refused before it is parsed, on any stack.
        {"200 with a body nested 13,600 deep", testsupport::CannedReply("HTTP/1.1 200 OK", deep), 0,
         VYK_ERR_SEND},
        {"400 with a body nested 13,600 deep",
         testsupport::CannedReply("HTTP/1.1 400 Bad Request", deep), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own server, whose address then goes into both the handle and the
        // login data.
        testsupport::CannedServer peer(HostIp("127.0.0.3"), {c.reply});
        VYK_DestroyHandle();
        handle = VYK_CreateHandle(peer.Address(), peer.Port(), kUser, kPassword);
        // The login data is stored directly instead of through VYK_Login, so no login request
        // reaches the server and the count of requests below is the frame's alone.
        CAucManager::Instance()->SetAucInfo(peer.Address(), peer.Port(),
                                            "<contentroot><authenticationinfo type=\"7.0\"/>"
                                            "</contentroot>");
        TestRecord record{};
        // None of the successful replies carries a value, so an empty text afterwards proves that
        // the record was cleared on success too. Failed cases make no statement about the record.
        std::strcpy(record.value, "before");
        int error = kUntouched;
        // A frame returns 0 or 1, so a -1 that remains shows that the thread never ran it.
        int result = -1;
        OnSmallStack([&] {
            result = RunFrame(Row(FrameBody::kFeature, CMemeryManager::kLargeClass), &handle,
                              &record, &error);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(error, c.error);
        if (c.result == 1) {
            EXPECT_STREQ(record.value, "");
        }
        // Exactly one request also means that a refused or broken reply is not answered by a
        // second try.
        EXPECT_EQ(peer.Requests().size(), 1u);
    }
}

// Without a handle only bodies that do not start from a login can be built.
TEST_F(FrameTest, WithoutAHandleOnlyBodiesWithoutTheLoginGoOut) {
    const uint32_t ip = HostIp("127.0.0.2");
    // The new root holds the feature directly, with no login element before it, which is why this
    // body can be built without a handle.
    const std::string body =
        "<contentroot>\n\t<video>\n\t\t<value>7</value>\n\t</video>\n</contentroot>\n\n";
    const struct {
        FrameBody body;
        std::string sent;  // empty: nothing sent, 8
    } cases[] = {
        {FrameBody::kNone, Head("GET", "//zuvapi//test//value", 0)},
        {FrameBody::kNewRoot, Head("POST", "//zuvapi//test//value", body.size()) + body},
        {FrameBody::kAuthOnly, ""},
        {FrameBody::kAuthAny, ""},
        {FrameBody::kFeature, ""},
        {FrameBody::kBare, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.body));
        TFrameRow row = Row(c.body);
        row.method = c.body == FrameBody::kNone ? "GET" : "POST";
        // Row leaves the request null for kNone and kAuthOnly; setting it here shows that a GET
        // ignores the table and that kAuthOnly still fails for lack of a login.
        row.request = &kNumberRecord;
        TestRecord record{7, {}};
        int error = kUntouched;
        camera->ClearJournal();
        const int result = RunFrameTo(row, ip, camera->Port(), &record, &error);
        const auto journal = camera->Journal();
        EXPECT_EQ(journal.empty() ? std::string() : journal.back(), c.sent);
        EXPECT_EQ(result, c.sent.empty() ? 0 : 1);
        EXPECT_EQ(error, c.sent.empty() ? VYK_ERR_BUILD : kUntouched);
        // 3 is the slot class that Row uses by default, so this looks at the slots these rows
        // took.
        ExpectAllFree(3);
    }
}
