#pragma once
// What the tables of the list events (warning line, area enter, entry and exit, object left and
// removal, person aggregation) do not say: the set path of the area, object and person events
// ends in the index of the item the set sends, and the area and object gets keep an item's
// threshold only when both threshold capability values of the record are non-zero.
#include <cstddef>
#include <cstdio>
#include <type_traits>
#include <cstring>

#include "core/cgixml.h"
#include "requests/events/event_linkage.h"

namespace eventlists {

// The set path prefix kPath followed by "//" and the index of the item that select names.
// False when select is outside the record's items or the path does not fit.
template <typename T, const char* kPath>
bool PathHook(const void* record, char* out, size_t outSize) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    uint32_t select;
    std::memcpy(&select, bytes + offsetof(T, select), sizeof select);
    constexpr size_t kItems = sizeof(T::areaItems) / sizeof(T::areaItems[0]);
    if (select < 1 || select > kItems) {
        return false;
    }
    uint16_t index;
    std::memcpy(&index, bytes + offsetof(T, areaItems) + (select - 1) * sizeof(T::areaItems[0]),
                sizeof index);  // every item starts with its 16-bit index
    const int n = std::snprintf(out, outSize, "%s//%u", kPath, unsigned{index});
    return n > 0 && static_cast<size_t>(n) < outSize;
}

// The threshold gate after a get of an area or object event, between the record's capability
// values at kCap1 and kCap2.
template <typename T, size_t kCap1, size_t kCap2>
void GateHook(const cgixml::XmlNode* /*root*/, void* record) {
    auto* bytes = static_cast<unsigned char*>(record);
    uint32_t cap1;
    uint32_t cap2;
    std::memcpy(&cap1, bytes + kCap1, sizeof cap1);
    std::memcpy(&cap2, bytes + kCap2, sizeof cap2);
    using Item = std::remove_reference_t<decltype(T::areaItems[0])>;
    events::GateThresholds(reinterpret_cast<Item*>(bytes + offsetof(T, areaItems)),
                           sizeof(T::areaItems) / sizeof(Item), cap1, cap2);
}

}  // namespace eventlists
