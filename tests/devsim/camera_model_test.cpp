// The camera's configuration model on a small family of its own: gets answer the section, sets
// merge into it, malformed requests are refused without a change, and each fault knob.
#include "devsim/camera_model.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using devsim::CameraModel;
using devsim::ModelBody;
using devsim::ModelFaults;
using devsim::ModelKind;
using devsim::ModelReply;

// A slash in a field's path nests elements, "@" names an attribute and "#1" or "#2" picks one of
// several items of the same name. So "list/@size" becomes the size attribute of list, and
// "list/item#2/nr" the nr inside the second item. kDefaultReply is this table written out in the
// same order, so the two must change together.
constexpr devsim::ModelField kProbe[] = {
    {"name", "cam"},
    {"count", "2", ModelKind::kNumber},
    {"on", "true", ModelKind::kBool},
    {"group/a", "1", ModelKind::kNumber},
    {"list/@size", "2", ModelKind::kCount},
    {"list/item#1/nr", "x"},
    {"list/item#2/nr", "y"},
};
constexpr devsim::ModelField kLed[] = {{"speed", "slow"}};
// Two sections let a test see that a set lands in the one its feature element belongs to.
constexpr devsim::ModelSection kSections[] = {{"probe", kProbe}, {"led", kLed}};

// A set without a Need child is refused, while a missing May child leaves the stored value alone.
// A child in neither group is refused as unknown.
constexpr devsim::ModelAccept kSetProbe[] = {devsim::Need("name"), devsim::May("count"),
                                             devsim::May("on"), devsim::May("group/a")};
constexpr devsim::ModelAccept kSetLed[] = {devsim::Need("speed")};

// Upper-cases the stored name, and refuses "bad".
bool Shout(devsim::ModelEntries& section, const devsim::ModelRequest&) {
    // The hook runs after the merge, so this is the name the request has just brought and not the
    // one stored before it.
    std::string name = devsim::EntryText(section, "name");
    if (name == "bad") {
        // Refusing here also drops the merged values: the model keeps the name it had before the
        // request.
        return false;
    }
    for (char& c : name) {
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF, which a plain char can hold.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    devsim::SetEntry(section, "name", name);
    return true;
}

// The first two sets share method and path, so only the feature element in the body, probe or
// ledprobe, decides between them. The body kind fixes which attributes that element must carry:
// kPlain for kFeature, kOwn for kOwnFeature and none for kBare. The get names its reply element,
// probeinfo; the sets have none and answer with a status document.
constexpr devsim::ModelPath kPaths[] = {
    {"GET", "//zuvapi//probe", ModelBody::kNone, nullptr, "probe", {}, "probeinfo"},
    {"POST", "//zuvapi//probe", ModelBody::kFeature, "probe", "probe", kSetProbe, nullptr},
    {"POST", "//zuvapi//probe", ModelBody::kOwnFeature, "ledprobe", "led", kSetLed, nullptr},
    {"POST", "/zuvapi/probe/shout", ModelBody::kBare, "probe", "probe", kSetProbe, nullptr, Shout},
};
constexpr devsim::ModelFamily kFamily{kSections, kPaths};
constexpr const devsim::ModelFamily* kFamilies[] = {&kFamily};

// Compared byte for byte, so it has no blanks or line breaks between elements.
constexpr char kDefaultReply[] =
    "<probeinfo><name>cam</name><count>2</count><on>true</on><group><a>1</a></group>"
    "<list size=\"2\"><item><nr>x</nr></item><item><nr>y</nr></item></list></probeinfo>";
constexpr char kPlain[] = " version=\"1.0\" xmlns=\"http://www.vopkit.org/ver10/XMLSchema\"";
// Differs from kPlain in the namespace and in the order of the attributes. A path that takes one
// form refuses the other.
constexpr char kOwn[] = " xmlns=\"http://www.vopkit.org/security/ver10/XMLSchema\" version=\"1.0\"";

// Builds only the header lines and leaves out the empty line that would end them; the body is
// handed to the model separately.
std::string Head(const std::string& method, const std::string& target, size_t length,
                 bool host = true) {
    std::string head = method + " " + target + " HTTP/1.1\r\n";
    if (host) {
        head += "Host:www.vopkit.org\r\n";
    }
    // An empty body gets no Content-Length header, so a plain get looks like one without a body.
    if (length > 0) {
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    return head;
}

// A login document with the feature element (name, attributes, children) after it.
std::string Body(const std::string& feature, const std::string& attributes,
                 const std::string& children) {
    // The attributes are pasted in as they are and must therefore begin with a blank, or be empty
    // for a bare element. The children are not escaped either, so callers write entities such as
    // &amp; themselves.
    return "<contentroot><authenticationinfo type=\"7.0\"><username>admin</username>"
           "</authenticationinfo><" +
           feature + attributes + ">" + children + "</" + feature + "></contentroot>";
}

std::string Status(uint32_t code) {
    return "<responsestatus><statuscode>" + std::to_string(code) + "</statuscode></responsestatus>";
}

class CameraModelTest : public ::testing::Test {
protected:
    ModelReply Ask(const std::string& method, const std::string& target, const std::string& body,
                   bool host = true) {
        const auto reply = model.Answer(Head(method, target, body.size(), host), body,
                                        [this](std::string_view) { return proofOk; });
        EXPECT_TRUE(reply.has_value());
        return reply.value_or(ModelReply{});
    }
    ModelReply Get() { return Ask("GET", "//zuvapi//probe", ""); }

    CameraModel model{kFamilies};
    bool proofOk = true;
};

TEST_F(CameraModelTest, GetsAnswerTheSectionAndSetsMergeIntoIt) {
    EXPECT_EQ(Get().body, kDefaultReply);
    // Calls the model directly because Ask expects a reply, and a path that no family serves gets
    // none.
    EXPECT_FALSE(model.Answer(Head("GET", "//zuvapi//other", 0), "", nullptr).has_value());

    // Leaves out "on" to show the merge: it must still be true afterwards. The entities are
    // decoded on the way in, so the stored name is "a & <b>", and the next get escapes them again.
    const ModelReply set = Ask("POST", "//zuvapi//probe",
                               Body("probe", kPlain,
                                    "<name>a &amp; &lt;b&gt;</name><count>7</count>"
                                    "<group><a>9</a></group>"));
    EXPECT_EQ(set.status, "200 OK") << model.LastProblem();
    EXPECT_EQ(set.body, Status(1));
    EXPECT_EQ(model.Value("probe", "name"), "a & <b>");
    const std::string reply = Get().body;
    EXPECT_NE(reply.find("<name>a &amp; &lt;b&gt;</name><count>7</count><on>true</on>"
                         "<group><a>9</a></group>"),
              std::string::npos)
        << reply;

    // The same method and path with another feature element writes another section.
    EXPECT_EQ(Ask("POST", "//zuvapi//probe", Body("ledprobe", kOwn, "<speed>fast</speed>")).status,
              "200 OK");
    EXPECT_EQ(model.Value("led", "speed"), "fast");

    // A set hook sees the merged values and may refuse them.
    EXPECT_EQ(Ask("POST", "/zuvapi/probe/shout", Body("probe", "", "<name>loud</name>")).status,
              "200 OK");
    EXPECT_EQ(model.Value("probe", "name"), "LOUD");
    // "bad" passes the form checks and reaches the hook, so this refusal is the hook's own. It
    // answers with the same status as a malformed request, and the earlier "LOUD" stays.
    EXPECT_EQ(Ask("POST", "/zuvapi/probe/shout", Body("probe", "", "<name>bad</name>")).body,
              Status(devsim::kMalformedStatus));
    EXPECT_EQ(model.Value("probe", "name"), "LOUD");

    // Undoes all the sets above at once: name, count and group/a are back at the values in kProbe.
    model.Reset();
    EXPECT_EQ(Get().body, kDefaultReply);
}

TEST_F(CameraModelTest, MalformedRequestsAreRefusedAndChangeNothing) {
    // Satisfies the one required child, so a case that includes it fails for the reason in its
    // name and not for a missing name.
    const std::string good = "<name>n</name>";
    // The single-slash path is recognised but refused, because its bytes differ from the table's;
    // a path unknown in either form would get no reply, and Ask would report that. The own form is
    // refused for probe even though the same path takes it for ledprobe, so the attributes are
    // checked against the chosen row and not just the path.
    const struct {
        const char* name;
        std::string method;
        std::string target;
        std::string body;
        bool host = true;
    } cases[] = {
        {"a method the path does not serve", "PUT", "//zuvapi//probe", ""},
        {"other path bytes", "GET", "/zuvapi/probe", ""},
        {"no Host header", "GET", "//zuvapi//probe", "", false},
        {"a body on a get", "GET", "//zuvapi//probe", Body("probe", kPlain, good)},
        {"no body on a set", "POST", "//zuvapi//probe", ""},
        {"not well-formed", "POST", "//zuvapi//probe", "<contentroot><a></contentroot>"},
        {"another document element", "POST", "//zuvapi//probe",
         "<probe" + std::string(kPlain) + ">" + good + "</probe>"},
        {"no authenticationinfo", "POST", "//zuvapi//probe",
         "<contentroot><probe" + std::string(kPlain) + ">" + good + "</probe></contentroot>"},
        {"no feature element", "POST", "//zuvapi//probe", Body("other", kPlain, good)},
        {"the own form on a plain path", "POST", "//zuvapi//probe", Body("probe", kOwn, good)},
        {"no attributes on a plain path", "POST", "//zuvapi//probe", Body("probe", "", good)},
        {"attributes on a bare path", "POST", "/zuvapi/probe/shout", Body("probe", kPlain, good)},
        {"an unknown child", "POST", "//zuvapi//probe", Body("probe", kPlain, good + "<x>1</x>")},
        {"a required child missing", "POST", "//zuvapi//probe",
         Body("probe", kPlain, "<count>1</count>")},
        {"a number that is none", "POST", "//zuvapi//probe",
         Body("probe", kPlain, good + "<count>1x</count>")},
        {"a negative number", "POST", "//zuvapi//probe",
         Body("probe", kPlain, good + "<count>-1</count>")},
        {"a truth value that is none", "POST", "//zuvapi//probe",
         Body("probe", kPlain, good + "<on>1</on>")},
        {"an element beside the feature", "POST", "//zuvapi//probe",
         "<contentroot><authenticationinfo/><probe" + std::string(kPlain) + ">" + good +
             "</probe><extra/></contentroot>"},
    };
    size_t rejected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelReply reply = Ask(c.method, c.target, c.body, c.host);
        EXPECT_EQ(reply.status, "400 Bad Request");
        EXPECT_EQ(reply.body, Status(devsim::kMalformedStatus));
        // Each refusal must raise the counter by exactly one, so a case that was accepted or
        // counted twice shows up here.
        EXPECT_EQ(model.Rejected(), ++rejected);
        EXPECT_FALSE(model.LastProblem().empty());
        // The sets that carry a name send "n", so a partial merge before the refusal would be
        // visible.
        EXPECT_EQ(model.Value("probe", "name"), "cam");
    }

    // A login document the camera does not accept: refused as a login is.
    proofOk = false;
    // The request is well formed, so the rejected proof is the only reason left, and it gets a
    // status code of its own.
    const ModelReply refused = Ask("POST", "//zuvapi//probe", Body("probe", kPlain, good));
    EXPECT_EQ(refused.body, Status(devsim::kLoginRefusedStatus));
    EXPECT_EQ(model.Value("probe", "name"), "cam");
}

TEST_F(CameraModelTest, FaultKnobsBendTheRepliesOfTheirPath) {
    // Omitting nr also drops the items that held nothing else, while size still says 2. Omitting
    // the reply element leaves a plain status document. Long texts touch text fields only, and the
    // number text replaces numbers and the size attribute without changing how many items are
    // written. An item count of 4 repeats the last item, giving x, y, y, y. The truncated body is
    // the first half, rounded down.
    const struct {
        const char* name;
        ModelFaults faults;
        std::string status;
        std::string body;
    } cases[] = {
        {"error status", {.errorStatus = 5}, "400 Bad Request", Status(5)},
        {"a missing element",
         {.omitElement = "nr"},
         "200 OK",
         "<probeinfo><name>cam</name><count>2</count><on>true</on><group><a>1</a></group>"
         "<list size=\"2\"></list></probeinfo>"},
        {"the reply element missing", {.omitElement = "probeinfo"}, "200 OK", Status(1)},
        {"over-long texts",
         {.longTexts = 3},
         "200 OK",
         "<probeinfo><name>LLL</name><count>2</count><on>true</on><group><a>1</a></group>"
         "<list size=\"2\"><item><nr>LLL</nr></item><item><nr>LLL</nr></item></list>"
         "</probeinfo>"},
        {"counts beyond capacity",
         {.itemCount = 4},
         "200 OK",
         "<probeinfo><name>cam</name><count>2</count><on>true</on><group><a>1</a></group>"
         "<list size=\"4\"><item><nr>x</nr></item><item><nr>y</nr></item><item><nr>y</nr>"
         "</item><item><nr>y</nr></item></list></probeinfo>"},
        {"numbers that are none",
         {.numberText = "-x1"},
         "200 OK",
         "<probeinfo><name>cam</name><count>-x1</count><on>true</on><group><a>-x1</a></group>"
         "<list size=\"-x1\"><item><nr>x</nr></item><item><nr>y</nr></item></list></probeinfo>"},
        {"a truncated body",
         {.truncated = true},
         "200 OK",
         std::string(kDefaultReply).substr(0, std::string(kDefaultReply).size() / 2)},
    };
    // Setting faults replaces the earlier ones completely; otherwise the nr left out by the second
    // case would be missing from the later bodies too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Named with single slashes: the knobs belong to the folded path.
        model.SetFaults("/zuvapi/probe", c.faults);
        const ModelReply reply = Get();
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
    }
    model.ClearFaults();
    EXPECT_EQ(Get().body, kDefaultReply);

    // A set refused by its error status leaves the model as it was.
    model.SetFaults("//zuvapi//probe", {.errorStatus = 3});
    EXPECT_EQ(Ask("POST", "//zuvapi//probe", Body("probe", kPlain, "<name>n</name>")).body,
              Status(3));
    EXPECT_EQ(model.Value("probe", "name"), "cam");
}

}  // namespace
