// The IPv4 address edit box.
#include "ipaddressedit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStringList>

#include "ostrawick/address_text.h"

namespace {

// Up to four numbers of 0 to 255 separated by dots, each possibly still blank while typing.
constexpr const char* kPattern =
    R"(^((\d{1,2}|[01]\d\d|2[0-4]\d|25[0-5])?\.){0,3}(\d{1,2}|[01]\d\d|2[0-4]\d|25[0-5])?$)";

}  // namespace

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kPattern)), this));
    setMaxLength(15);
    setPlaceholderText(QStringLiteral("0.0.0.0"));
}

void CIpAddressEdit::SetAddress(uint32_t address) {
    if (address == 0) {
        clear();
        return;
    }
    setText(QString::fromStdString(Ipv4ToText(address)));
}

int CIpAddressEdit::GetAddress(uint32_t* address) const {
    const QStringList parts = text().split(QLatin1Char('.'));
    uint32_t value = 0;
    int filled = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t number = 0;
        if (i < parts.size() && !parts[i].trimmed().isEmpty()) {
            bool ok = false;
            const uint32_t parsed = parts[i].trimmed().toUInt(&ok);
            if (ok) {
                // Text put in without the validator (setText) is held to one byte per number.
                number = parsed > 255 ? 255 : parsed;
                ++filled;
            }
        }
        value = (value << 8) | number;
    }
    if (address != nullptr) {
        *address = value;
    }
    return filled;
}

bool CIpAddressEdit::IsBlank() const {
    uint32_t unused = 0;
    return GetAddress(&unused) == 0;
}
