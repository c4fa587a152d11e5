#pragma once
// The header at the start of an upgrade package: after 4 bytes that are not read, up to 128
// ASCII bytes (to the first NUL) of fields separated by '&'. Field 1 names the devices the
// package is built for; field 2 is the package's version when its first number is 8, otherwise
// field 3 is. A simulated device that burns a package returns with that version.
#include <cstddef>
#include <string>
#include <string_view>

namespace devsim {

// Bytes of a package that hold its header.
inline constexpr size_t kPackageHeaderBytes = 132;

// The version the header names, as "a.b.c.d" (missing numbers 0); empty when the header is
// empty or its version field holds no number. head: the first bytes of the package (at most
// kPackageHeaderBytes are read).
std::string PackageVersion(std::string_view head);

}  // namespace devsim
