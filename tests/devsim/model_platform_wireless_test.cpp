// The camera model's platform and wireless paths refuse what a camera would not take (a
// GB28181 owner outside CDATA, a channel list whose size lies, a mobile-network user name, a
// position that is no whole number of millionths) and keep what they take as the camera does.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "devsim/camera_model.h"

namespace {

using devsim::CameraModel;

// The leading blank parts the attributes from the feature name that Set() writes before them.
constexpr char kPlain[] = " version=\"1.0\" xmlns=\"http://www.vopkit.org/ver10/XMLSchema\"";

// The children of a feature element in order, some replaced.
using Children = std::map<std::string, std::string>;
// Walks `names`, so they alone decide the order and which elements appear; a key in either map
// that is not among them is ignored. An entry in `replaced` wins over one in `texts` and is copied
// as it stands, tags included, so {"owner", ""} drops the element. A name found in neither map
// becomes an empty element, such as <netid></netid>.
std::string Join(const char* const* names, size_t count, const Children& replaced,
                 const Children& texts) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        const std::string name = names[i];
        const auto r = replaced.find(name);
        if (r != replaced.end()) {
            out += r->second;  // the whole element, or nothing
            continue;
        }
        const auto t = texts.find(name);
        out += "<" + name + ">" + (t != texts.end() ? t->second : "") + "</" + name + ">";
    }
    return out;
}

// Kept as an array because the order of the elements matters here, and a std::map would sort them
// by name.
constexpr const char* kGbChildren[] = {
    "enable",   "localport", "netid",     "devname",      "platid",    "plataddrv4", "plataddrv6",
    "platport", "encchns",   "username",  "userpassword", "alarmchns", "relettime",  "heartbeat",
    "owner",    "civilcode", "policergn", "setupaddress", "expand"};
// Texts for the children that need one; names left out here, such as devname, go out empty. The
// owner and the setup address are wrapped in CDATA, since an owner sent without it is refused.
const Children kGbTexts = {
    {"enable", "true"},
    {"localport", "5060"},
    {"platport", "5060"},
    {"relettime", "60"},
    {"heartbeat", "30"},
    {"plataddrv4", "192.0.2.1"},
    {"owner", "<![CDATA[o]]>"},
    {"setupaddress", "<![CDATA[s]]>"},
    {"encchns", ""},
    {"alarmchns", ""},
};
// The size attribute agrees with the one chn inside. The cases break that agreement, or leave out
// an item's streamtype.
constexpr char kGbEnc[] =
    "<encchns size=\"1\"><chn><index>1</index><id>E</id><name>n</name><streamtype>0</streamtype>"
    "</chn></encchns>";
// A list of size 0 holds plain text in place of items, and the model takes it as empty.
constexpr char kGbAlarm[] = "<alarmchns size=\"0\">information</alarmchns>";

constexpr const char* kProbeChildren[] = {
    "enable",   "reportplatform", "macenable", "signalenable", "timenable", "provincecode",
    "citycode", "areacode",       "address",   "longitude",    "latitude"};
// The codes and the address are left out and so go out as empty elements. Both positions are 0, a
// valid count of millionths, so a test can replace one and leave the other acceptable.
const Children kProbeTexts = {
    {"enable", "true"},       {"reportplatform", "false"}, {"macenable", "true"},
    {"signalenable", "true"}, {"timenable", "true"},       {"longitude", "0"},
    {"latitude", "0"},
};

// Set() builds the whole request by hand and gives it to the model without a socket. A test that
// needs the camera's starting values again between its cases has to call model.Reset(), because
// one model serves the whole test.
class ModelPlatformWireless : public ::testing::Test {
protected:
    // Posts the feature element with the children; whether the camera took it.
    bool Set(const std::string& path, const std::string& feature, const std::string& children) {
        const std::string body =
            "<contentroot><authenticationinfo type=\"7.0\"><username>admin</username>"
            "</authenticationinfo><" +
            feature + kPlain + ">" + children + "</" + feature + "></contentroot>";
        const std::string head = "POST " + path + " HTTP/1.1\r\nHost:www.vopkit.org\r\n" +
                                 "Content-Length: " + std::to_string(body.size()) + "\r\n";
        const auto reply = model.Answer(head, body, [](std::string_view) { return true; });
        // A missing reply fails the test here, so a path that is not served cannot pass for an
        // expected refusal. It is an EXPECT because ASSERT macros cannot be used in a function
        // that returns a value, so the next line still has to guard against an empty reply.
        EXPECT_TRUE(reply.has_value());
        return reply && reply->status == "200 OK";
    }

    CameraModel model;
};

}  // namespace

// Each case changes one thing in a request that is otherwise taken, then looks at the owner to
// tell whether the model changed. A set after the cases checks that the lists themselves were
// stored.
TEST_F(ModelPlatformWireless, Gb28181TakesCDataAndListsThatCountTheirItems) {
    const std::string path = "//zuvapi//network//1//gb28181//";
    const struct {
        const char* name;
        Children replaced;
        bool taken;
    } cases[] = {
        {"as sent", {{"encchns", kGbEnc}, {"alarmchns", kGbAlarm}}, true},
        {"an owner outside CDATA", {{"owner", "<owner>o</owner>"}}, false},
        {"an owner missing", {{"owner", ""}}, false},
        {"a size beyond the items",
         {{"encchns",
           "<encchns size=\"2\"><chn><index>1</index><id/><name/>"
           "<streamtype>0</streamtype></chn></encchns>"}},
         false},
        {"an item without its stream type",
         {{"encchns", "<encchns size=\"1\"><chn><index>1</index><id/><name/></chn></encchns>"}},
         false},
        {"an IPv6 address", {{"plataddrv6", "<plataddrv6>::1</plataddrv6>"}}, false},
        {"a word for the address", {{"plataddrv4", "<plataddrv4>host</plataddrv4>"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both lists need a size attribute, which the plain texts in kGbTexts cannot give, so
        // every case starts from two empty lists written as whole elements.
        Children replaced = {{"encchns", "<encchns size=\"0\"/>"}, {"alarmchns", kGbAlarm}};
        for (const auto& [name, element] : c.replaced) {
            // Assigns rather than inserts, because a case may bring its own encchns or alarmchns,
            // and insert would keep the empty one already there.
            replaced[name] = element;
        }
        // The first case is taken and stores the owner "o". Without a reset the refused cases
        // after it would find that value and not the starting "Owner".
        model.Reset();
        EXPECT_EQ(
            Set(path, "gb28181info", Join(kGbChildren, std::size(kGbChildren), replaced, kGbTexts)),
            c.taken)
            << model.LastProblem();
        // The stored owner is the bare text: <![CDATA[o]]> is kept as "o". After a refusal the
        // starting value must still be there.
        EXPECT_EQ(model.Value("gb28181info", "owner"), c.taken ? "o" : "Owner");
    }
    // The lists sent replace the camera's.
    model.Reset();
    ASSERT_TRUE(Set(path, "gb28181info",
                    Join(kGbChildren, std::size(kGbChildren),
                         {{"encchns", kGbEnc}, {"alarmchns", kGbAlarm}}, kGbTexts)));
    EXPECT_EQ(model.Value("gb28181info", "encchns/chn#1/id"), "E");
    // "@size" names the attribute of the list element, not a child.
    EXPECT_EQ(model.Value("gb28181info", "alarmchns/@size"), "0");
    // An item that does not exist reads as an empty string, so the alarm list now has no first
    // channel.
    EXPECT_EQ(model.Value("gb28181info", "alarmchns/chn#1/id"), "");
}

TEST_F(ModelPlatformWireless, SetsRefuseWhatTheCameraDoesNotTake) {
    // Holds no username, because a set that carries one is refused; the second case appends it to
    // this same text.
    const std::string mobile =
        "<enable>true</enable><usedefaultapn>true</usedefaultapn><apn/><num/><password/>"
        "<carrieroperator/><authentication/><networksystem/><networkstatus/><sigstatus/><imei/>"
        "<ipaddress/><subnetmask/><defaultgateway/><dns1/><dns2/><simcard/>";
    // Leaves out addresstype so that each case can put its own in front: "ip" is taken and "1" is
    // not.
    const std::string pelk =
        "<enabled>true</enabled><url/><ipaddrv4>192.0.2.1</ipaddrv4><ipport>1</ipport>"
        "<sendnatpac>false</sendnatpac><selfnetwork>false</selfnetwork><uuid/><netpassword/>";
    // Leaves out ipaddrv6, which makes the set refused once the last case appends it.
    const std::string dpss =
        "<enable>true</enable><ipaddrv4>192.0.2.1</ipaddrv4><ipport>1</ipport><uuid/>";
    const struct {
        const char* name;
        const char* path;
        const char* feature;
        std::string children;
        bool taken;
    } cases[] = {
        {"mobile", "//zuvapi//network//1//mobilenetwork", "mobilenetworkinfo", mobile, true},
        {"mobile with a user name", "//zuvapi//network//1//mobilenetwork", "mobilenetworkinfo",
         mobile + "<username>u</username>", false},
        {"pelk by ip", "//zuvapi//network//1//tulopelk", "tulopelkinfo",
         "<addresstype>ip</addresstype>" + pelk, true},
        {"pelk by a number", "//zuvapi//network//1//tulopelk", "tulopelkinfo",
         "<addresstype>1</addresstype>" + pelk, false},
        {"dpss", "//zuvapi//network//1//dpss", "dpssinfo", dpss, true},
        {"dpss with an IPv6 address", "//zuvapi//network//1//dpss", "dpssinfo",
         dpss + "<ipaddrv6>::1</ipaddrv6>", false},
    };
    // No reset between cases: what a taken set stored is still there when the next one runs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Set(c.path, c.feature, c.children), c.taken) << model.LastProblem();
    }
    // The mobile set that was taken had no username and the one that had it was refused, so the
    // starting value stands: a missing user name does not blank the stored one.
    EXPECT_EQ(model.Value("mobilenetworkinfo", "username"), "card");
}

// The sent number is divided by 1,000,000 and stored without trailing zeros: -120500000 becomes
// "-120.5" and 1 becomes "0.000001". The largest value taken is 2147483647, the top of a signed
// 32-bit integer, and one more is refused. A decimal point, an empty text and a lone minus sign
// are refused as well.
TEST_F(ModelPlatformWireless, ProbePositionsArriveInMillionthsAndAreKeptInDegrees) {
    const struct {
        const char* sent;
        const char* kept;  // nullptr: refused
    } cases[] = {
        {"120000000", "120"},
        {"-120500000", "-120.5"},
        {"1", "0.000001"},
        {"2147483647", "2147.483647"},
        {"0", "0"},
        {"120.5", nullptr},
        {"2147483648", nullptr},
        {"", nullptr},
        {"-", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        // Brings the longitude back to its starting "120", which the refused cases expect to find.
        model.Reset();
        // Just the longitude is replaced; the other children stay acceptable, so a refusal can be
        // put down to it.
        const bool taken =
            Set("//zuvapi//network//1//wifiprobe", "wifiprobeinfo",
                Join(kProbeChildren, std::size(kProbeChildren),
                     {{"longitude", std::string("<longitude>") + c.sent + "</longitude>"}},
                     kProbeTexts));
        EXPECT_EQ(taken, c.kept != nullptr) << model.LastProblem();
        EXPECT_EQ(model.Value("wifiprobeinfo", "longitude"), c.kept != nullptr ? c.kept : "120");
    }
}
