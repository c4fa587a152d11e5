// The workbook reader: the parts of the .xlsx archive with minizip, their XML with rapidxml.
#include "workbook_reader.h"

#include <minizip/unzip.h>
#include <rapidxml/rapidxml.hpp>

#include <compat/xml_depth.h>

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using Node = rapidxml::xml_node<char>;
using Attr = rapidxml::xml_attribute<char>;

// Opens an .xlsx archive, finds its active sheet and turns the cells into plain texts held per
// row. Open drives the sequence: checks on the file, FindActiveSheet for the part names,
// ReadSharedStrings, then LoadPart for the sheet and ReadCells for its elements. The shared
// strings have to be loaded before the cells, since CellText looks them up by index. Parsed XML
// points into its own byte buffer, so the sheet part stays alive in Open until ReadCells is done.
// An error that reaches Open goes through Fail, which empties the result.
constexpr int kMaxRows = 1048576;
constexpr int kMaxCols = 16384;

struct ZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};
using ZipPtr = std::unique_ptr<void, ZipCloser>;

// Keeps the causes apart for LoadPart, which passes TooLarge on but folds Missing and Broken into
// NotWorkbook.
enum class PartResult { Ok, Missing, TooLarge, Broken };

// Reads one part of the archive, looked up without regard to case as part names are, into
// *bytes with a terminating NUL.
PartResult ReadPart(unzFile zip, const std::string& name, std::vector<char>* bytes) {
    bytes->clear();
    // Locating and opening act on the archive handle's current file, so one handle reads its parts
    // one after the other.
    if (unzLocateFile(zip, name.c_str(), 2) != UNZ_OK) {
        return PartResult::Missing;
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        return PartResult::Broken;
    }
    char chunk[65536];
    PartResult result = PartResult::Ok;
    for (;;) {
        const int n = unzReadCurrentFile(zip, chunk, sizeof(chunk));
        if (n < 0) {
            result = PartResult::Broken;
            break;
        }
        if (n == 0) {
            break;
        }
        // The limit is tested on the unpacked bytes before they are added, so a small entry that
        // expands hugely stops here. Exactly 32u << 20 = 33554432 bytes still pass.
        if (bytes->size() + static_cast<size_t>(n) > CWorkbookReader::kMaxPartBytes) {
            result = PartResult::TooLarge;
            break;
        }
        bytes->insert(bytes->end(), chunk, chunk + n);
    }
    // Closing checks the part's CRC once it was read to the end.
    if (unzCloseCurrentFile(zip) != UNZ_OK && result == PartResult::Ok) {
        result = PartResult::Broken;
    }
    // rapidxml takes no length and reads up to a NUL, so the buffer must end with one.
    bytes->push_back('\0');
    return result;
}

// An element's or attribute's name without its namespace prefix.
std::string_view LocalName(const char* name, size_t size) {
    // Both "x:row" and "row" give "row", so a workbook that prefixes its elements reads like one
    // that does not.
    std::string_view full(name, size);
    const size_t colon = full.find(':');
    return colon == std::string_view::npos ? full : full.substr(colon + 1);
}

template <typename T>
std::string_view LocalName(const T* node) {
    return LocalName(node->name(), node->name_size());
}

// Returns the first matching child element. A null parent is accepted, so lookups can be nested:
// when an outer element is missing, the inner call gives null too and one check at the end is
// enough.
const Node* Child(const Node* parent, std::string_view name) {
    for (const Node* n = parent ? parent->first_node() : nullptr; n; n = n->next_sibling()) {
        if (n->type() == rapidxml::node_element && LocalName(n) == name) {
            return n;
        }
    }
    return nullptr;
}

// The attribute by local name; with prefixed set, only one that has a namespace prefix.
const Attr* AttrOf(const Node* node, std::string_view name, bool prefixed = false) {
    for (const Attr* a = node->first_attribute(); a; a = a->next_attribute()) {
        const std::string_view full(a->name(), a->name_size());
        // With prefixed set, "r:id" matches the name "id" but a plain "id" attribute does not.
        if (LocalName(a) == name && (!prefixed || full.find(':') != std::string_view::npos)) {
            return a;
        }
    }
    return nullptr;
}

// A missing attribute and an empty one both give an empty string. The node itself must not be
// null, unlike in Child and ValueOf.
std::string AttrText(const Node* node, std::string_view name, bool prefixed = false) {
    const Attr* a = AttrOf(node, name, prefixed);
    return a ? std::string(a->value(), a->value_size()) : std::string();
}

std::string ValueOf(const Node* node) {
    // The text sits on the element itself: parse_no_data_nodes creates no separate data nodes but
    // still stores an element's text as its value.
    return node ? std::string(node->value(), node->value_size()) : std::string();
}

// Example: U+20AC takes the three-byte branch and gives E2 82 AC. UnescapeText passes four hex
// digits, so its values end at FFFF.
void AppendUtf8(std::string* out, char32_t cp) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Workbook texts write characters XML cannot carry as _xHHHH_; they show as the character.
std::string UnescapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        unsigned value = 0;
        // The length test comes before text[i + 6] to keep the index inside the view, and
        // comparing ptr demands four hex digits: "_x000D_" becomes one carriage return, "_x0G0D_"
        // stays as it is. In "_x005F_x000D_" the first seven characters give an underscore and the
        // scan goes on behind them, so the literal text "_x000D_" comes out.
        if (text.substr(i, 2) == "_x" && i + 7 <= text.size() && text[i + 6] == '_' &&
            std::from_chars(text.data() + i + 2, text.data() + i + 6, value, 16).ptr ==
                text.data() + i + 6) {
            AppendUtf8(&out, value);
            i += 7;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// The text of a shared or inline string item: its own <t> and the <t> of each run; phonetic
// runs are not shown.
std::string StringItemText(const Node* item) {
    std::string text;
    for (const Node* n = item->first_node(); n; n = n->next_sibling()) {
        if (n->type() != rapidxml::node_element) {
            continue;
        }
        if (LocalName(n) == "t") {
            text += ValueOf(n);
        } else if (LocalName(n) == "r") {
            // A run holds its text one level deeper; a run without a <t> adds nothing, because
            // ValueOf accepts null.
            text += ValueOf(Child(n, "t"));
        }
    }
    return UnescapeText(text);
}

// A number as the general format shows it: integers without decimals, others in their
// shortest exact form.
std::string GeneralNumber(std::string_view value) {
    double number = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    // A value that is not a number to its very end, such as "12abc", is shown as stored instead of
    // being cut to 12.
    if (ec != std::errc() || end != value.data() + value.size()) {
        return std::string(value);
    }
    char buffer[64];
    std::to_chars_result out{};
    // Below 1e15 a whole number surely fits long long: "12.0" gives 12 and "-0.0" gives 0. Other
    // values get the fewest digits that read back as the same double, so "0.10" gives 0.1.
    if (std::fabs(number) < 1e15 && number == std::trunc(number)) {
        out = std::to_chars(buffer, buffer + sizeof(buffer), static_cast<long long>(number));
    } else {
        out = std::to_chars(buffer, buffer + sizeof(buffer), number);
    }
    std::string text(buffer, out.ptr);
    for (char& c : text) {
        // to_chars writes a small e in the exponent: 1e20 comes out as "1e+20" and is shown as
        // "1E+20".
        if (c == 'e') {
            c = 'E';
        }
    }
    return text;
}

// Column and row of a reference such as "AB12"; false when it is not one inside the sheet.
bool ParseCellRef(std::string_view ref, int* row, int* col) {
    size_t i = 0;
    int c = 0;
    // Stopping once c exceeds kMaxCols keeps a long run of letters from overflowing the int; the
    // checks below then reject the reference.
    while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && c <= kMaxCols) {
        // Letters count as base 26 digits from 1 to 26: "AB" gives 1, then 1 * 26 + 2 = 28. "XFD"
        // gives 24, 630 and 16384, the last column allowed.
        c = c * 26 + (ref[i] - 'A' + 1);
        ++i;
    }
    int r = 0;
    const auto [end, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), r);
    // i == 0 rejects a bare number and the end comparison rejects trailing characters, as in
    // "A1:B2". The outputs are written only after all tests have passed.
    if (i == 0 || ec != std::errc() || end != ref.data() + ref.size() || r < 1 || r > kMaxRows ||
        c > kMaxCols) {
        return false;
    }
    *row = r;
    *col = c;
    return true;
}

// The folder of a part name, with its trailing "/" ("" at the root).
std::string FolderOf(const std::string& part) {
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship's target as a part name: absolute targets from the root, others from the
// source's folder, with "." and ".." steps resolved.
std::string ResolveTarget(const std::string& folder, const std::string& target) {
    const std::string joined =
        !target.empty() && target[0] == '/' ? target.substr(1) : folder + target;
    std::vector<std::string> steps;
    size_t start = 0;
    // From the folder "xl/", the target "../xl/a.xml" splits into xl, .., xl and a.xml and gives
    // "xl/a.xml". The last step ends at joined.size(), which puts start one past it and ends the
    // loop.
    while (start <= joined.size()) {
        size_t slash = joined.find('/', start);
        if (slash == std::string::npos) {
            slash = joined.size();
        }
        const std::string step = joined.substr(start, slash - start);
        if (step == "..") {
            // A ".." at the root has nothing to remove and is dropped.
            if (!steps.empty()) {
                steps.pop_back();
            }
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = slash + 1;
    }
    std::string part;
    for (const std::string& step : steps) {
        part += (part.empty() ? "" : "/") + step;
    }
    return part;
}

// One parsed XML part; the document points into the bytes.
struct XmlPart {
    // Declared before doc so that it is destroyed after it. Changing the bytes after the parse
    // would spoil the names and values the document points to.
    std::vector<char> bytes;
    rapidxml::xml_document<char> doc;
};

using OpenError = CWorkbookReader::OpenError;

// Reads and parses a part of the archive; None when it could be.
OpenError LoadPart(unzFile zip, const std::string& name, XmlPart* part) {
    switch (ReadPart(zip, name, &part->bytes)) {
        case PartResult::Ok:
            break;
        case PartResult::TooLarge:
            return OpenError::TooLarge;
        case PartResult::Missing:
        case PartResult::Broken:
            return OpenError::NotWorkbook;
    }
    // rapidxml descends into child elements recursively, so very deep nesting could exhaust the
    // stack; it has to be ruled out before the parse.
    if (!compat::XmlNestingWithin(part->bytes.data())) {
        return OpenError::NotWorkbook;
    }
    try {
        // The parse works in place, decoding entities and writing terminators into the bytes, so
        // the buffer must be writable.
        part->doc.parse<rapidxml::parse_no_data_nodes>(part->bytes.data());
    } catch (const rapidxml::parse_error&) {
        return OpenError::NotWorkbook;
    }
    return OpenError::None;
}

// The part names a reading needs: the active sheet and the shared strings (empty when there
// are none).
struct SheetParts {
    std::string sheet;
    std::string strings;
};

// Follows the package's relationships to the workbook, its active sheet and its shared strings.
OpenError FindActiveSheet(unzFile zip, SheetParts* parts) {
    std::string workbookName = "xl/workbook.xml";
    {
        XmlPart rels;
        // A failure here is no error: workbookName keeps its preset value, and loading the
        // workbook itself decides.
        if (LoadPart(zip, "_rels/.rels", &rels) == OpenError::None) {
            for (const Node* r = Child(Child(&rels.doc, "Relationships"), "Relationship"); r;
                 r = r->next_sibling()) {
                // Only the end of the type is compared, so types whose leading URI part differs
                // are accepted as well.
                if (AttrText(r, "Type").ends_with("/officeDocument")) {
                    workbookName = ResolveTarget("", AttrText(r, "Target"));
                    break;
                }
            }
        }
    }
    XmlPart workbook;
    if (const OpenError e = LoadPart(zip, workbookName, &workbook); e != OpenError::None) {
        return e;
    }
    const Node* book = Child(&workbook.doc, "workbook");
    // The active sheet: the window's active tab among the sheets, the first without one.
    size_t activeTab = 0;
    if (const Node* view = Child(Child(book, "bookViews"), "workbookView")) {
        const std::string tab = AttrText(view, "activeTab");
        // from_chars leaves activeTab untouched when it finds no number, so a missing or malformed
        // attribute selects sheet 0.
        std::from_chars(tab.data(), tab.data() + tab.size(), activeTab);
    }
    std::string sheetRelId;
    size_t index = 0;
    for (const Node* s = Child(Child(book, "sheets"), "sheet"); s; s = s->next_sibling()) {
        // The count starts at 0, so activeTab 1 picks the second sheet. A tab beyond the last
        // sheet leaves the id empty, which is reported as NotWorkbook.
        if (index++ == activeTab) {
            sheetRelId = AttrText(s, "id", true);
        }
    }
    if (sheetRelId.empty()) {
        return OpenError::NotWorkbook;
    }

    const std::string folder = FolderOf(workbookName);
    XmlPart rels;
    // Relationships lie in a "_rels" folder beside their source: "xl/workbook.xml" leads to
    // "xl/_rels/workbook.xml.rels".
    const std::string relsName = folder + "_rels/" + workbookName.substr(folder.size()) + ".rels";
    if (const OpenError e = LoadPart(zip, relsName, &rels); e != OpenError::None) {
        return e;
    }
    for (const Node* r = Child(Child(&rels.doc, "Relationships"), "Relationship"); r;
         r = r->next_sibling()) {
        const std::string target = ResolveTarget(folder, AttrText(r, "Target"));
        // The loop runs to the end without a break because the sheet and the shared strings may be
        // listed in either order.
        if (AttrText(r, "Id") == sheetRelId) {
            parts->sheet = target;
        } else if (AttrText(r, "Type").ends_with("/sharedStrings")) {
            parts->strings = target;
        }
    }
    return parts->sheet.empty() ? OpenError::NotWorkbook : OpenError::None;
}

OpenError ReadSharedStrings(unzFile zip, const std::string& name,
                            std::vector<std::string>* shared) {
    // A workbook without shared strings is valid; one that names the part but lacks it fails in
    // LoadPart.
    if (name.empty()) {
        return OpenError::None;
    }
    XmlPart strings;
    if (const OpenError e = LoadPart(zip, name, &strings); e != OpenError::None) {
        return e;
    }
    for (const Node* si = Child(Child(&strings.doc, "sst"), "si"); si; si = si->next_sibling()) {
        // Cells refer to a string by its position here, so an item without text still has to add
        // an empty entry.
        shared->push_back(StringItemText(si));
    }
    return OpenError::None;
}

// The shown text of a cell element; false when it names a shared string that is not there.
bool CellText(const Node* c, const std::vector<std::string>& shared, std::string* text) {
    // A missing type, or one not listed below such as "n", ends in the last branch as a number. If
    // there is no value either, the text stays empty.
    const std::string type = AttrText(c, "t");
    const std::string value = ValueOf(Child(c, "v"));
    text->clear();
    if (type == "s") {
        size_t i = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), i);
        // With three shared strings, "2" is the last index accepted; "3", "-1" and an empty value
        // all fail.
        if (ec != std::errc() || end != value.data() + value.size() || i >= shared.size()) {
            return false;
        }
        *text = shared[i];
    } else if (type == "inlineStr") {
        if (const Node* is = Child(c, "is")) {
            *text = StringItemText(is);
        }
    } else if (type == "b") {
        *text = value == "1" ? "TRUE" : "FALSE";
    } else if (type == "str") {
        *text = UnescapeText(value);
    } else if (type == "e" || type == "d") {
        *text = value;
    } else if (!value.empty()) {
        *text = GeneralNumber(value);
    }
    return true;
}

}  // namespace

// Returns false in every case, so a caller can leave with "return Fail(...)". Clearing matters
// because ReadCells may have stored some rows before it met a bad cell.
bool CWorkbookReader::Fail(OpenError error) {
    m_error = error;
    m_rows.clear();
    m_nLastRow = 0;
    m_nLastCol = 0;
    return false;
}

std::string_view CWorkbookReader::LastErrorText() const {
    // The texts are literals, so the returned view stays valid after the reader is gone.
    switch (m_error) {
        case OpenError::None:
            return "no error";
        case OpenError::Missing:
            return "not a regular file that can be opened";
        case OpenError::NotZip:
            return "not an .xlsx workbook";
        case OpenError::LegacyXls:
            return "an older binary .xls workbook";
        case OpenError::NotWorkbook:
            return "no readable workbook or sheet inside";
        case OpenError::TooLarge:
            return "a part of the workbook is too large";
    }
    return "unknown";
}

bool CWorkbookReader::Open(const std::string& path, int keepColumns) {
    // Everything is reset first: ReadCells only ever raises the last row and column, so old values
    // would survive a smaller sheet.
    m_error = OpenError::None;
    m_rows.clear();
    m_nLastRow = 0;
    m_nLastCol = 0;
    m_nKeepColumns = keepColumns;

    // Only a regular file is opened: a named pipe or a device could keep the reading waiting
    // for ever.
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return Fail(OpenError::Missing);
    }
    {
        // The block closes this handle before minizip opens the file by path.
        std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
        if (!file) {
            return Fail(OpenError::Missing);
        }
        static constexpr unsigned char kCompoundMagic[8] = {0xD0, 0xCF, 0x11, 0xE0,
                                                            0xA1, 0xB1, 0x1A, 0xE1};
        unsigned char head[8] = {};
        // Testing the signature before the unzip attempt gives the caller LegacyXls as the reason
        // rather than NotZip. A file shorter than eight bytes fails the count and goes on to the
        // zip check.
        if (std::fread(head, 1, sizeof(head), file.get()) == sizeof(head) &&
            std::memcmp(head, kCompoundMagic, sizeof(head)) == 0) {
            return Fail(OpenError::LegacyXls);
        }
    }
    ZipPtr zip(unzOpen64(path.c_str()));
    if (!zip) {
        return Fail(OpenError::NotZip);
    }
    SheetParts parts;
    std::vector<std::string> shared;
    XmlPart sheet;
    OpenError error = FindActiveSheet(zip.get(), &parts);
    if (error == OpenError::None) {
        error = ReadSharedStrings(zip.get(), parts.strings, &shared);
    }
    if (error == OpenError::None) {
        error = LoadPart(zip.get(), parts.sheet, &sheet);
    }
    if (error != OpenError::None) {
        return Fail(error);
    }
    const Node* data = Child(Child(&sheet.doc, "worksheet"), "sheetData");
    // An empty sheetData element is a success with zero used rows; only a missing one, or a cell
    // ReadCells rejects, fails.
    if (data == nullptr || !ReadCells(data, shared)) {
        return Fail(OpenError::NotWorkbook);
    }
    return true;
}

bool CWorkbookReader::ReadCells(const rapidxml::xml_node<char>* data,
                                const std::vector<std::string>& shared) {
    // Lives across rows, so a row without a number follows the one before it: after r="5" the next
    // unnumbered row is 6.
    int rowNumber = 0;
    for (const Node* row = Child(data, "row"); row; row = row->next_sibling()) {
        if (LocalName(row) != "row") {
            continue;
        }
        const std::string r = AttrText(row, "r");
        if (r.empty()) {
            ++rowNumber;
        } else if (std::from_chars(r.data(), r.data() + r.size(), rowNumber).ec != std::errc()) {
            return false;
        }
        if (rowNumber < 1 || rowNumber > kMaxRows) {
            return false;
        }
        // Starts anew for each row. After a cell "C4", one without a reference becomes column 4.
        int colNumber = 0;
        for (const Node* c = Child(row, "c"); c; c = c->next_sibling()) {
            if (LocalName(c) != "c") {
                continue;
            }
            // A cell without a reference follows the one before it.
            const std::string ref = AttrText(c, "r");
            // A full reference overrides the number of the enclosing row, for this cell only.
            int cellRow = rowNumber;
            if (ref.empty()) {
                ++colNumber;
            } else if (!ParseCellRef(ref, &cellRow, &colNumber)) {
                return false;
            }
            // ParseCellRef has already bounded the columns it sets; this catches a counted one,
            // such as a cell without a reference after column 16384.
            if (colNumber < 1 || colNumber > kMaxCols) {
                return false;
            }
            m_nLastRow = std::max(m_nLastRow, cellRow);
            m_nLastCol = std::max(m_nLastCol, colNumber);
            // The lookup creates the row's entry even if the cell is not kept, which is what
            // HasRow reports. A row element without cells creates none.
            std::vector<std::string>& kept = m_rows[cellRow];
            // Skipped before CellText runs, so a bad shared string index in a column that is not
            // kept does not fail the workbook.
            if (colNumber > m_nKeepColumns) {
                continue;
            }
            std::string text;
            if (!CellText(c, shared, &text)) {
                return false;
            }
            // Grows only as far as needed and fills gaps with empty texts: a first cell in column
            // 3 makes the size 3, with columns 1 and 2 empty.
            if (kept.size() < static_cast<size_t>(colNumber)) {
                kept.resize(static_cast<size_t>(colNumber));
            }
            kept[static_cast<size_t>(colNumber) - 1] = std::move(text);
        }
    }
    return true;
}

std::string CWorkbookReader::Text(int row, int col) const {
    const auto it = m_rows.find(row);
    // col < 1 is tested before the cast, which would turn a negative column into a huge index.
    if (it == m_rows.end() || col < 1 || static_cast<size_t>(col) > it->second.size()) {
        return {};
    }
    return it->second[static_cast<size_t>(col) - 1];
}

bool CWorkbookReader::HasRow(int row) const {
    return m_rows.count(row) != 0;
}
