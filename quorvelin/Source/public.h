#pragma once
// Free helpers shared by the program's windows: address checks, reading IPv6 and MAC texts, the
// display type and class of a device, a hexadecimal text form, folder clean-up, the local
// adapter's address and the counters of the running upgrade. The printed forms of addresses
// (MacToText, Ipv4ToText, Ipv6ToText, FormatDevKey) and IsIpv6Set come with the discovery
// records (ostrawick/address_text.h, ostrawick/records.h, through devitem.h).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "devitem.h"

// Upgrade counters, process-wide, used on the user-interface thread only.
extern int g_nUpgradeFailCount;  // devices that failed in the current round
extern int g_nUpgradeRoundMax;   // most devices one upgrade round handles at once
extern int g_nUpgradeRoundLeft;  // places still free in the current round

// IPv4 checks; addresses, masks and gateways are in host order. 1 = accepted, 0 = refused.
int IsValidIpv4(uint32_t address);
int IsValidNetMask(uint32_t mask);
int IsValidGateway(uint32_t mask, uint32_t ip, uint32_t gateway);

// Host name or web address: optional scheme and "://", dotted labels with a lower-case top-level
// label, optional port, at most five path segments.
int IsValidUrl(std::string_view text);

// IPv6 address text in any of the usual forms, optionally with a "%" zone suffix and surrounding
// white space.
int IsValidIpv6Text(std::string_view text);

// Reads an address text into the word form: word i holds group 2i in its upper and group 2i+1 in
// its lower 16 bits. Returns 0 and leaves words untouched when the text is malformed.
int ParseIpv6(uint32_t words[4], const char* text);

// Reads a MAC text "%02X-%02X-%02X-%02X-%02X-%02X" (the form MacToText prints); returns 1 only
// when all six fields were read.
int TextToMac(std::string_view text, uint8_t mac[6]);

// 64 upper-case hexadecimal digits of a 32-byte key.
std::string BytesToHex32(const uint8_t bytes[32]);

// Model name of a device type code, or an empty text for a code no stage of the table names.
std::string FindModelName(uint32_t typeCode);

// The display type of a device: its model text when it reports one (an alias model becomes its
// base model), else the model name of its type code, else unknownText.
std::string GetDevTypeName(const TDevItem& item, std::string_view unknownText);

// Device class bits derived from a display type.
constexpr int DEV_CLASS_IPC = 1;
constexpr int DEV_CLASS_NVR = 2;
constexpr int DEV_CLASS_PLATFORM = 4;
constexpr int DEV_CLASS_DOME = 8;
constexpr int DEV_CLASS_PTZ = 16;
constexpr int DEV_CLASS_FISHEYE = 32;
constexpr int DEV_CLASS_DOORBELL = 64;
constexpr int DEV_CLASS_THERMAL = 128;
int GetDevClass(std::string_view displayType);
// The single test of one class of the table (NVR, dome, PTZ, fisheye, thermal or doorbell) on a
// display type, whatever the tests before it in the table say; false for the other classes.
bool HoldsDevClassTest(int devClass, std::string_view displayType);
// Whether a display type names a platform model.
bool IsPlatformModel(std::string_view displayType);

// Deletes every entry of the folder that is not a directory; sub-folders stay. Always 1.
int DeleteFilesInFolder(const std::string& folder);

// One local adapter's first IPv4 address and mask, host order (0 when it has none).
struct TAdapterIpv4 {
    std::string name;
    uint32_t ip = 0;
    uint32_t mask = 0;
};

// The machine's adapters in system order, loopback excluded, read from the interface table
// (nothing is sent). False when the table cannot be read.
bool ReadLocalAdapters(std::vector<TAdapterIpv4>* adapters);

// Writes each adapter's address and mask in turn and stops at the first whose address and mask
// are both nonzero. Outputs stay untouched for an empty list. Always 1.
int GetLocalAdapterIpv4(const std::vector<TAdapterIpv4>& adapters, uint32_t* ip, uint32_t* mask);
// The same over the machine's own adapters.
int GetLocalAdapterIpv4(uint32_t* ip, uint32_t* mask);

// The program folder with its trailing separator: the folder of the running executable, or the
// folder set by SetAppDirA (tests point the language files at a folder of their own).
std::string GetAppDirA();
void SetAppDirA(const std::string& folder);

// Information-level lines for the logger "Main". The logger installs its writer at start-up;
// until then the lines are dropped.
using MainLogWriter = void (*)(const std::string& line);
void SetMainLogWriter(MainLogWriter writer);
void MainLogInfo(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A language text with arg in place of its first conversion "%<conversion>" ("%%" reads as one
// "%"). Every other character, other conversions included, stays as it is, so a translated text
// can never make the formatting read arguments it was not given.
std::string FormatWithArg(const std::string& format, char conversion, const std::string& arg);
// The same with several arguments in one pass: each conversion takes the first argument of its
// kind not yet placed.
struct TFormatArg {
    char conversion;
    std::string text;
};
std::string FormatWithArgs(const std::string& format, std::initializer_list<TFormatArg> args);

// The text of a command result code from g_langPublic, empty when the table lacks the key.
// Codes without a key of their own format the "oldversion" text with the code. When
// countUpgradeFailure is set (only the upgrade page sets it), the failure codes 2, 7, 9 and 13
// also count a failed device and free its place in the running upgrade round.
std::string GetResultText(int code, bool countUpgradeFailure = false);
// The language key GetResultText reads for a code ("oldversion" for the codes without a key of
// their own).
const char* ResultTextKey(int code);
