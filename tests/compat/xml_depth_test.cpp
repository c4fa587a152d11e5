// The nesting depth scan against rapidxml itself: documents with every construct that can hide
// a tag, random documents, and nesting far beyond the limit.
#include "compat/xml_depth.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <rapidxml/rapidxml.hpp>

namespace {

using compat::XmlNestingDepth;

// The depth of the deepest element of a parsed tree (the root element is 1).
size_t TreeDepth(const rapidxml::xml_node<char>* node) {
    // Called with the document, which is not an element itself, so the root counts as 1. For
    // <a><b/></a>, b returns 0, a returns 1 and the document 2.
    size_t deepest = 0;
    for (auto* child = node->first_node(); child != nullptr; child = child->next_sibling()) {
        if (child->type() == rapidxml::node_element) {
            deepest = std::max(deepest, 1 + TreeDepth(child));
        }
    }
    return deepest;
}

// The depth rapidxml finds with the flags our parsers use; -1 when it refuses the text.
int ParsedDepth(std::string text) {
    // rapidxml parses in place: it writes into the buffer and needs a closing zero. The by-value
    // parameter keeps the caller's text unchanged for the scan.
    text.push_back('\0');
    try {
        rapidxml::xml_document<char> doc;
        doc.parse<0>(text.data());
        // The depth is taken while doc and text are still alive, since the nodes belong to doc and
        // point into text.
        return static_cast<int>(TreeDepth(&doc));
    } catch (const rapidxml::parse_error&) {
        return -1;
    }
}

std::string Nested(size_t depth) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) {
        text += "<a>";
    }
    for (size_t i = 0; i < depth; ++i) {
        text += "</a>";
    }
    return text;
}

// Each row is checked twice: first that rapidxml itself finds the depth written in the table, then
// that the scan agrees. A wrong table entry therefore shows up as such.
TEST(XmlDepth, CountsOnlyWhatTheParserTakesForElements) {
    struct Case {
        const char* name;
        std::string text;
        size_t depth;
    };
    const std::vector<Case> cases = {
        {"empty text", "", 0},
        {"empty root", "<a/>", 1},
        {"child", "<a><b/></a>", 2},
        {"end tag with blanks", "<a><b></b ></a >", 2},
        {"two roots", "<a><b/></a>\n<c><d><e/></d></c>", 3},
        {"attribute values holding tags", "<a x=\"/>\" y='<b><c>'><d z = \"'>\" /></a>", 2},
        {"long values and text holding tags and the other quote",
         "<a x=\"0123456789'<b>'/>\" y='0123456789\"<c>\"'>0123456789 > 0123456789<d/></a>", 2},
        {"comment holding tags", "<a><!-- <b> -> -- <c> --><d/></a>", 2},
        {"CDATA holding tags", "<a><![CDATA[<b><c></b>]]></a>", 1},
        {"DOCTYPE with an internal subset",
         "<!DOCTYPE a [<!ELEMENT a (b)> <!ENTITY e \"<b>\">]><a><b/></a>", 2},
        {"declaration and instruction", "<?xml version=\"1.0\"?><?pi <b> ?><a><?x?></a>", 1},
        {"unknown bang node", "<a><!X <b> ><c/></a>", 2},
        {"byte order mark", "\xEF\xBB\xBF<a><b><c/></b></a>", 3},
        {"text with references", "<a>x &lt;b&gt; &#60;c&#62; y<b>z</b></a>", 2},
        {"languagelist", "<languagelist>\n\t<IDOK>OK</IDOK>\n</languagelist>\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParsedDepth(c.text), static_cast<int>(c.depth));
        // SIZE_MAX is in effect no limit, so the scan goes through the whole text.
        EXPECT_EQ(XmlNestingDepth(c.text.c_str(), SIZE_MAX), c.depth);
    }
}

TEST(XmlDepth, DeepNestingIsRefusedAndTheScanStopsAtTheLimit) {
    // The limit itself is still allowed; one level more is refused.
    EXPECT_TRUE(compat::XmlNestingWithin(Nested(compat::kXmlMaxNesting).c_str()));
    EXPECT_FALSE(compat::XmlNestingWithin(Nested(compat::kXmlMaxNesting + 1).c_str()));
    // Never closed, as a hostile reply would be.
    std::string open;
    for (int i = 0; i < 100000; ++i) {
        open += "<a x='1'>";
    }
    // The scan stops at the first level above the limit, so 100000 open tags give 11, not their
    // real depth. This text is not handed to rapidxml, which recurses for each level and could run
    // out of stack.
    EXPECT_EQ(XmlNestingDepth(open.c_str(), 10), 11u);
    EXPECT_FALSE(compat::XmlNestingWithin(open.c_str()));
    EXPECT_TRUE(compat::XmlNestingWithin(nullptr));
}

// Random documents built from the constructs above, some of them damaged: wherever rapidxml
// accepts the text, the scan finds the same depth, so it neither misses a level nor invents one.
TEST(XmlDepth, AgreesWithTheParserOnRandomDocuments) {
    // The fixed seed gives the same documents in each run. The plain remainder is used because the
    // results of the standard distributions differ between libraries.
    std::mt19937 rng(20240611);
    const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const std::vector<std::string> leaves = {
        "<e/>",  "text",       "<!-- -> <x> -->",   "<![CDATA[<x>]]>", "<?p <x>?>",
        "&amp;", "<e k='>'/>", "<e k=\"/>\">t</e>", "\r\n\t",          "<!Y <x>>",
    };
    // The length is explicit because the text holds a zero byte. 15 also takes in the literal's
    // own terminator, so zero is drawn twice as often as any other character.
    const std::string noise("<>/?!-[]'\"= a\0", 15);
    size_t compared = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        std::vector<std::string> open;
        const size_t steps = 1 + pick(40);
        for (size_t i = 0; i < steps; ++i) {
            switch (pick(3)) {
                case 0:
                    open.push_back("n" + std::to_string(pick(3)));
                    text += "<" + open.back() + (pick(2) ? " a='<b>'" : "") + ">";
                    break;
                case 1:
                    // Leaves go only inside an open element, since rapidxml refuses plain text at
                    // the top level.
                    if (!open.empty()) {
                        text += leaves[pick(leaves.size())];
                    }
                    break;
                default:
                    if (!open.empty()) {
                        text += "</" + open.back() + ">";
                        open.pop_back();
                    }
                    break;
            }
        }
        // Closes what is still open, innermost first, so that the text is well formed before any
        // damage.
        while (!open.empty()) {
            text += "</" + open.back() + ">";
            open.pop_back();
        }
        // Odd rounds get one byte overwritten; even rounds stay whole.
        if (round % 2 == 1 && !text.empty()) {
            text[pick(text.size())] = noise[pick(noise.size())];
        }
        const int parsed = ParsedDepth(text);
        // A refused text has no depth to compare with.
        if (parsed < 0) {
            continue;
        }
        ++compared;
        const std::string terminated = text + '\0';
        EXPECT_EQ(XmlNestingDepth(terminated.c_str(), SIZE_MAX), static_cast<size_t>(parsed))
            << text;
    }
    // Keeps the test from passing with little compared. The even rounds give at most 1500, so some
    // damaged texts must have parsed as well.
    EXPECT_GT(compared, 1500u);
}

}  // namespace
