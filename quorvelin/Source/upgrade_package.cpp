// Package headers, versions and file types.
#include "upgrade_package.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "version_compare.h"

namespace {

constexpr size_t kUpgradeIdChars = 14;

TFirmwareVersion ReadDottedVersion(std::string_view text) {
    // Starting from zeros makes the parts that ScanVersion does not set read as 0.
    TFirmwareVersion version{};
    ScanVersion(text, &version);
    return version;
}

// The fields of a header, split at "&" (an empty field stays a field).
std::string_view Field(std::string_view header, size_t number) {
    size_t start = 0;
    for (size_t i = 1; i < number; ++i) {
        const size_t amp = header.find('&', start);
        if (amp == std::string_view::npos) {
            return {};
        }
        start = amp + 1;
    }
    const size_t end = header.find('&', start);
    return header.substr(start,
                         end == std::string_view::npos ? header.size() - start : end - start);
}

bool HasField(std::string_view header, size_t number) {
    // Field returns empty text for both a missing and an empty field; counting the separators
    // tells them apart.
    return static_cast<size_t>(std::count(header.begin(), header.end(), '&')) + 1 >= number;
}

}  // namespace

std::string PackageHeaderOf(std::string_view head) {
    if (head.size() <= kPackageHeaderOffset) {
        return {};
    }
    // substr stops at the end of head, so a short file gives a shorter header. Without a NUL, the
    // whole piece is kept.
    std::string_view header =
        head.substr(kPackageHeaderOffset, kPackageHeadBytes - kPackageHeaderOffset);
    return std::string(header.substr(0, header.find('\0')));
}

std::optional<std::string> ReadPackageHeader(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    char head[kPackageHeadBytes] = {};
    // A file shorter than the buffer makes this read fail, yet gcount still tells how many bytes
    // arrived, and only those are used.
    file.read(head, sizeof(head));
    return PackageHeaderOf(std::string_view(head, static_cast<size_t>(file.gcount())));
}

bool PackageFitsId(std::string_view header, const char (&upgradeId)[14]) {
    if (header.empty()) {
        return false;
    }
    const std::string_view id = Field(header, 1);
    if (id == "888") {
        return true;
    }
    // An id that fills all 14 bytes has no closing NUL, so the length must be bounded by the
    // array.
    const std::string_view device(upgradeId, strnlen(upgradeId, sizeof(upgradeId)));
    // Only the header's id is cut: one of 16 characters can match on its first 14, while a shorter
    // one must equal the device's id in full.
    return id.substr(0, kUpgradeIdChars) == device;
}

std::optional<TFirmwareVersion> PackageVersionOf(std::string_view header) {
    if (header.empty()) {
        return std::nullopt;
    }
    const TFirmwareVersion second = ReadDottedVersion(Field(header, 2));
    if (second[0] == 8 || !HasField(header, 3)) {
        return second;
    }
    return ReadDottedVersion(Field(header, 3));
}

bool PackageNotOlder(std::string_view header, std::string_view deviceVersion) {
    const std::optional<TFirmwareVersion> package = PackageVersionOf(header);
    if (!package) {
        return true;
    }
    return *package >= ReadDottedVersion(deviceVersion);
}

uint8_t PackageFileType(std::string_view fileName) {
    // Only the last extension counts: "fw.tar.gz" is looked up as "gz" and gives 7, not 3.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) {
        return 0;
    }
    const std::string_view ext = fileName.substr(dot + 1);
    struct TypeOf {
        std::string_view ext;
        uint8_t code;
    };
    static constexpr TypeOf kTypes[] = {{"bin", 1}, {"release", 2}, {"tar", 3}, {"img", 5},
                                        {"pkg", 5}, {"bz2", 6},     {"gz", 7}};
    for (const TypeOf& t : kTypes) {
        if (t.ext == ext) {
            return t.code;
        }
    }
    return 0;
}

bool SupportsPackageCheck(const TDevItem& item, std::string_view displayType) {
    if (item.byUpgFlag != 1) {
        return false;
    }
    const std::string_view id(item.szUpgradeId,
                              strnlen(item.szUpgradeId, sizeof(item.szUpgradeId)));
    // Both marks must match to exclude a device; the display type is compared by prefix, the
    // upgrade id in full.
    return !(displayType.starts_with(kNoCheckModelPrefix) && id == kNoCheckUpgradeId);
}
