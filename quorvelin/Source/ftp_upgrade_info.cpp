// The upgrade command's record.
#include "ftp_upgrade_info.h"

#include <arpa/inet.h>

#include <cstring>

#include "public.h"

namespace {

// Copies text and its NUL into a field; false when it does not fit.
template <size_t N>
bool PutText(char (&field)[N], const std::string& text) {
    // A text of N - 1 characters is the longest that fits, since the NUL takes the last place. A
    // NUL inside the text is refused because a reader of the field would stop there.
    if (text.size() >= N || text.find('\0') != std::string::npos) {
        return false;
    }
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

bool MakeFtpUpgradeInfo(const TDevItem& device, const TFtpInfoSource& source,
                        TFtpUpgradeInfo* info) {
    *info = TFtpUpgradeInfo{};
    // Built apart from *info and copied only at the end, so each early return leaves the caller's
    // record zeroed.
    TFtpUpgradeInfo record{};
    const uint16_t fileType = htons(source.fileType);
    std::memcpy(&record.wFileType, &fileType, sizeof(fileType));
    if (source.ipv6) {
        uint32_t words[4] = {};
        // ParseIpv6 reports failure with 0. An empty text is not parsed at all: the words stay 0
        // and the record is still made.
        if (!source.localIpv6.empty() && ParseIpv6(words, source.localIpv6.c_str()) == 0) {
            return false;
        }
        for (size_t i = 0; i < 4; ++i) {
            // Each word turns to network order by itself, so 0x20010DB8 is stored as the bytes 20
            // 01 0D B8.
            const uint32_t word = htonl(words[i]);
            std::memcpy(record.abyFtpIpv6 + 4 * i, &word, sizeof(word));
        }
        record.byIpv6 = device.tIpv6.byIpv6Mode;
        const uint16_t port = htons(source.portIpv6);
        std::memcpy(reinterpret_cast<char*>(&record) + offsetof(TFtpUpgradeInfo, wFtpPortV6), &port,
                    sizeof(port));
    } else {
        // byIpv6 stays 0 here, which marks the record as IPv4.
        const uint32_t ip = htonl(source.localIpv4);
        std::memcpy(reinterpret_cast<char*>(&record) + offsetof(TFtpUpgradeInfo, dwFtpIp), &ip,
                    sizeof(ip));
        const uint16_t port = htons(source.portIpv4);
        std::memcpy(reinterpret_cast<char*>(&record) + offsetof(TFtpUpgradeInfo, wFtpPort), &port,
                    sizeof(port));
    }
    if (!PutText(record.szUser, kFtpUpgradeUser) || !PutText(record.szPassword, source.password) ||
        !PutText(record.szFilePath, kFtpUpgradeFolder + source.fileName)) {
        return false;
    }
    *info = record;
    return true;
}
