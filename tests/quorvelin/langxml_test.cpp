// Language text tables: folder codes, loading, the XML printer, result texts and the shipped
// language files.
#include "langxml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "public.h"
#include "support/temp_dir.h"

namespace {

// A program folder of its own with a language tree; the upgrade counters and the log writer are
// put back afterwards, so the tests leave no trace on others in the same process.
class LangXmlTest : public ::testing::Test {
protected:
    // The folder is set and the three upgrade counters are saved before any test body runs. A
    // derived fixture that overrides SetUp has to call this one, because TearDown reads m_saved[0]
    // to m_saved[2] and would index an empty vector otherwise.
    void SetUp() override {
        SetAppDirA(m_dir.Path());
        // The order fail count, round maximum, places left is relied on by index in TearDown and
        // in the ResultTexts test.
        m_saved = {g_nUpgradeFailCount, g_nUpgradeRoundMax, g_nUpgradeRoundLeft};
        s_log.clear();
    }
    // The program folder is reset while m_dir still exists, since members are destroyed only after
    // TearDown has returned.
    void TearDown() override {
        SetAppDirA("");
        SetMainLogWriter(nullptr);
        g_nUpgradeFailCount = m_saved[0];
        g_nUpgradeRoundMax = m_saved[1];
        g_nUpgradeRoundLeft = m_saved[2];
        // A load that finds no file empties the table, so this removes the texts a test put into
        // the shared g_langPublic.
        g_langPublic.Load("none.xml", 1);
    }

    // Creating a folder that already exists is not an error, so a test may write several files
    // into the same language folder.
    void WriteLang(const std::string& folder, const std::string& name, const std::string& text) {
        std::filesystem::create_directories(m_dir.Add("language/" + folder));
        m_dir.Write("language/" + folder + "/" + name, text);
    }

    // Static, so that its plain address can be handed to SetMainLogWriter. For the same reason the
    // lines go into a static list, which outlives each test object and has to be cleared in SetUp.
    static void Record(const std::string& line) { s_log.push_back(line); }

    testsupport::TempDir m_dir;
    std::vector<int> m_saved;
    static inline std::vector<std::string> s_log;
};

// The parse flags are a template parameter because rapidxml takes them at compile time, while the
// print flags are an ordinary argument.
template <int ParseFlags>
std::string PrintedWith(const char* xml, int printFlags) {
    // rapidxml parses in place: it changes the buffer, needs the terminating zero (hence the + 1)
    // and leaves the nodes pointing into it. The literal must therefore be copied, and buf is
    // declared before doc so that it outlives it.
    std::vector<char> buf(xml, xml + std::char_traits<char>::length(xml) + 1);
    rapidxml::xml_document<char> doc;
    doc.parse<ParseFlags>(buf.data());
    std::string out;
    CLangXml::PrintXml(out, &doc, printFlags, 0);
    return out;
}

}  // namespace

// Indexes 0 to 10 have a code of their own. From 11 upwards the result is "cn", checked at the
// first such value and at 255.
TEST(LangFolder, CodesByIndex) {
    const std::vector<std::pair<unsigned, const char*>> cases = {
        {0, "zh"}, {1, "en"}, {2, "tw"}, {3, "fr"},  {4, "ge"},  {5, "it"},   {6, "po"},
        {7, "sp"}, {8, "cz"}, {9, "tr"}, {10, "ru"}, {11, "cn"}, {255, "cn"},
    };
    for (const auto& [index, code] : cases) {
        EXPECT_STREQ(code, LangFolderCode(index)) << "index " << index;
    }
}

TEST_F(LangXmlTest, StoredValues) {
    // The "twice" entry shows that the loader decodes entities two times: "&amp;lt;" becomes
    // "&lt;" in the first parse and "<" in the second. A text in a CDATA section is not taken as
    // the value of its element, so that entry exists but is empty.
    WriteLang("en", "t.xml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<!-- header -->\n"
              "<languagelist>\n"
              "\t<bold>&lt;b&gt;</bold>\n"
              "\t<twice>&amp;lt;</twice>\n"
              "\t<amp>&amp;</amp>\n"
              "\t<dup>first</dup>\n"
              "\t<dup>second</dup>\n"
              "\t<cdata><![CDATA[hidden]]></cdata>\n"
              "\t<empty></empty>\n"
              "\t<closed/>\n"
              "\t<spaced>  a b  </spaced>\n"
              "\t<attr name=\"x\">with attribute</attr>\n"
              "\t<zh>中文&#x4E2D;</zh>\n"
              "\t<quotes>it's \"so\"</quotes>\n"
              "</languagelist>\n");
    CLangXml lang;
    lang.Load("t.xml", 1);
    EXPECT_EQ("en", lang.Folder());
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"bold", "<b>"},
        {"twice", "<"},
        {"amp", "&"},
        {"dup", "first"},
        {"cdata", ""},
        {"empty", ""},
        {"closed", ""},
        {"spaced", "  a b  "},
        {"attr", "with attribute"},
        {"zh", "中文中"},
        {"quotes", "it's \"so\""},
        {"absent", ""},
    };
    for (const auto& [key, value] : cases) {
        EXPECT_EQ(value, lang.GetText(key)) << "key " << key;
    }
    // The file has 12 elements, but "dup" occurs twice and its first text is kept, which leaves
    // 11. Counting after the lookups also shows that asking for "absent" added no entry.
    EXPECT_EQ(11u, lang.Size());
}

TEST_F(LangXmlTest, UnusableFileLeavesTableEmpty) {
    // Well-formed, but nested far deeper than any language file.
    std::string deep = "<languagelist><a>x</a>";
    // The entry "a" stands in front of the nesting, so a loader that kept what it had read before
    // giving up would show "x" in the checks below.
    for (int i = 0; i < 100000; ++i) {
        deep += "<b>";
    }
    for (int i = 0; i < 100000; ++i) {
        deep += "</b>";
    }
    deep += "</languagelist>";
    // A null content means that no t.xml is written at all. The last row points into the string
    // deep, which must stay unchanged while the table is in use.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"missing", nullptr},
        {"empty file", ""},
        {"malformed", "<languagelist><a x>v</a></languagelist>"},
        {"unclosed", "<languagelist><a>x</a>"},
        {"other root", "<texts><a>x</a></texts>"},
        {"text only", "just text"},
        {"nested 100,000 deep", deep.c_str()},
    };
    for (const auto& [name, content] : cases) {
        WriteLang("en", "good.xml", "<languagelist><a>x</a></languagelist>");
        // Removes the t.xml of the previous round, so that the "missing" case does not depend on
        // its place in the table. Removing a file that does not exist is no error, which covers
        // the first round.
        std::filesystem::remove(m_dir.Add("language/en/t.xml"));
        if (content != nullptr) {
            WriteLang("en", "t.xml", content);
        }
        CLangXml lang;
        lang.Load("good.xml", 1);
        // The table has to hold a text first, otherwise finding it empty after the second load
        // would prove nothing.
        ASSERT_EQ("x", lang.GetText("a"));
        lang.Load("t.xml", 1);  // the old texts go as well
        EXPECT_EQ(0u, lang.Size()) << name;
        EXPECT_EQ("", lang.GetText("a")) << name;
    }
}

TEST_F(LangXmlTest, FolderFollowsLanguageIndex) {
    WriteLang("zh", "p.xml", "<languagelist><k>zh</k></languagelist>");
    WriteLang("ru", "p.xml", "<languagelist><k>ru</k></languagelist>");
    WriteLang("cn", "p.xml", "<languagelist><k>cn</k></languagelist>");
    // No "en" folder is written here, so index 1 must give an empty text and not fall back to one
    // of the three folders that exist.
    const std::vector<std::pair<unsigned, const char*>> cases = {
        {0, "zh"}, {10, "ru"}, {11, "cn"}, {1, ""}};
    for (const auto& [index, value] : cases) {
        CLangXml lang;
        lang.Load("p.xml", index);
        EXPECT_EQ(value, lang.GetText("k")) << "index " << index;
    }
}

TEST_F(LangXmlTest, OverlongPathIsNotRead) {
    // Three 200-character folder levels make the path longer than the loader accepts.
    const std::string deep = m_dir.Add(std::string(200, 'a') + "/" + std::string(200, 'b') + "/" +
                                       std::string(200, 'c'));
    // Each single folder name stays below the usual limit of 255 characters, so only the whole
    // path is too long. The file holds a valid entry, and a loader that accepted the path would
    // end with one text.
    std::filesystem::create_directories(deep + "/language/en");
    std::ofstream(deep + "/language/en/p.xml") << "<languagelist><k>v</k></languagelist>";
    // Replaces the folder chosen in SetUp; TearDown resets it again.
    SetAppDirA(deep);
    CLangXml lang;
    lang.Load("p.xml", 1);
    EXPECT_EQ(0u, lang.Size());
}

TEST(LangXmlPrinter, ExactBytes) {
    const char* xml =
        "<languagelist a=\"1\" q='say \"hi\"' e=\"&lt;&amp;&apos;\">"
        "<k>a &lt;b&gt; &amp; ' \"</k>"
        "<empty/>"
        "<blank></blank>"
        "<mixed>text<inner>v</inner><![CDATA[raw <x> & ]]></mixed>"
        "<only><![CDATA[c]]></only>"
        "</languagelist>";
    // An attribute value that contains double quotes is put in single quotes. "<" and ">" are
    // escaped again in text, but "&" and both quotes are written bare. An element with one text
    // child stays on one line, while "mixed" and "only" put each child on a line of its own. Empty
    // elements take the short form. The document adds one more line break at the end.
    const std::string expected =
        "<languagelist a=\"1\" q='say \"hi\"' e=\"&lt;&'\">\n"
        "\t<k>a &lt;b&gt; & ' \"</k>\n"
        "\t<empty/>\n"
        "\t<blank/>\n"
        "\t<mixed>\n"
        "\t\ttext\n"
        "\t\t<inner>v</inner>\n"
        "\t\t<![CDATA[raw <x> & ]]>\n"
        "\t</mixed>\n"
        "\t<only>\n"
        "\t\t<![CDATA[c]]>\n"
        "\t</only>\n"
        "</languagelist>\n"
        "\n";
    EXPECT_EQ(expected, PrintedWith<0>(xml, 0));
    // Without indenting, the line breaks disappear together with the tabs, including the two at
    // the end.
    EXPECT_EQ(
        "<languagelist a=\"1\" q='say \"hi\"' e=\"&lt;&'\"><k>a &lt;b&gt; & ' \"</k><empty/>"
        "<blank/><mixed>text<inner>v</inner><![CDATA[raw <x> & ]]></mixed>"
        "<only><![CDATA[c]]></only></languagelist>",
        PrintedWith<0>(xml, CLangXml::PRINT_NO_INDENTING));
}

TEST(LangXmlPrinter, MarkupNodes) {
    const char* xml =
        "<?xml version=\"1.0\" encoding='utf-8'?>"
        "<!DOCTYPE languagelist>"
        "<!-- note -->"
        "<?style type=\"a\"?>"
        "<languagelist/>";
    // rapidxml drops these four kinds of node unless its flags ask for them, so they are requested
    // here to reach the printer. The single quotes around the encoding are not remembered, which
    // is why the expected text has double ones.
    constexpr int kKeepAll = rapidxml::parse_declaration_node | rapidxml::parse_doctype_node |
                             rapidxml::parse_comment_nodes | rapidxml::parse_pi_nodes;
    EXPECT_EQ(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<!DOCTYPE languagelist>\n"
        "<!-- note -->\n"
        "<?style type=\"a\"?>\n"
        "<languagelist/>\n"
        "\n",
        PrintedWith<kKeepAll>(xml, 0));
    // With the loader's flags none of them is kept.
    EXPECT_EQ("<languagelist/>\n\n", PrintedWith<0>(xml, 0));
}

TEST_F(LangXmlTest, ResultTexts) {
    WriteLang("en", "public.xml",
              "<languagelist>"
              "<sucessed>t0</sucessed><setfail>t1</setfail><ftpfail>t2</ftpfail>"
              "<filepatherr>t3</filepatherr><filecreaterr>t4</filecreaterr>"
              "<filecheckerr>t6</filecheckerr><operafail>t7</operafail>"
              "<apploader>t8</apploader><authenfail>t9</authenfail>"
              "<activewrong>t10</activewrong><activetimes>t11</activetimes>"
              "<oldversion>old %d %s 100%%</oldversion><noack>t13</noack>"
              "<gatewayfail>t14</gatewayfail><multisameIP>t16</multisameIP>"
              "</languagelist>");
    g_langPublic.Load("public.xml", 1);
    // A code with a text of its own returns it unformatted, as code 12 shows. Any other code in
    // the table uses "oldversion" as a format for the number: for 5, "old %d %s 100%%" becomes
    // "old 5 %s 100%", with "%d" replaced, "%s" left alone and "%%" reduced to one sign.
    const std::vector<std::pair<int, const char*>> cases = {
        {0, "t0"},
        {1, "t1"},
        {2, "t2"},
        {3, "t3"},
        {4, "t4"},
        {6, "t6"},
        {7, "t7"},
        {8, "t8"},
        {9, "t9"},
        {10, "t10"},
        {11, "t11"},
        {12, "old %d %s 100%%"},
        {13, "t13"},
        {14, "t14"},
        {16, "t16"},
        {5, "old 5 %s 100%"},
        {15, "old 15 %s 100%"},
        {17, "old 17 %s 100%"},
        {1000, "old 1000 %s 100%"},
        {-1, "old -1 %s 100%"},
    };
    for (const auto& [code, text] : cases) {
        EXPECT_EQ(text, GetResultText(code)) << "code " << code;
    }
    // Without the upgrade page's request nothing is counted.
    EXPECT_EQ(m_saved[0], g_nUpgradeFailCount);
    // The table above includes 2, 7, 9 and 13, the codes that do count when asked, so unchanged
    // counters show that the second argument is off by default.
    EXPECT_EQ(m_saved[2], g_nUpgradeRoundLeft);

    // With an empty table a known code has no text, and an unknown code has no format to put its
    // number into, so both give an empty string.
    g_langPublic.Load("missing.xml", 1);
    EXPECT_EQ("", GetResultText(0));
    EXPECT_EQ("", GetResultText(5));
}

TEST_F(LangXmlTest, UpgradeFailuresCountWhenAsked) {
    SetMainLogWriter(&Record);
    const std::vector<std::pair<int, const char*>> failing = {
        {2, "ftpfail"}, {7, "operafail"}, {9, "authenfail"}, {13, "noack"}};
    for (const auto& [code, key] : failing) {
        // A free place comes back while the round is short of its maximum.
        g_nUpgradeFailCount = 0;
        // With a maximum of 5 and 3 places left, one failure raises the places to 4, and the log
        // line reports this new value. The line ends in a space that belongs to the expected text.
        g_nUpgradeRoundMax = 5;
        g_nUpgradeRoundLeft = 3;
        s_log.clear();
        GetResultText(code, true);
        EXPECT_EQ(1, g_nUpgradeFailCount) << code;
        EXPECT_EQ(4, g_nUpgradeRoundLeft) << code;
        EXPECT_EQ(std::vector<std::string>{std::string(key) + " num = 4 "}, s_log) << code;

        // With every place free only the failure is counted and nothing is logged.
        g_nUpgradeRoundLeft = 5;
        s_log.clear();
        GetResultText(code, true);
        // The fail count goes on from the first call, from 1 to 2, while the places left stay
        // capped at the maximum of 5.
        EXPECT_EQ(2, g_nUpgradeFailCount) << code;
        EXPECT_EQ(5, g_nUpgradeRoundLeft) << code;
        EXPECT_TRUE(s_log.empty()) << code;
    }
    g_nUpgradeFailCount = 0;
    g_nUpgradeRoundLeft = 3;
    // These are the codes from 0 to 17 without the four failing ones. The round maximum is still 5
    // from the loop above, so with 3 places left a wrongly returned place would be visible.
    for (int code : {0, 1, 3, 4, 5, 6, 8, 10, 11, 12, 14, 15, 16, 17}) {
        GetResultText(code, true);
    }
    EXPECT_EQ(0, g_nUpgradeFailCount);
    EXPECT_EQ(3, g_nUpgradeRoundLeft);
    EXPECT_TRUE(s_log.empty());
}

TEST_F(LangXmlTest, ShippedPublicFilesHoldEveryKey) {
    const std::vector<const char*> keys = {
        "sucessed",  "setfail",     "ftpfail",     "filepatherr", "filecreaterr", "filecheckerr",
        "operafail", "apploader",   "authenfail",  "activewrong", "activetimes",  "oldversion",
        "noack",     "gatewayfail", "multisameIP", "noactived",   "actived",      "offline",
        "actabnor",  "hms",         "unknowdev",   "vertip",      "clip",         "savefile",
    };
    const std::filesystem::path shipped = QUORVELIN_LANGUAGE_DIR;
    for (const char* folder : {"en", "zh"}) {
        std::filesystem::create_directories(m_dir.Add("language/" + std::string(folder)));
        // copy_file throws if the target exists, which cannot happen here because each folder is
        // copied once into a fresh directory.
        std::filesystem::copy_file(shipped / folder / "public.xml",
                                   m_dir.Add("language/" + std::string(folder) + "/public.xml"));
    }
    CLangXml en;
    CLangXml zh;
    en.Load("public.xml", 1);
    zh.Load("public.xml", 0);
    for (const char* key : keys) {
        EXPECT_FALSE(en.GetText(key).empty()) << "en " << key;
        EXPECT_FALSE(zh.GetText(key).empty()) << "zh " << key;
        // The two languages must differ for each key, so a text copied over without translation
        // fails here.
        EXPECT_NE(en.GetText(key), zh.GetText(key)) << key;
    }
    // "hms" is a format for hours, minutes and seconds; the result texts are shown as they are.
    for (const CLangXml* lang : {&en, &zh}) {
        const std::string hms = lang->GetText("hms");
        size_t count = 0;
        // Each step searches from the character after the last "%". Reading hms[at + 1] is valid
        // even when "%" is the last character, because a std::string yields a zero at its end, and
        // the comparison with 'd' then fails.
        for (size_t at = hms.find('%'); at != std::string::npos; at = hms.find('%', at + 1)) {
            EXPECT_EQ('d', hms[at + 1]) << hms;
            ++count;
        }
        EXPECT_EQ(3u, count) << hms;
        // GetResultText uses this text as a format for unknown codes, so a stray "%" in it could
        // change what is displayed.
        EXPECT_EQ(std::string::npos, lang->GetText("oldversion").find('%'));
    }
}

namespace {

// Every language the program offers: its folder and its language index.
constexpr std::pair<const char*, unsigned> kLanguages[] = {
    {"zh", 0}, {"en", 1}, {"tw", 2}, {"fr", 3}, {"ge", 4},  {"it", 5},
    {"po", 6}, {"sp", 7}, {"cz", 8}, {"tr", 9}, {"ru", 10},
};

// The shipped language files of one language folder ("en", "zh", ...), sorted by name.
std::vector<std::string> ShippedFiles(const std::string& folder) {
    std::vector<std::string> names;
    // A folder that does not exist makes the iterator throw, so the calling test fails instead of
    // seeing an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(
             std::filesystem::path(QUORVELIN_LANGUAGE_DIR) / folder)) {
        if (entry.path().extension() == ".xml") {
            names.push_back(entry.path().filename().string());
        }
    }
    // The order of a directory iteration is unspecified, and callers compare these lists element
    // by element.
    std::sort(names.begin(), names.end());
    return names;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string.
std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The entries of a language file as written (one parse), in file order; a malformed file or one
// with another root gives none.
std::vector<std::pair<std::string, std::string>> EntriesAsWritten(const std::string& folder,
                                                                  const std::string& name) {
    // A local, writable copy, because the parser works inside it. It must stay alive as long as
    // doc is used.
    std::string text = ReadText(std::filesystem::path(QUORVELIN_LANGUAGE_DIR) / folder / name);
    std::vector<std::pair<std::string, std::string>> entries;
    rapidxml::xml_document<char> doc;
    try {
        doc.parse<0>(text.data());
    } catch (const rapidxml::parse_error&) {
        return entries;
    }
    const rapidxml::xml_node<char>* root = doc.first_node();
    if (root == nullptr || std::string_view(root->name(), root->name_size()) != "languagelist") {
        return entries;
    }
    for (const auto* node = root->first_node(); node != nullptr; node = node->next_sibling()) {
        // Name and value are copied, since the nodes point into text, which is gone when the
        // function returns.
        entries.emplace_back(std::string(node->name(), node->name_size()),
                             std::string(node->value(), node->value_size()));
    }
    return entries;
}

// The printf conversions of a text in order, one letter each ("%d of %s" gives "ds"); "%%" is
// none. A "%" that starts no valid conversion gives '?', which matches nothing expected.
std::string ConversionsOf(std::string_view text) {
    // Example "%-5.2lf%s": the inner loop skips "-5.2l", "f" is recorded, and the search goes on
    // behind it and finds "%s", giving "fs". In "%%%d" the first two signs are passed over as a
    // pair and the third starts "%d". A "*" is not among the skipped characters, so "%*d" gives
    // '?'.
    std::string letters;
    size_t at = text.find('%');
    while (at != std::string_view::npos) {
        size_t i = at + 1;
        if (i < text.size() && text[i] == '%') {
            at = text.find('%', i + 1);
            continue;
        }
        // The zero character has to be ruled out first, because strchr also finds the terminating
        // zero of its own list and would report a match.
        while (i < text.size() && text[i] != '\0' &&
               std::strchr("-+ #0123456789.hlLjzt", text[i]) != nullptr) {
            ++i;
        }
        const bool known = i < text.size() && text[i] != '\0' &&
                           std::strchr("diouxXeEfFgGaAcspn", text[i]) != nullptr;
        letters += known ? text[i] : '?';
        at = i < text.size() ? text.find('%', i + 1) : std::string_view::npos;
    }
    return letters;
}

// The shipped language trees copied into the test's program folder.
class ShippedLanguageTest : public LangXmlTest {
protected:
    void SetUp() override {
        // Comes first because it fills the saved counters that the inherited TearDown puts back.
        LangXmlTest::SetUp();
        // The recursive copy creates the language's own folder but not its parent.
        std::filesystem::create_directories(m_dir.Add("language"));
        for (const auto& [folder, index] : kLanguages) {
            std::filesystem::copy(std::filesystem::path(QUORVELIN_LANGUAGE_DIR) / folder,
                                  m_dir.Add("language/" + std::string(folder)),
                                  std::filesystem::copy_options::recursive);
        }
    }
};

// Texts that the windows use as printf formats, with the conversions their callers pass.
struct FormatKey {
    const char* file;
    const char* key;
    // Written in the notation of ConversionsOf, one letter for each argument in calling order.
    const char* conversions;
};
// A window that starts to format a text needs a row here, because a key that is not listed must
// have no conversion in any language.
constexpr FormatKey kFormatKeys[] = {
    {"public.xml", "hms", "ddd"},             // hours, minutes, seconds
    {"BroadSet.xml", "rangetoolarge", "d"},   // most addresses a range scan may probe
    {"BatchPro.xml", "noreboot", "s"},        // address of the device
    {"BatchPro.xml", "noup", "s"},            // address of the device
    {"BatchPro.xml", "uppercent", "ds"},      // percent, "%"
    {"BatchPro.xml", "importpercent", "ds"},  // percent, "%"
    {"QuorvelinDlg.xml", "exptfail", "s"},    // path of the workbook
    {"QuorvelinDlg.xml", "exptover", "s"},    // path of the workbook
    {"QuorvelinDlg.xml", "imptfail", "s"},    // path of the workbook
    {"QuorvelinDlg.xml", "imptrow", "dss"},   // row, cell text, reason
    {"QuorvelinDlg.xml", "imptmore", "d"},    // rows skipped but not listed
};

}  // namespace

TEST(ShippedLanguageFiles, EveryLanguageShipsAFolder) {
    std::set<std::string> folders;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(QUORVELIN_LANGUAGE_DIR))) {
        folders.insert(entry.path().filename().string());
    }
    // Comparing whole sets finds a folder missing on disk as well as an entry on disk, even a
    // plain file, that kLanguages does not know.
    std::set<std::string> expected;
    for (const auto& [folder, index] : kLanguages) {
        expected.insert(folder);
        EXPECT_STREQ(folder, LangFolderCode(index));
    }
    EXPECT_EQ(expected, folders);
}

TEST(ShippedLanguageFiles, EveryFileHasATwinWithTheSameKeys) {
    const std::vector<std::string> en = ShippedFiles("en");
    // Empty lists would match each other and let the whole test pass without checking a file.
    ASSERT_FALSE(en.empty());
    for (const auto& [folder, index] : kLanguages) {
        EXPECT_EQ(en, ShippedFiles(folder)) << folder;
    }
    for (const std::string& name : en) {
        std::vector<std::string> enKeys;
        for (const auto& [key, value] : EntriesAsWritten("en", name)) {
            enKeys.push_back(key);
        }
        // A malformed file yields no entries, and an equally broken twin would then compare equal.
        EXPECT_FALSE(enKeys.empty()) << name;
        for (const auto& [folder, index] : kLanguages) {
            const std::string text =
                ReadText(std::filesystem::path(QUORVELIN_LANGUAGE_DIR) / folder / name);
            // Searching backwards from position 0 can only match at the very start, so this is a
            // prefix test. A byte order mark in front of the declaration would fail it.
            EXPECT_EQ(0u, text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0))
                << folder << "/" << name;
            // The same keys in the same order, none written twice.
            std::vector<std::string> keys;
            for (const auto& [key, value] : EntriesAsWritten(folder, name)) {
                keys.push_back(key);
            }
            EXPECT_EQ(enKeys, keys) << folder << "/" << name;
        }
        // Checking the English keys is enough, since each other language has just been compared
        // with the same list.
        std::set<std::string> unique(enKeys.begin(), enKeys.end());
        EXPECT_EQ(enKeys.size(), unique.size()) << name << ": a key is written twice";
    }
}

TEST_F(ShippedLanguageTest, EveryTextLoadsAsWrittenAndIsNotEmpty) {
    for (const auto& [folder, index] : kLanguages) {
        for (const std::string& name : ShippedFiles(folder)) {
            const auto entries = EntriesAsWritten(folder, name);
            CLangXml lang;
            lang.Load(name, index);
            // A value that the loader's second parse would change (an escaped entity such as
            // "&amp;lt;") shows up as a difference here.
            EXPECT_EQ(entries.size(), lang.Size()) << folder << "/" << name;
            for (const auto& [key, value] : entries) {
                EXPECT_FALSE(value.empty()) << folder << "/" << name << " " << key;
                EXPECT_EQ(value, lang.GetText(key)) << folder << "/" << name << " " << key;
            }
        }
    }
}

TEST_F(ShippedLanguageTest, FormatTextsCarryTheCallersConversions) {
    for (const std::string& name : ShippedFiles("en")) {
        for (const auto& [folder, index] : kLanguages) {
            CLangXml lang;
            lang.Load(name, index);
            for (const auto& [key, value] : EntriesAsWritten("en", name)) {
                // Gives a pointer into the table, or its end when the text is no format. File and
                // key are both compared, because key names such as "all" occur in more than one
                // file.
                const auto* format = std::find_if(
                    std::begin(kFormatKeys), std::end(kFormatKeys),
                    [&](const FormatKey& f) { return name == f.file && key == f.key; });
                // Any other text is shown as it is, or used as a format with arguments it must
                // not consume ("oldversion"), so it carries no conversion at all.
                const std::string expected =
                    format != std::end(kFormatKeys) ? format->conversions : "";
                // The order counts: a translation that turns "%d %s" into "%s %d" gives "sd"
                // instead of "ds" and fails, as the callers pass their arguments in a fixed order.
                // A format text missing in one language gives no letters and fails too.
                EXPECT_EQ(expected, ConversionsOf(lang.GetText(key)))
                    << folder << "/" << name << " " << key;
            }
        }
    }
}

TEST_F(ShippedLanguageTest, OnlyTheInactiveStateReadsAsInactive) {
    // A row turns red when its state cell reads the current language's "noactived"; the other
    // state texts of the same language must read differently.
    for (const auto& [folder, index] : kLanguages) {
        CLangXml lang;
        lang.Load("public.xml", index);
        const std::string inactive = lang.GetText("noactived");
        // Two missing texts would both be empty, so the inactive text must exist before the
        // comparisons mean anything.
        EXPECT_FALSE(inactive.empty()) << folder;
        for (const char* other : {"actived", "offline", "actabnor"}) {
            EXPECT_NE(inactive, lang.GetText(other)) << folder << " " << other;
        }
    }
}

TEST(ShippedLanguageFiles, ConversionsOfText) {
    // In "%dh" the conversion ends at "d", so the "h" after it is plain text although the same
    // letter is skipped as a length prefix in front of a conversion.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"plain", ""},         {"%dh %dm %ds", "ddd"}, {"100%%", ""}, {"%-5.2lf%s", "fs"},
        {"%lu at %02X", "uX"}, {"ends in %", "?"},     {"%y", "?"},   {"%%%d", "d"},
    };
    for (const auto& [text, letters] : cases) {
        EXPECT_EQ(letters, ConversionsOf(text)) << text;
    }
}

TEST_F(ShippedLanguageTest, WindowsFindTheirKeys) {
    // One or more keys of each window's file, including the spellings the windows look up as
    // they are ("devietype", "domianerror", "Turkish", "sucessedSSH"), and every format text.
    const std::vector<std::pair<const char*, const char*>> keys = {
        {"QuorvelinDlg.xml", "devicesearch"}, {"QuorvelinDlg.xml", "operastate"},
        {"QuorvelinDlg.xml", "exptsuce"},     {"QuorvelinDlg.xml", "modify"},
        {"Languages.xml", "Turkish"},         {"Languages.xml", "importtemp"},
        {"Languages.xml", "active"},          {"SetColumn.xml", "all"},
        {"SetColumn.xml", "msgbox"},          {"BroadSet.xml", "endiperror"},
        {"Update.xml", "forcever"},           {"Update.xml", "checksuccess"},
        {"NetModify.xml", "devietype"},       {"NetModify.xml", "domianerror"},
        {"NetModify.xml", "submask2"},        {"PwdReset.xml", "succeed4"},
        {"PwdReset.xml", "hotline"},          {"BatchPro.xml", "all"},
        {"BatchPro.xml", "tabfalmor"},        {"BatchPro.xml", "sucessedSSH"},
        {"BatchPro.xml", "isuploading"},      {"BatchPro.xml", "linkfail"},
        {"public.xml", "noactived"},
    };
    // Copied into strings so that the format keys can be added and both groups share one check.
    std::vector<std::pair<std::string, std::string>> all(keys.begin(), keys.end());
    for (const FormatKey& f : kFormatKeys) {
        all.emplace_back(f.file, f.key);
    }
    for (const auto& [folder, index] : kLanguages) {
        for (const auto& [file, key] : all) {
            CLangXml lang;
            lang.Load(file, index);
            // An absent key and an empty text both come back as an empty string, so this finds a
            // misspelled key as well as a missing translation.
            EXPECT_FALSE(lang.GetText(key).empty()) << folder << "/" << file << " " << key;
        }
    }
}
