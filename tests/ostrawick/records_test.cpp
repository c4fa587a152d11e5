// The discovery records' layouts, read back from byte images built at the fixed offsets, and the
// rules for reading their fields.
#include "ostrawick/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/devitem_image.h"

// Writes fields at literal byte offsets into a zeroed image, converts it with FromImage and
// compares field by field, so an inserted, resized or padded member shows up as wrong values in
// the fields behind it. The offsets are spelled out because a test built on offsetof would move
// along with a layout mistake.
TEST(OstrawickRecords, FieldsReadFromTheirOffsetsLittleEndian) {
    DevItemImage img{};
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    std::memcpy(img.data(), mac, 6);
    img[6] = 0x07;
    img[7] = 1;
    // The bytes differ from each other, so a swapped order cannot pass: little-endian puts 0A 01
    // A8 C0 at offsets 8 to 11.
    PutU32(img, 8, 0xC0A8010A);
    PutU32(img, 12, 0xFFFFFF00);
    PutU32(img, 16, 0xC0A80101);
    PutU32(img, 20, 123456);
    PutU32(img, 24, 0x01010008);
    img[28] = 1;
    // Offset 30 is not a multiple of four, so the record has to be packed; natural alignment would
    // move this field to 32.
    PutU32(img, 30, 0x0A000001);
    PutText(img, 34, "platform.example");
    PutU16(img, 98, 8080);
    img[101] = 0x81;
    img[102] = 1;
    img[103] = 1;
    img[104] = 0x03;
    PutText(img, 108, "Gate");
    PutText(img, 207, "SN01");
    PutText(img, 218, "QB-2120");
    PutText(img, 251, "UPG-ID");
    PutU16(img, 266, 0xF7F8);
    PutText(img, 268, "7.1.10.0");
    PutU16(img, 332, 0xFFFF);
    // Marks the two ends of the 32-byte key, 334 and 365; the next field starts right behind it at
    // 366.
    img[334] = 0xAB;
    img[365] = 0xCD;
    PutText(img, 366, "1.2.3.4");
    PutText(img, 382, "a@b.c");
    PutU32(img, 446, 1);
    img[450] = 1;
    img[451] = 1;
    img[452] = 0x20;
    img[467] = 0x01;
    PutU32(img, 468, 64);
    img[472] = 0xFE;
    img[488] = 0xFE;
    PutU32(img, 504, 10);
    PutText(img, 508, "00-1A-2B-3C-4D-5E:ipv6");
    PutU32(img, 540, 1);
    PutText(img, 544, "secret");

    const TDevItem item = FromImage(img);
    EXPECT_EQ(0, std::memcmp(item.tMac.abyMac, mac, 6));
    EXPECT_EQ(0x07, item.byNetSel);
    EXPECT_EQ(1, item.byDhcp);
    // The test macros take their arguments by reference, which a packed multi-byte field cannot
    // give, so such fields go through Copy. Single bytes have no alignment to break and are passed
    // directly.
    EXPECT_EQ(0xC0A8010Au, Copy(item.dwIp));
    EXPECT_EQ(0xFFFFFF00u, Copy(item.dwMask));
    EXPECT_EQ(0xC0A80101u, Copy(item.dwGateway));
    EXPECT_EQ(123456u, Copy(item.dwRunTime));
    EXPECT_EQ(0x01010008u, Copy(item.dwDevType));
    EXPECT_EQ(1, item.byPlatAddrType);
    EXPECT_EQ(0x0A000001u, Copy(item.dwPlatIp));
    EXPECT_EQ("platform.example", FieldText(item.szPlatDomain));
    EXPECT_EQ(8080, Copy(item.wPlatPort));
    EXPECT_EQ(0x81, item.byModelKind);
    EXPECT_EQ(1, item.byPlatFlag);
    EXPECT_EQ(1, item.byUpgFlag);
    EXPECT_EQ(0x03, item.byAbility);
    EXPECT_EQ("Gate", FieldText(item.szDevName));
    EXPECT_EQ("SN01", FieldText(item.szSerial));
    EXPECT_EQ("QB-2120", FieldText(item.szModel));
    EXPECT_EQ("UPG-ID", FieldText(item.szUpgradeId));
    EXPECT_EQ(DEV_EXT_MARK, Copy(item.wExtMark));
    EXPECT_EQ("7.1.10.0", FieldText(item.szVersion));
    EXPECT_EQ(DEV_ACT_ABNORMAL, Copy(item.wActState));
    EXPECT_EQ(0xAB, item.abyRecoverKey[0]);
    EXPECT_EQ(0xCD, item.abyRecoverKey[31]);
    EXPECT_EQ("1.2.3.4", FieldText(item.szProtoVer));
    EXPECT_EQ("a@b.c", FieldText(item.szMail));
    EXPECT_EQ(1u, Copy(item.dwAbilityValid));
    EXPECT_EQ(1, item.tIpv6.byIpv6Mode);
    EXPECT_EQ(1, item.tIpv6.byDhcp);
    EXPECT_EQ(0x20, item.tIpv6.abyAddr[0]);
    EXPECT_EQ(0x01, item.tIpv6.abyAddr[15]);
    EXPECT_EQ(64u, Copy(item.tIpv6.dwPrefix));
    EXPECT_EQ(0xFE, item.tIpv6.abyGateway[0]);
    EXPECT_EQ(0xFE, item.tIpv6.abyLinkLocal[0]);
    EXPECT_EQ(10u, Copy(item.tIpv6.dwLinkPrefix));
    EXPECT_EQ("00-1A-2B-3C-4D-5E:ipv6", FieldText(item.szDevKey));
    EXPECT_EQ(1, Copy(item.dwPwdSaved));
    EXPECT_EQ("secret", FieldText(item.szPwd));
}

TEST(OstrawickRecords, AckAndUpgradeStateRecords) {
    const uint8_t ackBytes[10] = {1, 2, 3, 4, 5, 6, 0x0D, 0, 0, 0};
    TDevAck ack;
    std::memcpy(&ack, ackBytes, sizeof(ack));
    EXPECT_EQ(6, ack.tMac.abyMac[5]);
    EXPECT_EQ(13u, Copy(ack.dwResult));

    // The state sits at bytes 6 to 9. The two 0xEE bytes after it belong to neither checked field,
    // and a value read two bytes early would pick them up. From offset 12, 40 1F 00 00 reads as
    // 0x1F40, which is 8000.
    const uint8_t stateBytes[16] = {1, 2, 3, 4, 5, 6, 2, 0, 0, 0, 0xEE, 0xEE, 0x40, 0x1F, 0, 0};
    TDevUpgradeState st;
    std::memcpy(&st, stateBytes, sizeof(st));
    EXPECT_EQ(2u, Copy(st.dwState));
    EXPECT_EQ(8000u, Copy(st.dwValue));
}

TEST(OstrawickRecords, FullTextFieldsHaveNoTerminatorAndReadersStopAtFieldEnd) {
    DevItemImage img{};
    // Fill each text field exactly; the byte after it belongs to the next field.
    PutText(img, 108, std::string(99, 'N'));
    PutText(img, 207, std::string(11, 'S'));
    PutText(img, 218, "X");
    PutText(img, 508, std::string(32, 'K'));
    // Puts a nonzero byte directly behind the full 32-byte key (508 + 32 = 540), so a reader
    // running past the field would return 33 characters.
    PutText(img, 540, "\x01");
    const TDevItem item = FromImage(img);
    EXPECT_EQ(std::string(99, 'N'), FieldText(item.szDevName));
    EXPECT_EQ(std::string(11, 'S'), FieldText(item.szSerial));
    EXPECT_EQ(std::string(32, 'K'), FieldText(item.szDevKey));
    EXPECT_EQ("", FieldText(item.szPwd));
}

TEST(OstrawickRecords, Ipv6DeviceNeedsModeOneAndNonzeroAddress) {
    struct Case {
        uint8_t mode;
        int addrByte;  // index of a nonzero address byte, -1 for none
        int expected;
    };
    // Byte 0 and byte 15 in turn show that the whole address is examined, not just its start.
    // Modes 0 and 2 with a nonzero address show that mode 1 is required, not merely a nonzero
    // mode.
    const Case cases[] = {{1, -1, 0}, {1, 0, 1}, {1, 15, 1}, {0, 15, 0}, {2, 15, 0}};
    for (const Case& c : cases) {
        TIpv6Param p{};
        p.byIpv6Mode = c.mode;
        if (c.addrByte >= 0) {
            p.abyAddr[c.addrByte] = 1;
        }
        EXPECT_EQ(c.expected, IsIpv6Set(p)) << int(c.mode) << " " << c.addrByte;
    }
}
