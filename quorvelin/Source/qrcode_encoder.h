#pragma once
// QR Code (Model 2) symbol for a text of single bytes: error correction level H, mask pattern
// 000, version 7 or larger. The encoder is one fixed-size record that allocates nothing, so a
// caller may keep it on its stack.
#include <cstdint>

class CQrCodeEncoder {
public:
    // Largest symbol: version 40, 177 modules per side.
    static constexpr int kMaxModules = 177;
    // Longest data bit stream in bytes, and so the longest text and the most segments.
    static constexpr int kMaxDataBytes = 2956;
    // Codewords of the largest symbol (data and error correction).
    static constexpr int kMaxCodewords = 3706;

    // Segment modes.
    static constexpr int kModeNumeric = 0;
    static constexpr int kModeAlphanumeric = 1;
    static constexpr int kModeByte = 2;
    static constexpr int kModeKanji = 3;

    // 1 on success, 0 on failure. length <= 0: the text runs to its terminating NUL. An empty
    // text fails, as does one longer than kMaxDataBytes or whose stream fits no version at
    // level H.
    static int EncodeText(const char* text, int length, CQrCodeEncoder* encoder);

    int Size() const { return m_nSize; }  // modules per side (4 x version + 17)
    // x = column, y = row, 0 <= x, y < Size(); valid after success.
    bool IsDark(int x, int y) const { return m_byModules[x][y] != 0; }
    int Version() const { return m_nVersion; }
    int Level() const { return m_nLevel; }  // 0 = L, 1 = M, 2 = Q, 3 = H
    int Mask() const { return m_nMask; }

    // The data bit stream before the terminator (-1 when it overflowed) and its segments.
    int DataBitCount() const { return m_nDataBits; }
    int SegmentCount() const { return m_nSegments; }
    int SegmentMode(int i) const { return m_bySegModes[i]; }
    int SegmentLength(int i) const { return m_nSegLengths[i]; }  // bytes of the text
    int CodewordCount() const { return m_nCodewords; }

    // The 15 format bits for a level (0 = L ... 3 = H) and mask, and the 18 version bits.
    static int FormatBits(int level, int mask);
    static int VersionBits(int version);

private:
    bool BuildDataStream(const uint8_t* text, int length, int group);
    bool ChooseVersion(const uint8_t* text, int length);
    void CompleteData();
    void BuildMatrix();

    void ClassifyText(const uint8_t* text, int length);
    void MergeNumericAlphanumeric(int group);
    void MergeIntoBytes(int group);
    void Absorb(int into, int from);
    int SegmentBits(int i, int group) const;
    void AppendBits(uint32_t value, int count);
    void WriteSegment(const uint8_t* data, int mode, int length, int group);

    void PlaceFunctionPatterns();
    void PlaceFinder(int cx, int cy);
    void PlaceAlignment(int cx, int cy);
    void PlaceVersionInfo();
    void PlaceFormatInfo();
    void SetFunction(int x, int y, bool dark);
    void PlaceCodewords();
    void ApplyMask();

    int32_t m_nLevel = 3;
    int32_t m_nVersion = 0;
    int32_t m_nMask = 0;
    int32_t m_nSize = 0;
    uint8_t m_byModules[kMaxModules][kMaxModules] = {};  // [x][y]
    int32_t m_nDataBits = 0;
    uint8_t m_byDataCodewords[kMaxDataBytes] = {};
    int32_t m_nSegments = 0;
    uint8_t m_bySegModes[kMaxDataBytes] = {};
    int32_t m_nSegLengths[kMaxDataBytes] = {};
    int32_t m_nCodewords = 0;
    uint8_t m_byCodewords[kMaxCodewords] = {};
    uint8_t m_byRsWork[153] = {};
};
