// Shared helpers: address checks, text forms, device display type and class, folder clean-up
// and the local adapter's address.
#include "public.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>

#include <boost/regex.hpp>

#include "langxml.h"

// Both round values start equal, so GetResultText frees no place until Left has dropped below Max.
int g_nUpgradeFailCount = 0;
int g_nUpgradeRoundMax = 5;
int g_nUpgradeRoundLeft = 5;

// ---------------------------------------------------------------- IPv4 checks

int IsValidIpv4(uint32_t address) {
    const uint32_t a = address >> 24;
    const uint32_t b = (address >> 16) & 0xFF;
    const uint32_t c = (address >> 8) & 0xFF;
    if (a == 0) {
        return address == 0 ? 1 : 0;
    }
    if (a <= 223) {
        return 1;
    }
    if (a == 224) {
        // 224.0.0.x is the local network control block.
        return (b != 0 || c != 0) ? 1 : 0;
    }
    return a <= 239 ? 1 : 0;
}

int IsValidNetMask(uint32_t mask) {
    // A run of ones from the top followed only by zeros: its inverse plus one is a power of two.
    const uint32_t inverse = ~mask;
    if ((inverse & (inverse + 1)) != 0) {
        return 0;
    }
    const int ones = std::popcount(mask);
    return (ones >= 2 && ones <= 30) ? 1 : 0;
}

int IsValidGateway(uint32_t mask, uint32_t ip, uint32_t gateway) {
    if (gateway == 0) {
        return 1;
    }
    if ((gateway & mask) != (ip & mask)) {
        return 0;
    }
    const uint32_t host = gateway & ~mask;
    return (host != 0 && host != ~mask) ? 1 : 0;
}

// ---------------------------------------------------------------- host and IPv6 texts

int IsValidUrl(std::string_view text) {
    // Compiled once, on the first call. The last label takes letters only, so a dotted IPv4
    // address does not match, and the match has to cover the whole text.
    static const boost::regex pattern(
        R"(((https|http|ftp|rtsp|mms)?:\/\/)?([\w\-]+\.)+([a-z]+)(:\d{1,5})?)"
        R"((\/[a-z0-9]*)?(\/[a-z0-9]*)?(\/[a-z0-9]*)?(\/[a-z0-9]*)?(\/[a-z0-9]*)?)",
        boost::regex::perl);
    return boost::regex_match(text.begin(), text.end(), pattern) ? 1 : 0;
}

int IsValidIpv6Text(std::string_view text) {
    // The usual IPv6 text pattern: full and "::"-shortened hexadecimal forms, forms with a dotted
    // IPv4 ending, an optional "%" zone and white space around the address.
#define Q_OCT R"((25[0-5]|2[0-4]\d|[01]?\d{1,2}))"
#define Q_V4 "(" Q_OCT R"((\.)" Q_OCT "){3})"
#define Q_H "[0-9A-Fa-f]{1,4}"
// The end of a shortened form: a colon with an optional dotted IPv4 part, which lets "::" close
// the text, or one or two more groups. In "fe80::1" the branch for one leading group takes "fe80:"
// and this part takes ":1".
#define Q_TAIL "((:" Q_V4 "?)|((:" Q_H "){1,2}))"
    // The branches run from seven leading groups down to none. Each limits what may follow a "::"
    // so that at most seven groups are written out; only the full form reaches eight. A dotted
    // IPv4 ending counts as two groups.
    static const boost::regex pattern(R"(^\s*()"
                                      "((" Q_H ":){7}((" Q_H
                                      ")|:))"
                                      "|((" Q_H ":){6}(:|" Q_V4 "|(:" Q_H
                                      ")))"
                                      "|((" Q_H ":){5}" Q_TAIL
                                      ")"
                                      "|((" Q_H ":){4}(:" Q_H "){0,1}" Q_TAIL
                                      ")"
                                      "|((" Q_H ":){3}(:" Q_H "){0,2}" Q_TAIL
                                      ")"
                                      "|((" Q_H ":){2}(:" Q_H "){0,3}" Q_TAIL
                                      ")"
                                      "|((" Q_H ":)(:" Q_H "){0,4}" Q_TAIL
                                      ")"
                                      "|(:(:" Q_H "){0,5}" Q_TAIL
                                      ")"
                                      "|(" Q_V4
                                      ")"
                                      R"()(%.+)?\s*$)",
                                      boost::regex::perl);
#undef Q_TAIL
#undef Q_H
#undef Q_V4
#undef Q_OCT
    return boost::regex_match(text.begin(), text.end(), pattern) ? 1 : 0;
}

// Splits the text at its colons, reads the pieces as groups and widens the "::" at the end. Only
// hexadecimal groups are read: a dotted IPv4 ending gives a piece longer than four characters and
// a "%" zone a character that is no hex digit, so both return 0. The result is written after the
// last check.
int ParseIpv6(uint32_t words[4], const char* text) {
    if (text == nullptr) {
        return 0;
    }
    // Looks at no more than 256 characters; a text that does not end within them is refused.
    const size_t len = strnlen(text, 256);
    if (len >= 256) {
        return 0;
    }
    std::string compact;
    for (size_t i = 0; i < len; ++i) {
        // White space is dropped inside the address too, not just around it. The cast is needed
        // because isspace is undefined for negative char values.
        if (!std::isspace(static_cast<unsigned char>(text[i]))) {
            compact.push_back(text[i]);
        }
    }
    if (std::count(compact.begin(), compact.end(), ':') > 9) {
        return 0;
    }
    std::vector<std::string_view> pieces;
    std::string_view rest(compact);
    for (;;) {
        const size_t colon = rest.find(':');
        pieces.push_back(rest.substr(0, colon));
        if (colon == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(colon + 1);
    }
    uint16_t groups[8] = {};
    int count = 0;
    int gapAt = -1;  // number of groups read before the "::" place
    for (size_t i = 0; i < pieces.size(); ++i) {
        const std::string_view piece = pieces[i];
        if (piece.empty()) {
            // A "::" at either end produces an extra empty piece, which is skipped here. "::1"
            // splits into "", "" and "1": the first is skipped and the second sets gapAt to 0.
            if (i == 0 || i + 1 == pieces.size()) {
                continue;
            }
            // With a second "::" nobody could tell how many zero groups belong to each gap.
            if (gapAt >= 0) {
                return 0;
            }
            gapAt = count;
            continue;
        }
        // Four digits at most also keep value within 16 bits for the cast below.
        if (piece.size() > 4) {
            return 0;
        }
        unsigned value = 0;
        for (char ch : piece) {
            if (!std::isxdigit(static_cast<unsigned char>(ch))) {
                return 0;
            }
            value = value * 16 + static_cast<unsigned>(
                                     std::isdigit(static_cast<unsigned char>(ch))
                                         ? ch - '0'
                                         : std::tolower(static_cast<unsigned char>(ch)) - 'a' + 10);
        }
        // Refuses a ninth group before it could be written past the end of groups.
        if (count == 8) {
            return 0;
        }
        groups[count++] = static_cast<uint16_t>(value);
    }
    if (count < 8) {
        // Fewer than eight groups are complete only when a "::" stands for the rest.
        if (gapAt < 0) {
            return 0;
        }
        // Groups after the "::" move to the end; the gap is zero.
        const int after = count - gapAt;
        // For "fe80::1:2" gapAt is 1 and count is 3, so after is 2: fe80 stays in group 0, 1 and 2
        // go to groups 6 and 7, and groups 1 to 5 remain zero. Building this in a second array
        // keeps the moved groups from leaving old values in the gap.
        uint16_t full[8] = {};
        std::copy(groups, groups + gapAt, full);
        std::copy(groups + gapAt, groups + count, full + 8 - after);
        std::copy(full, full + 8, groups);
    }
    for (int i = 0; i < 4; ++i) {
        words[i] = (static_cast<uint32_t>(groups[2 * i]) << 16) | groups[2 * i + 1];
    }
    return 1;
}

// ---------------------------------------------------------------- MAC and hexadecimal texts

int TextToMac(std::string_view text, uint8_t mac[6]) {
    // sscanf needs a terminated string, which a string_view does not promise.
    const std::string copy(text);
    unsigned fields[6] = {};
    // Reading into fields first leaves mac untouched when fewer than six fields are found.
    if (std::sscanf(copy.c_str(), "%x-%x-%x-%x-%x-%x", &fields[0], &fields[1], &fields[2],
                    &fields[3], &fields[4], &fields[5]) != 6) {
        return 0;
    }
    for (int i = 0; i < 6; ++i) {
        mac[i] = static_cast<uint8_t>(fields[i] & 0xFF);
    }
    return 1;
}

std::string BytesToHex32(const uint8_t bytes[32]) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(64);
    for (int i = 0; i < 32; ++i) {
        // Upper half first, so the byte 0x3C becomes "3C".
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return text;
}

// ---------------------------------------------------------------- model table and device class

namespace {

struct TCodeName {
    uint16_t code;
    const char* name;
};

// First stage: family codes (upper 16 bits). A family with a sub-table is selected further by
// the lower 16 bits; a lower half that the sub-table does not list falls through.
struct TFamily {
    uint16_t family;
    const char* name;  // the name of an undivided family
    // Null marks an undivided family; name is used only in that case.
    const TCodeName* sub;
    size_t subCount;
};

constexpr TCodeName kNvrFamily[] = {
    {0x0004, "QNV-1104"},
    {0x0008, "QNV-1108"},
    {0x0010, "QNV-2116"},
    {0x0020, "QNV-4132"},
};
constexpr TCodeName kDomeFamily[] = {
    {0x0001, "QDC-2120"},
    {0x0002, "QDC-2140"},
    {0x0003, "QDC-3180"},
};

// A row without a sub-table must have a name, because FindModelName turns that pointer into a
// std::string without a check.
constexpr TFamily kFamilies[] = {
    {0x0101, nullptr, kNvrFamily, std::size(kNvrFamily)},
    {0x0102, "QDV-0804", nullptr, 0},
    {0x0103, nullptr, kDomeFamily, std::size(kDomeFamily)},
    {0x0104, "QPTZ-2233", nullptr, 0},
    {0x0105, "QFE-360A", nullptr, 0},
    {0x0106, "QTH-0384", nullptr, 0},
};

// Second stage: the lower 16 bits alone.
constexpr TCodeName kModels[] = {
    {0x0001, "QB-2120"},     {0x0002, "QB-2140"},  {0x0003, "QB-3180"},  {0x0004, "QT-2120"},
    {0x0005, "QT-2140"},     {0x0006, "QT-3180"},  {0x0007, "QE-2120"},  {0x0008, "QE-2140"},
    {0x0009, "QE-3180"},     {0x000A, "QC-2120"},  {0x000B, "QC-2140"},  {0x000C, "2101-QC"},
    {0x0010, "QIPC-FSH360"}, {0x0011, "QFE-360B"}, {0x0012, "QDB-2110"}, {0x0013, "QDB-2120"},
    {0x0014, "QDB-3110"},    {0x0015, "QDB-3120"}, {0x0020, "2201-PLT"}, {0x0021, "3516-PLT"},
    {0x0022, "QPL-100"},     {0x0023, "QPL-200"},  {0x0030, "QX-2121"},
};

// Third stage: the one family that names a combined model text on its own.
constexpr uint16_t kCombinedFamily = 0x01FF;
constexpr const char* kCombinedName = "QNV-1104/QNV-1108";

// A model text that contains this alias anywhere is shown as its base model.
constexpr const char* kModelAlias = "B2120-OEM";
constexpr const char* kModelAliasBase = "QB-2120";

// Returns the name of the first row with this code, or null, which callers take as the sign to try
// the next stage.
const char* FindCode(const TCodeName* table, size_t count, uint16_t code) {
    for (size_t i = 0; i < count; ++i) {
        if (table[i].code == code) {
            return table[i].name;
        }
    }
    return nullptr;
}

bool OneOf(std::string_view text, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), text) != names.end();
}

// The first length characters are compared as a whole, so length must equal the length of the
// listed prefixes; a prefix of any other length could not match. The comparison is case-sensitive.
bool PrefixOneOf(std::string_view text, size_t length,
                 std::initializer_list<std::string_view> prefixes) {
    return text.size() >= length && OneOf(text.substr(0, length), prefixes);
}

}  // namespace

bool IsPlatformModel(std::string_view text) {
    // The second character is free, so both "2101-QC" and "2201-PLT" match. Checking the size
    // first keeps substr from throwing on a short text.
    if (text.size() >= 4 && text[0] == '2' && text.substr(2, 2) == "01") {
        return true;
    }
    if (PrefixOneOf(text, 4, {"3516", "3519"})) {
        return true;
    }
    return OneOf(text, {"QPL-100", "QPL-200", "QPL-300", "QPL-400", "QPL-500", "QPL-600"});
}

// Tries the family, then the lower half alone, then the combined family. 0x01010008 finds
// "QNV-1108" in the sub-table of family 0x0101. 0x01010007 is not listed there, so its lower half
// 0x0007 gives "QE-2120" from kModels.
std::string FindModelName(uint32_t typeCode) {
    const uint16_t high = static_cast<uint16_t>(typeCode >> 16);
    const uint16_t low = static_cast<uint16_t>(typeCode & 0xFFFF);
    for (const TFamily& family : kFamilies) {
        if (family.family != high) {
            continue;
        }
        if (family.sub == nullptr) {
            return family.name;
        }
        if (const char* name = FindCode(family.sub, family.subCount, low)) {
            return name;
        }
        break;
    }
    if (const char* name = FindCode(kModels, std::size(kModels), low)) {
        return name;
    }
    // Comes after kModels on purpose of order: 0x01FF0001 has already returned "QB-2120", and only
    // a lower half unknown there, such as 0x0099, gets the combined name.
    if (high == kCombinedFamily) {
        return kCombinedName;
    }
    return {};
}

std::string GetDevTypeName(const TDevItem& item, std::string_view unknownText) {
    // With a nonzero kind the model text is final: the type code is not consulted and unknownText
    // is not used, even if the text is empty.
    if (item.byModelKind != 0) {
        const std::string model = FieldText(item.szModel);
        if (model.find(kModelAlias) != std::string::npos) {
            return kModelAliasBase;
        }
        return model;
    }
    uint32_t typeCode = 0;
    // Copying the bytes reads the code without relying on the alignment of the field inside the
    // record.
    std::memcpy(&typeCode, reinterpret_cast<const char*>(&item) + offsetof(TDevItem, dwDevType),
                sizeof(typeCode));
    std::string name = FindModelName(typeCode);
    return name.empty() ? std::string(unknownText) : name;
}

bool HoldsDevClassTest(int devClass, std::string_view t) {
    switch (devClass) {
        case DEV_CLASS_NVR:
            return PrefixOneOf(t, 3, {"QNV", "QDV"});
        case DEV_CLASS_DOME:
            return PrefixOneOf(t, 3, {"QDC"});
        case DEV_CLASS_PTZ:
            return PrefixOneOf(t, 4, {"QPTZ"});
        case DEV_CLASS_FISHEYE:
            // The two full names do not begin with "QIPC-FSH", so the prefix alone would miss
            // them.
            return PrefixOneOf(t, 8, {"QIPC-FSH"}) || OneOf(t, {"QFE-360A", "QFE-360B"});
        case DEV_CLASS_THERMAL:
            return OneOf(t, {"QTH-0384"});
        case DEV_CLASS_DOORBELL:
            return OneOf(t, {"QDB-2110", "QDB-2120", "QDB-3110", "QDB-3120"});
        default:
            return false;
    }
}

int GetDevClass(std::string_view t) {
    // The first test that holds decides. The names and prefixes of these six tests do not overlap,
    // so their order does not change the result; a new prefix has to keep that up or be placed
    // with care.
    for (int devClass : {DEV_CLASS_NVR, DEV_CLASS_DOME, DEV_CLASS_PTZ, DEV_CLASS_FISHEYE,
                         DEV_CLASS_THERMAL, DEV_CLASS_DOORBELL}) {
        if (HoldsDevClassTest(devClass, t)) {
            return devClass;
        }
    }
    // Has to stand before the platform test: "2101-QC" also satisfies IsPlatformModel and would
    // otherwise come out as DEV_CLASS_PLATFORM.
    if (OneOf(t, {"QB-2120", "QB-2140", "QB-3180", "QT-2120", "QT-2140", "QT-3180", "QE-2120",
                  "QE-2140", "QE-3180", "QC-2120", "QC-2140", "2101-QC"})) {
        return DEV_CLASS_IPC;
    }
    // A display type that no test knows, the empty text included, counts as IPC.
    if (!IsPlatformModel(t)) {
        return DEV_CLASS_IPC;
    }
    return DEV_CLASS_PLATFORM;
}

// ---------------------------------------------------------------- files

int DeleteFilesInFolder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that is missing or cannot be opened is treated as having nothing to delete.
    if (ec) {
        return 1;
    }
    for (const fs::directory_entry& entry : it) {
        std::error_code entryEc;
        // The entry itself, not what a link points to: a link is removed, never followed.
        if (entry.symlink_status(entryEc).type() == fs::file_type::directory) {
            continue;
        }
        // A failed status query does not report a directory, so it gets past the check above and
        // is caught here; the entry is left alone.
        if (entryEc) {
            continue;
        }
        // A read-only file is made writable first so it goes like any other.
        fs::permissions(entry.path(), fs::perms::owner_write,
                        fs::perm_options::add | fs::perm_options::nofollow, entryEc);
        // Runs even if the permission change failed. An error here concerns this entry only, and
        // the loop goes on to the next.
        fs::remove(entry.path(), entryEc);
    }
    return 1;
}

// ---------------------------------------------------------------- local adapter

bool ReadLocalAdapters(std::vector<TAdapterIpv4>* adapters) {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        return false;
    }
    // Frees the list on every way out, including an exception from a push_back. Names and
    // addresses point into it, so what is kept has to be copied.
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(raw, &freeifaddrs);
    // hasIpv4 records that an address was taken, so that later ones of the same adapter do not
    // replace it.
    struct TSeen {
        TAdapterIpv4 adapter;
        bool hasIpv4 = false;
    };
    std::vector<TSeen> seen;
    for (const ifaddrs* ifa = list.get(); ifa != nullptr; ifa = ifa->ifa_next) {
        if (ifa->ifa_name == nullptr || (ifa->ifa_flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        // getifaddrs lists one entry per address, so an adapter can turn up several times. Entries
        // are merged by name, in the order the names first appear.
        auto found = std::find_if(seen.begin(), seen.end(),
                                  [&](const TSeen& s) { return s.adapter.name == ifa->ifa_name; });
        if (found == seen.end()) {
            seen.push_back(TSeen{TAdapterIpv4{ifa->ifa_name, 0, 0}, false});
            // push_back may move the elements, so the iterator is taken anew.
            found = seen.end() - 1;
        }
        // Comes after the adapter was added, so one without an IPv4 address stays in the result
        // with zeros.
        if (found->hasIpv4 || ifa->ifa_addr == nullptr || ifa->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        // First IPv4 address of the adapter with its mask.
        sockaddr_in addr{};
        std::memcpy(&addr, ifa->ifa_addr, sizeof(addr));
        found->adapter.ip = ntohl(addr.sin_addr.s_addr);
        if (ifa->ifa_netmask != nullptr) {
            sockaddr_in mask{};
            std::memcpy(&mask, ifa->ifa_netmask, sizeof(mask));
            found->adapter.mask = ntohl(mask.sin_addr.s_addr);
        }
        found->hasIpv4 = true;
    }
    // Cleared only now, so a failed read leaves the caller's list as it was.
    adapters->clear();
    for (const TSeen& s : seen) {
        adapters->push_back(s.adapter);
    }
    return true;
}

int GetLocalAdapterIpv4(const std::vector<TAdapterIpv4>& adapters, uint32_t* ip, uint32_t* mask) {
    for (const TAdapterIpv4& adapter : adapters) {
        *ip = adapter.ip;
        *mask = adapter.mask;
        if (adapter.ip != 0 && adapter.mask != 0) {
            break;
        }
    }
    return 1;
}

int GetLocalAdapterIpv4(uint32_t* ip, uint32_t* mask) {
    std::vector<TAdapterIpv4> adapters;
    // If the table cannot be read, ip and mask keep the caller's values and the result is still 1,
    // so preset them to notice this.
    if (ReadLocalAdapters(&adapters)) {
        GetLocalAdapterIpv4(adapters, ip, mask);
    }
    return 1;
}

// ---------------------------------------------------------------- program folder

namespace {

// The static inside the function is built on first use, so a path can be asked for even while
// other globals are being initialised.
std::string& AppDirOverride() {
    static std::string folder;
    return folder;
}

MainLogWriter g_mainLogWriter = nullptr;

}  // namespace

std::string GetAppDirA() {
    if (!AppDirOverride().empty()) {
        return AppDirOverride();
    }
    std::error_code ec;
    // The link names the running executable itself, so the result does not depend on the current
    // folder; only the "./" fallback does.
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return "./";
    }
    std::string folder = exe.parent_path().string();
    // The root folder already ends in a separator and must not get a second one; "/opt/app"
    // becomes "/opt/app/".
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

void SetAppDirA(const std::string& folder) {
    // An empty folder removes the override, and GetAppDirA goes back to the folder of the
    // executable.
    AppDirOverride() = folder;
    if (!folder.empty() && folder.back() != '/') {
        AppDirOverride() += '/';
    }
}

// ---------------------------------------------------------------- logger "Main"

void SetMainLogWriter(MainLogWriter writer) {
    g_mainLogWriter = writer;
}

void MainLogInfo(const char* fmt, ...) {
    if (g_mainLogWriter == nullptr) {
        return;
    }
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    // A negative count means the formatting failed, and the line is dropped. A text longer than
    // 1023 characters is cut to fit and still written.
    if (n >= 0) {
        g_mainLogWriter(line);
    }
}

// ---------------------------------------------------------------- result texts

namespace {

struct TResultKey {
    int code;
    const char* key;
    bool countsFailure;
};

// Codes without a row, such as 5 and 15, fall back to "oldversion", which is also the key of code
// 12.
constexpr TResultKey kResultKeys[] = {
    {0, "sucessed", false},     {1, "setfail", false},      {2, "ftpfail", true},
    {3, "filepatherr", false},  {4, "filecreaterr", false}, {6, "filecheckerr", false},
    {7, "operafail", true},     {8, "apploader", false},    {9, "authenfail", true},
    {10, "activewrong", false}, {11, "activetimes", false}, {12, "oldversion", false},
    {13, "noack", true},        {14, "gatewayfail", false}, {16, "multisameIP", false},
};

}  // namespace

// With the arguments {'d', "7"} and {'s', "A"}, "%s of %d, 100%%" becomes "A of 7, 100%". Inserted
// text is not scanned again, so a "%" inside an argument stays as it is.
std::string FormatWithArgs(const std::string& format, std::initializer_list<TFormatArg> args) {
    std::string out;
    std::vector<bool> placed(args.size(), false);
    for (size_t i = 0; i < format.size(); ++i) {
        // A "%" at the very end has no conversion after it and is copied like any other character.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            size_t n = 0;
            const TFormatArg* arg = nullptr;
            for (const TFormatArg& candidate : args) {
                // Only the character right after the "%" is compared, so "%02d" finds no argument
                // and stays in the text. n runs along with args to mark the one used, which keeps
                // a second "%d" from taking it again.
                if (candidate.conversion == format[i + 1] && !placed[n]) {
                    arg = &candidate;
                    placed[n] = true;
                    break;
                }
                ++n;
            }
            if (arg != nullptr) {
                out += arg->text;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

std::string FormatWithArg(const std::string& format, char conversion, const std::string& arg) {
    return FormatWithArgs(format, {{conversion, arg}});
}

const char* ResultTextKey(int code) {
    for (const TResultKey& entry : kResultKeys) {
        if (entry.code == code) {
            return entry.key;
        }
    }
    return "oldversion";
}

std::string GetResultText(int code, bool countUpgradeFailure) {
    for (const TResultKey& entry : kResultKeys) {
        if (entry.code != code) {
            continue;
        }
        // With Left at 2 and Max at 5, code 2 raises the failure count by one and Left to 3. With
        // Left already at 5 the failure still counts, but Left stays and no line is logged.
        if (entry.countsFailure && countUpgradeFailure) {
            ++g_nUpgradeFailCount;
            if (g_nUpgradeRoundLeft < g_nUpgradeRoundMax) {
                ++g_nUpgradeRoundLeft;
                MainLogInfo("%s num = %d ", entry.key, g_nUpgradeRoundLeft);
            }
        }
        return g_langPublic.GetText(entry.key);
    }
    // For a code outside the table, such as 5, the number replaces the first "%d" of the text, if
    // it has one.
    return FormatWithArg(g_langPublic.GetText("oldversion"), 'd', std::to_string(code));
}
