#pragma once
// Motion detection and shield alarm: an event record plus the caller's separate array of
// rectangle areas, and on a get a capability text. The frame carries one record per call, so
// the exports hand it a RectCall that holds all of the caller's arguments; the hooks here write
// and read the event record, the areas and the capability text (alllevel, areas, a1list) from
// it.
#include <cstddef>
#include <cstdint>

#include "core/cgixml.h"
#include "core/textpool.h"
#include "core/xmlrecord.h"
#include "vopkit/vykgroups.h"

namespace eventrect {

// A call's arguments.
struct RectCall {
    void* info;                    // the event record (a get fills it)
    const void* sendInfo;          // the event record a set sends
    TDetectArea* areas;            // a get: the caller's areas
    const TDetectArea* sendAreas;  // a set: the areas sent
    int areaCount;
    char* capText;       // may be null
    int* capTextLength;  // may be null
};

// Where an event keeps its parts.
struct RectEvent {
    const cgixml::XmlRecord* read;     // the record read from the event element
    const cgixml::XmlRecord* write;    // the head written, in its order
    const cgixml::XmlRecord* linkage;  // the linkage block written after the areas
};

// Areas a set declares at most.
inline constexpr int kMaxAreas = 4;

// Writes head, areas and linkage. False (nothing sent): a null record or area array, an area
// count outside 0 to 4, or an a1Count beyond five.
bool BuildRect(const RectEvent& event, cgixml::XmlDocument& doc, cgixml::XmlNode* feature,
               const RectCall& call);

// Clears the record, the caller's areas and the text, then reads them from the event element
// (null: they stay cleared).
void ParseRect(const RectEvent& event, const cgixml::XmlNode* root, const RectCall& call);

template <const RectEvent& kEvent>
bool BuildHook(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void* record,
               TTempStrPool& /*pool*/) {
    return BuildRect(kEvent, doc, feature, *static_cast<const RectCall*>(record));
}
template <const RectEvent& kEvent>
void ParseHook(const cgixml::XmlNode* root, void* record) {
    ParseRect(kEvent, root, *static_cast<const RectCall*>(record));
}

}  // namespace eventrect
