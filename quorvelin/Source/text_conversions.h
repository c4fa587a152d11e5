#pragma once
// Text conversions between the program's byte texts, wide texts and Qt texts. The byte texts of
// this program are UTF-8 throughout (it is the "ANSI code page" here), so each conversion is a
// UTF-8 <-> UTF-16/UTF-32 step. Every function returns a new text; a null or empty input, or
// one that converts to nothing, gives an empty text.
#include <QString>

#include <string>
#include <string_view>

std::wstring Utf8ToWString(std::string_view utf8);
QString Utf8ToCString(std::string_view utf8);
std::string CStringToAnsi(const QString& text);
std::string WideToAnsi(const wchar_t* text);
std::wstring AnsiToWString(const char* text);
std::string WStringToAnsi(const std::wstring& text);
