// The network-service exports through the loaded library against the simulated camera: what is
// set is read back field by field, and hostile replies end in an error code or a bounded record.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "vopkit/vykerror.h"
#include "vopkit/vyknetservice.h"

using e2etest::BytesAre;
using e2etest::ConstRecordFn;
using e2etest::GuardedBytes;
using e2etest::kGuardByte;
using e2etest::kUntouched;
using e2etest::PutText;
using e2etest::RecordFn;
using e2etest::RecordOf;
using e2etest::TextOf;

namespace {

// For the gets that return a capability text beside the record: record and its size, then text and
// its size, then the error.
template <typename T>
using CapsGetFn = int (*)(int*, T*, int, char*, int, int*);
using UpnpGetFn = int (*)(int*, TUpnpInfo*, int, TUpnpPortMap*, int, int*, int*);
using UpnpSetFn = int (*)(int*, const TUpnpInfo*, int, const TUpnpPortMap*, int, int*, int*);

// Looks the exports up by name before each test and keeps them as typed pointers. Tests call them
// with the base fixture's handle and reach the simulated camera through its model, to read or
// change what it holds.
class E2eNetService : public e2etest::E2eCamera {
protected:
    void SetUp() override {
        E2eCamera::SetUp();
        // The compiler can't check a function found by name, so the type given here has to match
        // the export's real signature.
        getDdns = Sym<CapsGetFn<TDdnsInfo>>("VYK_GetDdns");
        setDdns = Sym<ConstRecordFn<TDdnsInfo>>("VYK_SetDdns");
        getDdnsState = Sym<RecordFn<char>>("VYK_GetDdnsState");
        getPppoe = Sym<RecordFn<TPppoeInfo>>("VYK_GetPPPoE");
        setPppoe = Sym<ConstRecordFn<TPppoeInfo>>("VYK_SetPPPoE");
        getQos = Sym<RecordFn<TQosInfo>>("VYK_GetQos");
        setQos = Sym<ConstRecordFn<TQosInfo>>("VYK_SetQos");
        getTSnmp = Sym<RecordFn<TTSnmpInfo>>("VYK_GetTSnmp");
        setTSnmp = Sym<ConstRecordFn<TTSnmpInfo>>("VYK_SetTSnmp");
        get8021x = Sym<CapsGetFn<T8021xInfo>>("VYK_Get8021x");
        set8021x = Sym<ConstRecordFn<T8021xInfo>>("VYK_Set8021x");
        getUpnp = Sym<UpnpGetFn>("VYK_GetUPnP");
        setUpnp = Sym<UpnpSetFn>("VYK_SetUPnP");
    }

    // Sets the record and reads it back into a guarded copy.
    template <typename T>
    T RoundTrip(ConstRecordFn<T> set, RecordFn<T> get, const T& record) {
        // One error variable serves both calls, so the single check at the end covers the set and
        // the get. The checks are EXPECT because ASSERT can't be used in a function that returns a
        // value; after a failed set the get still runs.
        int error = kUntouched;
        EXPECT_EQ(set(&handle, &record, 0, &error), 1) << camera->Model().LastProblem();
        GuardedBytes got(sizeof(T));
        EXPECT_EQ(get(&handle, static_cast<T*>(got.get()), 0, &error), 1);
        EXPECT_TRUE(got.GuardsKept());
        EXPECT_EQ(error, kUntouched);
        return RecordOf<T>(got);
    }

    CapsGetFn<TDdnsInfo> getDdns = nullptr;
    ConstRecordFn<TDdnsInfo> setDdns = nullptr;
    RecordFn<char> getDdnsState = nullptr;
    RecordFn<TPppoeInfo> getPppoe = nullptr;
    ConstRecordFn<TPppoeInfo> setPppoe = nullptr;
    RecordFn<TQosInfo> getQos = nullptr;
    ConstRecordFn<TQosInfo> setQos = nullptr;
    RecordFn<TTSnmpInfo> getTSnmp = nullptr;
    ConstRecordFn<TTSnmpInfo> setTSnmp = nullptr;
    CapsGetFn<T8021xInfo> get8021x = nullptr;
    ConstRecordFn<T8021xInfo> set8021x = nullptr;
    UpnpGetFn getUpnp = nullptr;
    UpnpSetFn setUpnp = nullptr;
};

// A long text for user names, passwords and device URLs that has to come back whole.
const std::string k63(63, 'x');

}  // namespace

TEST_F(E2eNetService, DdnsSetIsReadBackWithItsCapabilities) {
    // The last case empties two fields that the case before had filled, so old values must not
    // linger, and its markup characters and quotes must survive the trip. The empty provider is
    // accepted although the camera's list does not name it.
    const struct {
        uint8_t enabled;
        std::string provider, devurl, username, password;
    } cases[] = {
        {1, "noip", "cam.example.org", "user", "pass"},
        {0, "zuvddns", k63, k63, k63},  // the provider fills its field
        {1, "", "", "a&b <c>", "\"q\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.devurl);
        TDdnsInfo set{};
        set.enabled = c.enabled;
        PutText(set.provider, c.provider);
        PutText(set.devurl, c.devurl);
        PutText(set.username, c.username);
        PutText(set.password, c.password);
        int error = kUntouched;
        ASSERT_EQ(setDdns(&handle, &set, 0, &error), 1) << camera->Model().LastProblem();
        GuardedBytes got(sizeof(TDdnsInfo));
        GuardedBytes caps(VYK_DDNS_CAPS_BYTES);
        // Both sizes are passed as 0 and the call still succeeds, so the guards are what shows
        // that the writes stay within the record and the text buffer.
        ASSERT_EQ(getDdns(&handle, static_cast<TDdnsInfo*>(got.get()), 0,
                          static_cast<char*>(caps.get()), 0, &error),
                  1);
        EXPECT_TRUE(got.GuardsKept());
        EXPECT_TRUE(caps.GuardsKept());
        const TDdnsInfo g = RecordOf<TDdnsInfo>(got);
        EXPECT_EQ(g.enabled, c.enabled);
        EXPECT_EQ(TextOf(g.provider), c.provider);
        EXPECT_EQ(TextOf(g.devurl), c.devurl);
        EXPECT_EQ(TextOf(g.username), c.username);
        EXPECT_EQ(TextOf(g.password), c.password);
        EXPECT_EQ(std::string(static_cast<const char*>(caps.get())),
                  "<provider type=\"list\" range=\"dyndns,noip,zuvddns\" >");
        EXPECT_EQ(error, kUntouched);
    }

    // Four spare bytes filled with a marker reveal a write past the buffer size the header gives.
    char state[VYK_DDNS_STATE_BYTES + 4];
    std::memset(state, '#', sizeof(state));
    int error = kUntouched;
    ASSERT_EQ(getDdnsState(&handle, state, 0, &error), 1);
    EXPECT_EQ(std::string(state), "offline");
    // Eighteen characters for a buffer of 10 bytes: nine are kept and the tenth byte is the
    // terminator.
    camera->Model().SetValue("ddnsstateinfo", "state", "connected-and-more");
    ASSERT_EQ(getDdnsState(&handle, state, 0, &error), 1);
    EXPECT_EQ(std::string(state), "connected");  // cut to the buffer's 10 bytes
    // The first byte past the buffer still holds the marker.
    EXPECT_EQ(state[VYK_DDNS_STATE_BYTES], '#');
}

TEST_F(E2eNetService, PppoeQosAndSnmpSetAreReadBack) {
    // The second record is all zero and empty, which must replace the first one's values rather
    // than be skipped.
    const TPppoeInfo pppoes[] = {{1, 0x0A000002, "dsl-user", "pw"}, {0, 0, "", ""}};
    for (const TPppoeInfo& set : pppoes) {
        const TPppoeInfo got = RoundTrip(setPppoe, getPppoe, set);
        EXPECT_EQ(got.enabled, set.enabled);
        // The unary plus gives the assertion a copied value instead of a reference into the
        // record, which a field at an unaligned offset could not provide.
        EXPECT_EQ(+got.dynamicip, +set.dynamicip);
        EXPECT_EQ(TextOf(got.username), TextOf(set.username));
        EXPECT_EQ(TextOf(got.password), TextOf(set.password));
    }
    TPppoeInfo full{1, 0xFFFFFFFF, {}, {}};
    PutText(full.username, k63);
    PutText(full.password, k63);
    const TPppoeInfo gotFull = RoundTrip(setPppoe, getPppoe, full);
    EXPECT_EQ(+gotFull.dynamicip, 0xFFFFFFFFu);
    EXPECT_EQ(TextOf(gotFull.username), k63);
    EXPECT_EQ(TextOf(gotFull.password), k63);
    // Looks at the camera's side, which the round trip can't show: a value with all 32 bits set
    // goes out as dotted text, not as a signed number.
    EXPECT_EQ(camera->Model().Value("pppoeinfo", "dynamicip"), "255.255.255.255");

    // The last record holds the largest 32-bit value, so the library neither clips the number nor
    // treats it as signed.
    const TQosInfo qoses[] = {{1, 46, 34}, {0, 0, 0}, {1, 4294967295u, 63}};
    for (const TQosInfo& set : qoses) {
        const TQosInfo got = RoundTrip(setQos, getQos, set);
        EXPECT_EQ(got.enabled, set.enabled);
        EXPECT_EQ(+got.videodscpvalue, +set.videodscpvalue);
        EXPECT_EQ(+got.managerdscpvalue, +set.managerdscpvalue);
    }
    // Any byte other than 0 switches QoS on.
    EXPECT_EQ(RoundTrip(setQos, getQos, TQosInfo{5, 1, 2}).enabled, 1);

    // The second record takes port and memory threshold to their largest values. Its text is left
    // empty here because a literal of 32 characters needs 33 bytes and would not compile for a
    // field of 32.
    TTSnmpInfo snmps[2] = {{162, 0xC0A80164, 80, 90, 5, "hall"},
                           {65535, 0x7F000001, 0, 4294967295u, 1, {}}};
    PutText(snmps[1].devadress, std::string(32, 'd'));  // fills its field
    for (const TTSnmpInfo& set : snmps) {
        const TTSnmpInfo got = RoundTrip(setTSnmp, getTSnmp, set);
        EXPECT_EQ(+got.svrport, +set.svrport);
        EXPECT_EQ(+got.svrip, +set.svrip);
        EXPECT_EQ(+got.cpuvpt, +set.cpuvpt);
        EXPECT_EQ(+got.memeryvpt, +set.memeryvpt);
        EXPECT_EQ(+got.lostvpt, +set.lostvpt);
        // A text that fills its field leaves no room for a terminator, so these fields are read
        // through TextOf and not compared as C strings.
        EXPECT_EQ(TextOf(got.devadress), TextOf(set.devadress));
    }
}

TEST_F(E2eNetService, Dot1xSetIsReadBackWithItsCapabilities) {
    // The second case uses texts outside the ranges the camera lists, and the set still succeeds:
    // the library does not check a record against the capabilities.
    const struct {
        uint8_t enabled;
        std::string protocoltype, eapolversion, username, password;
    } cases[] = {
        {1, "EAP-TLS", "2", "dot1x", "secret"},
        {0, std::string(16, 'p'), std::string(16, 'v'), k63, k63},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocoltype);
        T8021xInfo set{};
        set.enabled = c.enabled;
        PutText(set.protocoltype, c.protocoltype);
        PutText(set.eapolversion, c.eapolversion);
        PutText(set.username, c.username);
        PutText(set.password, c.password);
        int error = kUntouched;
        ASSERT_EQ(set8021x(&handle, &set, 0, &error), 1) << camera->Model().LastProblem();
        GuardedBytes got(sizeof(T8021xInfo));
        GuardedBytes caps(VYK_8021X_CAPS_BYTES);
        ASSERT_EQ(get8021x(&handle, static_cast<T8021xInfo*>(got.get()), 0,
                           static_cast<char*>(caps.get()), 0, &error),
                  1);
        EXPECT_TRUE(got.GuardsKept());
        EXPECT_TRUE(caps.GuardsKept());
        const T8021xInfo g = RecordOf<T8021xInfo>(got);
        EXPECT_EQ(g.enabled, c.enabled);
        EXPECT_EQ(TextOf(g.protocoltype), c.protocoltype);
        EXPECT_EQ(TextOf(g.eapolversion), c.eapolversion);
        EXPECT_EQ(TextOf(g.username), c.username);
        EXPECT_EQ(TextOf(g.password), c.password);
        // Two opening tags follow each other without a separator, one with a list of values and
        // one with a minimum and a maximum.
        EXPECT_EQ(std::string(static_cast<const char*>(caps.get())),
                  "<protocoltype range=\"EAP-MD5,EAP-TLS\" ><eapolversion min=\"1\" max=\"2\" >");
    }
}

TEST_F(E2eNetService, UpnpMappingsSetAreReadBack) {
    TUpnpPortMap maps[4] = {};
    // Neighbours differ in every field set here, so swapped or repeated items show. Items 0 and 2
    // are enabled with TCP, 1 and 3 disabled with BOTH; the ports are 8000, 8001, 8002 and 65535.
    for (int i = 0; i < 4; ++i) {
        maps[i].enabled = static_cast<uint8_t>(i % 2 == 0);
        PutText(maps[i].protocolname, std::string(16, static_cast<char>('A' + i)));
        PutText(maps[i].mode, i % 2 == 0 ? "TCP" : "BOTH");  // four characters fill it
        maps[i].port = static_cast<uint16_t>(i == 3 ? 65535 : 8000 + i);
        maps[i].ip = 0xC0A80100u + static_cast<uint32_t>(i);
    }
    const struct {
        const char* name;
        int count;
        std::string upnpName;
    } cases[] = {
        {"no mapping", 0, "empty"},
        {"one mapping", 1, "Gate"},
        {"as many as the reply holds, texts filling their fields", 4, std::string(63, 'n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TUpnpInfo set{};
        set.enabled = 1;
        PutText(set.name, c.upnpName);
        PutText(set.portmapmode, "manual");
        // For the set this is an output; -1 shows whether it was written.
        int bytes = -1;
        int error = kUntouched;
        ASSERT_EQ(setUpnp(&handle, &set, 0, maps, c.count, &bytes, &error), 1)
            << camera->Model().LastProblem();
        // The set reports 46 bytes per mapping: 0, 46 and 184 for the three cases.
        EXPECT_EQ(bytes, c.count * 46);

        GuardedBytes info(sizeof(TUpnpInfo));
        // Room for six, two more than the longest list, so there are unused items to check in all
        // three cases.
        GuardedBytes items(6 * sizeof(TUpnpPortMap));
        // For the get the same variable is an input, the room in bytes. It must be set anew, since
        // the set left its own count there, which is 0 when there is no mapping.
        bytes = 6 * sizeof(TUpnpPortMap);
        ASSERT_EQ(getUpnp(&handle, static_cast<TUpnpInfo*>(info.get()), sizeof(TUpnpInfo),
                          static_cast<TUpnpPortMap*>(items.get()), 6, &bytes, &error),
                  1);
        EXPECT_TRUE(info.GuardsKept());
        EXPECT_TRUE(items.GuardsKept());
        const TUpnpInfo g = RecordOf<TUpnpInfo>(info);
        EXPECT_EQ(g.enabled, 1);
        EXPECT_EQ(TextOf(g.name), c.upnpName);
        EXPECT_EQ(TextOf(g.portmapmode), "manual");
        // A function can't return a bare array, so the six items are wrapped in a struct to be
        // copied out in one piece.
        struct Items {
            TUpnpPortMap at[6];
        };
        const Items list = RecordOf<Items>(items);
        const TUpnpPortMap* got = list.at;
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            // The buffer starts out filled with the guard byte, so zeros here mean that the get
            // cleared the unused items.
            if (i >= c.count) {
                const TUpnpPortMap zero{};
                EXPECT_EQ(std::memcmp(&got[i], &zero, sizeof(zero)), 0);
                continue;
            }
            EXPECT_EQ(got[i].enabled, maps[i].enabled);
            EXPECT_EQ(TextOf(got[i].protocolname), TextOf(maps[i].protocolname));
            EXPECT_EQ(TextOf(got[i].mode), TextOf(maps[i].mode));
            // The caller never sets the state; the camera derives it from the enabled flag.
            EXPECT_EQ(TextOf(got[i].state), maps[i].enabled ? "mapped" : "idle");
            EXPECT_EQ(+got[i].port, +maps[i].port);
            EXPECT_EQ(+got[i].ip, +maps[i].ip);
        }
        EXPECT_EQ(error, kUntouched);
    }
}

TEST_F(E2eNetService, HostileRepliesGiveAnErrorOrABoundedRecord) {
    char caps[VYK_8021X_CAPS_BYTES];
    // Each get with its path, called into a record of its size.
    struct Get {
        const char* path;
        size_t size;
        bool texts;  // the record holds texts
        std::function<int(char*, int*)> call;
    };
    const Get gets[] = {
        {"/zuvapi/network/1/ddns", sizeof(TDdnsInfo), true,
         [&](char* r, int* e) {
             return getDdns(&handle, reinterpret_cast<TDdnsInfo*>(r), 0, caps, 0, e);
         }},
        {"/zuvapi/network/1/ddns/state", VYK_DDNS_STATE_BYTES, true,
         [&](char* r, int* e) { return getDdnsState(&handle, r, 0, e); }},
        {"/zuvapi/network/1/pppoe", sizeof(TPppoeInfo), true,
         [&](char* r, int* e) {
             return getPppoe(&handle, reinterpret_cast<TPppoeInfo*>(r), 0, e);
         }},
        {"/zuvapi/network/1/qos", sizeof(TQosInfo), false,
         [&](char* r, int* e) { return getQos(&handle, reinterpret_cast<TQosInfo*>(r), 0, e); }},
        {"/zuvapi/network/1/tulosnmp", sizeof(TTSnmpInfo), true,
         [&](char* r, int* e) {
             return getTSnmp(&handle, reinterpret_cast<TTSnmpInfo*>(r), 0, e);
         }},
        {"/zuvapi/network/1/8021x", sizeof(T8021xInfo), true,
         [&](char* r, int* e) {
             return get8021x(&handle, reinterpret_cast<T8021xInfo*>(r), 0, caps, 0, e);
         }},
    };
    // Texts of 100 characters fit the reply buffer and are cut to their fields, while 2000
    // overflow the reply and fail the call. A missing element or a word in place of a number still
    // counts as success.
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;
        int error;
    } faults[] = {
        {"error status", {.errorStatus = 5}, 0, 5},
        {"no feature element", {.omitElement = "*"}, 1, kUntouched},
        {"over-long texts", {.longTexts = 100}, 1, kUntouched},
        {"texts beyond the buffer", {.longTexts = 2000}, 0, VYK_ERR_SEND},
        {"words for numbers", {.numberText = "none"}, 1, kUntouched},
        {"a truncated body", {.truncated = true}, 0, VYK_ERR_SEND},
    };
    // Runs parallel to the table of gets: entry k is the root element of get k, so a new get needs
    // its root at the same position. The name can't be taken from the path, as the last one shows.
    const char* roots[] = {"ddnsinfo", "ddnsstateinfo", "pppoeinfo",
                           "qosinfo",  "tulosnmpinfo",  "x8021info"};
    for (size_t k = 0; k < std::size(gets); ++k) {
        const Get& get = gets[k];
        SCOPED_TRACE(get.path);
        for (const auto& f : faults) {
            SCOPED_TRACE(f.name);
            // A copy, because the same fault row serves all six gets and the star below is
            // replaced by a different root for each.
            devsim::ModelFaults applied = f.faults;
            if (applied.omitElement == "*") {
                applied.omitElement = roots[k];
            }
            camera->Model().SetFaults(get.path, applied);
            // A new buffer for each fault, so nothing from an earlier reply can pass for this
            // one's result.
            GuardedBytes g(get.size);
            // Long texts do not trouble a record without texts.
            const bool harmless = f.faults.longTexts > 0 && !get.texts;
            int error = kUntouched;
            EXPECT_EQ(get.call(static_cast<char*>(g.get()), &error), harmless ? 1 : f.result);
            EXPECT_EQ(error, harmless ? kUntouched : f.error);
            EXPECT_TRUE(g.GuardsKept());
            if (f.faults.errorStatus > 0) {
                // A get the camera refused leaves the record as it was.
                EXPECT_TRUE(BytesAre(g, get.size, kGuardByte));
            } else if (!f.faults.omitElement.empty()) {
                EXPECT_TRUE(BytesAre(g, get.size, 0));
            }
        }
        camera->Model().ClearFaults();
    }
}

TEST_F(E2eNetService, HostileUpnpRepliesStayInTheCallersRoom) {
    // The last column counts the leading items that must carry a name. It is 2 where the fault
    // leaves the length of the camera's list alone, 3 where four mappings meet room for three, and
    // 0 where the call fails or nothing is listed.
    const struct {
        const char* name;
        devsim::ModelFaults faults;
        int result;
        int error;
        int filled;
    } cases[] = {
        {"error status", {.errorStatus = 9}, 0, 9, 0},
        {"more mappings than room", {.itemCount = 4}, 1, kUntouched, 3},
        {"a list beyond the reply buffer", {.itemCount = 50}, 0, VYK_ERR_SEND, 0},
        {"no list", {.omitElement = "portmaplist"}, 1, kUntouched, 0},
        {"no mapping", {.omitElement = "portmap"}, 1, kUntouched, 0},
        {"over-long texts", {.longTexts = 40}, 1, kUntouched, 2},
        {"words for numbers", {.numberText = "x"}, 1, kUntouched, 2},
        {"a truncated body", {.truncated = true}, 0, VYK_ERR_SEND, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera->Model().SetFaults("/zuvapi/network/1/upnp", c.faults);
        GuardedBytes info(sizeof(TUpnpInfo));
        GuardedBytes items(4 * sizeof(TUpnpPortMap));
        // The byte count says three items while the item count passed below says four; the smaller
        // room has to win.
        int bytes = 3 * sizeof(TUpnpPortMap);  // room for three of the four
        int error = kUntouched;
        // The size given for the info record, 5000, is larger than the record itself. The guards
        // around it show that the get does not trust that number.
        EXPECT_EQ(getUpnp(&handle, static_cast<TUpnpInfo*>(info.get()), 5000,
                          static_cast<TUpnpPortMap*>(items.get()), 4, &bytes, &error),
                  c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(info.GuardsKept());
        EXPECT_TRUE(items.GuardsKept());
        const TUpnpPortMap* got = static_cast<TUpnpPortMap*>(items.get());
        // The fourth item lies beyond the room the byte count gives.
        EXPECT_EQ(got[3].enabled, '#');
        // After a failure the items have no fixed contents, so the item checks are skipped. Only a
        // refusal by the camera promises an untouched info record.
        if (c.result == 0) {
            if (c.faults.errorStatus > 0) {
                EXPECT_TRUE(BytesAre(info, info.size(), kGuardByte));
            }
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // Names of 40 characters must be cut to the 16 the field holds.
            EXPECT_LE(TextOf(got[i].protocolname).size(), 16u);
            // Items inside the room but past the list are cleared, so a caller can tell them by
            // their empty name.
            if (i >= c.filled) {
                EXPECT_EQ(got[i].protocolname[0], 0);
                EXPECT_EQ(+got[i].ip, 0u);
            } else {
                // A word where a number belongs does not drop the mapping; its name still arrives.
                EXPECT_FALSE(TextOf(got[i].protocolname).empty());
            }
        }
    }
}
