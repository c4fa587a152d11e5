// The camera model's family: the wireless LAN client, the mobile network, the Wi-Fi probe with
// its list of probed terminals, and GPS.
#include <cstdint>
#include <string>

#include "model_families.h"

namespace devsim {

namespace {

using K = ModelKind;

// The field names must stay in step with kSetWlan, which asks for all seven in a set.
constexpr ModelField kWlan[] = {
    {"mode", "sta"},        {"ssid", "CamNet"}, {"securitytype", "wpa2"},
    {"encrypttype", "aes"}, {"password", ""},   {"channel", "6", K::kNumber},
    {"apband", "2.4G"},
};

constexpr ModelField kMobile[] = {
    {"enable", "false", K::kBool},
    {"usedefaultapn", "true", K::kBool},
    {"apn", "cmnet"},
    {"num", ""},
    {"username", "card"},
    {"password", ""},
    {"carrieroperator", "CMCC"},
    {"authentication", "auto"},
    {"networksystem", "4G"},
    {"networkstatus", "offline"},
    {"sigstatus", "0"},
    {"imei", "860000000000001"},
    {"ipaddress", "0.0.0.0"},
    {"subnetmask", "0.0.0.0"},
    {"defaultgateway", "0.0.0.0"},
    {"dns1", "0.0.0.0"},
    {"dns2", "0.0.0.0"},
    {"simcard", "absent"},
};

// Longitude and latitude are whole degrees; their attributes give the range in millionths and
// the exponent that scales it.
constexpr ModelField kProbe[] = {
    {"enable", "false", K::kBool},
    {"reportplatform", "false", K::kBool},
    {"macenable/@enable", "true"},
    {"macenable", "true", K::kBool},
    {"signalenable", "true", K::kBool},
    {"timenable", "true", K::kBool},
    {"longitude/@min", "-180000000", K::kNumber},
    {"longitude/@max", "180000000", K::kNumber},
    {"longitude/@decimals", "6", K::kNumber},
    {"longitude", "120"},
    {"latitude/@min", "-90000000", K::kNumber},
    {"latitude/@max", "90000000", K::kNumber},
    {"latitude/@decimals", "6", K::kNumber},
    {"latitude", "30"},
    {"provincecode", "33"},
    {"citycode", "3301"},
    {"areacode", "330106"},
    {"address", "\xe6\x9d\xad\xe5\xb7\x9e"},
};

// The count is written by hand and must equal the number of "list#" items; a further terminal
// needs "3" here as well as its own three fields.
constexpr ModelField kProbeList[] = {
    {"devicenum", "2", K::kCount},
    {"deviceinfo/list#1/mac", "00:11:22:33:44:55"},
    {"deviceinfo/list#1/signal", "-40"},
    {"deviceinfo/list#1/time", "2026-12-18 08:00:00"},
    {"deviceinfo/list#2/mac", "66:77:88:99:AA:BB"},
    {"deviceinfo/list#2/signal", "-72"},
    {"deviceinfo/list#2/time", "2026-12-18 08:00:05"},
};

// Read only: kPaths has a get for this section and no set.
constexpr ModelField kGps[] = {
    {"enable", "true", K::kBool},
    {"posmode", "gps"},
    {"rptinterval", "10", K::kNumber},
    {"ewindicador", "E"},
    {"nsindicador", "N"},
    {"spdunit", "km/h"},
    {"location", "120.1,30.2"},
    {"speedmile", "0", K::kNumber},
    {"speedkm", "0", K::kNumber},
};

// Each section name is also the element name used for it in kPaths.
constexpr ModelSection kSections[] = {
    {"wlanconfiginfo", kWlan}, {"mobilenetworkinfo", kMobile},
    {"wifiprobeinfo", kProbe}, {"wifiprobelistinfo", kProbeList},
    {"gpsinfo", kGps},
};

// A signed decimal text that fits 32 bits.
bool SignedDecimal(const std::string& text, int64_t* value) {
    // Length of the sign, which is also the index of the first digit. A leading "+" is not skipped
    // and so fails the digit test.
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    // Refuses the empty text and a lone "-", then anything above ten digits. The length limit
    // keeps std::stoll in range, so it cannot throw here.
    if (text.size() == digits || text.size() > digits + 10 ||
        text.find_first_not_of("0123456789", digits) != std::string::npos) {
        return false;
    }
    *value = std::stoll(text);
    // Ten digits may still exceed 32 bits: "2147483648" gets this far and is refused. The output
    // is already written by then, so callers may use it only on true.
    return *value >= INT32_MIN && *value <= INT32_MAX;
}

// Millionths as a decimal text of whole degrees, with the fraction when there is one.
std::string Degrees(int64_t millionths) {
    // The sign is split off because the whole part can be zero: -500000 gives "-0.5", where a
    // plain division would lose the minus. The 64-bit type also holds the negated lowest 32-bit
    // value.
    const int64_t magnitude = millionths < 0 ? -millionths : millionths;
    std::string text = (millionths < 0 ? "-" : "") + std::to_string(magnitude / 1000000);
    if (const int64_t fraction = magnitude % 1000000; fraction != 0) {
        std::string digits = std::to_string(fraction);
        // The fraction needs its leading zeros back: 30050000 leaves 50000, padded to "050000", so
        // the text becomes "30.050000" and not "30.50000".
        text += "." + std::string(6 - digits.size(), '0') + digits;
        // Drops trailing zeros, here down to "30.05". The fraction is not zero, so the cut stops
        // behind the point and never reaches the whole degrees.
        text.erase(text.find_last_not_of('0') + 1);
    }
    return text;
}

// The probe's position arrives in millionths and is kept in degrees.
bool SetProbe(ModelEntries& section, const ModelRequest&) {
    // Both coordinates are read from the section, and each must still hold the millionths of the
    // request at this point.
    for (const char* name : {"longitude", "latitude"}) {
        int64_t millionths = 0;
        if (!SignedDecimal(EntryText(section, name), &millionths)) {
            return false;
        }
        // Overwrites the entry it was read from, so the conversion may run only once per set: a
        // second pass would take "120" for 120 millionths and store "0.00012".
        SetEntry(section, name, Degrees(millionths));
    }
    return true;
}

constexpr ModelAccept kSetWlan[] = {
    Need("mode"),     Need("ssid"),    Need("securitytype"), Need("encrypttype"),
    Need("password"), Need("channel"), Need("apband"),
};
// The default fields without "username", which is not among the elements of a set. The state
// fields, such as "networkstatus" and "simcard", are required like the settings.
constexpr ModelAccept kSetMobile[] = {
    Need("enable"),
    Need("usedefaultapn"),
    Need("apn"),
    Need("num"),
    Need("password"),
    Need("carrieroperator"),
    Need("authentication"),
    Need("networksystem"),
    Need("networkstatus"),
    Need("sigstatus"),
    Need("imei"),
    Need("ipaddress"),
    Need("subnetmask"),
    Need("defaultgateway"),
    Need("dns1"),
    Need("dns2"),
    Need("simcard"),
};
// Both coordinates have to be required. SetProbe takes whatever the section holds for millionths,
// so a value kept from before, already in degrees, would be scaled down again. The attributes with
// the ranges are not accepted.
constexpr ModelAccept kSetProbe[] = {
    Need("enable"),    Need("reportplatform"), Need("macenable"), Need("signalenable"),
    Need("timenable"), Need("provincecode"),   Need("citycode"),  Need("areacode"),
    Need("address"),   Need("longitude"),      Need("latitude"),
};

constexpr char kWlanPath[] = "//zuvapi//network//1//wlan//config";
constexpr char kMobilePath[] = "//zuvapi//network//1//mobilenetwork";
constexpr char kProbePath[] = "//zuvapi//network//1//wifiprobe";

// The mobile network is read with a POST, unlike the other sections here, so its two rows differ
// in body kind and not in method. Only the probe's set has a hook, as its values change form on
// the way in.
constexpr ModelPath kPaths[] = {
    {"GET", kWlanPath, ModelBody::kNone, nullptr, "wlanconfiginfo", {}, "wlanconfiginfo"},
    {"POST", kWlanPath, ModelBody::kFeature, "wlanconfiginfo", "wlanconfiginfo", kSetWlan, nullptr},
    // The get (the login document alone) before the set on the same path.
    {"POST",
     kMobilePath,
     ModelBody::kAuthOnly,
     nullptr,
     "mobilenetworkinfo",
     {},
     "mobilenetworkinfo"},
    {"POST", kMobilePath, ModelBody::kFeature, "mobilenetworkinfo", "mobilenetworkinfo", kSetMobile,
     nullptr},
    {"GET", kProbePath, ModelBody::kNone, nullptr, "wifiprobeinfo", {}, "wifiprobeinfo"},
    {"POST", kProbePath, ModelBody::kFeature, "wifiprobeinfo", "wifiprobeinfo", kSetProbe, nullptr,
     SetProbe},
    {"GET",
     "//zuvapi//network//1//wifiprobelist",
     ModelBody::kNone,
     nullptr,
     "wifiprobelistinfo",
     {},
     "wifiprobelistinfo"},
    {"GET", "//zuvapi//network//1//gps", ModelBody::kNone, nullptr, "gpsinfo", {}, "gpsinfo"},
};

}  // namespace

// One object for the whole run, made when first asked for.
const ModelFamily& ModelFamily_Wireless() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
