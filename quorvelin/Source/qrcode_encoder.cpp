#include "qrcode_encoder.h"

#include <cstring>

#include "qrcode_tables.h"

namespace {

constexpr int kLevelH = 3;
constexpr int kMaskPattern = 0;
constexpr int kMinVersion = 7;
constexpr int kMaxDataBits = CQrCodeEncoder::kMaxDataBytes * 8;

// Module flags while the matrix is built.
constexpr uint8_t kFunction = 0x20;
constexpr uint8_t kFunctionDark = 0x10;
constexpr uint8_t kDataDark = 0x02;
constexpr uint8_t kMaskedDark = 0x01;

// Character count widths by mode (numeric, alphanumeric, byte, Kanji) and version group
// (versions 1-9, 10-26, 27-40).
constexpr int kCountWidths[4][3] = {{10, 12, 14}, {9, 11, 13}, {8, 16, 16}, {8, 10, 12}};

// Mode indicators by mode.
constexpr uint32_t kModeIndicators[4] = {0x1, 0x2, 0x4, 0x8};

// First and last version of each group.
constexpr int kGroupFirst[3] = {1, 10, 27};
constexpr int kGroupLast[3] = {9, 26, 40};

// Bits a segment of `length` text bytes takes in `mode`, header included.
int BitLength(int mode, int length, int group) {
    const int header = 4 + kCountWidths[mode][group];
    switch (mode) {
        case CQrCodeEncoder::kModeNumeric: {
            const int rest = length % 3;
            return header + 10 * (length / 3) + (rest == 1 ? 4 : rest == 2 ? 7 : 0);
        }
        case CQrCodeEncoder::kModeAlphanumeric:
            return header + 11 * (length / 2) + 6 * (length % 2);
        case CQrCodeEncoder::kModeByte:
            return header + 8 * length;
        default:
            return header + 13 * (length / 2);
    }
}

// Value of an alphanumeric-mode character, or -1 for a byte outside that set.
int AlphanumericValue(uint8_t c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    switch (c) {
        case ' ':
            return 36;
        case '$':
            return 37;
        case '%':
            return 38;
        case '*':
            return 39;
        case '+':
            return 40;
        case '-':
            return 41;
        case '.':
            return 42;
        case '/':
            return 43;
        case ':':
            return 44;
        default:
            return -1;
    }
}

// A Shift JIS double-byte character that Kanji mode can carry: a valid lead and trail byte
// whose value lies in 0x8140-0x9FFC or 0xE040-0xEBBF. Other bytes above 0x80 go in byte mode,
// so a decoder gives back exactly the bytes of the text.
bool IsKanjiPair(uint8_t lead, uint8_t trail) {
    if (trail < 0x40 || trail > 0xFC || trail == 0x7F) {
        return false;
    }
    const int value = (lead << 8) | trail;
    return (lead >= 0x81 && lead <= 0x9F) || (value >= 0xE040 && value <= 0xEBBF);
}

int ClassOfByte(uint8_t c) {
    if (c >= '0' && c <= '9') {
        return CQrCodeEncoder::kModeNumeric;
    }
    return AlphanumericValue(c) >= 0 ? CQrCodeEncoder::kModeAlphanumeric
                                     : CQrCodeEncoder::kModeByte;
}

}  // namespace

int CQrCodeEncoder::FormatBits(int level, int mask) {
    // Level indicators: L 01, M 00, Q 11, H 10.
    static constexpr int kLevelIndicators[4] = {1, 0, 3, 2};
    const int data = (kLevelIndicators[level & 3] << 3) | (mask & 7);
    int remainder = data << 10;
    for (int bit = 14; bit >= 10; --bit) {
        if (remainder & (1 << bit)) {
            remainder ^= 0x537 << (bit - 10);
        }
    }
    return ((data << 10) | remainder) ^ 0x5412;
}

int CQrCodeEncoder::VersionBits(int version) {
    int remainder = version << 12;
    for (int bit = 17; bit >= 12; --bit) {
        if (remainder & (1 << bit)) {
            remainder ^= 0x1F25 << (bit - 12);
        }
    }
    return (version << 12) | remainder;
}

int CQrCodeEncoder::EncodeText(const char* text, int length, CQrCodeEncoder* encoder) {
    if (text == nullptr || encoder == nullptr) {
        return 0;
    }
    encoder->m_nVersion = 0;
    encoder->m_nSize = 0;
    encoder->m_nCodewords = 0;
    if (length <= 0) {
        // Looks for the NUL no further than one byte past the longest text allowed.
        length = static_cast<int>(strnlen(text, kMaxDataBytes + 1));
    }
    if (length == 0 || length > kMaxDataBytes) {
        return 0;
    }
    encoder->m_nLevel = kLevelH;
    encoder->m_nMask = kMaskPattern;
    if (!encoder->ChooseVersion(reinterpret_cast<const uint8_t*>(text), length)) {
        return 0;
    }
    encoder->m_nSize = 4 * encoder->m_nVersion + 17;
    encoder->CompleteData();
    encoder->BuildMatrix();
    return 1;
}

// ----- Segments and the data bit stream -----

void CQrCodeEncoder::ClassifyText(const uint8_t* text, int length) {
    m_nSegments = 0;
    for (int i = 0; i < length;) {
        int mode = ClassOfByte(text[i]);
        int bytes = 1;
        if (i + 1 < length && IsKanjiPair(text[i], text[i + 1])) {
            mode = kModeKanji;
            bytes = 2;
        }
        if (m_nSegments > 0 && m_bySegModes[m_nSegments - 1] == mode) {
            m_nSegLengths[m_nSegments - 1] += bytes;
        } else {
            m_bySegModes[m_nSegments] = static_cast<uint8_t>(mode);
            m_nSegLengths[m_nSegments] = bytes;
            ++m_nSegments;
        }
        i += bytes;
    }
}

int CQrCodeEncoder::SegmentBits(int i, int group) const {
    return BitLength(m_bySegModes[i], m_nSegLengths[i], group);
}

// Segment `into` takes the bytes of its neighbour `from`, which leaves the list.
void CQrCodeEncoder::Absorb(int into, int from) {
    m_nSegLengths[into] += m_nSegLengths[from];
    for (int k = from; k + 1 < m_nSegments; ++k) {
        m_bySegModes[k] = m_bySegModes[k + 1];
        m_nSegLengths[k] = m_nSegLengths[k + 1];
    }
    --m_nSegments;
}

// A numeric and an alphanumeric segment side by side that cost more apart than as one
// alphanumeric segment are joined: into a neighbouring byte segment when that costs no more,
// else into one alphanumeric segment.
void CQrCodeEncoder::MergeNumericAlphanumeric(int group) {
    int i = 0;
    while (i < m_nSegments - 1) {
        const int a = m_bySegModes[i];
        const int b = m_bySegModes[i + 1];
        const bool pair = (a == kModeNumeric && b == kModeAlphanumeric) ||
                          (a == kModeAlphanumeric && b == kModeNumeric);
        const int joined =
            BitLength(kModeAlphanumeric, m_nSegLengths[i] + m_nSegLengths[i + 1], group);
        if (!pair || SegmentBits(i, group) + SegmentBits(i + 1, group) <= joined) {
            ++i;
            continue;
        }
        int front = 0;
        if (i > 0 && m_bySegModes[i - 1] == kModeByte) {
            front = BitLength(kModeByte, m_nSegLengths[i - 1] + m_nSegLengths[i], group) +
                    SegmentBits(i + 1, group);
            if (front > joined + BitLength(kModeByte, m_nSegLengths[i - 1], group)) {
                front = 0;
            }
        }
        int behind = 0;
        if (i + 2 < m_nSegments && m_bySegModes[i + 2] == kModeByte) {
            behind = SegmentBits(i, group) +
                     BitLength(kModeByte, m_nSegLengths[i + 1] + m_nSegLengths[i + 2], group);
            if (behind > joined + BitLength(kModeByte, m_nSegLengths[i + 2], group)) {
                behind = 0;
            }
        }
        if (front != 0 && (behind == 0 || front < behind)) {
            Absorb(i - 1, i);
        } else if (behind != 0) {
            m_bySegModes[i + 1] = kModeByte;
            Absorb(i + 1, i + 2);
        } else {
            if (i + 2 < m_nSegments && m_bySegModes[i + 2] == kModeAlphanumeric) {
                Absorb(i + 1, i + 2);
            }
            m_bySegModes[i] = kModeAlphanumeric;
            Absorb(i, i + 1);
            if (i > 0 && m_bySegModes[i - 1] == kModeAlphanumeric) {
                Absorb(i - 1, i);
            }
        }
    }
}

// Neighbouring segments that cost more apart than as one byte segment (counting the headers a
// byte neighbour on either side would save) become one byte segment with those neighbours.
void CQrCodeEncoder::MergeIntoBytes(int group) {
    const int byteHeader = 4 + kCountWidths[kModeByte][group];
    int i = 0;
    while (i < m_nSegments - 1) {
        int joined = BitLength(kModeByte, m_nSegLengths[i] + m_nSegLengths[i + 1], group);
        if (i > 0 && m_bySegModes[i - 1] == kModeByte) {
            joined -= byteHeader;
        }
        if (i + 2 < m_nSegments && m_bySegModes[i + 2] == kModeByte) {
            joined -= byteHeader;
        }
        if (SegmentBits(i, group) + SegmentBits(i + 1, group) <= joined) {
            ++i;
            continue;
        }
        if (i > 0 && m_bySegModes[i - 1] == kModeByte) {
            Absorb(i - 1, i);
            --i;
        }
        if (i + 2 < m_nSegments && m_bySegModes[i + 2] == kModeByte) {
            Absorb(i + 1, i + 2);
        }
        m_bySegModes[i] = kModeByte;
        Absorb(i, i + 1);
        if (i > 0) {
            --i;
        }
    }
}

void CQrCodeEncoder::AppendBits(uint32_t value, int count) {
    if (m_nDataBits < 0) {
        return;
    }
    if (m_nDataBits + count > kMaxDataBits) {
        m_nDataBits = -1;
        return;
    }
    for (int bit = count - 1; bit >= 0; --bit) {
        if ((value >> bit) & 1) {
            m_byDataCodewords[m_nDataBits >> 3] |= static_cast<uint8_t>(0x80 >> (m_nDataBits & 7));
        }
        ++m_nDataBits;
    }
}

void CQrCodeEncoder::WriteSegment(const uint8_t* data, int mode, int length, int group) {
    const int width = kCountWidths[mode][group];
    const int count = mode == kModeKanji ? length / 2 : length;
    if (count >= (1 << width)) {
        // The count field cannot hold it; such a segment is longer than any version of the
        // group holds anyway.
        m_nDataBits = -1;
        return;
    }
    AppendBits(kModeIndicators[mode], 4);
    AppendBits(static_cast<uint32_t>(count), width);
    int i = 0;
    switch (mode) {
        case kModeNumeric:
            for (; i + 3 <= length; i += 3) {
                AppendBits((data[i] - '0') * 100 + (data[i + 1] - '0') * 10 + (data[i + 2] - '0'),
                           10);
            }
            if (length - i == 2) {
                AppendBits((data[i] - '0') * 10 + (data[i + 1] - '0'), 7);
            } else if (length - i == 1) {
                AppendBits(data[i] - '0', 4);
            }
            break;
        case kModeAlphanumeric:
            for (; i + 2 <= length; i += 2) {
                AppendBits(AlphanumericValue(data[i]) * 45 + AlphanumericValue(data[i + 1]), 11);
            }
            if (i < length) {
                AppendBits(AlphanumericValue(data[i]), 6);
            }
            break;
        case kModeByte:
            for (; i < length; ++i) {
                AppendBits(data[i], 8);
            }
            break;
        default:
            for (; i + 2 <= length; i += 2) {
                int value = ((data[i] << 8) | data[i + 1]) - 0x8140;
                if (value > 0x1EBC) {
                    value = ((data[i] << 8) | data[i + 1]) - 0xC140;
                }
                AppendBits(static_cast<uint32_t>((value >> 8) * 0xC0 + (value & 0xFF)), 13);
            }
            break;
    }
}

bool CQrCodeEncoder::BuildDataStream(const uint8_t* text, int length, int group) {
    ClassifyText(text, length);
    MergeNumericAlphanumeric(group);
    MergeIntoBytes(group);
    std::memset(m_byDataCodewords, 0, sizeof(m_byDataCodewords));
    m_nDataBits = 0;
    int offset = 0;
    for (int i = 0; i < m_nSegments && m_nDataBits >= 0; ++i) {
        WriteSegment(text + offset, m_bySegModes[i], m_nSegLengths[i], group);
        offset += m_nSegLengths[i];
    }
    return m_nDataBits >= 0;
}

bool CQrCodeEncoder::ChooseVersion(const uint8_t* text, int length) {
    for (int group = 0; group < 3; ++group) {
        if (!BuildDataStream(text, length, group)) {
            continue;
        }
        const int needed = (m_nDataBits + 7) / 8;
        for (int v = kGroupFirst[group]; v <= kGroupLast[group]; ++v) {
            if (qrtables::kLevelHBlocks[v - 1].DataCodewords() >= needed) {
                // Versions up to 9 share the stream built for group 0.
                m_nVersion = v < kMinVersion ? kMinVersion : v;
                return true;
            }
        }
    }
    return false;
}

// Terminator, padding, error correction codewords per block and the interleaving.
void CQrCodeEncoder::CompleteData() {
    const qrtables::TBlockLayout& layout = qrtables::kLevelHBlocks[m_nVersion - 1];
    const int dataCodewords = layout.DataCodewords();
    const int spare = 8 * dataCodewords - m_nDataBits;
    int bits = m_nDataBits + (spare > 4 ? 4 : spare > 0 ? spare : 0);
    // The terminator's zero bits and the rest of its byte are already clear.
    int next = (bits + 7) / 8;
    for (bool ec = true; next < dataCodewords; ++next, ec = !ec) {
        m_byDataCodewords[next] = ec ? 0xEC : 0x11;
    }

    // The generator polynomial of the block's error correction code, highest power first:
    // the product of (x - a^i) for i = 0 .. ecCount - 1.
    const int ecCount = layout.ecPerBlock;
    uint8_t generator[qrtables::kMaxEcPerBlock + 1] = {1};
    for (int i = 0; i < ecCount; ++i) {
        const uint8_t root = qrtables::kGf.exp[i];
        for (int k = i + 1; k > 0; --k) {
            generator[k] ^= qrtables::GfMultiply(generator[k - 1], root);
        }
    }

    const int blocks = layout.Blocks();
    m_nCodewords = layout.TotalCodewords();
    int start = 0;
    for (int b = 0; b < blocks; ++b) {
        const int dataLength = layout.shortData + (b >= layout.shortBlocks ? 1 : 0);
        // Data codewords column by column: the long blocks' last one follows every common
        // column.
        for (int c = 0; c < dataLength; ++c) {
            const int column = c < layout.shortData
                                   ? c * blocks + b
                                   : layout.shortData * blocks + (b - layout.shortBlocks);
            m_byCodewords[column] = m_byDataCodewords[start + c];
        }
        // The remainder of the block's data times x^ecCount divided by the generator.
        std::memset(m_byRsWork, 0, sizeof(m_byRsWork));
        std::memcpy(m_byRsWork, m_byDataCodewords + start, dataLength);
        for (int c = 0; c < dataLength; ++c) {
            const uint8_t factor = m_byRsWork[c];
            if (factor == 0) {
                continue;
            }
            for (int k = 0; k <= ecCount; ++k) {
                m_byRsWork[c + k] ^= qrtables::GfMultiply(generator[k], factor);
            }
        }
        for (int k = 0; k < ecCount; ++k) {
            m_byCodewords[dataCodewords + k * blocks + b] = m_byRsWork[dataLength + k];
        }
        start += dataLength;
    }
}

// ----- The matrix -----

void CQrCodeEncoder::SetFunction(int x, int y, bool dark) {
    m_byModules[x][y] = dark ? (kFunction | kFunctionDark) : kFunction;
}

// A finder pattern centred on (cx, cy) with its light separator, clipped to the symbol.
void CQrCodeEncoder::PlaceFinder(int cx, int cy) {
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            const int x = cx + dx;
            const int y = cy + dy;
            if (x < 0 || y < 0 || x >= m_nSize || y >= m_nSize) {
                continue;
            }
            const int ring = dx < 0 ? -dx : dx;
            const int ringY = dy < 0 ? -dy : dy;
            const int distance = ring > ringY ? ring : ringY;
            SetFunction(x, y, distance != 2 && distance != 4);
        }
    }
}

void CQrCodeEncoder::PlaceAlignment(int cx, int cy) {
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int ring = (dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy) ? (dx < 0 ? -dx : dx)
                                                                       : (dy < 0 ? -dy : dy);
            SetFunction(cx + dx, cy + dy, ring != 1);
        }
    }
}

// 18 bits in two 6 x 3 blocks beside the top-right and bottom-left finders.
void CQrCodeEncoder::PlaceVersionInfo() {
    const int bits = VersionBits(m_nVersion);
    for (int i = 0; i < 18; ++i) {
        const bool dark = ((bits >> i) & 1) != 0;
        const int a = m_nSize - 11 + i % 3;
        const int b = i / 3;
        SetFunction(a, b, dark);
        SetFunction(b, a, dark);
    }
}

// 15 bits twice: around the top-left finder, and split beside the other two.
void CQrCodeEncoder::PlaceFormatInfo() {
    const int bits = FormatBits(m_nLevel, m_nMask);
    for (int i = 0; i < 15; ++i) {
        const bool dark = ((bits >> i) & 1) != 0;
        // Column 8 downwards from the top, skipping the timing row; then the bottom-left part.
        const int y = i < 6 ? i : i < 8 ? i + 1 : m_nSize - 15 + i;
        SetFunction(8, y, dark);
        // Row 8 from the right edge; then leftwards beside the top-left finder.
        const int x = i < 8 ? m_nSize - 1 - i : i == 8 ? 7 : 14 - i;
        SetFunction(x, 8, dark);
    }
    SetFunction(8, m_nSize - 8, true);  // the dark module
}

void CQrCodeEncoder::PlaceFunctionPatterns() {
    std::memset(m_byModules, 0, sizeof(m_byModules));
    PlaceFinder(3, 3);
    PlaceFinder(m_nSize - 4, 3);
    PlaceFinder(3, m_nSize - 4);
    // Alignment patterns go before the timing patterns: those centred on row or column 6 are
    // part of the symbol (they agree with the timing pattern there), only the ones whose centre
    // lies in a finder pattern are left out.
    const auto& centres = qrtables::kAlignmentCentres[m_nVersion - 1];
    for (int row = 0; row < qrtables::kMaxAlignments && centres[row] != 0; ++row) {
        for (int col = 0; col < qrtables::kMaxAlignments && centres[col] != 0; ++col) {
            if ((m_byModules[centres[col]][centres[row]] & kFunction) == 0) {
                PlaceAlignment(centres[col], centres[row]);
            }
        }
    }
    for (int i = 8; i < m_nSize - 8; ++i) {
        SetFunction(i, 6, i % 2 == 0);
        SetFunction(6, i, i % 2 == 0);
    }
    PlaceVersionInfo();
    // Reserves the format areas; their bits are written after masking.
    PlaceFormatInfo();
}

// Codeword bits, most significant first, in two-module-wide columns from the bottom-right
// corner, alternately upwards and downwards; the vertical timing column is stepped over.
void CQrCodeEncoder::PlaceCodewords() {
    const int totalBits = m_nCodewords * 8;
    int bit = 0;
    bool upwards = true;
    for (int right = m_nSize - 1; right >= 1; right -= 2) {
        if (right == 6) {
            right = 5;
        }
        for (int step = 0; step < m_nSize; ++step) {
            const int y = upwards ? m_nSize - 1 - step : step;
            for (int x = right; x >= right - 1; --x) {
                if (m_byModules[x][y] & kFunction) {
                    continue;
                }
                // Modules past the last codeword are remainder bits, zero.
                if (bit < totalBits && ((m_byCodewords[bit >> 3] >> (7 - (bit & 7))) & 1)) {
                    m_byModules[x][y] = kDataDark;
                }
                ++bit;
            }
        }
        upwards = !upwards;
    }
}

// Mask pattern 000 inverts the data modules where (x + y) mod 2 = 0.
void CQrCodeEncoder::ApplyMask() {
    for (int x = 0; x < m_nSize; ++x) {
        for (int y = 0; y < m_nSize; ++y) {
            uint8_t& module = m_byModules[x][y];
            if (module & kFunction) {
                continue;
            }
            const bool dark = ((module & kDataDark) != 0) != ((x + y) % 2 == 0);
            module = static_cast<uint8_t>((module & ~kMaskedDark) | (dark ? kMaskedDark : 0));
        }
    }
}

void CQrCodeEncoder::BuildMatrix() {
    PlaceFunctionPatterns();
    PlaceCodewords();
    ApplyMask();
    PlaceFormatInfo();
    for (int x = 0; x < m_nSize; ++x) {
        for (int y = 0; y < m_nSize; ++y) {
            m_byModules[x][y] = (m_byModules[x][y] & (kFunctionDark | kMaskedDark)) ? 1 : 0;
        }
    }
}
