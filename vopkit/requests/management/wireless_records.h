#pragma once
// The XML of the Wi-Fi probe, its list of probed terminals and GPS: what the tables cannot say
// (attributes scaled by an exponent, an address in another character set, numbers clamped to
// their field).
#include <cstdint>
#include <string>
#include <string_view>

#include "core/cgixml.h"
#include "core/textpool.h"
#include "vopkit/vykwireless.h"

// A decimal number (leading blanks, a sign, digits up to the first non-digit, 0 when none)
// clamped to the range of the field instead of wrapping.
int32_t ClampedI32(std::string_view text);
uint32_t ClampedU32(std::string_view text);

// a / 10^exponent in double precision, truncated toward zero and clamped to the 32-bit range.
int32_t ScaledI32(int32_t a, int32_t exponent);

// Converts a whole text between UTF-8 and GBK; false, with the text unchanged, when a character
// has no form in the other set or the text is not well formed in its own.
bool StrictUtf8ToGbk(std::string& text);
bool StrictGbkToUtf8(std::string& text);

// Where a Wi-Fi probe get writes, and whether the address could be converted.
struct TWifiProbeOut {
    TWifiProbeInfo* info;
    bool addressOk;
};

// Clears the record and fills it from "wifiprobeinfo" (a frame's parse hook; the record is a
// TWifiProbeOut). The address is converted to GBK and cut to the field at a character; an
// address that cannot be converted is left empty and addressOk false.
void Analvze_WifiProbe(const cgixml::XmlNode* root, void* record);

// Reads "devicenum" of "wifiprobelistinfo" into the record's devicenum (a frame's parse hook;
// the record is a TWifiProbeInfo).
void Analvze_WifiProbeNum(const cgixml::XmlNode* root, void* record);

// Writes the children of "wifiprobeinfo" (a frame's build hook; the record is a TWifiProbeInfo).
// False when the address cannot be converted to UTF-8.
bool Build_SetWifiProbe(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void* record,
                        TTempStrPool& pool);

// Where the probe list goes: the caller's array and its bytes.
struct TWifiProbeListOut {
    TWifiProbeDevice* devices;
    int bytes;
};

// Clears the array for its bytes and fills the items "list" of "deviceinfo" (a frame's parse
// hook; the record is a TWifiProbeListOut): at most devicenum of them, and only whole items.
void Analvze_WifiProbeList(const cgixml::XmlNode* root, void* record);

// Reads "gpsinfo" into the record (which the frame cleared), its numbers clamped (a frame's
// parse hook; the record is a TGpsInfo).
void Analvze_Gps(const cgixml::XmlNode* root, void* record);
