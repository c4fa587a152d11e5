// Motion detection and shield alarm: head, rectangle areas, linkage and capability text.
#include "requests/events/event_rect.h"

#include <cstddef>
#include <cstring>

#include "core/cgixml_groups.h"
#include "requests/events/event_captext.h"

namespace eventrect {
namespace {

using cgixml::XmlNode;

// Only a1list is paired with otherlinkmode, the element that holds it in the linkage tables;
// alllevel and areas are read straight from the event element.
constexpr events::TCapElement kCapElements[] = {
    {nullptr, "alllevel"},
    {nullptr, "areas"},
    {"otherlinkmode", "a1list"},
};

// The first four points of one area element into one TDetectArea.
void ReadArea(const XmlNode* area, TDetectArea* out) {
    auto* bytes = reinterpret_cast<unsigned char*>(out);
    size_t k = 0;
    for (const XmlNode* p = cgixml::FindChild(area, "point"); p != nullptr && k < 4;
         p = p->next_sibling("point"), ++k) {
        // x and y are filled as arrays of 32-bit values: the third point (k = 2) lands 8 bytes
        // past the start of each. Missing points keep the zeros ParseRect set.
        cgixml::Analvze_XmlU32(p, bytes + offsetof(TDetectArea, x) + k * sizeof(uint32_t), "x");
        cgixml::Analvze_XmlU32(p, bytes + offsetof(TDetectArea, y) + k * sizeof(uint32_t), "y");
    }
}

}  // namespace

bool BuildRect(const RectEvent& event, cgixml::XmlDocument& doc, XmlNode* feature,
               const RectCall& call) {
    // Every refusal comes before the first write, so a false return leaves feature unchanged. A
    // count of 0 still needs a non-null sendAreas and writes an empty areas element with size 0.
    if (call.sendInfo == nullptr || call.sendAreas == nullptr || call.areaCount < 0 ||
        call.areaCount > kMaxAreas || feature == nullptr) {
        return false;
    }
    const auto* info = static_cast<const unsigned char*>(call.sendInfo);
    if (!cgixml::CountsFit(*event.linkage, info)) {
        return false;
    }
    cgixml::WriteFields(doc, feature, *event.write, info);
    XmlNode* areas = cgixml::AddNode_Text({}, doc, feature, "areas");
    cgixml::AddAttr_Int(doc, areas, "size", call.areaCount);
    cgixml::AddAttr_Text(doc, areas, "max", "4");
    for (int i = 0; i < call.areaCount; ++i) {
        cgixml::AddNode_FourPoints(doc, cgixml::AddNode_AreaRect(doc, areas), &call.sendAreas[i]);
    }
    cgixml::WriteFields(doc, feature, *event.linkage, info);
    return true;
}

void ParseRect(const RectEvent& event, const XmlNode* root, const RectCall& call) {
    if (call.info != nullptr) {
        std::memset(call.info, 0, event.read->size);
    }
    // A null array or a count of 0 or less gives no slots; a negative count cast to size_t would
    // otherwise make the memset length enormous.
    const int slots = call.areas != nullptr && call.areaCount > 0 ? call.areaCount : 0;
    if (slots > 0) {
        std::memset(call.areas, 0, static_cast<size_t>(slots) * sizeof(TDetectArea));
    }
    // Called ahead of the null check, so a caller that passes no info record still gets the text.
    events::CapabilityText(root, kCapElements, call.capText, call.capTextLength);
    if (root == nullptr || call.info == nullptr) {
        return;
    }
    cgixml::ReadFields(root, *event.read, call.info);
    const XmlNode* areas = cgixml::FindChild(root, "areas");
    int i = 0;
    // Areas beyond the caller's slots are ignored, and slots beyond the reply's areas stay zeroed.
    for (const XmlNode* a = areas != nullptr ? cgixml::FindChild(areas, "area") : nullptr;
         a != nullptr && i < slots; a = a->next_sibling("area"), ++i) {
        ReadArea(a, &call.areas[i]);
    }
}

}  // namespace eventrect
