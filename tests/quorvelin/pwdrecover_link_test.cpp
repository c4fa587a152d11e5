// The recovery page addresses (page by language, the code and a percent-encoded serial) and the
// copy of a device record that a command carries (its IPv6 address in the word form).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devitem_sendcopy.h"
#include "pwdrecover_link.h"

namespace {

// Builds a zeroed record with a known key and the given serial. Exactly serialLength bytes are
// copied, with no terminator added: a shorter serial ends at the zeros left by memset, while one
// of 11 bytes fills szSerial. A longer one would run past the field.
TDevItem Device(const char* serial, size_t serialLength) {
    TDevItem item;
    // Zeroing by bytes gives any padding a fixed value too, which the whole-record memcmp calls
    // further down rely on.
    std::memset(&item, 0, sizeof(item));
    for (size_t i = 0; i < sizeof(item.abyRecoverKey); ++i) {
        item.abyRecoverKey[i] = static_cast<uint8_t>(i * 9);
    }
    std::memcpy(item.szSerial, serial, serialLength);
    return item;
}

// The key bytes i * 9 from Device, two upper-case hexadecimal digits each: i = 1 gives 09, i = 28
// gives FC (252), and i = 29 wraps from 261 to 05. The two have to change together.
const std::string kCode = "0009121B242D363F48515A636C757E879099A2ABB4BDC6CFD8E1EAF3FC050E17";

TEST(PwdRecoverLink, AddressesByPageAndLanguage) {
    const TDevItem item = Device("SIM0000042", 10);
    EXPECT_EQ(RecoveryCodeText(item).toStdString(), kCode);
    struct Case {
        TRecoveryPage page;
        unsigned lang;
        const char* path;
    };
    // Languages 0 and 2 share the page without "en" in its name; the others tried here (1, 3, 9
    // and 10) get the "en" page.
    const Case cases[] = {
        {TRecoveryPage::Computer, 0, "/restorepwd.jsp?sn="},
        {TRecoveryPage::Computer, 2, "/restorepwd.jsp?sn="},
        {TRecoveryPage::Computer, 1, "/restorepwden.jsp?sn="},
        {TRecoveryPage::Computer, 3, "/restorepwden.jsp?sn="},
        {TRecoveryPage::Computer, 10, "/restorepwden.jsp?sn="},
        {TRecoveryPage::Phone, 0, "/restorepwdphone.jsp?sn="},
        {TRecoveryPage::Phone, 2, "/restorepwdphone.jsp?sn="},
        {TRecoveryPage::Phone, 1, "/restorepwdphoneen.jsp?sn="},
        {TRecoveryPage::Phone, 9, "/restorepwdphoneen.jsp?sn="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string base = std::string("https://host.example") + c.path;
        EXPECT_EQ(RecoveryPageBase("host.example", c.page, c.lang), base);
        EXPECT_EQ(RecoveryPageAddress("host.example", c.page, c.lang, item),
                  base + kCode + "&pid=SIM0000042");
    }
}

TEST(PwdRecoverLink, SerialBytesArePercentEncoded) {
    struct Case {
        const char* serial;
        size_t length;
        const char* encoded;
    };
    // Each byte outside letters, digits and -._~ becomes % and two upper-case digits, so the two
    // bytes C3 BC give %C3%BC. With & and = encoded, a serial cannot add a parameter of its own to
    // the address.
    const Case cases[] = {
        {"AZaz09-._~", 10, "AZaz09-._~"},
        {"S&pid=x#", 8, "S%26pid%3Dx%23"},
        {"a b/c?d%", 8, "a%20b%2Fc%3Fd%25"},
        {"\xC3\xBC\r\n", 4, "%C3%BC%0D%0A"},
        {"12345678901", 11, "12345678901"},  // fills the field: no terminator
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        const std::string address =
            RecoveryPageAddress("h.example", TRecoveryPage::Phone, 1, Device(c.serial, c.length));
        EXPECT_EQ(address,
                  "https://h.example/restorepwdphoneen.jsp?sn=" + kCode + "&pid=" + c.encoded);
    }
}

TEST(DevItemForSend, CarriesTheIpv6AddressInWordFormAndLeavesTheRecord) {
    TDevItem item = Device("S1", 2);
    item.dwIp = 0x7F000001;
    item.tIpv6.byIpv6Mode = 1;
    const uint8_t address[16] = {0x20, 0x01, 0x0D, 0xB8, 0x00, 0x00, 0x12, 0x34,
                                 0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0x00, 0x01};
    std::memcpy(item.tIpv6.abyAddr, address, sizeof(address));
    TDevItem before;
    std::memcpy(&before, &item, sizeof(item));

    const TDevItem copy = DevItemForSend(item);
    EXPECT_EQ(std::memcmp(&item, &before, sizeof(item)), 0);
    uint32_t words[4];
    std::memcpy(words, copy.tIpv6.abyAddr, sizeof(words));
    // Each group of four address bytes, first byte highest, must come out as one integer in host
    // order: 20 01 0D B8 reads as 0x20010DB8.
    EXPECT_EQ(words[0], 0x20010DB8u);
    EXPECT_EQ(words[1], 0x00001234u);
    EXPECT_EQ(words[2], 0x00000000u);
    EXPECT_EQ(words[3], 0xABCD0001u);
    // Nothing else changes.
    TDevItem rest;
    std::memcpy(&rest, &copy, sizeof(copy));
    // Putting the original address bytes back lets one memcmp cover the other fields, dwIp and
    // byIpv6Mode among them.
    std::memcpy(rest.tIpv6.abyAddr, address, sizeof(address));
    EXPECT_EQ(std::memcmp(&rest, &before, sizeof(rest)), 0);
    // A copy of the copy's source is the same again: every send starts from the bytes.
    const TDevItem again = DevItemForSend(item);
    EXPECT_EQ(std::memcmp(&again, &copy, sizeof(copy)), 0);
}

}  // namespace
