#pragma once
// Language text tables: one table per language file, answering texts by key.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <rapidxml/rapidxml.hpp>

// User-interface language index: 0 simplified Chinese, 1 English, 2 traditional Chinese,
// 3 French, 4 German, 5 Italian, 6 Polish, 7 Spanish, 8 Czech, 9 Turkish, 10 Russian.
extern uint8_t g_nLangType;

// Folder code of a language index ("zh", "en", ...); any index past the list reads "cn".
const char* LangFolderCode(unsigned langType);

class CLangXml {
public:
    CLangXml() = default;
    ~CLangXml() = default;
    CLangXml(const CLangXml&) = delete;
    CLangXml& operator=(const CLangXml&) = delete;

    // Replaces the whole table by <program folder>language/<folder code>/<fileName>. A missing,
    // unreadable or malformed file, or a root other than "languagelist", leaves the table empty.
    void Load(const std::string& fileName, unsigned langType);

    // The text of a key (UTF-8), empty when the key is not in the table.
    std::string GetText(std::string_view key) const;

    // Prints a parsed node as XML text, appending to out. Indentation is one tab per level and
    // every node ends with a line end unless flags holds PRINT_NO_INDENTING. Only "<" and ">" are
    // escaped.
    static constexpr int PRINT_NO_INDENTING = 1;
    static void PrintXml(std::string& out, const rapidxml::xml_node<char>* node, int flags,
                         int indent);

    // Folder code of the last load.
    const std::string& Folder() const { return m_strFolder; }
    size_t Size() const { return m_mapTexts.size(); }

private:
    std::map<std::string, std::string, std::less<>> m_mapTexts;
    std::string m_strFolder;
};

// Texts shared by several windows: "public.xml" and "BatchPro.xml".
extern CLangXml g_langPublic;
extern CLangXml g_langBatch;
