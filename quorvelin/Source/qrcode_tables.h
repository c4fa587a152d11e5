#pragma once
// The fixed tables of QR Code Model 2 that the encoder needs: the level-H block structure of
// every version, the alignment pattern centres and arithmetic in GF(256) with the field
// polynomial x^8 + x^4 + x^3 + x^2 + 1 (0x11D).
#include <array>
#include <cstdint>

namespace qrtables {

// Level-H error correction blocks of one version: `shortBlocks` blocks of `shortData` data
// codewords, then `longBlocks` blocks of one data codeword more; each block carries
// `ecPerBlock` error correction codewords.
struct TBlockLayout {
    int ecPerBlock;
    int shortBlocks;
    int shortData;
    int longBlocks;

    constexpr int Blocks() const { return shortBlocks + longBlocks; }
    constexpr int DataCodewords() const {
        return shortBlocks * shortData + longBlocks * (shortData + 1);
    }
    constexpr int TotalCodewords() const { return DataCodewords() + Blocks() * ecPerBlock; }
};

// Index: version - 1.
inline constexpr std::array<TBlockLayout, 40> kLevelHBlocks = {{
    {17, 1, 9, 0},    {28, 1, 16, 0},   {22, 2, 13, 0},   {16, 4, 9, 0},    {22, 2, 11, 2},
    {28, 4, 15, 0},   {26, 4, 13, 1},   {26, 4, 14, 2},   {24, 4, 12, 4},   {28, 6, 15, 2},
    {24, 3, 12, 8},   {28, 7, 14, 4},   {22, 12, 11, 4},  {24, 11, 12, 5},  {24, 11, 12, 7},
    {30, 3, 15, 13},  {28, 2, 14, 17},  {28, 2, 14, 19},  {26, 9, 13, 16},  {28, 15, 15, 10},
    {30, 19, 16, 6},  {24, 34, 13, 0},  {30, 16, 15, 14}, {30, 30, 16, 2},  {30, 22, 15, 13},
    {30, 33, 16, 4},  {30, 12, 15, 28}, {30, 11, 15, 31}, {30, 19, 15, 26}, {30, 23, 15, 25},
    {30, 23, 15, 28}, {30, 19, 15, 35}, {30, 11, 15, 46}, {30, 59, 16, 1},  {30, 22, 15, 41},
    {30, 2, 15, 64},  {30, 24, 15, 46}, {30, 42, 15, 32}, {30, 10, 15, 67}, {30, 20, 15, 61},
}};

inline constexpr int kMaxEcPerBlock = 30;
inline constexpr int kMaxAlignments = 7;

// Alignment pattern centre coordinates (rows and columns alike) of each version; 0 ends a list.
inline constexpr std::array<std::array<uint8_t, kMaxAlignments>, 40> kAlignmentCentres = {{
    {},
    {6, 18},
    {6, 22},
    {6, 26},
    {6, 30},
    {6, 34},
    {6, 22, 38},
    {6, 24, 42},
    {6, 26, 46},
    {6, 28, 50},
    {6, 30, 54},
    {6, 32, 58},
    {6, 34, 62},
    {6, 26, 46, 66},
    {6, 26, 48, 70},
    {6, 26, 50, 74},
    {6, 30, 54, 78},
    {6, 30, 56, 82},
    {6, 30, 58, 86},
    {6, 34, 62, 90},
    {6, 28, 50, 72, 94},
    {6, 26, 50, 74, 98},
    {6, 30, 54, 78, 102},
    {6, 28, 54, 80, 106},
    {6, 32, 58, 84, 110},
    {6, 30, 58, 86, 114},
    {6, 34, 62, 90, 118},
    {6, 26, 50, 74, 98, 122},
    {6, 30, 54, 78, 102, 126},
    {6, 26, 52, 78, 104, 130},
    {6, 30, 56, 82, 108, 134},
    {6, 34, 60, 86, 112, 138},
    {6, 30, 58, 86, 114, 142},
    {6, 34, 62, 90, 118, 146},
    {6, 30, 54, 78, 102, 126, 150},
    {6, 24, 50, 76, 102, 128, 154},
    {6, 28, 54, 80, 106, 132, 158},
    {6, 32, 58, 84, 110, 136, 162},
    {6, 26, 54, 82, 110, 138, 166},
    {6, 30, 58, 86, 114, 142, 170},
}};

// Modules of a version left for codewords once the function patterns are placed; the few past
// the last whole codeword carry remainder bits.
constexpr int DataModules(int version) {
    const int size = 4 * version + 17;
    int modules = size * size;
    modules -= 3 * 64;           // finder patterns with separators
    modules -= 2 * (size - 16);  // timing patterns
    modules -= 31;               // format information and the dark module
    if (version >= 2) {
        const int n = version / 7 + 2;  // alignment centres per side
        modules -= 25 * (n * n - 3);    // alignment patterns clear of the finders
        modules += 2 * 5 * (n - 2);     // ... of which these cover the timing patterns
    }
    if (version >= 7) {
        modules -= 36;  // version information
    }
    return modules;
}

constexpr bool TablesAgree() {
    for (int v = 1; v <= 40; ++v) {
        if (kLevelHBlocks[v - 1].TotalCodewords() != DataModules(v) / 8) {
            return false;
        }
        int centres = 0;
        while (centres < kMaxAlignments && kAlignmentCentres[v - 1][centres] != 0) {
            ++centres;
        }
        if (v >= 2 &&
            (centres != v / 7 + 2 || kAlignmentCentres[v - 1][centres - 1] != 4 * v + 17 - 7)) {
            return false;
        }
    }
    return true;
}
static_assert(TablesAgree(), "block or alignment table does not match the symbol sizes");
static_assert(kLevelHBlocks[39].DataCodewords() == 1276 &&
              kLevelHBlocks[39].TotalCodewords() == 3706);

// Powers of the primitive element and their logarithms in GF(256) modulo 0x11D.
struct TGaloisField {
    std::array<uint8_t, 256> exp{};
    std::array<uint8_t, 256> log{};
};

constexpr TGaloisField MakeGaloisField() {
    TGaloisField gf;
    int value = 1;
    for (int i = 0; i < 255; ++i) {
        gf.exp[i] = static_cast<uint8_t>(value);
        gf.log[value] = static_cast<uint8_t>(i);
        value <<= 1;
        if (value & 0x100) {
            value ^= 0x11D;
        }
    }
    gf.exp[255] = gf.exp[0];
    return gf;
}

inline constexpr TGaloisField kGf = MakeGaloisField();

constexpr uint8_t GfMultiply(uint8_t a, uint8_t b) {
    if (a == 0 || b == 0) {
        return 0;
    }
    return kGf.exp[(kGf.log[a] + kGf.log[b]) % 255];
}

}  // namespace qrtables
