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

template <typename T>
int ThreeWay(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareAddresses(const TDevItem& a, const TDevItem& b) {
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
        if (u >= '0' && u <= '9') {
            digits = true;
        } else if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) {
            letters = true;
        } else if (u < 0x80 && u != 0 && std::strchr(kSpecials, static_cast<char>(u)) != nullptr) {
            specials = true;
        } else {
            return "pwdformat";
        }
    }
    return int{digits} + int{letters} + int{specials} < 2 ? "pwdformat" : nullptr;
}

int CompareBatchRecords(const TDevItem& a, const TDevItem& b, int logicalCol, const QString& operaA,
                        const QString& operaB, std::string_view unknownText) {
    if (logicalCol == BATCOL_ADDRESS) {
        return CompareAddresses(a, b);
    }
    if (logicalCol == BATCOL_OPERA) {
        return ThreeWay(QString::compare(operaA, operaB, Qt::CaseInsensitive), 0);
    }
    if (logicalCol < 0 || logicalCol >= BATCOL_COUNT) {
        return 0;
    }
    return ThreeWay(CompareDeviceRecords(a, 0, b, 0, kMainColumnOf[logicalCol], unknownText), 0);
}
