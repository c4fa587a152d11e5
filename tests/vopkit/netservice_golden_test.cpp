// The exact requests of the network-service exports, written by hand from the request forms, and
// what their replies leave in records, capability texts and port-mapping arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "golden_fixture.h"
#include "network_golden.h"
#include "vopkit/vykerror.h"
#include "vopkit/vyknetservice.h"

using goldentest::Head;
using goldentest::kPlainForm;
using logintest::kUntouched;
using networkgolden::Line;
using networkgolden::Put;
using networkgolden::Text;

namespace {

// These paths serve both directions, except that the UPnP read uses its own literal with a
// trailing blank. The tests also use them to plant replies and faults in the camera.
constexpr char kDdnsPath[] = "//zuvapi//network//1//ddns";
constexpr char kPppoePath[] = "//zuvapi//network//1//pppoe";
constexpr char kQosPath[] = "//zuvapi//network//1//qos";
constexpr char kTSnmpPath[] = "//zuvapi//network//1//tulosnmp";
constexpr char k8021xPath[] = "//zuvapi//network//1//8021x";
constexpr char kUpnpPath[] = "//zuvapi//network//1//upnp";

class NetServiceGolden : public goldentest::GoldenTest {
protected:
    // The feature element with the given lines, in the plain form.
    static std::string Feature(const std::string& name, const std::string& lines) {
        // The form text follows the name directly inside the opening tag, so it has to bring its
        // own leading blank. Children are expected at two tabs, which is why the callers build
        // them with Line(2, ...).
        return "\t<" + name + kPlainForm + ">\n" + lines + "\t</" + name + ">\n";
    }
};

}  // namespace

// A read is a head with length 0 and nothing after it. The 0 passed behind most records does not
// keep the calls from succeeding.
TEST_F(NetServiceGolden, GetsSendTheirPathsWithoutBody) {
    LoggedIn();
    int error = kUntouched;
    TDdnsInfo ddns{};
    char caps[VYK_8021X_CAPS_BYTES];
    char state[VYK_DDNS_STATE_BYTES];
    TPppoeInfo pppoe{};
    TQosInfo qos{};
    TTSnmpInfo snmp{};
    T8021xInfo x{};
    TUpnpInfo upnp{};
    TUpnpPortMap items[2];
    // On a read this is the room in the item array, in bytes. With 46 bytes an item, two items
    // make 92.
    int bytes = sizeof(items);
    const struct {
        const char* path;
        std::function<int()> call;
    } cases[] = {
        {kDdnsPath, [&] { return VYK_GetDdns(&handle, &ddns, 0, caps, 0, &error); }},
        {"//zuvapi//network//1//ddns//state",
         [&] { return VYK_GetDdnsState(&handle, state, 0, &error); }},
        {kPppoePath, [&] { return VYK_GetPPPoE(&handle, &pppoe, 0, &error); }},
        {kQosPath, [&] { return VYK_GetQos(&handle, &qos, 0, &error); }},
        {kTSnmpPath, [&] { return VYK_GetTSnmp(&handle, &snmp, 0, &error); }},
        {k8021xPath, [&] { return VYK_Get8021x(&handle, &x, 0, caps, 0, &error); }},
        // The read path ends in a blank: two blanks stand before the protocol.
        {"//zuvapi//network//1//upnp ",
         [&] { return VYK_GetUPnP(&handle, &upnp, sizeof(upnp), items, 2, &bytes, &error); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(Sent([&] { EXPECT_EQ(c.call(), 1); }), Head("GET", c.path, 0));
    }
    // One check covers all the reads above, since nothing sets the variable back between them.
    EXPECT_EQ(error, kUntouched);
    // The request line is compared once more as a literal up to the first carriage return, so the
    // two blanks are visible here without relying on how Head joins its parts.
    const std::string upnpLine =
        Sent([&] { VYK_GetUPnP(&handle, &upnp, sizeof(upnp), items, 2, &bytes, &error); });
    EXPECT_EQ(upnpLine.substr(0, upnpLine.find('\r')), "GET //zuvapi//network//1//upnp  HTTP/1.1");

    // Without a record nothing is sent.
    const std::function<int()> nulls[] = {
        [&] { return VYK_GetDdns(&handle, nullptr, 0, caps, 0, &error); },
        [&] { return VYK_GetDdnsState(&handle, nullptr, 0, &error); },
        [&] { return VYK_GetPPPoE(&handle, nullptr, 0, &error); },
        [&] { return VYK_Get8021x(&handle, nullptr, 0, caps, 0, &error); },
        [&] { return VYK_GetUPnP(&handle, nullptr, 0, items, 2, &bytes, &error); },
    };
    // The error is reset before each call. Otherwise the VYK_ERR_BUILD of the previous call would
    // hide one that reports nothing.
    for (const auto& call : nulls) {
        error = kUntouched;
        EXPECT_EQ(Sent([&] { EXPECT_EQ(call(), 0); }), "");
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
}

// Each record is filled with values that are easy to get wrong on the wire: markup, a full field,
// an empty field, zero and the largest unsigned number.
TEST_F(NetServiceGolden, Sets) {
    LoggedIn();
    int error = kUntouched;

    TDdnsInfo ddns{};
    ddns.enabled = 1;
    Put(ddns.provider, "noip");
    Put(ddns.devurl, "cam.example.org");
    Put(ddns.username, "u&1");
    // With no room left for a terminator, the sender has to stop at the field's size instead of
    // searching for a zero byte.
    Put(ddns.password, std::string(65, 'p'));  // fills its field: sent whole
    TPppoeInfo pppoe{};
    pppoe.enabled = 0;
    // Addresses are numbers with the first octet in the highest byte: 0x0A000002 is sent as
    // 10.0.0.2. The password stays empty, and its element is expected all the same.
    pppoe.dynamicip = 0x0A000002;
    Put(pppoe.username, "dsl");
    // The last value is the largest 32-bit unsigned number. Printed as a signed one it would go
    // out as -1.
    TQosInfo qos{5, 46, 4294967295u};  // enabled 5 is true
    TTSnmpInfo snmp{};
    snmp.svrport = 162;
    // 0xC0, 0xA8, 0x01 and 0x64 are 192, 168, 1 and 100.
    snmp.svrip = 0xC0A80164;
    snmp.cpuvpt = 80;
    snmp.memeryvpt = 90;
    // Zero is a value like the others and must be sent as "0", not left out.
    snmp.lostvpt = 0;
    Put(snmp.devadress, "<hall>");
    T8021xInfo x{};
    x.enabled = 1;
    Put(x.protocoltype, "EAP-TLS");
    Put(x.eapolversion, "2");
    Put(x.username, "dot1x");
    Put(x.password, "secret");

    // The order of the elements is part of the comparison and need not follow the order in which
    // the records are filled: devurl goes before provider, and eapolversion before protocoltype.
    // The 802.1X element is called x8021info, as an XML name cannot begin with a digit.
    const struct {
        const char* path;
        std::function<int()> call;
        std::string feature;
    } cases[] = {
        {kDdnsPath, [&] { return VYK_SetDdns(&handle, &ddns, 0, &error); },
         Feature("ddnsinfo", Line(2, "enabled", "true") + Line(2, "devurl", "cam.example.org") +
                                 Line(2, "provider", "noip") + Line(2, "username", "u&amp;1") +
                                 Line(2, "password", std::string(65, 'p')))},
        {kPppoePath, [&] { return VYK_SetPPPoE(&handle, &pppoe, 0, &error); },
         Feature("pppoeinfo", Line(2, "enabled", "false") + Line(2, "dynamicip", "10.0.0.2") +
                                  Line(2, "username", "dsl") + Line(2, "password", ""))},
        {kQosPath, [&] { return VYK_SetQos(&handle, &qos, 0, &error); },
         Feature("qosinfo", Line(2, "enabled", "true") + Line(2, "videodscpvalue", "46") +
                                Line(2, "managerdscpvalue", "4294967295"))},
        {kTSnmpPath, [&] { return VYK_SetTSnmp(&handle, &snmp, 0, &error); },
         Feature("tulosnmpinfo", Line(2, "svrip", "192.168.1.100") + Line(2, "svrport", "162") +
                                     Line(2, "devadress", "&lt;hall&gt;") +
                                     Line(2, "cpuvpt", "80") + Line(2, "memeryvpt", "90") +
                                     Line(2, "lostvpt", "0"))},
        {k8021xPath, [&] { return VYK_Set8021x(&handle, &x, 0, &error); },
         Feature("x8021info", Line(2, "enabled", "true") + Line(2, "eapolversion", "2") +
                                  Line(2, "protocoltype", "EAP-TLS") +
                                  Line(2, "username", "dot1x") + Line(2, "password", "secret"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Post adds what surrounds the feature element, so a row states only its own part of the
        // document.
        EXPECT_EQ(Sent([&] { EXPECT_EQ(c.call(), 1); }), Post(c.path, c.feature));
        EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
    }

    const std::function<int()> nulls[] = {
        [&] { return VYK_SetDdns(&handle, nullptr, 0, &error); },
        [&] { return VYK_SetPPPoE(&handle, nullptr, 0, &error); },
        [&] { return VYK_SetQos(&handle, nullptr, 0, &error); },
        [&] { return VYK_SetTSnmp(&handle, nullptr, 0, &error); },
        [&] { return VYK_Set8021x(&handle, nullptr, 0, &error); },
    };
    // A null record is refused before anything is sent, in the same way as on the reads.
    for (const auto& call : nulls) {
        error = kUntouched;
        EXPECT_EQ(Sent([&] { EXPECT_EQ(call(), 0); }), "");
        EXPECT_EQ(error, VYK_ERR_BUILD);
    }
}

// A port-mapping list follows the settings in the same document. The test varies only its length
// and also checks the byte count handed back to the caller.
TEST_F(NetServiceGolden, SetUPnP) {
    LoggedIn();
    TUpnpInfo info{};
    info.enabled = 1;
    Put(info.name, "Gate");
    Put(info.portmapmode, "manual");
    TUpnpPortMap items[3] = {};
    const char* protocols[] = {"HTTP", "RTSP", "HTTPS"};
    for (int i = 0; i < 3; ++i) {
        // The middle item differs from its neighbours in enabled and mode, so a value taken from
        // the wrong item shows up in the comparison.
        items[i].enabled = static_cast<uint8_t>(i == 1 ? 0 : 1);
        Put(items[i].protocolname, protocols[i]);
        // The state is filled in on purpose although the expected text has no such element: a set
        // must skip it.
        Put(items[i].state, "never sent");
        Put(items[i].mode, i == 1 ? "UDP" : "TCP");
        items[i].port = static_cast<uint16_t>(8000 + i);
        items[i].ip = 0xC0A80100u + static_cast<uint32_t>(i);
    }
    // The blank after portmapmode is part of the expected tag. Trimming it here would break the
    // byte comparison.
    const std::string head =
        Line(2, "enabled", "true") + Line(2, "name", "Gate") + Line(2, "portmapmode ", "manual");
    // Builds the expected text of one item, with its fields one level deeper than the portmap tag.
    // Their order is that of the wire.
    const auto map = [&](int i) {
        return "\t\t\t<portmap>\n" + Line(4, "enabled", i == 1 ? "false" : "true") +
               Line(4, "protocolname", protocols[i]) + Line(4, "mode", i == 1 ? "UDP" : "TCP") +
               Line(4, "ip", "192.168.1." + std::to_string(i)) +
               Line(4, "port", std::to_string(8000 + i)) + "\t\t\t</portmap>\n";
    };
    // A count of zero or below still sends the list element, but with the fixed text "information"
    // in place of items, and reports 0 bytes. Otherwise the bytes reported are the count times 46,
    // so three items give 138.
    const struct {
        int count;
        std::string list;
        int bytes;
    } cases[] = {
        {0, Line(2, "portmaplist", "information"), 0},
        {-2, Line(2, "portmaplist", "information"), 0},
        {1, "\t\t<portmaplist>\n" + map(0) + "\t\t</portmaplist>\n", 46},
        {3, "\t\t<portmaplist>\n" + map(0) + map(1) + map(2) + "\t\t</portmaplist>\n", 138},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // Starting at -1 shows that the call really writes the count, even when it is 0.
        int bytes = -1;
        int error = kUntouched;
        EXPECT_EQ(Sent([&] {
                      EXPECT_EQ(VYK_SetUPnP(&handle, &info, 0, items, c.count, &bytes, &error), 1);
                  }),
                  Post(kUpnpPath, Feature("upnpinfo", head + c.list)));
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(error, kUntouched) << camera->Model().LastProblem();
    }

    // A refused call must leave the byte count alone, so the -1 has to survive.
    int bytes = -1;
    int error = kUntouched;
    EXPECT_EQ(
        Sent([&] { EXPECT_EQ(VYK_SetUPnP(&handle, nullptr, 0, items, 1, &bytes, &error), 0); }),
        "");
    EXPECT_EQ(error, VYK_ERR_BUILD);
    EXPECT_EQ(bytes, -1);
    // A count of 1 promises an item, so a null array is refused like a null record.
    error = kUntouched;
    EXPECT_EQ(
        Sent([&] { EXPECT_EQ(VYK_SetUPnP(&handle, &info, 0, nullptr, 1, &bytes, &error), 0); }),
        "");
    EXPECT_EQ(error, VYK_ERR_BUILD);
}

// Besides the record, these reads return the opening tags of certain elements as text, attributes
// included, from which a caller can see what the camera supports. A blank stands before the
// closing bracket even when a tag has no attributes.
TEST_F(NetServiceGolden, CapabilityTexts) {
    LoggedIn();
    // The texts follow a fixed order, protocoltype before eapolversion, whatever order the reply
    // has. In the last row the tag is cut at 511 characters: the opening up to the quote takes 13,
    // which leaves 498 of the 600 letters. The element's value is still read after the cut.
    const struct {
        const char* name;
        const char* path;
        std::string reply;
        bool ddns;
        std::string caps;
        std::string field;  // provider or protocoltype
    } cases[] = {
        {"provider with attributes", kDdnsPath,
         "<ddnsinfo><enabled>true</enabled><provider a=\"1\" b=\"x y\">noip</provider>"
         "</ddnsinfo>",
         true, "<provider a=\"1\" b=\"x y\" >", "noip"},
        {"provider without attributes", kDdnsPath,
         "<ddnsinfo><provider>dyndns</provider></ddnsinfo>", true, "<provider >", "dyndns"},
        {"no provider", kDdnsPath, "<ddnsinfo><enabled>true</enabled></ddnsinfo>", true, "", ""},
        {"both tags, protocol first", k8021xPath,
         "<x8021info><eapolversion min=\"1\" max=\"2\">2</eapolversion>"
         "<protocoltype range=\"EAP-MD5\">EAP-MD5</protocoltype></x8021info>",
         false, "<protocoltype range=\"EAP-MD5\" ><eapolversion min=\"1\" max=\"2\" >", "EAP-MD5"},
        {"only the version", k8021xPath, "<x8021info><eapolversion>1</eapolversion></x8021info>",
         false, "<eapolversion >", ""},
        {"a tag beyond the reader's limit", kDdnsPath,
         "<ddnsinfo><provider a=\"" + std::string(600, 'v') + "\">noip</provider></ddnsinfo>", true,
         "<provider a=\"" + std::string(511 - 13, 'v'), "noip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->SetReply(c.path, c.reply);
        // The eight spare bytes keep the check behind the terminator inside the array, and the '#'
        // filling makes any stray write visible.
        char caps[VYK_8021X_CAPS_BYTES + 8];
        std::memset(caps, '#', sizeof(caps));
        int error = kUntouched;
        std::string field;
        if (c.ddns) {
            TDdnsInfo info;
            // The record starts full of '#', so an empty password or provider proves that the call
            // cleared the fields the reply does not mention.
            std::memset(&info, '#', sizeof(info));
            ASSERT_EQ(VYK_GetDdns(&handle, &info, 0, caps, 0, &error), 1);
            field = Text(info.provider);
            EXPECT_EQ(Text(info.password), "");
        } else {
            T8021xInfo info;
            std::memset(&info, '#', sizeof(info));
            ASSERT_EQ(VYK_Get8021x(&handle, &info, 0, caps, 0, &error), 1);
            field = Text(info.protocoltype);
            EXPECT_EQ(Text(info.password), "");
        }
        EXPECT_EQ(field, c.field);
        EXPECT_EQ(std::string(caps), c.caps);
        // Nothing past the text's terminator is written.
        EXPECT_EQ(caps[c.caps.size() + 1], '#');
        EXPECT_EQ(error, kUntouched);
    }

    // A reply without the feature, or a failed call, leaves the buffer as it was.
    char caps[16];
    // This differs from the "no provider" row, where the feature is present and the buffer
    // receives an empty text. Here not even a terminator may be written.
    std::memset(caps, '#', sizeof(caps));
    TDdnsInfo info;
    int error = kUntouched;
    camera->SetReply(kDdnsPath, "<other/>");
    ASSERT_EQ(VYK_GetDdns(&handle, &info, 0, caps, 0, &error), 1);
    EXPECT_EQ(caps[0], '#');
    // The planted reply is removed first, so that the second call meets the fault. Its status 5
    // comes back unchanged as the error.
    camera->ClearReplies();
    camera->Model().SetFaults(kDdnsPath, {.errorStatus = 5});
    EXPECT_EQ(VYK_GetDdns(&handle, &info, 0, caps, 0, &error), 0);
    EXPECT_EQ(error, 5);
    EXPECT_EQ(caps[0], '#');
}

// The camera lists three mappings whatever room the caller has, so the call must limit what it
// writes by both the item count and the byte count.
TEST_F(NetServiceGolden, UPnPListsAreBoundedByTheCallersRoom) {
    LoggedIn();
    std::string reply =
        "<upnpinfo><enabled>true</enabled><name>cam</name>"
        "<portmapmode>auto</portmapmode><portmaplist>";
    // Item i carries its number in name, port and address, so array entry 0 must hold P1, port 1
    // and 10.0.0.1.
    for (int i = 1; i <= 3; ++i) {
        reply += "<portmap><enabled>true</enabled><protocolname>P" + std::to_string(i) +
                 "</protocolname><state>mapped</state><mode>TCP</mode><port>" + std::to_string(i) +
                 "</port><ip>10.0.0." + std::to_string(i) + "</ip></portmap>";
    }
    reply += "</portmaplist></upnpinfo>";
    // The room is the smaller of the item count and the whole items that fit into the bytes, and a
    // negative byte count gives none. Four items with 92 bytes leave room for two, and 66 bytes
    // hold only one whole item. At most three entries are then filled, as the reply has no more.
    const struct {
        const char* name;
        int count;
        int bytes;
        int filled;  // items read
        int room;    // items cleared or read
    } cases[] = {
        {"room for more", 5, 5 * 46, 3, 5},
        {"room for one", 1, 46, 1, 1},
        {"fewer bytes than items", 4, 2 * 46, 2, 2},
        {"bytes for a part of an item", 2, 46 + 20, 1, 1},
        {"no room", 0, 3 * 46, 0, 0},
        {"a negative byte count", 3, -1, 0, 0},
    };
    camera->SetReply(kUpnpPath, reply);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TUpnpInfo info;
        std::memset(&info, '#', sizeof(info));
        // Six entries are one more than the largest room in the table, so each row has at least
        // one entry that must stay untouched.
        TUpnpPortMap items[6];
        std::memset(items, '#', sizeof(items));
        int bytes = c.bytes;
        int error = kUntouched;
        ASSERT_EQ(VYK_GetUPnP(&handle, &info, 1000, items, c.count, &bytes, &error), 1);
        // The byte count is input only here: unlike the set, the read does not replace it with the
        // size of what it filled.
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(info.enabled, 1);
        EXPECT_EQ(Text(info.name), "cam");
        EXPECT_EQ(Text(info.portmapmode), "auto");
        // The array falls into three zones: entries read from the reply, entries within the room
        // that are cleared, and entries beyond it that keep their filling.
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            if (i < c.filled) {
                EXPECT_EQ(Text(items[i].protocolname), "P" + std::to_string(i + 1));
                EXPECT_EQ(Text(items[i].state), "mapped");
                // The unary plus turns the field into a temporary value. The macro takes its
                // arguments by reference, which does not work for a field of a packed record.
                EXPECT_EQ(+items[i].port, i + 1);
                EXPECT_EQ(+items[i].ip, 0x0A000000u + static_cast<uint32_t>(i + 1));
            } else if (i < c.room) {
                const TUpnpPortMap zero{};
                EXPECT_EQ(std::memcmp(&items[i], &zero, sizeof(zero)), 0);
            } else {
                EXPECT_EQ(items[i].enabled, '#');
                // The filling character '#' is 0x23, so four untouched bytes read as 0x23232323.
                EXPECT_EQ(+items[i].ip, 0x23232323u);
            }
        }
    }
}
