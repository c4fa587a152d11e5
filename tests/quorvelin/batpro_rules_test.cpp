// The batch pages' password rule, the activation page's mail rule and the order of two devices in a
// batch list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "batpro_rules.h"
#include "devlistview.h"
#include "support/found_device.h"

namespace {

TEST(BatchPasswordRule, FirstRuleBrokenNamesItsText) {
    const struct {
        const char* newPwd;
        const char* confirm;
        const char* failure;  // nullptr: acceptable
    } cases[] = {
        {"abcd1234", "abcd1234", nullptr},
        {"abcdefgh", "abcdefgh", "pwdformat"},                  // letters only
        {"12345678", "12345678", "pwdformat"},                  // digits only
        {"-_@.,#$*", "-_@.,#$*", "pwdformat"},                  // specials only
        {"abcd-_@.", "abcd-_@.", nullptr},                      // letters and specials
        {"1234~!#$", "1234~!#$", nullptr},                      // digits and specials
        {"abcd 1234", "abcd 1234", "pwdformat"},                // a space
        {"abcd1234%", "abcd1234%", "pwdformat"},                // a character outside the set
        {"abcd1234\xC3\xA9", "abcd1234\xC3\xA9", "pwdformat"},  // outside ASCII
        {"a1", "a1", "pwdlen"},
        {"abcd123", "abcd123", "pwdlen"},
        {"abcdefgh12345678", "abcdefgh12345678", nullptr},     // 16
        {"abcdefgh123456789", "abcdefgh123456789", "pwdlen"},  // 17
        {"a1", "b2", "pwdtwo"},                                // checked before the length
        {"", "", "pwdlen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newPwd);
        const char* failure =
            PasswordRuleFailure(QString::fromUtf8(c.newPwd), QString::fromUtf8(c.confirm));
        if (c.failure == nullptr) {
            EXPECT_EQ(failure, nullptr);
        } else {
            ASSERT_NE(failure, nullptr);
            EXPECT_STREQ(failure, c.failure);
        }
    }
}

TEST(BatchMailRule, AddressesAcceptedAndRefused) {
    const struct {
        const char* mail;
        bool accepted;
    } cases[] = {
        {"a@b.c", true},  // five characters: the shortest
        {"a@bc", false},  // four
        {"installer@example.org", true},
        {"first.last-1_x@mail.example.co.uk", true},  // three dots after the '@'
        {"a@b.c.d.e.f", false},                       // four
        {"ab@cd", false},                             // none
        {"a@b@c.d", false},                           // two '@'
        {"abc.def", false},                           // no '@'
        {"a@b.c.", false},                            // ends in '.'
        {"ab.@c.d", false},                           // ".@"
        {"ab@.cd.e", false},                          // "@."
        {"_ab@c.d", false},                           // must begin with a letter or a digit
        {"9ab@c.d", true},
        {"ab c@d.e", false},        // a space
        {"ab+c@d.e", false},        // a character outside the set
        {"ab\xC3\xA9@d.e", false},  // outside ASCII
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mail);
        EXPECT_EQ(MailRuleAccepts(QString::fromUtf8(c.mail)), c.accepted);
    }
}

TDevItem WithIpv6(TDevItem item, uint32_t firstWord) {
    item.tIpv6.byIpv6Mode = 1;
    uint32_t words[4] = {firstWord, 0, 0, 1};
    std::memcpy(item.tIpv6.abyAddr, words, sizeof(words));
    return item;
}

// Comparisons are signs of an order, never differences that can wrap around.
TEST(BatchListOrder, ColumnsCompareWithoutWrapping) {
    const TDevItem a = MakeFoundDevice(1);
    const TDevItem b = MakeFoundDevice(2);
    TDevItem high = a;
    high.dwIp = 0xC0A80001;  // 192.168.0.1 after 10.0.0.1
    TDevItem low = b;
    low.dwIp = 0x0A000001;
    EXPECT_GT(CompareBatchRecords(high, low, BATCOL_ADDRESS, {}, {}, ""), 0);
    EXPECT_LT(CompareBatchRecords(low, high, BATCOL_ADDRESS, {}, {}, ""), 0);

    // IPv6 when both have one set: words as stored, unsigned.
    const TDevItem v6High = WithIpv6(a, 0x80000000u);
    const TDevItem v6Low = WithIpv6(b, 0x00000001u);
    EXPECT_GT(CompareBatchRecords(v6High, v6Low, BATCOL_ADDRESS, {}, {}, ""), 0);
    EXPECT_LT(CompareBatchRecords(v6Low, v6High, BATCOL_ADDRESS, {}, {}, ""), 0);
    EXPECT_EQ(CompareBatchRecords(v6High, v6High, BATCOL_ADDRESS, {}, {}, ""), 0);
    // Only one with IPv6: the IPv4 addresses decide.
    EXPECT_GT(CompareBatchRecords(WithIpv6(high, 0), low, BATCOL_ADDRESS, {}, {}, ""), 0);

    TDevItem longRun = a;
    longRun.dwRunTime = 0xFFFFFFFFu;
    TDevItem shortRun = b;
    shortRun.dwRunTime = 0;
    EXPECT_GT(CompareBatchRecords(longRun, shortRun, BATCOL_RUNTIME, {}, {}, ""), 0);
    EXPECT_LT(CompareBatchRecords(shortRun, longRun, BATCOL_RUNTIME, {}, {}, ""), 0);

    TDevItem abnormal = a;
    abnormal.wActState = DEV_ACT_ABNORMAL;
    TDevItem fresh = b;
    fresh.wActState = DEV_ACT_NOT_ACTIVATED;
    EXPECT_GT(CompareBatchRecords(abnormal, fresh, BATCOL_STATE, {}, {}, ""), 0);

    TDevItem upper = a;
    std::snprintf(upper.szDevName, sizeof(upper.szDevName), "GATE");
    TDevItem lower = b;
    std::snprintf(lower.szDevName, sizeof(lower.szDevName), "gate");
    EXPECT_EQ(CompareBatchRecords(upper, lower, BATCOL_NAME, {}, {}, ""), 0);
    EXPECT_LT(CompareBatchRecords(a, b, BATCOL_MAC, {}, {}, ""), 0);

    // The operation column by its cells' texts, without regard to case.
    EXPECT_EQ(
        CompareBatchRecords(a, b, BATCOL_OPERA, QStringLiteral("Done"), QStringLiteral("done"), ""),
        0);
    EXPECT_LT(CompareBatchRecords(a, b, BATCOL_OPERA, QStringLiteral("Command sent"),
                                  QStringLiteral("Done"), ""),
              0);
}

}  // namespace
