// The camera model's network families: TCP/IP and UPnP sets that do not suit the camera are
// refused without a change, a UPnP set replaces the port mappings, and the UPnP read path is
// told from the write path by its trailing blank.
#include <gtest/gtest.h>

#include <string>

#include "devsim/camera_model.h"
#include "model_requests.h"

namespace {

using devsim::ModelReply;

using modeltest::Body;

// Builds the IPv4 block with just the address type and the address open to change, so a case can
// spoil one of them while the rest stays the same.
std::string V4(const std::string& type, const std::string& ip) {
    return "<v4><ipaddress>" + ip +
           "</ipaddress><subnetmask>255.255.255.0</subnetmask><defaultgateway>10.0.0.1"
           "</defaultgateway><autodns>false</autodns><addresstype>" +
           type + "</addresstype><dnsserver1/><dnsserver2/><multicast/></v4>";
}

// `rest` lands after the mac element, which is where the IPv6 case puts its block.
std::string TcpIp(const std::string& v4, const std::string& rest = "") {
    return Body("tcpipinfo", v4 + "<mtu>1500</mtu><mac>m</mac>" + rest);
}

std::string Map(const std::string& children) {
    return "<portmap>" + children + "</portmap>";
}

// Carries no state element: the model supplies that itself, and a set that sends one is refused.
const std::string kGoodMap =
    Map("<enabled>true</enabled><protocolname>HTTP</protocolname><mode>TCP</mode>"
        "<ip>10.0.0.9</ip><port>8080</port>");

// The blank inside the portmapmode tags is part of the request as sent, yet the value is read back
// under the name without it. `list` may hold mappings or plain text, as the set with no mappings
// does.
std::string Upnp(const std::string& list) {
    return Body("upnpinfo",
                "<enabled>true</enabled><name>n</name><portmapmode >auto</portmapmode >"
                "<portmaplist>" +
                    list + "</portmaplist>");
}

class ModelNetworkTest : public modeltest::ModelFamilyTest {};

}  // namespace

TEST_F(ModelNetworkTest, UnsuitableSetsAreRefused) {
    const struct {
        const char* name;
        const char* path;
        std::string body;
    } cases[] = {
        {"an IPv6 block", "//zuvapi//network//1//tcpip",
         TcpIp(V4("static", "10.0.0.5"), "<v6><ipmode>auto</ipmode></v6>")},
        {"an address type no camera knows", "//zuvapi//network//1//tcpip",
         TcpIp(V4("dhcp", "10.0.0.5"))},
        {"an address that is not dotted", "//zuvapi//network//1//tcpip",
         TcpIp(V4("static", "10.0.0"))},
        {"a mapping with its state", "//zuvapi//network//1//upnp",
         Upnp(Map("<enabled>true</enabled><protocolname>HTTP</protocolname><state>x</state>"
                  "<mode>TCP</mode><ip>10.0.0.9</ip><port>8080</port>"))},
        {"a port beyond 16 bits", "//zuvapi//network//1//upnp",
         Upnp(Map("<enabled>true</enabled><protocolname>HTTP</protocolname><mode>TCP</mode>"
                  "<ip>10.0.0.9</ip><port>65536</port>"))},
        {"another element in the list", "//zuvapi//network//1//upnp", Upnp(kGoodMap + "<other/>")},
        {"an SNMP server that is not dotted", "//zuvapi//network//1//tulosnmp",
         Body("tulosnmpinfo",
              "<svrip>host</svrip><svrport>162</svrport><devadress/>"
              "<cpuvpt>1</cpuvpt><memeryvpt>1</memeryvpt><lostvpt>1</lostvpt>")},
    };
    // Counts along with the model: a new fixture starts at 0 and each case must add exactly one,
    // so a refusal that is not counted, or is counted twice, fails at its own case.
    size_t rejected = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Ask("POST", c.path, c.body).status, "400 Bad Request");
        EXPECT_EQ(model.Rejected(), ++rejected);
    }
    // The address the model starts with is still there, although the refused sets carried others.
    EXPECT_EQ(model.Value("tcpipinfo", "v4/ipaddress"), "192.168.1.20");
    // Items are numbered from 1. The second mapping the model starts with must outlive the refused
    // UPnP sets, which shows that the list is not cleared before the new one has been checked.
    EXPECT_EQ(model.Value("upnpinfo", "portmaplist/portmap#2/protocolname"), "RTSP");
}

// Sends one mapping over the model's starting list, reads it back whole, then empties the list.
// The reply has its own order: the set sends ip before port and no state, while the read gives
// state after protocolname and port before ip.
TEST_F(ModelNetworkTest, UpnpSetReplacesTheMappings) {
    ASSERT_EQ(Ask("POST", "//zuvapi//network//1//upnp", Upnp(kGoodMap)).status, "200 OK")
        << model.LastProblem();
    EXPECT_EQ(model.Value("upnpinfo", "portmapmode"), "auto");
    EXPECT_EQ(model.Value("upnpinfo", "portmaplist/portmap#1/port"), "8080");
    // The set did not send a state; the model fills in "mapped" for the mapping it took.
    EXPECT_EQ(model.Value("upnpinfo", "portmaplist/portmap#1/state"), "mapped");
    // A value that does not exist reads as an empty string, so this shows that the starting second
    // mapping (RTSP) is gone and was not merged with the new list.
    EXPECT_EQ(model.Value("upnpinfo", "portmaplist/portmap#2/protocolname"), "");

    // The read path carries its blank; without it the camera has no such read.
    EXPECT_EQ(Ask("GET", "//zuvapi//network//1//upnp ", "").body,
              "<upnpinfo><enabled>true</enabled><name>n</name><portmapmode>auto</portmapmode>"
              "<portmaplist><portmap><enabled>true</enabled><protocolname>HTTP</protocolname>"
              "<state>mapped</state><mode>TCP</mode><port>8080</port><ip>10.0.0.9</ip>"
              "</portmap></portmaplist></upnpinfo>");
    EXPECT_EQ(Ask("GET", "//zuvapi//network//1//upnp", "").status, "400 Bad Request");

    // An empty list, as a set without mappings sends it.
    ASSERT_EQ(Ask("POST", "//zuvapi//network//1//upnp", Upnp("information")).status, "200 OK");
    // The text "information" in place of mappings counts as no mappings, so the one set above is
    // gone too.
    EXPECT_EQ(model.Value("upnpinfo", "portmaplist/portmap#1/port"), "");
}
