// The program's side of the device records: the ability rule and the window message of each
// answer type.
#include "devitem.h"

#include <gtest/gtest.h>

#include "support/devitem_image.h"

TEST(DevItem, AbilityBitsCountOnlyWhileValid) {
    DevItemImage img{};
    // The low two ability bits are set while the word at offset 446 is still zero, so neither
    // ability may be reported.
    img[104] = 0x03;
    TDevItem item = FromImage(img);
    EXPECT_FALSE(DevHasAbility(item, DEV_ABILITY_REBOOT));
    EXPECT_FALSE(DevHasAbility(item, DEV_ABILITY_UPGRADE));
    // With 0x100 in this word the ability byte counts, and then each bit is judged by itself:
    // upgrade is set, reboot is not.
    PutU32(img, 446, 0x100);
    img[104] = DEV_ABILITY_UPGRADE;
    item = FromImage(img);
    EXPECT_FALSE(DevHasAbility(item, DEV_ABILITY_REBOOT));
    EXPECT_TRUE(DevHasAbility(item, DEV_ABILITY_UPGRADE));
}

TEST(DevItem, AnswerTypesMapToTheirMessages) {
    struct Case {
        uint32_t type;
        unsigned msg;
    };
    // An expected 0 means the type has no window message. Unmapped types sit beside mapped ones,
    // such as 27 between 26 and 28, so a range check in place of exact matches would fail here.
    const Case cases[] = {{4, 2034},  {9, 2029},  {17, 2030},     {19, 2028}, {21, 2032},
                          {23, 2027}, {24, 2026}, {26, 2033},     {28, 2038}, {33, 2040},
                          {37, 2042}, {2, 0},     {0, 0},         {1, 0},     {5, 0},
                          {27, 0},    {38, 0},    {0xFFFFFFFF, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.msg, AckTypeToMessage(c.type)) << c.type;
    }
    // The direct messages share numbers with answers.
    EXPECT_EQ(WM_DEV_CMD_ACK, WM_FTP_PROGRESS);
    EXPECT_EQ(WM_DEV_FALMOR_ACK, WM_FTP_PROGRESS_V6);
    // These four numbers fall in gaps the answer table leaves, for example 2039 between 2038 and
    // 2040.
    EXPECT_EQ(2035u, WM_DEV_ADDED);
    EXPECT_EQ(2036u, WM_DEV_UPDATED);
    EXPECT_EQ(2037u, WM_PING_NOTIFY);
    EXPECT_EQ(2039u, WM_QUERY_UPLOADING);
}
