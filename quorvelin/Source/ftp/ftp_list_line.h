#pragma once
// One line of a LIST answer in the usual UNIX form, and the order of the entries.
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <string_view>

namespace ftp {

// "drwx------ 1 user group <size> Mon dd hh:mm name" with the owner bits of the mode, the size
// in 14 columns and the modification time in UTC; the year replaces the time when the file is
// more than 180 days old. markDirectory appends "/" to a directory's name.
std::string FormatListLine(const struct stat& st, std::string_view name, bool markDirectory,
                           time_t now);

// The order of names in LIST and NLST answers, as case-insensitive file systems list a folder:
// letters compared without regard to case, a name before the longer names it begins, and names
// that differ only in case by their bytes.
bool ListOrderLess(std::string_view a, std::string_view b);

}  // namespace ftp
