// The platform-access exports through the loaded library against the simulated camera: what is
// set is read back, and hostile replies end in an error code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "vopkit/vykerror.h"
#include "vopkit/vykplatform.h"

using e2etest::ConstRecordFn;
using e2etest::FirstDifference;
using e2etest::GuardedBytes;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::RecordFn;
using e2etest::TextOf;

namespace {

using GetGbFn = int (*)(int*, const char*, TGB28181Info*, int, TGB28181EncChn*, int*,
                        TGB28181AlarmChn*, int*, char*, int, int*);
using SetGbFn = int (*)(int*, const char*, const TGB28181Info*, int, const TGB28181EncChn*, int,
                        const TGB28181AlarmChn*, int, int*);

// The path as the GB28181 get asks for it, with its final slash. Faults and fixed replies are both
// set under this text, so it has to match exactly.
constexpr char kGbPath[] = "/zuvapi/network/1/gb28181/";

class E2ePlatform : public e2etest::E2eRecords {
protected:
    // The GB28181 get into guarded arrays of VYK_GB28181_MAX_CHANNELS items.
    struct GbRead {
        // Each output has its own guarded buffer, so an overrun of one list is noticed and does
        // not land in the next.
        GuardedBytes info{sizeof(TGB28181Info)};
        GuardedBytes enc{VYK_GB28181_MAX_CHANNELS * sizeof(TGB28181EncChn)};
        GuardedBytes alarm{VYK_GB28181_MAX_CHANNELS * sizeof(TGB28181AlarmChn)};
        GuardedBytes capability{VYK_GB28181_CAPABILITY_BYTES};
        // Starts at -1, which the get does not store even for a negative count in the reply. A
        // value of -1 afterwards therefore means that the count was not written.
        int encCount = -1;
        int alarmCount = -1;
        int result = 0;
        int error = kUntouched;

        // This and the two views below point into the buffers and copy nothing, so they hold only
        // while this GbRead lives and is not assigned again.
        const TGB28181Info& Info() const {
            return *reinterpret_cast<const TGB28181Info*>(info.data());
        }
        const TGB28181EncChn* Enc() const {
            return reinterpret_cast<const TGB28181EncChn*>(enc.data());
        }
        const TGB28181AlarmChn* Alarm() const {
            return reinterpret_cast<const TGB28181AlarmChn*>(alarm.data());
        }
        std::string Capability() const {
            // The search for the terminator stops at the end of the buffer, so a text without one
            // does not lead the read beyond it.
            return std::string(reinterpret_cast<const char*>(capability.data()),
                               strnlen(reinterpret_cast<const char*>(capability.data()),
                                       VYK_GB28181_CAPABILITY_BYTES));
        }
        bool GuardsKept() const {
            // Covers all four buffers, so a test needs one check after a get.
            return info.GuardsKept() && enc.GuardsKept() && alarm.GuardsKept() &&
                   capability.GuardsKept();
        }
    };

    GbRead ReadGb() {
        GbRead r;
        const auto fn = Sym<GetGbFn>("VYK_GetGB28181");
        // The counts are outputs here and go in as -1, so the export is not told how long the
        // arrays are. They must have VYK_GB28181_MAX_CHANNELS items, the number at which it stops.
        r.result = fn(&handle, "", static_cast<TGB28181Info*>(r.info.get()), sizeof(TGB28181Info),
                      static_cast<TGB28181EncChn*>(r.enc.get()), &r.encCount,
                      static_cast<TGB28181AlarmChn*>(r.alarm.get()), &r.alarmCount,
                      static_cast<char*>(r.capability.get()), 0, &r.error);
        return r;
    }
};

// Three records that together set the flags, both address types, the highest port and texts of
// full length.
std::vector<TPelkInfo> PelkRecords() {
    std::vector<TPelkInfo> records(3);
    records[0].enabled = 1;
    records[0].addresstype = 0;
    records[0].ipport = 7001;
    records[0].ipaddrv4 = 0xC000020A;
    PutText(records[0].uuid, "PELK-1");
    records[1].sendnatpac = 1;
    records[1].selfnetwork = 1;
    records[1].addresstype = 1;
    records[1].ipport = 65535;
    records[1].ipaddrv4 = 0xFFFFFFFE;
    // The & and < would break the request if they were sent without escaping.
    PutText(records[1].url, "http://pelk.example/a?b=1&c=<2>");
    // Texts that fill their fields (the url as far as a reply carries it).
    records[2].enabled = 1;
    records[2].addresstype = 1;
    PutText(records[2].uuid, std::string(32, 'u'));
    PutText(records[2].netpassword, std::string(32, 'p'));
    PutText(records[2].url, std::string(63, 'w'));
    return records;
}

}  // namespace

TEST_F(E2ePlatform, PelkOnvifDpssPubsecAndAuthModeRoundTrip) {
    // The last argument turns the record that was set into the one expected back. An empty
    // function, as here, asks for exactly what was sent.
    ExpectRoundTrips("VYK_SetPelk", "VYK_GetPelk", PelkRecords(), [](TPelkInfo&) {});

    // The middle record stays cleared, so a set of empty values is tried between two filled ones.
    std::vector<TOnvifInfo> onvif(3);
    onvif[0].enabled = 1;
    PutText(onvif[0].url, "http://192.0.2.1/onvif/device_service");
    PutText(onvif[2].url, std::string(63, 'o'));
    ExpectRoundTrips("VYK_SetOnvif", "VYK_GetOnvif", onvif, [](TOnvifInfo&) {});

    std::vector<TDpssInfo> dpss(2);
    dpss[0].enable = 1;
    dpss[0].ipport = 9500;
    dpss[0].ipaddrv4 = 0x0A000001;
    PutText(dpss[0].uuid, std::string(34, 'd'));
    // A marker: if it were sent, the camera would return it in place of its own address.
    PutText(dpss[0].ipaddrv6, "not sent");
    // The IPv6 address is the camera's, whatever the record held.
    ExpectRoundTrips("VYK_SetDpss", "VYK_GetDpss", dpss,
                     [](TDpssInfo& want) { PutText(want.ipaddrv6, "2001:db8::11"); });

    std::vector<TPubsecInfo> pubsec(2);
    pubsec[0].enable = 1;
    PutText(pubsec[0].netid, std::string(32, 'n'));
    PutText(pubsec[0].username, "u & me");
    PutText(pubsec[0].password, "<pw>");
    PutText(pubsec[0].setupaddress, std::string(63, 's'));
    PutText(pubsec[0].civilcode, std::string(63, 'c'));
    // The address is a text in this record and not a number as in the two above, so it has to come
    // back character for character.
    PutText(pubsec[0].plataddr, "255.255.255.255");
    pubsec[0].ipport = 65535;
    pubsec[0].heartbeat = 65535;
    PutText(pubsec[1].plataddr, "192.0.2.12");
    ExpectRoundTrips("VYK_SetPubsec", "VYK_GetPubsec", pubsec, [](TPubsecInfo&) {});

    // An array cannot be an element of a vector, so the plain text is wrapped in a struct, which
    // has the same bytes and can be handled like the other records.
    struct Mode {
        char text[VYK_AUTHMODE_BYTES];
    };
    // The third mode stays empty, which checks that an empty text replaces the longer one set
    // before it.
    std::vector<Mode> modes(3);
    PutText(modes[0].text, "basic");
    PutText(modes[1].text, std::string(7, 'm'));
    ExpectRoundTrips("VYK_SetAuthMode", "VYK_GetAuthMode", modes, [](Mode&) {});
}

TEST_F(E2ePlatform, PelkKeepsItsAddressTypeAsTheCameraNamesIt) {
    const auto getPelk = Sym<RecordFn<TPelkInfo>>("VYK_GetPelk");
    const auto setPelk = Sym<ConstRecordFn<TPelkInfo>>("VYK_SetPelk");
    // The word is read without regard to case, a number is taken as it is, and an empty text gives
    // 0. On the way back 0 becomes ip and the other values here url, so "URL" and "2" both return
    // as "url".
    const struct {
        const char* camera;  // the camera's addresstype
        uint8_t read;
        const char* after;  // the camera's addresstype once the record read is set again
    } cases[] = {
        {"url", 1, "url"}, {"URL", 1, "url"}, {"ip", 0, "ip"},
        {"2", 2, "url"},   {"0", 0, "ip"},    {"", 0, "ip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.camera);
        // Written straight into the model, as the setter sends just ip or url and could not
        // produce the other spellings.
        camera->Model().SetValue("tulopelkinfo", "addresstype", c.camera);
        TPelkInfo info;
        // Filled so that the check of reserved below means something: a 0 there shows that the get
        // clears the bytes it has no value for.
        std::memset(&info, 0x5A, sizeof(info));
        int error = kUntouched;
        ASSERT_EQ(getPelk(&handle, &info, 0, &error), 1);
        EXPECT_EQ(info.addresstype, c.read);
        EXPECT_EQ(info.reserved[0], 0);
        // The record goes back just as it was read, so the camera must accept every field the get
        // produced.
        ASSERT_EQ(setPelk(&handle, &info, 0, &error), 1) << camera->Model().LastProblem();
        EXPECT_EQ(camera->Model().Value("tulopelkinfo", "addresstype"), c.after);
    }
}

TEST_F(E2ePlatform, GB28181RoundTripsWithItsChannelLists) {
    const auto setGb = Sym<SetGbFn>("VYK_SetGB28181");
    // Each list is empty once while the other has an item, and the last row has texts of full
    // length. Its expand text has 1023 characters, the maxlen that the camera states in the
    // capability text.
    const struct {
        const char* name;
        int encCount;
        int alarmCount;
        std::string owner;
        std::string setupaddress;
        std::string expand;
    } cases[] = {
        {"one and none", 1, 0, "two words", "Gate 1", "x=1"},
        {"none and one", 0, 1, "", "a]]>b", ""},
        {"full texts", 6, 6, std::string(32, 'o'), std::string(32, 's'), std::string(1023, 'e')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TGB28181Info info{};
        info.enable = 1;
        info.localport = 5062;
        info.platport = 65535;
        info.relettime = 4294967295u;
        info.heartbeat = 30;
        info.plataddrv4 = 0xC0000215;
        PutText(info.platid, std::string(32, 'P'));
        PutText(info.netid, "34020000001320000009");
        PutText(info.owner, c.owner);
        PutText(info.civilcode, "a<b>&c");
        PutText(info.policergn, std::string(32, 'r'));
        PutText(info.setupaddress, c.setupaddress);
        PutText(info.expand, c.expand);
        PutText(info.devname, std::string(63, 'd'));
        PutText(info.username, "gbuser");
        PutText(info.userpassword, std::string(63, 'k'));
        // One item more than the count keeps data() from being null for an empty list and leaves a
        // cleared item behind the last one sent.
        std::vector<TGB28181EncChn> enc(static_cast<size_t>(c.encCount) + 1);
        for (int i = 0; i < c.encCount; ++i) {
            // Encoder channels count from 1 and alarm channels from 100, so an item that ended up
            // in the wrong list would show.
            enc[i].index = static_cast<uint32_t>(i + 1);
            enc[i].streamtype = static_cast<uint8_t>(i % 3);
            PutText(enc[i].id, "E" + std::to_string(i));
            // The first name has 32 characters, the others carry an & that has to be escaped.
            PutText(enc[i].name, i == 0 ? std::string(32, 'N') : "enc & " + std::to_string(i));
        }
        std::vector<TGB28181AlarmChn> alarm(static_cast<size_t>(c.alarmCount) + 1);
        for (int i = 0; i < c.alarmCount; ++i) {
            alarm[i].index = static_cast<uint32_t>(100 + i);
            PutText(alarm[i].id, std::string(32, 'A'));
            PutText(alarm[i].name, "alarm " + std::to_string(i));
        }
        int error = kUntouched;
        ASSERT_EQ(setGb(&handle, "", &info, 0, enc.data(), c.encCount, alarm.data(), c.alarmCount,
                        &error),
                  1)
            << error << " " << camera->Model().LastProblem();

        const GbRead r = ReadGb();
        ASSERT_EQ(r.result, 1) << r.error;
        EXPECT_TRUE(r.GuardsKept());
        // plataddrv6 goes out empty and comes back so.
        EXPECT_EQ(FirstDifference(&r.Info(), &info, offsetof(TGB28181Info, plataddrv6)), "");
        EXPECT_EQ(TextOf(r.Info().plataddrv6), "");
        // Compares 192 bytes from devname on as one block, three texts of 64 bytes, which relies
        // on these fields staying next to each other.
        EXPECT_EQ(FirstDifference(&r.Info().devname, &info.devname, 3 * 64), "");
        EXPECT_EQ(r.Capability(), "<expand maxlen=\"1023\" >");
        // The counts must be right before the comparisons below use them as lengths, so a mismatch
        // ends the test here.
        ASSERT_EQ(r.encCount, c.encCount);
        ASSERT_EQ(r.alarmCount, c.alarmCount);
        EXPECT_EQ(FirstDifference(r.Enc(), enc.data(), c.encCount * sizeof(TGB28181EncChn)), "");
        EXPECT_EQ(FirstDifference(r.Alarm(), alarm.data(), c.alarmCount * sizeof(TGB28181AlarmChn)),
                  "");
        // Items beyond the count are not touched.
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(r.Enc())[c.encCount * 71], '#');
    }
}

TEST_F(E2ePlatform, GB28181RepliesAreReadWithinTheArrays) {
    // Lists longer than the arrays stop at their capacity.
    camera->Model().SetFaults(kGbPath, {.itemCount = 100});
    GbRead r = ReadGb();
    ASSERT_EQ(r.result, 1) << r.error;
    EXPECT_TRUE(r.GuardsKept());
    EXPECT_EQ(r.encCount, VYK_GB28181_MAX_CHANNELS);
    EXPECT_EQ(r.alarmCount, VYK_GB28181_MAX_CHANNELS);
    // The last place holds a real id, so the list was read up to its capacity and not merely
    // counted so far.
    EXPECT_EQ(TextOf(r.Enc()[VYK_GB28181_MAX_CHANNELS - 1].id), "34020000001310000001");

    // The reply's count decides, not the number of items: 5 with one item stays 5, while -3, 0 or
    // no count gives 0 even with an item present. A count too large for 32 bits ends at the
    // capacity. In the last row the opening of the tag takes 11 characters, which leaves 500 of
    // the 2000 for the value, 511 in all.
    const struct {
        const char* name;
        std::string body;
        int encCount;
        int alarmCount;
        std::string owner;
        std::string capability;
        uint32_t firstIndex;  // of the first encoder channel, when the list has items
    } replies[] = {
        {"counts beyond the items",
         "<gb28181info><owner><![CDATA[o & p]]></owner><encchns size=\"5\"><chn><index>3</index>"
         "<streamtype>2</streamtype></chn></encchns><alarmchns count=\"99999999999\"/>"
         "<expand a=\"1\" b=\"x\">ex</expand></gb28181info>",
         5, VYK_GB28181_MAX_CHANNELS, "o & p", "<expand a=\"1\" b=\"x\" >", 3},
        {"negative and missing counts",
         "<gb28181info><owner>plain</owner><encchns size=\"-3\"><chn/></encchns>"
         "<alarmchns><chn/></alarmchns></gb28181info>",
         0, 0, "plain", "", 0},
        {"a size of 0 with items",
         "<gb28181info><encchns size=\"0\"><chn/></encchns></gb28181info>", 0, 0, "", "", 0},
        {"an attribute beyond the capability text",
         "<gb28181info><owner>" + std::string(100, 'w') + "</owner><expand v=\"" +
             std::string(2000, 'v') + "\"/></gb28181info>",
         0, 0, std::string(32, 'w'), "<expand v=\"" + std::string(511 - 11, 'v'), 0},
    };
    for (const auto& c : replies) {
        SCOPED_TRACE(c.name);
        // A fixed body takes the place of the model's reply, so the fault with 100 items set above
        // has no effect on these rows.
        camera->SetReply(kGbPath, c.body);
        r = ReadGb();
        ASSERT_EQ(r.result, 1) << r.error;
        EXPECT_TRUE(r.GuardsKept());
        EXPECT_EQ(r.encCount, c.encCount);
        EXPECT_EQ(r.alarmCount, c.alarmCount);
        EXPECT_EQ(TextOf(r.Info().owner), c.owner);
        EXPECT_EQ(r.Capability(), c.capability);
        if (c.encCount == 0) {
            // A count of 0 leaves the array alone.
            EXPECT_EQ(r.enc.data()[0], e2etest::kGuardByte);
        } else {
            // The one item is read, the others the count names are cleared.
            EXPECT_EQ(+r.Enc()[0].index, c.firstIndex);
            // Can be a plain 2, since one row alone has encoder channels and its item says 2.
            EXPECT_EQ(r.Enc()[0].streamtype, 2);
            const TGB28181EncChn zero{};
            // The buffer was filled with guard bytes, so zeros in the last counted item show that
            // the get cleared it.
            EXPECT_EQ(FirstDifference(&r.Enc()[c.encCount - 1], &zero, sizeof(zero)), "");
        }
    }

    // A reply without the block clears the record and touches nothing else.
    camera->SetReply(kGbPath, "<other/>");
    r = ReadGb();
    // A missing block is no failure: the get returns 1, and the counts still at -1 are the sign
    // that there was nothing to read.
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(r.encCount, -1);
    EXPECT_EQ(r.alarmCount, -1);
    EXPECT_EQ(r.capability.data()[0], '#');
    const TGB28181Info zero{};
    EXPECT_EQ(FirstDifference(&r.Info(), &zero, sizeof(zero)), "");
    // The fixed body has to go before the hostile replies, which come from the model and would
    // otherwise be hidden behind it.
    camera->ClearReplies();

    // The common hostile replies: an error code or a bounded record.
    camera->Model().ClearFaults();
    const auto getGb = Sym<GetGbFn>("VYK_GetGB28181");
    // These lists have the full capacity because the get is not told their length. They are plain
    // arrays: the record's size is what the shared check is given, and the lists have their guards
    // in the reads above.
    static TGB28181EncChn enc[VYK_GB28181_MAX_CHANNELS];
    static TGB28181AlarmChn alarm[VYK_GB28181_MAX_CHANNELS];
    static char capability[VYK_GB28181_CAPABILITY_BYTES];
    // The shared check calls a get with just a record and an error pointer. The wrapper fills in
    // the other arguments of the GB28181 get and starts both counts at 0 for each call.
    e2etest::ExpectHostileRepliesBounded(
        camera->Model(), {{"VYK_GetGB28181", kGbPath, sizeof(TGB28181Info), [&](void* rec, int* e) {
                               int encCount = 0;
                               int alarmCount = 0;
                               return getGb(&handle, "", static_cast<TGB28181Info*>(rec),
                                            sizeof(TGB28181Info), enc, &encCount, alarm,
                                            &alarmCount, capability, 0, e);
                           }}});
}

TEST_F(E2ePlatform, HostileRepliesGiveAnErrorOrABoundedRecord) {
    // For the first four the size follows from the record type. The authentication mode is a bare
    // text, so its element type is char and the length has to be given.
    e2etest::ExpectHostileRepliesBounded(
        camera->Model(),
        {
            Get<TPelkInfo>("VYK_GetPelk", "/zuvapi/network/1/tulopelk", "tulopelkinfo"),
            Get<TOnvifInfo>("VYK_GetOnvif", "/zuvapi/network/1/onvif", "onvifinfo"),
            Get<TDpssInfo>("VYK_GetDpss", "/zuvapi/network/1/dpss", "dpssinfo"),
            Get<TPubsecInfo>("VYK_GetPubsec", "/zuvapi/network/1/pubsec", "pubsecinfo"),
            Get<char>("VYK_GetAuthMode", "/zuvapi/network/1/authmode", "authmode",
                      VYK_AUTHMODE_BYTES),
        });
}
