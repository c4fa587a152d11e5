#pragma once
// The device-list workbooks' own rules, apart from any window: the names they are saved under,
// the import template's cells, and what an import workbook's rows become (placeholder devices
// with their passwords, the addresses to probe, and the rows that were skipped and why).
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "devitem.h"

class CWorkbookReader;

// Default file name of an export: local year, month, day, hour, minute and second, unpadded,
// then ".xls".
std::string DefaultExportName(const std::tm& local);

// The file a workbook chosen under this name is saved as: a trailing ".xls" or ".xlsx" (in any
// case) is taken off and ".xlsx" added, as the spreadsheet application adds its own extension.
std::string WorkbookSaveName(std::string_view chosen);

// The import template: the captions of row 1 and a sample row.
inline constexpr const char* kTemplateIpCaption = "IP";
inline constexpr const char* kTemplatePwdCaption = "Password";
// A private sample address, and a text that is plainly not a real password.
inline constexpr const char* kTemplateSampleIp = "192.168.1.64";
inline constexpr const char* kTemplateSamplePwd = "DevicePassword";

// Why a row of an import workbook gave no device.
enum class ImportSkip {
    NoAddress,   // a password but no address
    BadAddress,  // the address cell is not an IPv4 address of a device
    Duplicate,   // an address an earlier row already gave (that row's password is kept)
};

struct TImportSkipped {
    int row = 0;  // sheet row, from 1
    ImportSkip why = ImportSkip::BadAddress;
    std::string text;  // the address cell as shown
};

// What an import workbook gives.
struct TImportPlan {
    std::vector<TDevItem> placeholders;  // one per address, in row order
    std::vector<std::string> addresses;  // their address texts (dotted, without blanks)
    std::vector<TImportSkipped> skipped;
};

// Longest password a placeholder carries (the field keeps a terminating NUL).
constexpr size_t kImportPwdMax = sizeof(TDevItem::szPwd) - 1;

// The address (host order) of a cell's text when it is a dotted IPv4 address of a device:
// blanks around it are ignored; 0 for anything else (an empty text, another form, 0.x.x.x and
// the multicast, reserved and broadcast addresses).
uint32_t ParseImportAddress(std::string_view text, std::string* dotted);

// The placeholder for an address and password: all bytes 0, then the address, the offline
// state, the saved-password mark and the password cut to kImportPwdMax bytes.
TDevItem MakeImportPlaceholder(uint32_t ip, std::string_view password);

// Reads column 1 (address) and column 2 (password) of every used row from row 2 on. Rows with
// neither are blank and passed over without a word.
TImportPlan PlanImport(const CWorkbookReader& sheet);

// The language texts a report of skipped rows is made of.
struct TSkipTexts {
    std::string rowFormat;  // one row: "%d" the row, "%s" the cell text, "%s" the reason
    std::string noAddress;  // the reasons
    std::string badAddress;
    std::string duplicate;
    std::string moreFormat;  // "%d" the number of skipped rows not listed
};

// Bytes of a skipped cell's text shown in a message; longer texts are cut and end in "...".
constexpr size_t kSkippedTextMax = 40;

// The skipped rows of a plan as lines for a message, at most maxLines of them, then one line
// saying how many more there are; empty when nothing was skipped.
std::string DescribeSkipped(const std::vector<TImportSkipped>& skipped, size_t maxLines,
                            const TSkipTexts& texts);
