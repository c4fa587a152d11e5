// The device-list workbooks' rules: names, template, import rows.
#include "devlist_workbook.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "public.h"
#include "workbook_reader.h"

namespace {

// Only the text is folded to lower case, and only its ASCII letters, so the suffix must be passed
// in lower case.
bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
    });
}

// Blanks a pasted cell may carry around an address: ASCII white space and the no-break space.
std::string_view TrimBlanks(std::string_view text) {
    // One blank is taken off per pass, so mixed runs of white space and no-break spaces go at both
    // ends. The no-break space is two bytes in UTF-8 and must be removed as a pair.
    for (;;) {
        if (!text.empty() && std::strchr(" \t\r\n\v\f", text.front()) != nullptr) {
            text.remove_prefix(1);
        } else if (text.starts_with("\xC2\xA0")) {
            text.remove_prefix(2);
        } else if (!text.empty() && std::strchr(" \t\r\n\v\f", text.back()) != nullptr) {
            text.remove_suffix(1);
        } else if (text.ends_with("\xC2\xA0")) {
            text.remove_suffix(2);
        } else {
            return text;
        }
    }
}

}  // namespace

std::string DefaultExportName(const std::tm& local) {
    char name[96];
    std::snprintf(name, sizeof(name), "%d%d%d%d%d%d.xls", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return name;
}

std::string WorkbookSaveName(std::string_view chosen) {
    // Just one extension is taken off: "List.XLS" becomes "List.xlsx", while "List.csv" becomes
    // "List.csv.xlsx".
    if (EndsWithNoCase(chosen, ".xlsx")) {
        chosen.remove_suffix(5);
    } else if (EndsWithNoCase(chosen, ".xls")) {
        chosen.remove_suffix(4);
    }
    return std::string(chosen) + ".xlsx";
}

uint32_t ParseImportAddress(std::string_view text, std::string* dotted) {
    const std::string trimmed(TrimBlanks(text));
    in_addr addr{};
    // inet_pton accepts only the full form of four decimal parts, so shortened or hexadecimal
    // forms give 0.
    if (inet_pton(AF_INET, trimmed.c_str(), &addr) != 1) {
        return 0;
    }
    const uint32_t ip = ntohl(addr.s_addr);
    // Host order puts the first octet in the top byte; 1 to 223 pass. Since a first octet of 0 is
    // refused, a result of 0 can only mean failure.
    const uint32_t first = ip >> 24;
    if (first == 0 || first >= 224) {
        return 0;  // "this network", multicast, reserved and the broadcast address
    }
    if (dotted != nullptr) {
        *dotted = trimmed;
    }
    return ip;
}

TDevItem MakeImportPlaceholder(uint32_t ip, std::string_view password) {
    TDevItem item;
    // Zeroing first leaves an empty device key and IPv6 mode 0, so the placeholder counts as an
    // IPv4 record, and it supplies the terminator after the password copied below.
    std::memset(&item, 0, sizeof(item));
    item.dwIp = ip;
    item.wActState = DEV_ACT_OFFLINE;
    item.dwPwdSaved = 1;
    const size_t n = std::min(password.size(), kImportPwdMax);
    std::memcpy(item.szPwd, password.data(), n);
    return item;
}

TImportPlan PlanImport(const CWorkbookReader& sheet) {
    TImportPlan plan;
    std::unordered_set<uint32_t> seen;
    // Row 1 is passed over because it holds the captions.
    for (int row = 2; row <= sheet.UsedRows(); ++row) {
        if (!sheet.HasRow(row)) {
            continue;
        }
        const std::string address = sheet.Text(row, 1);
        const std::string password = sheet.Text(row, 2);
        // An address cell of blanks alone counts as empty, but the password is not trimmed: a
        // password made of spaces still gets the row reported.
        if (TrimBlanks(address).empty()) {
            if (!password.empty()) {
                plan.skipped.push_back({row, ImportSkip::NoAddress, address});
            }
            continue;
        }
        std::string dotted;
        const uint32_t ip = ParseImportAddress(address, &dotted);
        if (ip == 0) {
            plan.skipped.push_back({row, ImportSkip::BadAddress, address});
            continue;
        }
        // Duplicates are found by numeric address, so different blanks around the same address do
        // not hide one. Only addresses that parsed enter the set, and the first row with an
        // address wins.
        if (!seen.insert(ip).second) {
            plan.skipped.push_back({row, ImportSkip::Duplicate, address});
            continue;
        }
        // Both lists grow together, so placeholders[i] and addresses[i] describe the same device;
        // a row skipped above adds to neither.
        plan.placeholders.push_back(MakeImportPlaceholder(ip, password));
        plan.addresses.push_back(std::move(dotted));
    }
    return plan;
}

std::string DescribeSkipped(const std::vector<TImportSkipped>& skipped, size_t maxLines,
                            const TSkipTexts& texts) {
    std::string out;
    const size_t shown = std::min(skipped.size(), maxLines);
    // A cell's text is cut (on a character boundary) so one row cannot flood the message.
    const auto shortText = [](const std::string& text) {
        if (text.size() <= kSkippedTextMax) {
            return text;
        }
        // Steps back while the first dropped byte continues a character, so at most 40 bytes
        // remain before the three dots.
        size_t end = kSkippedTextMax;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        return text.substr(0, end) + "...";
    };
    for (size_t i = 0; i < shown; ++i) {
        const TImportSkipped& s = skipped[i];
        const std::string& why = s.why == ImportSkip::NoAddress    ? texts.noAddress
                                 : s.why == ImportSkip::BadAddress ? texts.badAddress
                                                                   : texts.duplicate;
        out += FormatWithArgs(texts.rowFormat,
                              {{'d', std::to_string(s.row)}, {'s', shortText(s.text)}, {'s', why}});
        out += '\n';
    }
    // With 12 skipped rows and maxLines 10, ten lines are followed by one that reports 2 more.
    if (skipped.size() > shown) {
        out += FormatWithArg(texts.moreFormat, 'd', std::to_string(skipped.size() - shown));
        out += '\n';
    }
    return out;
}
