// UTF-8 <-> wide and Qt text conversions. Malformed UTF-8 becomes U+FFFD, as QString reads it.
#include "text_conversions.h"

#include <QByteArray>

namespace {

QString FromUtf8(std::string_view utf8) {
    // The length is passed explicitly, so the view needs no terminator and zero bytes inside it
    // are kept.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string ToStdString(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

}  // namespace

std::wstring Utf8ToWString(std::string_view utf8) {
    return FromUtf8(utf8).toStdWString();
}

// Goes through the wide text, so malformed bytes are replaced in the first step and both functions
// agree.
QString Utf8ToCString(std::string_view utf8) {
    return QString::fromStdWString(Utf8ToWString(utf8));
}

std::string CStringToAnsi(const QString& text) {
    return ToStdString(text);
}

std::string WideToAnsi(const wchar_t* text) {
    // A std::wstring must not be built from a null pointer; any other text is read up to its
    // terminator.
    if (text == nullptr) {
        return std::string();
    }
    return WStringToAnsi(std::wstring(text));
}

std::wstring AnsiToWString(const char* text) {
    if (text == nullptr) {
        return std::wstring();
    }
    return Utf8ToWString(text);
}

std::string WStringToAnsi(const std::wstring& text) {
    return ToStdString(QString::fromStdWString(text));
}
