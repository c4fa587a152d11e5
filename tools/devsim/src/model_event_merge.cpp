// The merge of event sets into the camera model.
#include "model_event_merge.h"

#include "model_event_xml.h"

#include <algorithm>
#include <array>

namespace devsim {
namespace {

constexpr std::array<std::string_view, 4> kItemNames = {"line", "area", "point", "a1"};

// The camera's own values under an event element, kept by a set.
constexpr std::array<std::string_view, 9> kKept = {
    "cap/",          "level/@",        "alllevel/@",        "threshold/@",          "mediamode/@",
    "linkmodes/ptz", "linkmodes/smtp", "otherlinkmode/ptz", "otherlinkmode/preset",
};

// The path with every item number taken out ("a/point#3/x" -> "a/point#/x").
std::string Shape(std::string_view path) {
    std::string out;
    for (size_t i = 0; i < path.size(); ++i) {
        out.push_back(path[i]);
        if (path[i] == '#') {
            while (i + 1 < path.size() && path[i + 1] >= '0' && path[i + 1] <= '9') {
                ++i;
            }
        }
    }
    return out;
}

bool Decimal(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool Kept(std::string_view rest) {
    return std::any_of(kKept.begin(), kKept.end(),
                       [&](std::string_view k) { return rest.starts_with(k); });
}

// The first segment of a path ("linkmodes" of "linkmodes/rec").
std::string_view Top(std::string_view path) {
    return path.substr(0, path.find('/'));
}

}  // namespace

ModelEntries FlattenElement(const ModelXml* element) {
    return FlattenXml(element, kItemNames);
}

std::string MergeEvent(ModelEntries& section, const ModelEntries& defaults,
                       const ModelEntries& request, std::string_view itemPrefix) {
    ModelEntries incoming;
    for (const ModelEntry& e : request) {
        const std::string path = std::string(itemPrefix) + e.path;
        const std::string shape = Shape(path);
        const auto known = std::find_if(defaults.begin(), defaults.end(), [&](const ModelEntry& d) {
            return Shape(d.path) == shape;
        });
        if (known == defaults.end()) {
            return "unexpected element " + path;
        }
        if ((known->kind == ModelKind::kNumber || known->kind == ModelKind::kCount) &&
            !Decimal(e.value)) {
            return path + " is no number: \"" + e.value + "\"";
        }
        if (known->kind == ModelKind::kBool && e.value != "true" && e.value != "false") {
            return path + " is no truth value: \"" + e.value + "\"";
        }
        incoming.push_back({path, e.value, known->kind});
    }
    // What the request replaces: the one item, or every element it names at the top.
    const auto replaced = [&](const ModelEntry& e) {
        if (!itemPrefix.empty()) {
            return e.path.starts_with(itemPrefix) && !Kept(e.path.substr(itemPrefix.size()));
        }
        if (Kept(e.path)) {
            return false;
        }
        return std::any_of(request.begin(), request.end(),
                           [&](const ModelEntry& r) { return Top(r.path) == Top(e.path); });
    };
    ModelEntries merged;
    bool placed = false;
    const auto place = [&] {
        if (placed) {
            return;
        }
        placed = true;
        for (ModelEntry& e : incoming) {
            if (ModelEntry* old = FindEntry(merged, e.path)) {
                old->value = e.value;
            } else {
                merged.push_back(e);
            }
        }
    };
    for (const ModelEntry& e : section) {
        if (replaced(e)) {
            place();
            continue;
        }
        if (const auto it = std::find_if(incoming.begin(), incoming.end(),
                                         [&](const ModelEntry& n) { return n.path == e.path; });
            it != incoming.end() && placed) {
            continue;
        }
        merged.push_back(e);
    }
    // Entries that replaced nothing (a top element the section lacked) go at the end; an entry
    // the section kept (a capability value the request also names) takes the request's value.
    if (!placed) {
        place();
    }
    section = std::move(merged);
    return {};
}

}  // namespace devsim
