// The camera model's storage and snapshot families: sets that do not suit the camera are refused
// without a change; a disk list set replaces the camera's; a format starts at progress 0; the
// snapshot speeds sent as snapspid are read back as snapspeed.
#include <gtest/gtest.h>

#include <string>

#include "devsim/camera_model.h"
#include "model_requests.h"

namespace {

using devsim::ModelReply;

using modeltest::Body;

// The serial number goes in as given, so a case can pass a word where the camera wants a number.
// The extra text lands after the six fields but still inside the disk element, which is how a case
// gives a disk a seventh field.
std::string Disk(const std::string& sn, const std::string& extra = "") {
    return "<disk><sn>" + sn +
           "</sn><diskcapacity>10</diskcapacity><risidual>5</risidual><state>normal</state>"
           "<type>SD</type><attribute>rw</attribute>" +
           extra + "</disk>";
}

// The count is a separate argument and is not checked against the list, so a case can make the two
// disagree: Manager("2", Disk("1")) announces two disks and holds one.
std::string Manager(const std::string& size, const std::string& disks) {
    return Body("storagemanagerinfo",
                "<fullmode>stop</fullmode><disks size=\"" + size + "\">" + disks + "</disks>");
}

class ModelStorageTest : public modeltest::ModelFamilyTest {
protected:
    ModelReply Post(const std::string& target, const std::string& body) {
        return Ask("POST", target, body);
    }
    // With an empty body, Request leaves out the Content-Length header.
    ModelReply Get(const std::string& target) { return Ask("GET", target, ""); }
};

}  // namespace

TEST_F(ModelStorageTest, UnsuitableSetsAreRefusedWithoutAChange) {
    // The rows aim at one rule at a time: the list's count, its items, the fields of a disk,
    // number fields, a single disk to format, the set's own name for the speed, and true or false
    // for a switch.
    const struct {
        const char* name;
        const char* target;
        std::string body;
    } cases[] = {
        {"a count that is not the list's", "//zuvapi//storage//manager", Manager("2", Disk("1"))},
        {"a disk without a field", "//zuvapi//storage//manager",
         Manager("1", "<disk><sn>1</sn></disk>")},
        {"a disk with another field", "//zuvapi//storage//manager",
         Manager("1", Disk("1", "<speed>1</speed>"))},
        {"a word for a serial number", "//zuvapi//storage//manager", Manager("1", Disk("one"))},
        {"another item in the list", "//zuvapi//storage//manager",
         Manager("1", Disk("1") + "<tape/>")},
        {"a word for the disk to format", "//zuvapi//storage//format",
         Body("storageformatinfo", "<disksn>two</disksn>")},
        {"a format naming two disks", "//zuvapi//storage//format",
         Body("storageformatinfo", "<disksn>1</disksn><disksn>2</disksn>")},
        {"a word for the timed speed", "//zuvapi//storage//snappictime",
         Body("snappiccfginfo",
              "<enable>true</enable><snaptype>time</snaptype>"
              "<snapspid>fast</snapspid><snapnum>1</snapnum>")},
        {"the timed speed under its read name", "//zuvapi//storage//snappictime",
         Body("snappiccfginfo",
              "<enable>true</enable><snaptype>time</snaptype>"
              "<snapspeed>5</snapspeed><snapnum>1</snapnum>")},
        {"a word for the event switch", "//zuvapi//storage//snappicevent",
         Body("snappiceventinfo",
              "<enabletimesnap>yes</enabletimesnap><snapspid>1</snapspid>"
              "<eventsnapnum>1</eventsnapnum>")},
    };
    // The answers before the posts are the yardstick, so the test does not depend on what a new
    // model holds by default.
    const std::string manager = Get("//zuvapi//storage//manager").body;
    const std::string time = Get("//zuvapi//storage//snappictime").body;
    const std::string event = Get("//zuvapi//storage//snappicevent").body;
    // The format posts are checked through the model's stored value, because a format that had
    // started would turn isformating to true.
    const std::string progress = model.Value("formatstateinfo", "isformating");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter is read again for each case, so one post has to add exactly one rejection
        // and a miscount does not spill into the next case.
        const size_t rejected = model.Rejected();
        const ModelReply reply = Post(c.target, c.body);
        EXPECT_EQ(reply.status, "400 Bad Request");
        EXPECT_EQ(model.Rejected(), rejected + 1);
    }
    // These comparisons come after the whole table, so a difference here says that some case
    // changed the model, but not which one.
    EXPECT_EQ(Get("//zuvapi//storage//manager").body, manager);
    EXPECT_EQ(Get("//zuvapi//storage//snappictime").body, time);
    EXPECT_EQ(Get("//zuvapi//storage//snappicevent").body, event);
    EXPECT_EQ(model.Value("formatstateinfo", "isformating"), progress);
}

TEST_F(ModelStorageTest, SetsChangeWhatTheGetsAnswer) {
    // The later steps build on this disk: serial number 9 is the one the format below names.
    ASSERT_EQ(Post("//zuvapi//storage//manager", Manager("1", Disk("9"))).status, "200 OK");
    // The whole text is compared, so the order of the elements counts too. The answer adds the opt
    // list of choices to fullmode, which the set did not carry, and has no contentroot around it.
    EXPECT_EQ(Get("//zuvapi//storage//manager").body,
              "<storagemanagerinfo><fullmode opt=\"overwrite,stop\">stop</fullmode>"
              "<disks size=\"1\"><disk><sn>9</sn><diskcapacity>10</diskcapacity>"
              "<risidual>5</risidual><state>normal</state><type>SD</type>"
              "<attribute>rw</attribute></disk></disks></storagemanagerinfo>");

    ASSERT_EQ(
        Post("//zuvapi//storage//format", Body("storageformatinfo", "<disksn>9</disksn>")).status,
        "200 OK");
    EXPECT_EQ(model.Value("storageformatinfo", "disksn"), "9");
    // Written out by hand because Body puts in a feature element every time, and this request
    // carries the login part alone.
    const std::string auth =
        "<contentroot><authenticationinfo type=\"7.0\"><username>admin</username>"
        "</authenticationinfo></contentroot>";
    // The progress is still 0 because nothing has moved the format on since it was accepted;
    // isformating is now true.
    EXPECT_EQ(Post("//zuvapi//storage//formatstatus", auth).body,
              "<formatstateinfo><isformating>true</isformating><progress>0</progress>"
              "</formatstateinfo>");

    ASSERT_EQ(Post("//zuvapi//storage//snappicevent",
                   Body("snappiceventinfo",
                        "<enabletimesnap>false</enabletimesnap>"
                        "<snapspid>7</snapspid><eventsnapnum>2</eventsnapnum>"))
                  .status,
              "200 OK");
    // Two fields come back under other names than they were sent: enabletimesnap as enable and
    // snapspid as snapspeed, with 7 kept as the value.
    EXPECT_EQ(Get("//zuvapi//storage//snappicevent").body,
              "<snappiceventinfo><enable>false</enable><snapspeed>7</snapspeed>"
              "<eventsnapnum>2</eventsnapnum></snappiceventinfo>");
}
