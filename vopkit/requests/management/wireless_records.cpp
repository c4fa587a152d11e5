// The XML of the Wi-Fi probe, its list and GPS.
#include "requests/management/wireless_records.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/charset.h"
#include "core/xmlrecord.h"

namespace {

using namespace cgixml;

// The sign and the saturated magnitude of a decimal text.
struct Decimal {
    bool negative = false;
    // Never above 2^40, however many digits the text has.
    uint64_t magnitude = 0;
};

// Reads optional blanks, one optional sign and then digits up to the first other character.
// "-12.7" gives a negative 12, and a text without digits gives 0.
Decimal ParseDecimal(std::string_view text) {
    constexpr uint64_t kCap = uint64_t{1} << 40;  // beyond every 32-bit value
    Decimal d;
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        d.negative = text[i] == '-';
        ++i;
    }
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping at every digit keeps the product from overflowing: even 2^40 * 10 + 9 fits
        // easily into 64 bits. Once the cap is reached, further digits leave it there.
        d.magnitude = std::min(d.magnitude * 10 + static_cast<uint64_t>(text[i] - '0'), kCap);
    }
    return d;
}

// NaN is tested first because it fails both comparisons and would reach the cast, where converting
// it is undefined. The limits are tested before the cast for the same reason. Values in between
// lose their fraction: 2.9 becomes 2 and -2.9 becomes -2.
int32_t ClampToI32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

// Converts the text with both steps and insists that converting back gives the text again, so
// that no character was replaced on the way.
bool Strict(std::string& text, int (*there)(std::string&), int (*back)(std::string&)) {
    // The converters change their argument in place, so they work on copies and the caller's text
    // stays as it was on failure.
    std::string converted = text;
    if (there(converted) == 0) {
        return false;
    }
    std::string again = converted;
    // If a character without a counterpart became "?", converting back yields "?" again, which
    // differs from the original and is refused.
    if (back(again) == 0 || again != text) {
        return false;
    }
    text = std::move(converted);
    return true;
}

// The bytes of a GBK text that fit width - 1 bytes without splitting a pair.
size_t GbkPrefix(std::string_view text, size_t width) {
    // The width includes the terminator and must be at least 1, since width - 1 would wrap for 0.
    // Two double-byte characters in a width of 4 give 2: the second would need 4 bytes and only 3
    // are free.
    size_t at = 0;
    while (at < text.size()) {
        const size_t step = static_cast<unsigned char>(text[at]) >= 0x80 ? 2 : 1;
        if (at + step > width - 1) {
            break;
        }
        at += step;
    }
    // A lone lead byte at the end still counts as 2 and moves the position past the text, so the
    // result is brought back to its length.
    return std::min(at, text.size());
}

// The first two attributes of an element scaled by the third (0 for a missing one).
struct Scaled {
    int32_t first;
    int32_t second;
};
// The attributes are taken by position, not by name. Values of 1234567, 89 and 2 give 12345 and 0,
// as both are divided by 100 and cut to whole numbers.
Scaled ReadScaled(const XmlNode* element) {
    int32_t values[3] = {0, 0, 0};
    const XmlAttr* a = element != nullptr ? element->first_attribute() : nullptr;
    // Values that are not reached stay 0. Without a third attribute the exponent is therefore 0
    // and the first two come through unchanged.
    for (int32_t& v : values) {
        if (a == nullptr) {
            break;
        }
        v = ClampedI32(std::string_view(a->value(), std::min<size_t>(a->value_size(), kStrLimit)));
        a = a->next_attribute();
    }
    return {ScaledI32(values[0], values[2]), ScaledI32(values[1], values[2])};
}

// The text of a child element (at most 63 characters); false when it is missing.
bool ChildText(const XmlNode* root, const char* name, char (&text)[kStrLimit + 1]) {
    return FindChild(root, name) != nullptr && Analvze_XmlStr(root, name, text);
}

// A number from a child element's text, clamped to the field; the field is kept when the
// element is missing. Packed fields are written as whole values.
template <typename Field>
void ReadClamped(const XmlNode* root, const char* name, Field& field) {
    char text[kStrLimit + 1];
    if (ChildText(root, name, text)) {
        // The type of the field picks the range: "-5" becomes -5 in a signed field and 0 in an
        // unsigned one.
        if constexpr (std::is_signed_v<Field>) {
            field = ClampedI32(text);
        } else {
            field = ClampedU32(text);
        }
    }
}

// The Wi-Fi probe fields that the tables carry both ways.
constexpr XmlField kProbeFlagFields[] = {
    Bool("enable", XML_AT(TWifiProbeInfo, enable)),
    Bool("reportplatform", XML_AT(TWifiProbeInfo, reportplatform)),
    Bool("macenable", XML_AT(TWifiProbeInfo, macenable)),
    Bool("signalenable", XML_AT(TWifiProbeInfo, signalenable)),
    Bool("timenable", XML_AT(TWifiProbeInfo, timenable)),
    Text("provincecode", XML_AT(TWifiProbeInfo, provincecode)),
    Text("citycode", XML_AT(TWifiProbeInfo, citycode)),
    Text("areacode", XML_AT(TWifiProbeInfo, areacode)),
};
// The address and the coordinates are missing here because they need conversion, and devicenum
// because it arrives in a second reply. The functions below handle them.
constexpr XmlRecord kProbeFlagRecord{nullptr, false, sizeof(TWifiProbeInfo), kProbeFlagFields};
static_assert(XmlRecordFits(kProbeFlagRecord));

constexpr XmlField kProbeDeviceFields[] = {
    Text("mac", XML_AT(TWifiProbeDevice, mac)),
    Text("signal", XML_AT(TWifiProbeDevice, signal)),
    Text("time", XML_AT(TWifiProbeDevice, time)),
};
constexpr XmlRecord kProbeDeviceRecord{nullptr, false, sizeof(TWifiProbeDevice),
                                       kProbeDeviceFields};
static_assert(XmlRecordFits(kProbeDeviceRecord));

constexpr XmlField kGpsTextFields[] = {
    Bool("enable", XML_AT(TGpsInfo, enable)),
    Text("posmode", XML_AT(TGpsInfo, posmode)),
    Text("ewindicador", XML_AT(TGpsInfo, ewindicador)),
    Text("nsindicador", XML_AT(TGpsInfo, nsindicador)),
    Text("location", XML_AT(TGpsInfo, location)),
    Text("spdunit", XML_AT(TGpsInfo, spdunit)),
};
// The three numbers of the record are not listed, as Analvze_Gps clamps them itself.
constexpr XmlRecord kGpsTextRecord{nullptr, false, sizeof(TGpsInfo), kGpsTextFields};
static_assert(XmlRecordFits(kGpsTextRecord));

constexpr double kMillionths = 1000000.0;

}  // namespace

// The magnitude is at most 2^40, which a double holds exactly, so nothing is lost before clamping.
// "3000000000" gives 2147483647 and "-3000000000" gives -2147483648.
int32_t ClampedI32(std::string_view text) {
    const Decimal d = ParseDecimal(text);
    const auto magnitude = static_cast<double>(d.magnitude);
    return ClampToI32(d.negative ? -magnitude : magnitude);
}

// "-5" gives 0 and "5000000000" gives 4294967295.
uint32_t ClampedU32(std::string_view text) {
    const Decimal d = ParseDecimal(text);
    if (d.negative) {
        return 0;
    }
    return static_cast<uint32_t>(std::min<uint64_t>(d.magnitude, UINT32_MAX));
}

// A negative exponent multiplies: 5 with -2 gives 500. Extreme exponents end in the clamp: with
// -400 the power underflows to 0, so a positive number becomes the maximum, and 0 / 0 is NaN,
// which gives 0.
int32_t ScaledI32(int32_t a, int32_t exponent) {
    return ClampToI32(static_cast<double>(a) / std::pow(10.0, static_cast<double>(exponent)));
}

bool StrictUtf8ToGbk(std::string& text) {
    return Strict(text, Convert_Utf8ToGbk, Convert_GbkToUtf8);
}

bool StrictGbkToUtf8(std::string& text) {
    return Strict(text, Convert_GbkToUtf8, Convert_Utf8ToGbk);
}

void Analvze_WifiProbe(const XmlNode* root, void* record) {
    auto* out = static_cast<TWifiProbeOut*>(record);
    TWifiProbeInfo* info = out->info;
    // Clearing comes before the test of root, so a reply without the element leaves zeros and not
    // old data. It also resets devicenum, which the next step fills.
    std::memset(info, 0, sizeof(*info));
    out->addressOk = true;
    if (root == nullptr) {
        return;
    }
    const XmlNode* mac = FindChild(root, "macenable");
    const XmlAttr* flag = mac != nullptr ? mac->first_attribute() : nullptr;
    // The flag comes from the first attribute of "macenable", while the element's text goes to
    // info->macenable through the table. Only the exact text "true" sets it.
    info->macattrflag =
        flag != nullptr && std::string_view(flag->value(), flag->value_size()) == "true" ? 1 : 0;
    ReadFields(root, kProbeFlagRecord, info);
    // Each coordinate element is read twice: its attributes here, its own text further down.
    const Scaled longitude = ReadScaled(FindChild(root, "longitude"));
    info->longitudescaled1 = longitude.first;
    info->longitudescaled2 = longitude.second;
    const Scaled latitude = ReadScaled(FindChild(root, "latitude"));
    info->latitudescaled1 = latitude.first;
    info->latitudescaled2 = latitude.second;
    int32_t value = 0;
    ReadClamped(root, "longitude", value);
    info->longitude = value;
    // The shared variable is reset, because ReadClamped keeps the old value when the element is
    // missing and latitude would otherwise take over the longitude.
    value = 0;
    ReadClamped(root, "latitude", value);
    info->latitude = value;
    if (const XmlNode* address = FindChild(root, "address")) {
        // The length is bounded by value_size, so no terminator is needed, and the text ends early
        // at a zero byte inside it.
        std::string text(address->value(), ::strnlen(address->value(), address->value_size()));
        if (!StrictUtf8ToGbk(text)) {
            out->addressOk = false;
            return;
        }
        // The text is cut at a character boundary first, so a long address does not end in half of
        // a double-byte character.
        CopyField(info->address, sizeof(info->address),
                  std::string_view(text).substr(0, GbkPrefix(text, sizeof(info->address))));
    }
}

void Analvze_WifiProbeNum(const XmlNode* root, void* record) {
    auto* info = static_cast<TWifiProbeInfo*>(record);
    // Starting from the present value keeps devicenum when the element is missing. The local is
    // needed because a packed field cannot be bound to the reference parameter.
    uint32_t count = info->devicenum;
    ReadClamped(root, "devicenum", count);
    info->devicenum = count;
}

bool Build_SetWifiProbe(XmlDocument& doc, XmlNode* feature, const void* record, TTempStrPool&) {
    const auto* info = static_cast<const TWifiProbeInfo*>(record);
    std::string address(FieldText(info->address));
    // The conversion comes before the first node is added, so a failure leaves the feature element
    // untouched.
    if (!StrictGbkToUtf8(address)) {
        return false;
    }
    WriteFields(doc, feature, kProbeFlagRecord, info);
    // The converted address is a local string, so the document gets its own copy before the
    // function returns.
    AddNode_Text(CopyToDoc(doc, address), doc, feature, "address");
    // 116.5 is sent as 116500000. Any fraction below a millionth is cut off, and values outside 32
    // bits are clamped.
    AddNode_Int(ClampToI32(info->longitude * kMillionths), doc, feature, "longitude");
    AddNode_Int(ClampToI32(info->latitude * kMillionths), doc, feature, "latitude");
    return true;
}

void Analvze_WifiProbeList(const XmlNode* root, void* record) {
    const auto* out = static_cast<const TWifiProbeListOut*>(record);
    // A negative size becomes 0; cast directly it would be an enormous size_t for the memset.
    const size_t bytes = out->bytes > 0 ? static_cast<size_t>(out->bytes) : 0;
    if (bytes > 0) {
        // The whole buffer is cleared, including a tail too short for another record, so unfilled
        // entries read as zeros.
        std::memset(out->devices, 0, bytes);
    }
    uint32_t count = 0;
    // A missing "devicenum" leaves 0, and then no device is read even if list entries exist.
    ReadClamped(root, "devicenum", count);
    const size_t room = bytes / sizeof(TWifiProbeDevice);
    const XmlNode* item = FindChild(FindChild(root, "deviceinfo"), "list");
    // The smallest of the three limits ends the loop: 5 entries with a devicenum of 10 and room
    // for 3 fill 3 records. With room 0 the array is never touched, so it may be null.
    for (size_t filled = 0; item != nullptr && filled < count && filled < room;
         item = item->next_sibling("list")) {
        ReadFields(item, kProbeDeviceRecord, &out->devices[filled++]);
    }
}

void Analvze_Gps(const XmlNode* root, void* record) {
    auto* info = static_cast<TGpsInfo*>(record);
    ReadFields(root, kGpsTextRecord, info);
    // The numbers start from the record's present values and are written back below, so a missing
    // element changes nothing.
    uint32_t values[3] = {info->rptinterval, info->speedmile, info->speedkm};
    ReadClamped(root, "rptinterval", values[0]);
    ReadClamped(root, "speedmile", values[1]);
    ReadClamped(root, "speedkm", values[2]);
    info->rptinterval = values[0];
    info->speedmile = values[1];
    info->speedkm = values[2];
}
