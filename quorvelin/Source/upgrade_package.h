#pragma once
// Firmware packages as the upgrade page reads them: the header in the first 132 bytes of the
// file, whether a package is built for a device, whether it is at least as new as the device's
// firmware, and the file type code the device is told. A package file starts with 4 bytes that
// are not read, then an ASCII header of up to 128 bytes that ends at the first NUL byte; its
// fields are separated by "&": field 1 the upgrade id of the devices it is built for ("888"
// fits every device), field 2 the version when its first number is 8, otherwise field 3.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "devitem.h"

// Bytes of a package file that hold its header.
constexpr size_t kPackageHeadBytes = 132;
constexpr size_t kPackageHeaderOffset = 4;

// A version "a.b.c.d"; parts that cannot be read are 0.
using TFirmwareVersion = std::array<int, 4>;

// The header of a package file: the text from offset 4 to the first NUL byte or offset 132;
// empty for a file shorter than that. Nothing when the file cannot be opened.
std::optional<std::string> ReadPackageHeader(const std::string& path);
// The same from the first bytes of a file.
std::string PackageHeaderOf(std::string_view head);

// Whether the header's upgrade id fits a device with this 14-byte szUpgradeId: "888" fits
// every device, any other id one whose id is equal over the first 14 characters. An empty
// header fits nothing.
bool PackageFitsId(std::string_view header, const char (&upgradeId)[14]);

// The package version a header carries; nothing for an empty header.
std::optional<TFirmwareVersion> PackageVersionOf(std::string_view header);

// Whether a package with this header may go to a device with this firmware version: its
// version is equal or newer (an empty header passes).
bool PackageNotOlder(std::string_view header, std::string_view deviceVersion);

// The file type code of a package's file name, from the text after its last "." (case
// sensitive): bin 1, release 2, tar 3, img and pkg 5, bz2 6, gz 7, anything else 0.
uint8_t PackageFileType(std::string_view fileName);

// Whether a device takes part in the package check: it reports the upgrade flag 1, and it is
// not the one model that cannot (its display type begins with kNoCheckModelPrefix and its
// upgrade id is kNoCheckUpgradeId).
constexpr const char* kNoCheckModelPrefix = "QV-N08P";
constexpr const char* kNoCheckUpgradeId = "N08P-HW-V10";
bool SupportsPackageCheck(const TDevItem& item, std::string_view displayType);
