// Recovery codes and recovery page addresses.
#include "pwdrecover_link.h"

#include <QByteArray>

#include "public.h"
#include "quorvelinapp.h"

namespace {

// Bytes as they may stand in an address: unreserved characters kept, every other byte %XX.
std::string PercentEncoded(std::string_view bytes) {
    // The explicit length means the view needs no terminating NUL, and a NUL inside it is encoded
    // as %00 instead of ending the text.
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return raw.toPercentEncoding().toStdString();
}

}  // namespace

std::string GetRecoveryHost() {
    return theApp.GetString(kRecoveryHostEntry, QString::fromLatin1(kDefaultRecoveryHost))
        .toStdString();
}

std::string RecoveryPageBase(std::string_view host, TRecoveryPage page, unsigned langType) {
    // Index 1, or anything from 3 up, falls to the English paths.
    const bool chinese = langType == 0 || langType == 2;
    const char* path = nullptr;
    if (page == TRecoveryPage::Computer) {
        path = chinese ? "/restorepwd.jsp?sn=" : "/restorepwden.jsp?sn=";
    } else {
        path = chinese ? "/restorepwdphone.jsp?sn=" : "/restorepwdphoneen.jsp?sn=";
    }
    // The host goes in unencoded, unlike the device texts.
    return "https://" + std::string(host) + path;
}

std::string RecoveryPageAddress(std::string_view host, TRecoveryPage page, unsigned langType,
                                const TDevItem& item) {
    // Hexadecimal digits pass through the encoding unchanged; the serial may not: "A&1" becomes
    // "A%261", so its "&" starts no new parameter.
    return RecoveryPageBase(host, page, langType) +
           PercentEncoded(BytesToHex32(item.abyRecoverKey)) +
           "&pid=" + PercentEncoded(FieldText(item.szSerial));
}

QString RecoveryCodeText(const TDevItem& item) {
    // Same conversion as the address's "sn" value, so both show identical digits.
    return QString::fromStdString(BytesToHex32(item.abyRecoverKey));
}
