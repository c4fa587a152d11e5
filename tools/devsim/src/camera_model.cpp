// The camera model: routing a request to its path, the checks of head and body, merging sets,
// answering gets and the fault knobs.
#include "devsim/camera_model.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "devsim/http_head.h"
#include "devsim/xml_text.h"
#include "model_families.h"

namespace devsim {

namespace {

// One segment of an entry path.
struct Segment {
    std::string_view key;   // as written, "index#2" or "@size"
    std::string_view name;  // the element or attribute name
    size_t item = 0;        // N of "name#N", 0 for a plain name
    bool attribute = false;
};

// Splits one key: "item#12" gives name "item" and item 12, "@size" gives name "size" as an
// attribute. The views point into the caller's path, which must outlive the segment.
Segment ParseSegment(std::string_view key) {
    Segment s{key, key};
    if (!key.empty() && key.front() == '@') {
        s.attribute = true;
        s.name = key.substr(1);
        return s;
    }
    const size_t hash = key.find('#');
    if (hash != std::string_view::npos) {
        s.name = key.substr(0, hash);
        for (char c : key.substr(hash + 1)) {
            // Anything but digits after "#" makes the number 0, and ChildFor then takes the first
            // element of that name.
            if (c < '0' || c > '9') {
                s.item = 0;
                break;
            }
            s.item = s.item * 10 + static_cast<size_t>(c - '0');
        }
    }
    return s;
}

std::vector<Segment> Segments(std::string_view path) {
    std::vector<Segment> out;
    size_t at = 0;
    // The "<=" lets the text after the last slash, even an empty one, become a segment. The result
    // thus has at least one segment, which Merge relies on when it calls front().
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) {
            slash = path.size();
        }
        out.push_back(ParseSegment(path.substr(at, slash - at)));
        at = slash + 1;
    }
    return out;
}

std::string_view NameOf(const ModelXml* node) {
    return {node->name(), node->name_size()};
}
std::string_view ValueOf(const rapidxml::xml_base<>* node) {
    return {node->value(), node->value_size()};
}

// The child element for a segment: the first of its name, or the N-th of "name#N".
const ModelXml* ChildFor(const ModelXml* parent, const Segment& s) {
    // Only elements of the wanted name are counted, so "item#2" finds the second <item> whatever
    // stands between the two. Item 0 is raised to 1 and means the first.
    size_t seen = 0;
    for (const ModelXml* c = parent->first_node(); c != nullptr; c = c->next_sibling()) {
        if (c->type() == rapidxml::node_element && NameOf(c) == s.name &&
            ++seen >= std::max<size_t>(s.item, 1)) {
            return c;
        }
    }
    return nullptr;
}

// The text at an entry path below parent (an element's text or an attribute's value).
std::optional<std::string> XmlText(const ModelXml* parent, std::string_view path) {
    const std::vector<Segment> segments = Segments(path);
    const ModelXml* node = parent;
    for (const Segment& s : segments) {
        if (node == nullptr) {
            return std::nullopt;
        }
        // An attribute ends the walk; segments after it are not looked at.
        if (s.attribute) {
            for (const auto* a = node->first_attribute(); a != nullptr; a = a->next_attribute()) {
                if (std::string_view(a->name(), a->name_size()) == s.name) {
                    return std::string(ValueOf(a));
                }
            }
            return std::nullopt;
        }
        node = ChildFor(node, s);
    }
    // The loop tests a node only before its next step, so a miss on the last segment shows up
    // here.
    if (node == nullptr) {
        return std::nullopt;
    }
    return std::string(ValueOf(node));
}

bool IsDecimal(std::string_view text) {
    // The empty text is ruled out first because all_of is true for an empty range.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string Escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            // Print puts attribute values in double quotes, so a quote inside a value would end it
            // early.
            case '"':
                out += "&quot;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// An element of a reply being put together from entries.
struct Node {
    // The key keeps "item#1" and "item#2" apart as two elements, while both print under the name
    // "item".
    std::string key;
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text;
    std::vector<Node> children;
};

// Finds or adds the child for a segment. The reference holds only until another child is added to
// the same parent; ReplyBody respects this by going only downwards and starting again at the top
// for each entry.
Node& ChildNode(Node& parent, const Segment& s) {
    for (Node& c : parent.children) {
        if (c.key == s.key) {
            return c;
        }
    }
    parent.children.push_back(Node{std::string(s.key), std::string(s.name), {}, {}, {}});
    return parent.children.back();
}

// Writes attributes, then text, then children in the order they were added, with no blanks or line
// breaks between elements.
void Print(const Node& node, std::string& out) {
    out += "<" + node.name;
    for (const auto& [name, value] : node.attributes) {
        out += " " + name + "=\"" + Escape(value) + "\"";
    }
    out += ">" + Escape(node.text);
    for (const Node& c : node.children) {
        Print(c, out);
    }
    out += "</" + node.name + ">";
}

// The list items of the entries ("a/item#N/...") repeated up to count items: the last item's
// entries copied with the following numbers; counts say count.
void ExpandLists(ModelEntries& entries, size_t count) {
    // list prefix ("a/item#") -> highest item number
    std::map<std::string, size_t> lists;
    for (const ModelEntry& e : entries) {
        std::string above;
        for (const Segment& s : Segments(e.path)) {
            if (s.item > 0) {
                // The prefix includes the path above, so lists of the same name under different
                // parents are counted apart: "a/item#2/x" sets "a/item#" to 2.
                size_t& high = lists[above + std::string(s.name) + "#"];
                high = std::max(high, s.item);
            }
            above += std::string(s.key) + "/";
        }
    }
    for (const auto& [prefix, high] : lists) {
        const std::string last = prefix + std::to_string(high);
        // The last item's entries are gathered first, because appending to the vector while
        // walking it would invalidate the loop's references.
        ModelEntries item;
        for (const ModelEntry& e : entries) {
            // The slash keeps "item#1" from also matching "item#10/...".
            if (e.path == last || e.path.starts_with(last + "/")) {
                item.push_back(e);
            }
        }
        // With items 1 and 2 and a count of 4, "a/item#2/x" is copied to "a/item#3/x" and
        // "a/item#4/x".
        for (size_t n = high + 1; n <= count; ++n) {
            for (const ModelEntry& e : item) {
                ModelEntry copy = e;
                copy.path = prefix + std::to_string(n) + e.path.substr(last.size());
                entries.push_back(std::move(copy));
            }
        }
    }
    for (ModelEntry& e : entries) {
        if (e.kind == ModelKind::kCount) {
            e.value = std::to_string(count);
        }
    }
}

// True when any segment has the name, so omitting an element also drops every entry below it.
bool Names(std::string_view path, std::string_view name) {
    for (const Segment& s : Segments(path)) {
        if (s.name == name) {
            return true;
        }
    }
    return false;
}

// The body of a reply: the entries under the reply element, the faults applied.
std::string ReplyBody(const std::string& root, ModelEntries entries, const ModelFaults& faults) {
    if (faults.itemCount > 0) {
        ExpandLists(entries, faults.itemCount);
    }
    Node top{root, root, {}, {}, {}};
    for (ModelEntry& e : entries) {
        if (!faults.omitElement.empty() && Names(e.path, faults.omitElement)) {
            continue;
        }
        if (!faults.numberText.empty() &&
            (e.kind == ModelKind::kNumber || e.kind == ModelKind::kCount)) {
            e.value = faults.numberText;
        }
        if (faults.longTexts > 0 && e.kind == ModelKind::kText) {
            e.value = std::string(faults.longTexts, 'L');
        }
        const std::vector<Segment> segments = Segments(e.path);
        // Each entry walks down from the top and shares the elements that earlier entries made.
        // "a/b/@size" puts size on <b> and leaves its text alone; "a/b" sets the text of <b>.
        Node* node = &top;
        for (size_t i = 0; i < segments.size(); ++i) {
            if (segments[i].attribute) {
                node->attributes.emplace_back(std::string(segments[i].name), e.value);
                break;
            }
            node = &ChildNode(*node, segments[i]);
            if (i + 1 == segments.size()) {
                node->text = e.value;
            }
        }
    }
    std::string out;
    Print(top, out);
    return out;
}

// The attributes of an element, in order.
std::vector<std::pair<std::string_view, std::string_view>> Attributes(const ModelXml* node) {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    for (const auto* a = node->first_attribute(); a != nullptr; a = a->next_attribute()) {
        out.emplace_back(std::string_view(a->name(), a->name_size()), ValueOf(a));
    }
    return out;
}

// Checks the feature element's attributes against the body form; the problem, empty when none.
std::string CheckForm(ModelBody form, const ModelXml* feature) {
    using Attrs = std::vector<std::pair<std::string_view, std::string_view>>;
    const Attrs attrs = Attributes(feature);
    Attrs wanted;
    if (form == ModelBody::kFeature) {
        wanted = {{"version", "1.0"}, {"xmlns", kFeatureNamespace}};
    } else if (form == ModelBody::kOwnFeature) {
        wanted = {{"xmlns", kLoginNamespace}, {"version", "1.0"}};
    }
    // The vectors compare in order, so the attributes must also come in the order given: version
    // first for kFeature, xmlns first for kOwnFeature. Any other form wants no attributes.
    if (attrs != wanted) {
        return "the attributes of <" + std::string(NameOf(feature)) + "> do not suit its form";
    }
    return {};
}

// Tells the forms in which the body carries a feature element. For the others Answer leaves the
// request's feature null.
bool HasFeature(const ModelPath& path) {
    return path.body == ModelBody::kFeature || path.body == ModelBody::kOwnFeature ||
           path.body == ModelBody::kBare || path.body == ModelBody::kNewRoot;
}

// Merges the accepted children of the request's feature element into the section; the problem,
// empty when none.
std::string Merge(const ModelPath& path, const ModelEntries& defaults, ModelEntries& section,
                  const ModelXml* feature) {
    for (const ModelXml* c = feature->first_node(); c != nullptr; c = c->next_sibling()) {
        if (c->type() != rapidxml::node_element) {
            continue;
        }
        // Only the first segment of each accepted path is compared, and by name without number, so
        // "item#1/x" admits every <item> child.
        const bool known = std::any_of(path.accepts.begin(), path.accepts.end(), [&](auto& a) {
            return Segments(a.path).front().name == NameOf(c);
        });
        if (!known) {
            return "unexpected element <" + std::string(NameOf(c)) + ">";
        }
    }
    for (const ModelAccept& accept : path.accepts) {
        const std::optional<std::string> text = XmlText(feature, accept.path);
        if (!text) {
            if (accept.optional) {
                continue;
            }
            return "missing element " + std::string(accept.path);
        }
        // The kind comes from the section, or from the defaults when the entry was erased there. A
        // path known to neither counts as text and is not checked.
        const ModelEntry* known = FindEntry(section, accept.path);
        if (known == nullptr) {
            known = FindEntry(defaults, accept.path);
        }
        const ModelKind kind = known != nullptr ? known->kind : ModelKind::kText;
        if ((kind == ModelKind::kNumber || kind == ModelKind::kCount) && !IsDecimal(*text)) {
            return std::string(accept.path) + " is no number: \"" + *text + "\"";
        }
        if (kind == ModelKind::kBool && *text != "true" && *text != "false") {
            return std::string(accept.path) + " is no truth value: \"" + *text + "\"";
        }
        // Values go in one by one, so a later problem leaves the section half merged. Answer
        // therefore passes a copy and drops it on failure.
        SetEntry(section, accept.path, *text, kind);
    }
    return {};
}

// The families' tables, once.
std::vector<const ModelFamily*> Families() {
    // Each entry of the .inc list turns into the address of what its ModelFamily_ function
    // returns. Those objects must outlive the model, which keeps pointers into them.
    return {
#define DEVSIM_MODEL_FAMILY(name) &ModelFamily_##name(),
#include "model_families.inc"
#undef DEVSIM_MODEL_FAMILY
    };
}

}  // namespace

ModelEntry* FindEntry(ModelEntries& entries, std::string_view path) {
    for (ModelEntry& e : entries) {
        if (e.path == path) {
            return &e;
        }
    }
    return nullptr;
}

const ModelEntry* FindEntry(const ModelEntries& entries, std::string_view path) {
    // The cast selects the overload above, which only reads; without it this function would call
    // itself.
    return FindEntry(const_cast<ModelEntries&>(entries), path);
}

// An empty result can mean a missing entry as well as an empty value.
std::string EntryText(const ModelEntries& entries, std::string_view path) {
    const ModelEntry* e = FindEntry(entries, path);
    return e != nullptr ? e->value : std::string();
}

// The kind counts only when the entry is new; an existing one keeps its own.
void SetEntry(ModelEntries& entries, std::string_view path, std::string value, ModelKind kind) {
    if (ModelEntry* e = FindEntry(entries, path)) {
        e->value = std::move(value);
        return;
    }
    entries.push_back({std::string(path), std::move(value), kind});
}

void EraseEntry(ModelEntries& entries, std::string_view path) {
    std::erase_if(entries, [&](const ModelEntry& e) { return e.path == path; });
}

const ModelXml* FindXml(const ModelXml* parent, std::string_view path) {
    const ModelXml* node = parent;
    for (const Segment& s : Segments(path)) {
        // An attribute is no element, so a path with an "@" segment finds nothing here.
        if (node == nullptr || s.attribute) {
            return nullptr;
        }
        node = ChildFor(node, s);
    }
    return node;
}

CameraModel::CameraModel() : CameraModel(Families()) {}

CameraModel::CameraModel(std::span<const ModelFamily* const> families) {
    for (const ModelFamily* family : families) {
        for (const ModelSection& section : family->sections) {
            // Families that name the same section add their fields to one list.
            ModelEntries& entries = m_defaults[section.element];
            for (const ModelField& f : section.fields) {
                entries.push_back({f.path, f.value, f.kind});
            }
        }
        for (const ModelPath& path : family->paths) {
            // One key can hold several paths that differ in method or feature, so nothing is
            // replaced here; Route chooses among them.
            m_paths.emplace(NormalizePath(path.path), &path);
        }
    }
    // The defaults stay untouched as the source for Reset and for the kinds in Merge.
    m_sections = m_defaults;
}

// Picks the path for a request. If none fits exactly, the first one with the right method is
// returned, so that Answer can say what is wrong with the body. Null, with the problem set, comes
// back only when no path has the method.
const ModelPath* CameraModel::Route(std::string_view method, std::string_view path,
                                    const ModelXml* root, std::string* problem) const {
    const auto [first, last] = m_paths.equal_range(path);
    const ModelPath* found = nullptr;
    for (auto it = first; it != last; ++it) {
        const ModelPath* p = it->second;
        if (p->method != method) {
            continue;
        }
        if (found == nullptr) {
            found = p;
        }
        // Paths that share method and path are told apart by their feature element and its
        // form, or by carrying no body at all.
        if (root != nullptr && HasFeature(*p)) {
            const ModelXml* feature = root->first_node(p->feature);
            if (feature != nullptr && CheckForm(p->body, feature).empty()) {
                return p;
            }
        }
        if (root == nullptr && p->body == ModelBody::kNone) {
            return p;
        }
    }
    if (found == nullptr) {
        *problem = std::string(method) + " is not served on " + std::string(path);
    }
    return found;
}

std::optional<ModelReply> CameraModel::Answer(
    std::string_view head, std::string_view body,
    const std::function<bool(std::string_view)>& proofAccepted) {
    const std::string_view method = RequestMethod(head);
    const std::string_view target = RequestTarget(head);
    const std::string_view pathPart = target.substr(0, target.find('?'));
    const std::string folded = NormalizePath(pathPart);
    // Nothing is returned for an unknown path, so the caller can tell it from a request that was
    // rejected.
    if (m_paths.find(folded) == m_paths.end()) {
        return std::nullopt;
    }

    // The body, parsed in a copy (the parser works in place).
    std::vector<char> text(body.begin(), body.end());
    // The parser finds the end of the text by this zero. The nodes point into the buffer, so it
    // must live as long as root and feature are used.
    text.push_back('\0');
    rapidxml::xml_document<> doc;
    const ModelXml* root = nullptr;
    // Without a body root stays null, which Route and the checks below take as "no body".
    if (!body.empty()) {
        try {
            doc.parse<0>(text.data());
        } catch (const rapidxml::parse_error& e) {
            return Reject(std::string("the body is not well-formed: ") + e.what());
        }
        root = doc.first_node();
        if (root == nullptr || NameOf(root) != "contentroot") {
            return Reject("the body's element is not <contentroot>");
        }
    }

    std::string problem;
    const ModelPath* path = Route(method, folded, root, &problem);
    if (path == nullptr) {
        return Reject(problem);
    }
    // The lookup used the normalized path. A path that differs only in what NormalizePath evens
    // out gets this far and is rejected with both spellings.
    if (pathPart != path->path) {
        return Reject("the path is \"" + std::string(pathPart) + "\", not \"" + path->path + "\"");
    }
    if (!HeaderValue(head, "host")) {
        return Reject("no Host header");
    }
    const std::optional<std::string> length = HeaderValue(head, "content-length");
    const ModelXml* feature = nullptr;
    if (path->body == ModelBody::kNone) {
        // A Content-Length of 0 is accepted as no body.
        if (!body.empty() || (length && *length != "0")) {
            return Reject("a body where none belongs");
        }
    } else {
        if (!length || root == nullptr) {
            return Reject("no body, or no Content-Length");
        }
        // Bodies of the kNewRoot form carry no login, so neither the element nor its proof is
        // asked for.
        const bool login = path->body != ModelBody::kNewRoot;
        if (login && root->first_node("authenticationinfo") == nullptr) {
            return Reject("no <authenticationinfo> in the body");
        }
        // The callback gets the body as received, not the copy the parser changed. A refused login
        // is not counted in m_rejected.
        if (login && !proofAccepted(body)) {
            return Render({kLoginRefusedStatus, {}, {}}, {});
        }
        if (HasFeature(*path)) {
            feature = root->first_node(path->feature);
            if (feature == nullptr) {
                return Reject("no <" + std::string(path->feature) + "> in the body");
            }
            if (std::string form = CheckForm(path->body, feature); !form.empty()) {
                return Reject(form);
            }
        }
        // Besides the login, only the feature element itself may stand here. The pointers are
        // compared, so a second element of the feature's name is rejected too.
        for (const ModelXml* c = root->first_node(); c != nullptr; c = c->next_sibling()) {
            if (c->type() == rapidxml::node_element &&
                (!login || NameOf(c) != "authenticationinfo") && c != feature) {
                return Reject("unexpected element <" + std::string(NameOf(c)) + "> in the body");
            }
        }
    }

    const ModelRequest request{method, target, head, body, root, feature};
    // From here on the lock is held to the end. Reject takes the same mutex, so later rejections
    // are counted in place instead of calling it.
    std::lock_guard lock(m_mutex);
    ModelFaults faults;
    if (const auto it = m_faults.find(folded); it != m_faults.end()) {
        faults = it->second;
    }
    // The error comes before any handling of the sections, so a set answered this way changes
    // nothing.
    if (faults.errorStatus > 0) {
        return Render({faults.errorStatus, {}, {}}, faults);
    }
    // A custom handler gets all sections and replaces the merge and reply steps below. It runs
    // under the lock, so it must not call the model's own locking methods.
    if (path->custom != nullptr) {
        const ModelAnswer answer = path->custom(m_sections, request);
        if (answer.status == kMalformedStatus) {
            ++m_rejected;
            m_lastProblem = "the children of <" + std::string(path->feature ? path->feature : "") +
                            "> on " + folded + " do not suit the request";
        }
        return Render(answer, faults);
    }
    ModelEntries* section = nullptr;
    if (path->section != nullptr) {
        section = &m_sections[path->section];
    }
    // A path that accepts values is a set. It is merged into a copy, so a rejected request leaves
    // the section as it was.
    if (!path->accepts.empty() && section != nullptr && feature != nullptr) {
        ModelEntries copy = *section;
        const auto defaults = m_defaults.find(path->section);
        std::string merged = Merge(
            *path, defaults != m_defaults.end() ? defaults->second : ModelEntries{}, copy, feature);
        // The path's own check runs on the merged copy, after each value has passed by itself, and
        // can still turn the whole set down.
        if (merged.empty() && path->set != nullptr && !path->set(copy, request)) {
            merged = "the values do not hold together";
        }
        if (!merged.empty()) {
            ++m_rejected;
            m_lastProblem = merged;
            return Render({kMalformedStatus, {}, {}}, {});
        }
        *section = std::move(copy);
        // The answer names no root element, so Render sends the plain status body.
        return Render({}, faults);
    }
    ModelAnswer answer;
    if (path->replyRoot != nullptr) {
        answer.root = path->replyRoot;
        if (section != nullptr) {
            // The section is copied, so what the path's get hook changes goes into this reply
            // only.
            answer.entries = *section;
        }
        if (path->get != nullptr) {
            path->get(answer.entries);
        }
    }
    return Render(answer, faults);
}

// For problems found before Answer takes the lock. Faults are not applied to such replies.
ModelReply CameraModel::Reject(std::string problem) {
    std::lock_guard lock(m_mutex);
    ++m_rejected;
    m_lastProblem = std::move(problem);
    return Render({kMalformedStatus, {}, {}}, {});
}

// Takes no lock, because callers such as Reject already hold it.
ModelReply CameraModel::Render(const ModelAnswer& answer, const ModelFaults& faults) const {
    ModelReply reply;
    // Any status but 1 is an error and returns at once, so omitted elements and truncation do not
    // touch error replies.
    if (answer.status != 1) {
        reply.status = "400 Bad Request";
        reply.body = StatusBody(answer.status);
        return reply;
    }
    reply.status = "200 OK";
    // Omitting the reply's own root leaves just the status body.
    if (answer.root.empty() || answer.root == faults.omitElement) {
        reply.body = StatusBody(1);
    } else {
        reply.body = ReplyBody(answer.root, answer.entries, faults);
    }
    if (faults.truncated) {
        // Cuts the finished text in the middle, whatever stands there: 101 characters become 50.
        reply.body.resize(reply.body.size() / 2);
    }
    return reply;
}

// Puts back the default values and clears faults, counter and last problem. The paths are fixed by
// the constructor and stay.
void CameraModel::Reset() {
    std::lock_guard lock(m_mutex);
    m_sections = m_defaults;
    m_faults.clear();
    m_rejected = 0;
    m_lastProblem.clear();
}

std::string CameraModel::Value(std::string_view section, std::string_view path) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_sections.find(section);
    return it != m_sections.end() ? EntryText(it->second, path) : std::string();
}

// Creates the section if needed. No kind is passed, so a new entry gets the default one and an
// existing entry keeps its kind.
void CameraModel::SetValue(std::string_view section, std::string_view path, std::string value) {
    std::lock_guard lock(m_mutex);
    auto it = m_sections.find(section);
    if (it == m_sections.end()) {
        it = m_sections.emplace(std::string(section), ModelEntries{}).first;
    }
    SetEntry(it->second, path, std::move(value));
}

// Later replies lack the entry, but m_defaults still has it, so Merge can add it again with its
// kind.
void CameraModel::EraseValue(std::string_view section, std::string_view path) {
    std::lock_guard lock(m_mutex);
    if (const auto it = m_sections.find(section); it != m_sections.end()) {
        EraseEntry(it->second, path);
    }
}

ModelEntries CameraModel::Section(std::string_view section) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_sections.find(section);
    return it != m_sections.end() ? it->second : ModelEntries{};
}

// Replaces the whole section; entries not in the new list are gone until Reset.
void CameraModel::SetSection(std::string_view section, ModelEntries entries) {
    std::lock_guard lock(m_mutex);
    m_sections[std::string(section)] = std::move(entries);
}

void CameraModel::SetFaults(std::string_view path, ModelFaults faults) {
    std::lock_guard lock(m_mutex);
    // The key is normalized as in Answer, or the faults would not be found there. New faults
    // replace the earlier ones of the path.
    m_faults[NormalizePath(path)] = std::move(faults);
}

void CameraModel::ClearFaults() {
    std::lock_guard lock(m_mutex);
    m_faults.clear();
}

// Counts requests answered as malformed. Refused logins and the errorStatus fault are not among
// them.
size_t CameraModel::Rejected() const {
    std::lock_guard lock(m_mutex);
    return m_rejected;
}

std::string CameraModel::LastProblem() const {
    std::lock_guard lock(m_mutex);
    return m_lastProblem;
}

}  // namespace devsim
