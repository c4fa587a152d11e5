// Text conversions: UTF-8 through wide and Qt texts and back, with CJK and characters outside
// the basic plane.
#include <gtest/gtest.h>

#include <string>

#include "text_conversions.h"

namespace {

TEST(TextConversionsTest, Utf8RoundTrips) {
    struct Case {
        const char* utf8;
        size_t wideLength;  // code points
    };
    const Case cases[] = {
        {"", 0},
        {"Quorvelin 3.0", 13},
        {"网络摄像机", 5},
        {"設備 Ünïcødé", 10},
        {"\xF0\x9F\x93\xB7 cam", 5},  // a camera sign, outside the basic plane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        const std::wstring wide = Utf8ToWString(c.utf8);
        EXPECT_EQ(wide.size(), c.wideLength);
        EXPECT_EQ(WStringToAnsi(wide), c.utf8);
        EXPECT_EQ(WideToAnsi(wide.c_str()), c.utf8);
        EXPECT_EQ(AnsiToWString(c.utf8), wide);
        const QString text = Utf8ToCString(c.utf8);
        EXPECT_EQ(text, QString::fromUtf8(c.utf8));
        EXPECT_EQ(CStringToAnsi(text), c.utf8);
    }
}

TEST(TextConversionsTest, NullAndMalformedInputs) {
    EXPECT_TRUE(WideToAnsi(nullptr).empty());
    EXPECT_TRUE(AnsiToWString(nullptr).empty());
    // A stray continuation byte becomes one replacement character, never a cut-off text.
    EXPECT_EQ(Utf8ToWString("a\x80z"), L"a\uFFFDz");
}

}  // namespace
