// Language text tables and their XML printer.
#include "langxml.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "compat/xml_depth.h"
#include "jov/jovlog.h"
#include "public.h"

// Both tables below are empty, and answer every key with an empty text, until Load fills them.
uint8_t g_nLangType = 0;
CLangXml g_langPublic;
CLangXml g_langBatch;

namespace {

// Longest language file path the loader accepts.
constexpr size_t MAX_LANG_PATH = 510;

using Node = rapidxml::xml_node<char>;

void Indent(std::string& out, int flags, int indent) {
    if ((flags & CLangXml::PRINT_NO_INDENTING) == 0) {
        out.append(static_cast<size_t>(indent), '\t');
    }
}

// Only the angle brackets are escaped: "&" and quotes go out unchanged, so an entity that the
// first parse produced as text is translated once more when the printed text is parsed again.
void Escaped(std::string& out, const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        switch (text[i]) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            default:
                out += text[i];
                break;
        }
    }
}

void Attributes(std::string& out, const Node* node) {
    for (const auto* a = node->first_attribute(); a != nullptr; a = a->next_attribute()) {
        const std::string_view value(a->value(), a->value_size());
        // A value that holds a double quote goes between single quotes, because Escaped leaves
        // quotes as they are and the value would otherwise end early when parsed again.
        const char quote = value.find('"') == std::string_view::npos ? '"' : '\'';
        out += ' ';
        out.append(a->name(), a->name_size());
        out += '=';
        out += quote;
        Escaped(out, a->value(), a->value_size());
        out += quote;
    }
}

void Element(std::string& out, const Node* node, int flags, int indent) {
    Indent(out, flags, indent);
    out += '<';
    out.append(node->name(), node->name_size());
    Attributes(out, node);
    const Node* child = node->first_node();
    // The value is tested along with the children, since a node can carry a value without having a
    // data node below it.
    if (node->value_size() == 0 && child == nullptr) {
        out += "/>";
        return;
    }
    out += '>';
    if (child == nullptr) {
        Escaped(out, node->value(), node->value_size());
    } else if (child->next_sibling() == nullptr && child->type() == rapidxml::node_data) {
        // A single text child stays on the line of its tags. Line breaks or tabs around it could
        // become part of the text at the next parse.
        Escaped(out, child->value(), child->value_size());
    } else {
        if ((flags & CLangXml::PRINT_NO_INDENTING) == 0) {
            out += '\n';
        }
        for (; child != nullptr; child = child->next_sibling()) {
            // PrintXml calls Element again for child elements, so the recursion goes as deep as
            // the file nests; Load limits that depth before it parses.
            CLangXml::PrintXml(out, child, flags, indent + 1);
        }
        Indent(out, flags, indent);
    }
    out += "</";
    out.append(node->name(), node->name_size());
    out += '>';
}

bool ReadWholeFile(const std::string& path, std::vector<char>* data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return false;
    }
    // The parser takes no length and stops at this NUL. It also means that an empty file still
    // yields a valid, empty string.
    data->push_back('\0');
    return true;
}

}  // namespace

const char* LangFolderCode(unsigned langType) {
    static constexpr const char* kCodes[] = {"zh", "en", "tw", "fr", "ge", "it",
                                             "po", "sp", "cz", "tr", "ru"};
    // The number is the position in the list: 1 gives "en", 10 gives "ru", and everything from 11
    // up falls back to "cn".
    return langType < std::size(kCodes) ? kCodes[langType] : "cn";
}

void CLangXml::PrintXml(std::string& out, const rapidxml::xml_node<char>* node, int flags,
                        int indent) {
    switch (node->type()) {
        case rapidxml::node_document:
            for (const Node* child = node->first_node(); child != nullptr;
                 child = child->next_sibling()) {
                // The document node prints nothing of its own, so its children keep the same
                // indent.
                PrintXml(out, child, flags, indent);
            }
            break;
        case rapidxml::node_element:
            Element(out, node, flags, indent);
            break;
        case rapidxml::node_data:
            Indent(out, flags, indent);
            Escaped(out, node->value(), node->value_size());
            break;
        case rapidxml::node_cdata:
            Indent(out, flags, indent);
            // Goes out unescaped, because entities inside CDATA are not translated by the parser:
            // an escaped bracket would stay in the text as "&lt;".
            out += "<![CDATA[";
            out.append(node->value(), node->value_size());
            out += "]]>";
            break;
        // Load parses with flags 0, for which rapidxml creates no comment, declaration, doctype or
        // processing instruction nodes. This case and the next three matter only for trees parsed
        // with other flags.
        case rapidxml::node_comment:
            Indent(out, flags, indent);
            out += "<!--";
            out.append(node->value(), node->value_size());
            out += "-->";
            break;
        case rapidxml::node_declaration:
            Indent(out, flags, indent);
            out += "<?xml";
            Attributes(out, node);
            out += "?>";
            break;
        case rapidxml::node_doctype:
            Indent(out, flags, indent);
            out += "<!DOCTYPE ";
            out.append(node->value(), node->value_size());
            out += '>';
            break;
        case rapidxml::node_pi:
            Indent(out, flags, indent);
            out += "<?";
            out.append(node->name(), node->name_size());
            out += ' ';
            out.append(node->value(), node->value_size());
            out += "?>";
            break;
        default:
            break;
    }
    // Runs after every node type, so a printed document ends with one more line break than its
    // last child.
    if ((flags & PRINT_NO_INDENTING) == 0) {
        out += '\n';
    }
}

void CLangXml::Load(const std::string& fileName, unsigned langType) {
    // Cleared before anything can fail: after an unsuccessful load the table is empty and does not
    // go on showing texts of the previous language.
    m_mapTexts.clear();
    m_strFolder = LangFolderCode(langType);
    JovPrintf(1, 0, "\nload language type = %d,filename = %s\n", static_cast<int>(langType),
              fileName.c_str());

    const std::string path = GetAppDirA() + "language/" + m_strFolder + "/" + fileName;
    // Counts the whole path in bytes, application folder included; a longer one leaves the table
    // empty.
    if (path.size() > MAX_LANG_PATH) {
        return;
    }
    JovPrintf(1, 0, "\nload language fullpath = %s\n", path.c_str());

    std::vector<char> file;
    // A file nested deeper than any language file is treated as unreadable: the recursive
    // parser never walks it.
    if (!ReadWholeFile(path, &file) || !compat::XmlNestingWithin(file.data())) {
        return;
    }
    // The file is parsed, printed and parsed again, so that entities the first pass turned into
    // text are translated a second time; the texts stay UTF-8 throughout.
    std::vector<char> printed;
    try {
        rapidxml::xml_document<char> first;
        // Parsing works inside the buffer: it overwrites characters and the nodes point into it.
        // The buffer therefore has to be writable and outlive the document, and the second pass
        // needs its own.
        first.parse<0>(file.data());
        std::string text;
        // An "&amp;lt;" in the file is "&lt;" after the first parse, is printed unchanged and
        // becomes "<" in the second. A plain "&lt;" becomes "<" at once, is escaped again here and
        // also ends as "<".
        PrintXml(text, &first, 0, 0);
        printed.assign(text.begin(), text.end());
        printed.push_back('\0');
    } catch (const rapidxml::parse_error&) {
        return;
    }

    std::map<std::string, std::string, std::less<>> texts;
    try {
        rapidxml::xml_document<char> second;
        second.parse<0>(printed.data());
        const Node* root = second.first_node();
        // The name has to match exactly, including case; an empty document has no first node and
        // is refused as well.
        if (root == nullptr ||
            std::string_view(root->name(), root->name_size()) != "languagelist") {
            return;
        }
        // Only direct children of the root become entries; elements nested deeper are not visited.
        for (const Node* entry = root->first_node(); entry != nullptr;
             entry = entry->next_sibling()) {
            if (entry->type() != rapidxml::node_element) {
                continue;
            }
            // emplace keeps the first entry when a key occurs twice. Name and value are copied
            // into strings because the nodes point into printed, which is gone when Load returns.
            texts.emplace(std::string(entry->name(), entry->name_size()),
                          std::string(entry->value(), entry->value_size()));
        }
    } catch (const rapidxml::parse_error&) {
        return;
    }
    // Reached only after both passes succeeded, so the table never holds part of a file.
    m_mapTexts = std::move(texts);
}

std::string CLangXml::GetText(std::string_view key) const {
    const auto it = m_mapTexts.find(key);
    // A missing key and an entry without text both give an empty string, so a caller cannot tell
    // them apart.
    return it == m_mapTexts.end() ? std::string() : it->second;
}
