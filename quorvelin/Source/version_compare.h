#pragma once
// Comparison of dotted version texts ("3.0.441020", "7.1.10.0").
#include <array>
#include <string_view>

// 1 when version is not older than reference, else 0. Each text gives up to four decimal
// numbers separated by dots (missing numbers count as 0; reading stops at the first character
// that does not fit). The first three numbers are compared as numbers, in order, and the first
// pair that differs decides; the fourth number (a build count) is not compared.
int IsVersionNotOlder(std::string_view version, std::string_view reference);

// Reads a version text as "%d.%d.%d.%d" reads it: up to four numbers, each after optional white
// space and sign, separated by dots; reading stops at the first character that does not fit.
// Returns how many numbers were read; the others are 0.
int ScanVersion(std::string_view text, std::array<int, 4>* numbers);
