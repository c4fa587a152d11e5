// The shell's command-line parser: names, numbers, texts in double quotes and characters in
// single quotes, separated by blanks, tabs, line feeds, parentheses and commas.
#include <cctype>
#include <cstdlib>

#include "core/os/osshell.h"

namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '(' || c == ')' || c == ',';
}

struct TToken {
    enum Kind { Word, Text, Char } kind;
    std::string text;
};

// A bare word's value: its decimal number when that is not zero or the word begins with "0";
// otherwise the word is passed as a text.
bool WordNumber(const std::string& word, intptr_t* value) {
    const long long v = std::strtoll(word.c_str(), nullptr, 10);
    if (v != 0 || word[0] == '0') {
        *value = static_cast<intptr_t>(static_cast<int32_t>(v));
        return true;
    }
    return false;
}

}  // namespace

ECmdParse ParseCmdLine(std::string_view line, TCmdLine* out) {
    size_t start = 0;
    while (start < line.size() && !std::isalnum(static_cast<unsigned char>(line[start]))) {
        ++start;
    }
    if (start == line.size()) {
        return ECmdParse::Empty;
    }
    line = line.substr(start, OS_LINE_LEN - 1);

    std::vector<TToken> tokens;
    std::string cur;
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"' || c == '\'') {
            if (inWord) {
                tokens.push_back({TToken::Word, cur});
                cur.clear();
                inWord = false;
            }
            const size_t close = line.find(c, i + 1);
            if (close == std::string_view::npos) {
                return ECmdParse::InputError;
            }
            std::string inner(line.substr(i + 1, close - i - 1));
            if (c == '\'') {
                if (inner.size() > 1) {
                    return ECmdParse::InputError;
                }
                tokens.push_back({TToken::Char, inner});
            } else {
                tokens.push_back({TToken::Text, inner});
            }
            i = close;
        } else if (IsSeparator(c)) {
            if (inWord) {
                tokens.push_back({TToken::Word, cur});
                cur.clear();
                inWord = false;
            }
        } else {
            cur.push_back(c);
            inWord = true;
        }
    }
    if (inWord) {
        tokens.push_back({TToken::Word, cur});
    }
    if (tokens.empty()) {
        return ECmdParse::Empty;
    }

    out->name = tokens[0].text;
    out->texts.clear();
    out->texts.reserve(OS_MAX_ARGS);
    for (intptr_t& a : out->args) {
        a = 0;
    }
    // Arguments past the tenth are not passed.
    const size_t argc = std::min<size_t>(tokens.size() - 1, OS_MAX_ARGS);
    for (size_t k = 0; k < argc; ++k) {
        const TToken& t = tokens[k + 1];
        intptr_t value = 0;
        if (t.kind == TToken::Char) {
            value = t.text.empty() ? 0 : static_cast<intptr_t>(static_cast<signed char>(t.text[0]));
        } else if (t.kind == TToken::Word && WordNumber(t.text, &value)) {
            // a number
        } else {
            out->texts.push_back(t.text);
            value = reinterpret_cast<intptr_t>(out->texts.back().c_str());
        }
        out->args[k] = value;
    }
    return ECmdParse::Ok;
}
