// The request printer: exact bytes of small documents, written out by hand, and well-formedness.
#include "core/xmlprinter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xml_wellformed.h"

using namespace cgixml;

namespace {

// The authentication document as the login prints it.
const char kAuthText[] =
    "<contentroot>\n"
    "\t<authenticationinfo type=\"7.0\">\n"
    "\t\t<username>admin</username>\n"
    "\t\t<password>9fbe2ffdb6bf8ba1</password>\n"
    "\t\t<authenticationid>a1b2c3</authenticationid>\n"
    "\t</authenticationinfo>\n"
    "</contentroot>\n"
    "\n";

// Builds small XML documents with the node writers or the parser, prints them with PrintXml and
// compares the result byte for byte with texts written by hand. Most tests print through this
// helper into an empty string, then pass the text to xmllint as a second check that doesn't depend
// on the expected text. The escaping and CDATA tests also parse the output again and compare it
// with the input. The last two tests cover the other ways to print, into a fixed buffer and behind
// text that is already there.
std::string Print(const XmlNode& node) {
    std::string out;
    PrintXml(out, node);
    return out;
}

// Builds the authentication document from nothing, as the login does.
XmlNode* BuildAuth(XmlDocument& doc) {
    XmlNode* root = AddNode_Text("", doc, &doc, "contentroot");
    // The value "information" is a filler that is not printed, because the element gets children
    // below. An element that stayed without children would show it as its text.
    XmlNode* auth = AddNode_Text("information", doc, root, "authenticationinfo");
    AddAttr_Text(doc, auth, "type", "7.0");
    AddNode_Text("admin", doc, auth, "username");
    AddNode_Text("9fbe2ffdb6bf8ba1", doc, auth, "password");
    AddNode_Text("a1b2c3", doc, auth, "authenticationid");
    return root;
}

TEST(XmlPrinter, AuthenticationDocumentFromWriters) {
    XmlDocument doc;
    BuildAuth(doc);
    const std::string text = Print(doc);
    EXPECT_EQ(text, kAuthText);
    // The extra empty line at the end of the document does not disturb this, since XML allows
    // white space after the root element.
    EXPECT_TRUE(testsupport::XmlWellFormed(text));
}

TEST(XmlPrinter, RequestFromAuthenticationTextAndFeature) {
    XmlTextDoc req;
    // Starts from the printed text and not from nodes, so this also covers a parsed document that
    // gets new elements and is printed again.
    ASSERT_TRUE(req.Parse(kAuthText));
    // Despite its name this puts the new element behind authenticationinfo, as the last child of
    // contentroot, and gives it the version and xmlns attributes seen in the expected text.
    XmlNode* f = AddNode_First(req.doc(), "deviceinfo");
    ASSERT_NE(f, nullptr);
    // The largest unsigned 32-bit number; handled as signed it would print as -1.
    AddNode_U32(4294967295u, req.doc(), f, "channel");
    AddNode_Int(-5, req.doc(), f, "offset");
    // Any non-zero number prints as true, so 2 and 1 give the same text.
    AddNode_Bool(req.doc(), "enable", f, 2);
    AddNode_Bool(req.doc(), "audio", f, 0);
    AddNode_Text("cam 1", req.doc(), f, "name");
    AddNode_Text("", req.doc(), f, "note");
    const char expected[] =
        "<contentroot>\n"
        "\t<authenticationinfo type=\"7.0\">\n"
        "\t\t<username>admin</username>\n"
        "\t\t<password>9fbe2ffdb6bf8ba1</password>\n"
        "\t\t<authenticationid>a1b2c3</authenticationid>\n"
        "\t</authenticationinfo>\n"
        "\t<deviceinfo  version=\"1.0\" xmlns=\"http://www.vopkit.org/ver10/XMLSchema\">\n"
        "\t\t<channel>4294967295</channel>\n"
        "\t\t<offset>-5</offset>\n"
        "\t\t<enable>true</enable>\n"
        "\t\t<audio>false</audio>\n"
        "\t\t<name>cam 1</name>\n"
        "\t\t<note/>\n"
        "\t</deviceinfo>\n"
        "</contentroot>\n"
        "\n";
    const std::string text = Print(req.doc());
    EXPECT_EQ(text, expected);
    // The length a builder puts into Content-Length counts both final line feeds.
    EXPECT_EQ(text.size(), sizeof(expected) - 1);
    EXPECT_TRUE(testsupport::XmlWellFormed(text));
}

TEST(XmlPrinter, LoginParamOwnFormIsAnEmptyElement) {
    XmlDocument doc;
    XmlNode* root = BuildAuth(doc);
    XmlNode* lp = AddNode_Text("", doc, root, "loginparam");
    // The attribute name starts with a blank of its own, and the printer adds one before each
    // attribute. That is why two blanks stand before version in the expected text, and trimming
    // the name would change the request bytes.
    AddAttr_Text(doc, lp, " version", "1.0");
    AddAttr_Text(doc, lp, "xmlns", kLoginNamespace);
    const std::string text = Print(doc);
    const std::string tail =
        "\t</authenticationinfo>\n"
        "\t<loginparam  version=\"1.0\" "
        "xmlns=\"http://www.vopkit.org/security/ver10/XMLSchema\"/>\n"
        "</contentroot>\n"
        "\n";
    // Without this check a text shorter than the tail would make the unsigned subtraction below
    // wrap around, and substr would throw instead of giving a readable failure.
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    EXPECT_TRUE(testsupport::XmlWellFormed(text));
}

TEST(XmlPrinter, ElementShapes) {
    XmlDocument doc;
    XmlNode* root = AddNode_Text("", doc, &doc, "root");
    // An item with children: its own value "information" never reaches the text.
    XmlNode* item = AddNode_Text("information", doc, root, "portmap");
    // The attribute belongs to the opening tag, so it is printed even though the element's own
    // value is dropped.
    AddAttr_Int(doc, item, "index", -3);
    XmlNode* area = AddNode_Text("information", doc, item, "ratioarea");
    XmlNode* p1 = AddNode_Text("information", doc, area, "point1");
    AddNode_U32(10, doc, p1, "x");
    // Names that end in a blank keep it in both tags.
    AddNode_Text("1", doc, item, "mediamode ");
    AddNode_Text("", doc, root, "empty");
    const char expected[] =
        "<root>\n"
        "\t<portmap index=\"-3\">\n"
        "\t\t<ratioarea>\n"
        "\t\t\t<point1>\n"
        "\t\t\t\t<x>10</x>\n"
        "\t\t\t</point1>\n"
        "\t\t</ratioarea>\n"
        "\t\t<mediamode >1</mediamode >\n"
        "\t</portmap>\n"
        "\t<empty/>\n"
        "</root>\n"
        "\n";
    const std::string text = Print(doc);
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(testsupport::XmlWellFormed(text));
}

TEST(XmlPrinter, DeepNestingIndentsOneTabPerLevel) {
    XmlDocument doc;
    XmlNode* parent = &doc;
    // The first n is the root and has no indentation, so the twentieth stands behind 19 tabs and
    // the v inside it behind 20.
    for (int i = 0; i < 20; ++i) {
        parent = AddNode_Text("information", doc, parent, "n");
    }
    AddNode_U32(1, doc, parent, "v");
    const std::string text = Print(doc);
    // The line feed in front of the tabs makes the count exact. Without it a line with more than
    // 20 tabs would match too.
    EXPECT_NE(text.find("\n" + std::string(20, '\t') + "<v>1</v>\n"), std::string::npos);
    EXPECT_NE(text.find("\n" + std::string(19, '\t') + "</n>\n"), std::string::npos);
    EXPECT_TRUE(testsupport::XmlWellFormed(text));
    // The check itself refuses a document that is not well-formed.
    EXPECT_FALSE(testsupport::XmlWellFormed("<a><b></a>\n"));
}

TEST(XmlPrinter, ParsedDocumentPrintsTextChildrenInlineAndMixedContentPerLine) {
    // Has to be a writable array, since rapidxml parses in place and its nodes point into this
    // text. It is declared before the document and so outlives it.
    char src[] = "<a><b>x</b><c></c><m>t<i>1</i></m></a>";
    XmlDocument doc;
    ASSERT_TRUE(ParseXml(doc, src));
    // An element whose only child is text stays on one line, and an empty pair of tags shrinks to
    // the short form. In m the text has a sibling element, so both get a line of their own.
    const char expected[] =
        "<a>\n"
        "\t<b>x</b>\n"
        "\t<c/>\n"
        "\t<m>\n"
        "\t\tt\n"
        "\t\t<i>1</i>\n"
        "\t</m>\n"
        "</a>\n"
        "\n";
    const std::string text = Print(doc);
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(testsupport::XmlWellFormed(text));
}

// Markup characters in texts are escaped, in values and in attribute values; the printed text
// reads back to the original.
TEST(XmlPrinter, EscapesMarkupCharacters) {
    struct Case {
        const char* value;
        const char* elementText;  // as printed between the tags
        const char* attrText;     // as printed between the attribute's quotes
    };
    // Double quotes are escaped only inside attributes, which are printed between double quotes,
    // and an apostrophe is left alone in both places. A value that already reads &amp; has its
    // ampersand escaped once more, because otherwise it would read back as a single &.
    const Case cases[] = {
        {"a<b&c>d", "a&lt;b&amp;c&gt;d", "a&lt;b&amp;c&gt;d"},
        {"say \"hi\"", "say \"hi\"", "say &quot;hi&quot;"},
        {"it's", "it's", "it's"},
        {"&amp;", "&amp;amp;", "&amp;amp;"},
        {"plain", "plain", "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        XmlDocument doc;
        XmlNode* root = AddNode_Text("", doc, &doc, "r");
        XmlNode* v = AddNode_Text(c.value, doc, root, "v");
        AddAttr_Text(doc, v, "a", c.value);
        const std::string text = Print(doc);
        const std::string expected =
            std::string("<r>\n\t<v a=\"") + c.attrText + "\">" + c.elementText + "</v>\n</r>\n\n";
        EXPECT_EQ(text, expected);
        EXPECT_TRUE(testsupport::XmlWellFormed(text));

        XmlTextDoc back;
        ASSERT_TRUE(back.Parse(text));
        const XmlNode* bv = FindChild(FindChild(&back.doc(), "r"), "v");
        // Stops the test here if either element is missing, as the lines below dereference the
        // node.
        ASSERT_NE(bv, nullptr);
        EXPECT_EQ(std::string(bv->value(), bv->value_size()), c.value);
        EXPECT_EQ(std::string(bv->first_attribute()->value()), c.value);
    }
}

TEST(XmlPrinter, CDataSectionsStayAndSplitTheirEnd) {
    struct Case {
        const char* text;
        const char* printed;  // between <context> and </context>
    };
    // A CDATA section ends at the first ]]>, so that sequence is split: ]] closes one section and
    // > opens the next. One occurrence therefore gives two sections, and two in a row give three.
    // The last row has ]] and ]> but never all three characters together, so it stays in one
    // piece.
    const Case cases[] = {
        {"x & <y>", "<![CDATA[x & <y>]]>"},
        {"", "<![CDATA[]]>"},
        {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"]]>]]>", "<![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]>"},
        {"a]]b]>", "<![CDATA[a]]b]>]]>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        XmlDocument doc;
        XmlNode* root = AddNode_Text("", doc, &doc, "osd");
        AddNode_CData(c.text, doc, root, "context");
        const std::string text = Print(doc);
        EXPECT_EQ(text, std::string("<osd>\n\t<context>") + c.printed + "</context>\n</osd>\n\n");
        EXPECT_TRUE(testsupport::XmlWellFormed(text));

        // Read back, the sections join to the original text.
        XmlTextDoc back;
        ASSERT_TRUE(back.Parse(text));
        const XmlNode* ctx = FindChild(FindChild(&back.doc(), "osd"), "context");
        ASSERT_NE(ctx, nullptr);
        std::string joined;
        // A split text comes back as several sibling nodes, so the value of a single one would
        // hold only a part of it.
        for (const XmlNode* n = ctx->first_node(); n != nullptr; n = n->next_sibling()) {
            joined.append(n->value(), n->value_size());
        }
        EXPECT_EQ(joined, c.text);
    }
}

TEST(XmlPrinter, OtherNodeKindsInTheirStandardForms) {
    XmlDocument doc;
    XmlNode* decl = doc.allocate_node(rapidxml::node_declaration);
    AddAttr_Text(doc, decl, "version", "1.0");
    doc.append_node(decl);
    doc.append_node(doc.allocate_node(rapidxml::node_comment, nullptr, " note "));
    doc.append_node(doc.allocate_node(rapidxml::node_pi, "app", "go"));
    XmlNode* root = AddNode_Text("", doc, &doc, "r");
    // A bare CDATA section or comment next to a sibling gets its own indented line, whereas the
    // single section in the context element of the test above stays between its tags.
    root->append_node(doc.allocate_node(rapidxml::node_cdata, nullptr, "c"));
    root->append_node(doc.allocate_node(rapidxml::node_comment, nullptr, "k"));
    const char expected[] =
        "<?xml version=\"1.0\"?>\n"
        "<!-- note -->\n"
        "<?app go?>\n"
        "<r>\n"
        "\t<![CDATA[c]]>\n"
        "\t<!--k-->\n"
        "</r>\n"
        "\n";
    const std::string text = Print(doc);
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(testsupport::XmlWellFormed(text));
}

TEST(XmlPrinter, FixedBufferReportsTheWholeLength) {
    XmlDocument doc;
    XmlNode* root = AddNode_Text("", doc, &doc, "r");
    AddNode_Text("a&b", doc, root, "v");
    // This text is 26 characters long, so the sizes tried below are 27, 26, 10 and 1.
    const std::string full = "<r>\n\t<v>a&amp;b</v>\n</r>\n\n";

    struct Case {
        size_t size;
        bool fits;
    };
    // The closing zero byte needs room too, so a buffer of exactly 26 bytes is one too small and
    // keeps 25 characters. A size of 0 can't be a row, because the subtraction for the kept length
    // would wrap; the empty span is checked after the loop.
    const Case cases[] = {{full.size() + 1, true}, {full.size(), false}, {10, false}, {1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<char> buf(c.size + 1, '#');  // one guard byte after the span
        const size_t n = PrintXml(std::span<char>(buf.data(), c.size), doc);
        EXPECT_EQ(n, full.size());
        // The return value is the full length whether or not the text fit, so a caller detects a
        // cut text by a result that is not smaller than the buffer.
        EXPECT_EQ(n < c.size, c.fits);
        const size_t kept = std::min(full.size(), c.size - 1);
        // Reading the buffer as a C string relies on the closing zero, which must be there for cut
        // texts as well. With size 10 that leaves nine characters, with size 1 an empty string.
        EXPECT_EQ(std::string(buf.data()), full.substr(0, kept));
        EXPECT_EQ(buf[c.size], '#');
    }
    // With no buffer at all the call only measures, which lets a caller learn the size it needs
    // first.
    EXPECT_EQ(PrintXml(std::span<char>(), doc), full.size());
}

TEST(XmlPrinter, AppendsToExistingText) {
    XmlDocument doc;
    AddNode_Text("", doc, &doc, "r");
    // Stands for the head of an HTTP message: the printer must add the body behind it and must not
    // clear the string first.
    std::string out = "HEAD\r\n\r\n";
    PrintXml(out, doc);
    EXPECT_EQ(out, "HEAD\r\n\r\n<r/>\n\n");
}

}  // namespace
