// The rules of the batch pages that need no window.
#include "batpro_rules.h"

#include <cstring>

#include "devlistview.h"
#include "quorvelindlg.h"

namespace {

// The logical column of the main list that sorts as a batch column does.
constexpr int kMainColumnOf[BATCOL_COUNT] = {
    DEVCOL_ADDRESS, DEVCOL_NAME,    DEVCOL_TYPE,    -1,
    DEVCOL_MAC,     DEVCOL_VERSION, DEVCOL_RUNTIME, DEVCOL_STATE};

// Limited to ASCII on purpose of the rules below: Qt's own digit test would also accept digits of
// other scripts.
bool IsAsciiDigit(char16_t u) {
    return u >= '0' && u <= '9';
}

bool IsAsciiLetter(char16_t u) {
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

template <typename T>
int ThreeWay(T a, T b) {
    // Comparing avoids subtraction, which would wrap for unsigned addresses such as 1 and
    // 3000000000.
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareAddresses(const TDevItem& a, const TDevItem& b) {
    // IPv6 decides only when both records have it; otherwise both are compared by dwIp. The first
    // differing word settles the order.
    if (IsIpv6Set(a.tIpv6) != 0 && IsIpv6Set(b.tIpv6) != 0) {
        uint32_t wordsA[4];
        uint32_t wordsB[4];
        std::memcpy(wordsA, a.tIpv6.abyAddr, sizeof(wordsA));
        std::memcpy(wordsB, b.tIpv6.abyAddr, sizeof(wordsB));
        for (int i = 0; i < 4; ++i) {
            if (wordsA[i] != wordsB[i]) {
                return ThreeWay(wordsA[i], wordsB[i]);
            }
        }
        return 0;
    }
    return ThreeWay(uint32_t{a.dwIp}, uint32_t{b.dwIp});
}

}  // namespace

// Returns the key of the first rule broken, or null when the password passes. A mismatch is
// reported before length, and length before content.
const char* PasswordRuleFailure(const QString& newPwd, const QString& confirm) {
    if (newPwd != confirm) {
        return "pwdtwo";
    }
    if (newPwd.size() < 8 || newPwd.size() > 16) {
        return "pwdlen";
    }
    static constexpr char kSpecials[] = "-_@.,#$*~!";
    bool digits = false;
    bool letters = false;
    bool specials = false;
    for (const QChar c : newPwd) {
        const char16_t u = c.unicode();
        if (IsAsciiDigit(u)) {
            digits = true;
        } else if (IsAsciiLetter(u)) {
            letters = true;
        } else if (u < 0x80 && u != 0 && std::strchr(kSpecials, static_cast<char>(u)) != nullptr) {
            // The range test comes before the cast, which would turn U+0140 into '@'. Zero is
            // excluded because strchr also finds the terminator.
            specials = true;
        } else {
            return "pwdformat";
        }
    }
    // Two of the three groups are enough: "abcd1234" passes, "abcdefgh" does not.
    return int{digits} + int{letters} + int{specials} < 2 ? "pwdformat" : nullptr;
}

bool MailRuleAccepts(const QString& mail) {
    if (mail.size() < 5) {
        return false;
    }
    int ats = 0;
    int dotsAfterAt = 0;
    for (qsizetype i = 0; i < mail.size(); ++i) {
        const char16_t u = mail[i].unicode();
        const bool alnum = IsAsciiDigit(u) || IsAsciiLetter(u);
        if (i == 0 ? !alnum : !(alnum || u == '-' || u == '.' || u == '_' || u == '@')) {
            return false;
        }
        ats += u == '@' ? 1 : 0;
        dotsAfterAt += u == '.' && ats > 0 ? 1 : 0;
    }
    return ats == 1 && dotsAfterAt >= 1 && dotsAfterAt <= 3 && !mail.endsWith(QLatin1Char('.')) &&
           !mail.contains(QLatin1String("@.")) && !mail.contains(QLatin1String(".@"));
}

int CompareBatchRecords(const TDevItem& a, const TDevItem& b, int logicalCol, const QString& operaA,
                        const QString& operaB, std::string_view unknownText) {
    if (logicalCol == BATCOL_ADDRESS) {
        return CompareAddresses(a, b);
    }
    if (logicalCol == BATCOL_OPERA) {
        return ThreeWay(QString::compare(operaA, operaB, Qt::CaseInsensitive), 0);
    }
    // Guards the table lookup below; an unknown column makes all records equal.
    if (logicalCol < 0 || logicalCol >= BATCOL_COUNT) {
        return 0;
    }
    // Reduces the result to -1, 0 or 1, as for the other columns.
    return ThreeWay(CompareDeviceRecords(a, 0, b, 0, kMainColumnOf[logicalCol], unknownText), 0);
}
