#include "version_compare.h"

#include <array>
#include <cctype>
#include <climits>

namespace {

// Reads one decimal number in the manner of "%d": leading white space, an optional sign and at
// least one digit. Numbers beyond the range of int are held at its limits. False when no number
// starts at pos.
bool ReadNumber(std::string_view text, size_t* pos, int* value) {
    size_t i = *pos;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t digitsStart = i;
    long long magnitude = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (magnitude <= INT_MAX) {
            magnitude = magnitude * 10 + (text[i] - '0');
        }
        ++i;
    }
    if (i == digitsStart) {
        return false;
    }
    const long long signedValue = negative ? -magnitude : magnitude;
    *value = static_cast<int>(signedValue > INT_MAX   ? INT_MAX
                              : signedValue < INT_MIN ? INT_MIN
                                                      : signedValue);
    *pos = i;
    return true;
}

}  // namespace

int ScanVersion(std::string_view text, std::array<int, 4>* numbers) {
    *numbers = {};
    size_t pos = 0;
    int read = 0;
    for (size_t field = 0; field < numbers->size(); ++field) {
        if (field > 0) {
            if (pos >= text.size() || text[pos] != '.') {
                break;
            }
            ++pos;
        }
        if (!ReadNumber(text, &pos, &(*numbers)[field])) {
            break;
        }
        ++read;
    }
    return read;
}

int IsVersionNotOlder(std::string_view version, std::string_view reference) {
    std::array<int, 4> mine;
    std::array<int, 4> theirs;
    ScanVersion(version, &mine);
    ScanVersion(reference, &theirs);
    for (size_t field = 0; field < 3; ++field) {
        if (mine[field] != theirs[field]) {
            return mine[field] > theirs[field] ? 1 : 0;
        }
    }
    return 1;
}
