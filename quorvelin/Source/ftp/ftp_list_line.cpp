/*
 * Turns one stat record into a finished LIST line and supplies the comparison that orders names.
 * Neither function reads a clock or touches the file system, so the result depends on the
 * arguments alone.
 */
#include "ftp/ftp_list_line.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace ftp {

std::string FormatListLine(const struct stat& st, std::string_view name, bool markDirectory,
                           time_t now) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const bool isDir = S_ISDIR(st.st_mode);
    const time_t mtime = st.st_mtime;
    struct tm t {};
    gmtime_r(&mtime, &t);
    char when[16];
    constexpr time_t kHalfYear = 15552000;
    // A modification time in the future also takes the clock form. The limit is 180 * 86400
    // seconds, and a file of exactly that age still shows hh:mm.
    if (mtime > now || now - mtime <= kHalfYear) {
        std::snprintf(when, sizeof(when), "%02d:%02d", t.tm_hour, t.tm_min);
    } else {
        // Padding to five columns matches the width of hh:mm: 2021 becomes " 2021", so the names
        // stay aligned.
        std::snprintf(when, sizeof(when), "%5d", t.tm_year + 1900);
    }
    char head[128];
    std::snprintf(head, sizeof(head), "%c%c%c%c------ 1 user group %14" PRId64 " %s %2d %s ",
                  isDir ? 'd' : '-', (st.st_mode & S_IRUSR) ? 'r' : '-',
                  (st.st_mode & S_IWUSR) ? 'w' : '-', (st.st_mode & S_IXUSR) ? 'x' : '-',
                  static_cast<int64_t>(st.st_size), kMonths[t.tm_mon % 12], t.tm_mday, when);
    std::string line(head);
    line.append(name);
    if (markDirectory && isDir) {
        line += '/';
    }
    line += "\r\n";
    return line;
}

bool ListOrderLess(std::string_view a, std::string_view b) {
    const auto upper = [](char c) {
        // Without the cast, bytes above 127 could be negative and sort before ASCII.
        const auto u = static_cast<unsigned char>(c);
        return u >= 'a' && u <= 'z' ? u - ('a' - 'A') : u;
    };
    const size_t common = std::min(a.size(), b.size());
    for (size_t i = 0; i < common; ++i) {
        if (upper(a[i]) != upper(b[i])) {
            return upper(a[i]) < upper(b[i]);
        }
    }
    if (a.size() != b.size()) {
        return a.size() < b.size();
    }
    // Reached only when the names differ at most in case, so "README" precedes "readme"; identical
    // names give false, as a strict ordering for sorting requires.
    return a < b;
}

}  // namespace ftp
