// Request entries and their checks for the event families of the camera model.
#include "model_event_xml.h"

#include <algorithm>

namespace devsim {

namespace {

// A rapidxml name need not end in a null character, so its length goes along with it. The view
// points into the parsed document and is valid only as long as that is.
std::string_view NameOf(const rapidxml::xml_base<>* node) {
    return {node->name(), node->name_size()};
}

// "otherlinkmode/a1list/a1#2" gives "a1": the item number is cut off so that one name in a list
// covers all items. The result points into path, which must outlive it.
std::string_view LastName(std::string_view path) {
    const size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return last.substr(0, last.find('#'));
}

bool Listed(std::span<const std::string_view> names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsDecimal(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Walks depth first. prefix is the path so far, empty for the top element and otherwise ending in
// a slash, as in "otherlinkmode/a1list/".
void Flatten(const ModelXml* element, const std::string& prefix,
             std::span<const std::string_view> items, ModelEntries& out) {
    // The top element's own attributes are those of its form, checked before.
    for (const auto* a = prefix.empty() ? nullptr : element->first_attribute(); a != nullptr;
         a = a->next_attribute()) {
        const std::string_view name = NameOf(a);
        out.push_back({prefix + "@" + std::string(name), std::string(a->value(), a->value_size()),
                       name == "size" || name == "select" ? ModelKind::kCount : ModelKind::kText});
    }
    bool children = false;
    // The counters belong to one parent, so item numbers start again at 1 below the next parent.
    std::vector<std::pair<std::string_view, size_t>> seen;
    for (const ModelXml* c = element->first_node(); c != nullptr; c = c->next_sibling()) {
        // rapidxml keeps text as data nodes among the children; counting them would make a leaf
        // look like a parent and lose its value.
        if (c->type() != rapidxml::node_element) {
            continue;
        }
        children = true;
        std::string key(NameOf(c));
        if (Listed(items, NameOf(c))) {
            auto it = std::find_if(seen.begin(), seen.end(),
                                   [&](const auto& s) { return s.first == NameOf(c); });
            if (it == seen.end()) {
                it = seen.insert(seen.end(), {NameOf(c), 0});
            }
            key += "#" + std::to_string(++it->second);
        }
        Flatten(c, prefix + key + "/", items, out);
    }
    // A leaf's text; a list that came without items (a1list size="0", or a week of no runs
    // printed over two lines) has none.
    const std::string_view text(element->value(), element->value_size());
    // An empty leaf without attributes still gives an entry with empty text, so a check by
    // position sees that the element was sent.
    if (!children && !prefix.empty() &&
        (text.find_first_not_of(" \t\r\n") != std::string_view::npos ||
         element->first_attribute() == nullptr)) {
        out.push_back({prefix.substr(0, prefix.size() - 1), std::string(text), ModelKind::kText});
    }
}

ModelKind KindOf(std::string_view path) {
    const std::string_view name = LastName(path);
    // "@size" is in kEventNumbers as well, so this test has to come before that lookup.
    if (name == "@size") {
        return ModelKind::kCount;
    }
    if (Listed(kEventFlags, name)) {
        return ModelKind::kBool;
    }
    return Listed(kEventNumbers, name) ? ModelKind::kNumber : ModelKind::kText;
}

}  // namespace

ModelEntries FlattenXml(const ModelXml* element, std::span<const std::string_view> items) {
    ModelEntries out;
    if (element != nullptr) {
        Flatten(element, "", items, out);
    }
    return out;
}

std::string CheckEntries(const ModelEntries& got, const std::vector<std::string>& expected,
                         std::span<const std::string_view> flags,
                         std::span<const std::string_view> numbers) {
    // Running to the longer list finds missing and surplus entries alike: with three entries got
    // and two expected, the third is reported against "(nothing)".
    for (size_t i = 0; i < std::max(got.size(), expected.size()); ++i) {
        const std::string have = i < got.size() ? got[i].path : "(nothing)";
        const std::string want = i < expected.size() ? expected[i] : "(nothing)";
        if (have != want) {
            return "child " + std::to_string(i + 1) + " is " + have + ", not " + want;
        }
        const std::string_view name = LastName(have);
        // The paths matched, and "(nothing)" is no path, so i is inside got here.
        const std::string& value = got[i].value;
        if (Listed(flags, name) && value != "true" && value != "false") {
            return have + " is no truth value: \"" + value + "\"";
        }
        if (Listed(numbers, name) && !IsDecimal(value)) {
            return have + " is no number: \"" + value + "\"";
        }
    }
    return {};
}

// For n = 2 this adds five paths: the size, then enable and index of a1#1 and of a1#2. The order
// matters because CheckEntries compares by position.
void AppendA1Paths(std::vector<std::string>& paths, size_t n) {
    paths.push_back("otherlinkmode/a1list/@size");
    for (size_t i = 1; i <= n; ++i) {
        const std::string item = "otherlinkmode/a1list/a1#" + std::to_string(i) + "/";
        paths.push_back(item + "enable");
        paths.push_back(item + "index");
    }
}

void AppendLinkDefaults(ModelEntries& entries, std::initializer_list<const char*> flags) {
    for (const char* flag : flags) {
        entries.push_back({std::string("linkmodes/") + flag, "false", ModelKind::kBool});
    }
    entries.push_back({"otherlinkmode/a1list/@size", "1", ModelKind::kCount});
    entries.push_back({"otherlinkmode/a1list/@max", "5", ModelKind::kNumber});
    entries.push_back({"otherlinkmode/a1list/a1#1/enable", "false", ModelKind::kBool});
    entries.push_back({"otherlinkmode/a1list/a1#1/index", "1", ModelKind::kNumber});
}

long A1Count(const ModelEntries& request) {
    const ModelEntry* size = FindEntry(request, "otherlinkmode/a1list/@size");
    // At most six digits keep the value at 999999 or below, so std::stol cannot overflow.
    if (size == nullptr || !IsDecimal(size->value) || size->value.size() > 6) {
        return -1;
    }
    return std::stol(size->value);
}

void MergeEntries(ModelEntries& section, const ModelEntries& request,
                  std::initializer_list<std::string_view> listPrefixes,
                  std::initializer_list<std::string_view> skip) {
    // Old items go first, because a request with fewer items would otherwise leave some behind:
    // three stored and one sent must end as one. The prefixes match the start of a path, while
    // skip below matches whole paths.
    std::erase_if(section, [&](const ModelEntry& e) {
        return std::any_of(listPrefixes.begin(), listPrefixes.end(),
                           [&](std::string_view p) { return e.path.starts_with(p); });
    });
    for (const ModelEntry& e : request) {
        if (std::find(skip.begin(), skip.end(), e.path) != skip.end()) {
            continue;
        }
        // The stored kind wins over the name's; items erased above are no longer found and get
        // theirs from KindOf.
        const ModelEntry* known = FindEntry(section, e.path);
        SetEntry(section, e.path, e.value, known != nullptr ? known->kind : KindOf(e.path));
    }
}

}  // namespace devsim
