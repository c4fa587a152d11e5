// The PTZ state of a simulated camera's channel, kept as entries of the channel's section: a
// field is the entry of its name, a map's record the entries below "name#key/", a list's item
// those below "name#index/" (from 1).
#include "devsim/ptz_model.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <string_view>
#include <type_traits>

namespace devsim {

namespace {

// Writes each field as an entry.
struct PtzWriter {
    ModelEntries& out;
    // Empty at the top level. Each map or list passes its records a longer one, so a field "b" in
    // record 3 of map "a" is written as "a#3/b".
    std::string prefix;

    template <typename T>
    void operator()(const char* name, T& field) {
        if constexpr (std::is_same_v<T, std::string>) {
            out.push_back({prefix + name, field, ModelKind::kText});
        } else if constexpr (std::is_same_v<T, bool>) {
            out.push_back({prefix + name, field ? "true" : "false", ModelKind::kBool});
        } else {
            out.push_back({prefix + name, std::to_string(field), ModelKind::kText});
        }
    }
    // The callback gets a writer for the record's own prefix and visits the record's fields with
    // it. PtzReader offers the same three operations, so that one description of the state,
    // VisitPtz, serves for both writing and reading.
    template <typename K, typename T, typename F>
    void Map(const char* name, std::map<K, T>& map, F each) {
        for (auto& [key, item] : map) {
            PtzWriter sub{out, prefix + name + "#" + std::to_string(key) + "/"};
            each(sub, item);
        }
    }
    template <typename T, typename F>
    void List(const char* name, std::vector<T>& list, F each) {
        for (size_t i = 0; i < list.size(); ++i) {
            PtzWriter sub{out, prefix + name + "#" + std::to_string(i + 1) + "/"};
            each(sub, list[i]);
        }
    }
};

// The entries' texts by path, in path order: a map's or list's entries lie together.
using PtzIndex = std::map<std::string_view, std::string_view>;

// Reads each field from its entry; a field without one keeps its default.
struct PtzReader {
    // The index holds views into the entries' strings, so both the index and the entries have to
    // outlive the reader.
    const PtzIndex& in;
    std::string prefix;

    template <typename T>
    void operator()(const char* name, T& field) {
        const auto it = in.find(prefix + name);
        if (it == in.end()) {
            return;
        }
        const std::string_view text = it->second;
        if constexpr (std::is_same_v<T, std::string>) {
            field = std::string(text);
        } else if constexpr (std::is_same_v<T, bool>) {
            field = text == "true";
        } else {
            // Parsed into a separate value and taken over only if the whole text is a number in
            // range, so "12x" leaves the default in place.
            T value{};
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            if (ec == std::errc() && end == text.data() + text.size()) {
                field = value;
            }
        }
    }
    // The keys that follow "name#" in the entries' paths, in order.
    std::set<uint32_t> Keys(const char* name) const {
        const std::string head = prefix + name + "#";
        std::set<uint32_t> keys;
        // In path order all paths starting with head follow each other from lower_bound on, so the
        // first one that does not ends the scan. Paths sort as text, with "#10/" before "#2/"; the
        // set of numbers puts 2 before 10 again.
        for (auto it = in.lower_bound(head); it != in.end() && it->first.starts_with(head); ++it) {
            const std::string_view path = it->first;
            uint32_t key = 0;
            const char* first = path.data() + head.size();
            const auto [end, ec] = std::from_chars(first, path.data() + path.size(), key);
            // The number has to be followed by '/', so an entry that merely ends in "name#3" is no
            // record. A record has a path for each of its fields, and the set merges their equal
            // keys.
            if (ec == std::errc() && end != first && end != path.data() + path.size() &&
                *end == '/') {
                keys.insert(key);
            }
        }
        return keys;
    }
    template <typename T, typename F>
    void Map(const char* name, std::map<uint32_t, T>& map, F each) {
        // The entries decide the contents completely: with no keys under the name the map ends up
        // empty, whatever its default held.
        map.clear();
        for (const uint32_t key : Keys(name)) {
            PtzReader sub{in, prefix + name + "#" + std::to_string(key) + "/"};
            each(sub, map[key]);
        }
    }
    template <typename T, typename F>
    void List(const char* name, std::vector<T>& list, F each) {
        list.clear();
        // The indexes only give the order. Entries for 1 and 3 become the first and second item,
        // with no gap between them.
        for (const uint32_t index : Keys(name)) {
            PtzReader sub{in, prefix + name + "#" + std::to_string(index) + "/"};
            each(sub, list.emplace_back());
        }
    }
};

}  // namespace

std::string PtzSection(int channel) {
    return "ptz/" + std::to_string(channel);
}

// A channel without a section gets the default state.
PtzState LoadPtz(const ModelSections& sections, int channel) {
    PtzState state;
    const auto it = sections.find(PtzSection(channel));
    if (it != sections.end()) {
        PtzIndex index;
        for (const ModelEntry& e : it->second) {
            // emplace keeps the first entry if a path occurs twice.
            index.emplace(e.path, e.value);
        }
        PtzReader reader{index, {}};
        VisitPtz(reader, state);
    }
    return state;
}

void StorePtz(ModelSections& sections, int channel, const PtzState& state) {
    ModelEntries entries;
    PtzWriter writer{entries, {}};
    // The visitor works on fields it may change, so it is given a copy and the caller's state can
    // stay const.
    PtzState copy = state;
    VisitPtz(writer, copy);
    // Replaces the whole section, so records that have left the state leave no entries behind.
    sections[PtzSection(channel)] = std::move(entries);
}

// Wraps the model's one section in a set of its own so that LoadPtz can be used as it is. SetPtz
// does the same in the other direction.
PtzState PtzOf(const CameraModel& model, int channel) {
    ModelSections sections;
    sections[PtzSection(channel)] = model.Section(PtzSection(channel));
    return LoadPtz(sections, channel);
}

void SetPtz(CameraModel& model, const PtzState& state, int channel) {
    ModelSections sections;
    StorePtz(sections, channel, state);
    model.SetSection(PtzSection(channel), sections[PtzSection(channel)]);
}

void PlacePtz(PtzState& s, int64_t pan, int64_t tilt) {
    // Pan wraps around. % keeps the sign of its left side, hence the added range: with a range of
    // 360, -10 becomes 350 and 370 becomes 10. Tilt does not wrap but stops at its limits.
    s.pan = static_cast<int32_t>(((pan % kPtzPanRange) + kPtzPanRange) % kPtzPanRange);
    s.tilt = static_cast<int32_t>(std::clamp<int64_t>(tilt, kPtzTiltMin, kPtzTiltMax));
}

void MovePtz(PtzState& s, int64_t panSteps, int64_t tiltSteps) {
    // The sums are formed in 64 bits and brought into range by PlacePtz before they are narrowed,
    // so large steps do not overflow the 32-bit fields.
    PlacePtz(s, s.pan + panSteps, s.tilt + tiltSteps);
}

int32_t LensStep(int64_t value, int32_t lowest) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, lowest, kPtzLensMax));
}

}  // namespace devsim
