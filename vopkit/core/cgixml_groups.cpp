// The shared request element groups. Every field is read from the caller's packed item at its
// record offset with memcpy, never through a reference into packed memory.
#include "core/cgixml_groups.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace cgixml {
namespace {

// The value of item elements; the printer drops it once the element has children.
constexpr char kItemValue[] = "information";

// Capacities of the caller's arrays: linked targets per linkage block, points per area.
constexpr uint32_t kMaxA1 = sizeof(TLinkModeInfo::a1) / sizeof(TA1Item);
constexpr uint32_t kMaxPoints = sizeof(TDetectAreaItem::points) / sizeof(TEventPoint);
static_assert(sizeof(TThingsAreaItem::points) / sizeof(TEventPoint) == kMaxPoints &&
              sizeof(TPersonAreaItem::points) / sizeof(TEventPoint) == kMaxPoints);

const unsigned char* Bytes(const void* item) {
    return static_cast<const unsigned char*>(item);
}

template <typename T>
T Read(const void* item, size_t offset) {
    T value;
    std::memcpy(&value, Bytes(item) + offset, sizeof value);
    return value;
}

std::string_view ReadText(const void* item, size_t offset, size_t width) {
    return FieldText(reinterpret_cast<const char*>(Bytes(item) + offset), width);
}

// An element without a value, appended to parent.
XmlNode* AddElement(XmlDocument& doc, XmlNode* parent, const char* name) {
    XmlNode* node = doc.allocate_node(rapidxml::node_element, name);
    parent->append_node(node);
    return node;
}

// An item element, appended to parent.
XmlNode* AddItem(XmlDocument& doc, XmlNode* parent, const char* name) {
    XmlNode* node = doc.allocate_node(rapidxml::node_element, name, kItemValue);
    parent->append_node(node);
    return node;
}

// An element holding the children x and y, two 32-bit values of the item.
void AddXY(XmlDocument& doc, XmlNode* parent, const char* name, const void* item, size_t xOffset,
           size_t yOffset) {
    XmlNode* node = AddElement(doc, parent, name);
    AddNode_U32(Read<uint32_t>(item, xOffset), doc, node, "x");
    AddNode_U32(Read<uint32_t>(item, yOffset), doc, node, "y");
}

// "ratioarea" holding point1 and point2; the four 32-bit values follow each other from offset.
void AddRatioArea(XmlDocument& doc, XmlNode* parent, const void* item, size_t offset) {
    XmlNode* area = AddElement(doc, parent, "ratioarea");
    AddXY(doc, area, "point1", item, offset, offset + 4);
    AddXY(doc, area, "point2", item, offset + 8, offset + 12);
}

// "pointlist" with size = the item's point count, holding that many points. The count is the
// caller's and is kept within the item's point array.
void AddPointList(XmlDocument& doc, XmlNode* parent, const void* item, size_t countOffset,
                  size_t pointsOffset) {
    const uint32_t count = std::min(Read<uint32_t>(item, countOffset), kMaxPoints);
    XmlNode* list = AddElement(doc, parent, "pointlist");
    AddAttr_Int(doc, list, "size", static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        AddNode_Point(doc, list,
                      reinterpret_cast<const TEventPoint*>(Bytes(item) + pointsOffset +
                                                           i * sizeof(TEventPoint)));
    }
}

// The linkage block of an event item: "linkmodes" with its six flags, then "otherlinkmode"
// holding "a1list" with the linked targets. The a1 count is the caller's and is kept within the
// block's five entries; the size attribute says how many items follow.
void AddLinkage(XmlDocument& doc, XmlNode* parent, const void* item, size_t blockOffset) {
    struct Flag {
        const char* name;
        size_t offset;
    };
    static constexpr Flag kFlags[] = {
        {"uploadcenter", offsetof(TLinkModeInfo, uploadcenter)},
        {"showosd", offsetof(TLinkModeInfo, showosd)},
        {"audioout", offsetof(TLinkModeInfo, audioout)},
        {"rec", offsetof(TLinkModeInfo, rec)},
        {"snap", offsetof(TLinkModeInfo, snap)},
        {"smtp", offsetof(TLinkModeInfo, smtp)},
    };
    const unsigned char* block = Bytes(item) + blockOffset;
    XmlNode* modes = AddElement(doc, parent, "linkmodes");
    for (const Flag& flag : kFlags) {
        AddNode_Bool(doc, flag.name, modes, Read<uint8_t>(block, flag.offset));
    }
    XmlNode* other = AddElement(doc, parent, "otherlinkmode");
    XmlNode* list = AddElement(doc, other, "a1list");
    const uint32_t count =
        std::min(Read<uint32_t>(block, offsetof(TLinkModeInfo, a1Count)), kMaxA1);
    AddAttr_Int(doc, list, "size", static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        AddNode_A1(doc, list,
                   reinterpret_cast<const TA1Item*>(block + offsetof(TLinkModeInfo, a1) +
                                                    i * sizeof(TA1Item)));
    }
}

}  // namespace

XmlNode* AddNode_Weekday(XmlDocument& doc, XmlNode* parent, const char* index,
                         const TTimeSlot* slot) {
    if (parent == nullptr || slot == nullptr) {
        return nullptr;
    }
    XmlNode* node = AddElement(doc, parent, "weekday");
    AddAttr_Text(doc, node, "index", index != nullptr ? std::string_view(index) : "");
    AddAttr_Text(doc, node, "enable",
                 Read<uint8_t>(slot, offsetof(TTimeSlot, enable)) == 1 ? "true" : "false");
    AddNode_Text(ReadText(slot, offsetof(TTimeSlot, starttime), sizeof(TTimeSlot::starttime)), doc,
                 node, "starttime");
    AddNode_Text(ReadText(slot, offsetof(TTimeSlot, endtime), sizeof(TTimeSlot::endtime)), doc,
                 node, "endtime");
    return node;
}

XmlNode* AddNode_PortMap(XmlDocument& doc, XmlNode* parent, const TUpnpPortMap* item) {
    if (parent == nullptr || item == nullptr) {
        return nullptr;
    }
    XmlNode* node = AddItem(doc, parent, "portmap");
    AddNode_Bool(doc, "enabled", node, Read<uint8_t>(item, offsetof(TUpnpPortMap, enabled)));
    AddNode_Text(
        ReadText(item, offsetof(TUpnpPortMap, protocolname), sizeof(TUpnpPortMap::protocolname)),
        doc, node, "protocolname");
    AddNode_Text(ReadText(item, offsetof(TUpnpPortMap, mode), sizeof(TUpnpPortMap::mode)), doc,
                 node, "mode");
    // The dotted text is made here and copied into the document's memory.
    const uint32_t ip = Read<uint32_t>(item, offsetof(TUpnpPortMap, ip));
    char dotted[16];
    const int len = std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", ip >> 24,
                                  (ip >> 16) & 0xFFu, (ip >> 8) & 0xFFu, ip & 0xFFu);
    AddNode_Text(std::string_view(doc.allocate_string(dotted, static_cast<size_t>(len)),
                                  static_cast<size_t>(len)),
                 doc, node, "ip");
    AddNode_U32(Read<uint16_t>(item, offsetof(TUpnpPortMap, port)), doc, node, "port");
    return node;
}

XmlNode* AddNode_EncChn(XmlDocument& doc, XmlNode* parent, const TGB28181EncChn* item) {
    if (parent == nullptr || item == nullptr) {
        return nullptr;
    }
    XmlNode* node = AddItem(doc, parent, "chn");
    AddNode_U32(Read<uint32_t>(item, offsetof(TGB28181EncChn, index)), doc, node, "index");
    AddNode_Text(ReadText(item, offsetof(TGB28181EncChn, id), sizeof(TGB28181EncChn::id)), doc,
                 node, "id");
    AddNode_Text(ReadText(item, offsetof(TGB28181EncChn, name), sizeof(TGB28181EncChn::name)), doc,
                 node, "name");
    AddNode_U32(Read<uint8_t>(item, offsetof(TGB28181EncChn, streamtype)), doc, node, "streamtype");
    return node;
}

XmlNode* AddNode_AlarmChn(XmlDocument& doc, XmlNode* parent, const TGB28181AlarmChn* item) {
    if (parent == nullptr || item == nullptr) {
        return nullptr;
    }
    XmlNode* node = AddItem(doc, parent, "chn");
    AddNode_U32(Read<uint32_t>(item, offsetof(TGB28181AlarmChn, index)), doc, node, "index");
    AddNode_Text(ReadText(item, offsetof(TGB28181AlarmChn, id), sizeof(TGB28181AlarmChn::id)), doc,
                 node, "id");
    AddNode_Text(ReadText(item, offsetof(TGB28181AlarmChn, name), sizeof(TGB28181AlarmChn::name)),
                 doc, node, "name");
    return node;
}

XmlNode* AddNode_Disk(XmlDocument& doc, XmlNode* parent, const TDiskInfo* item) {
    if (parent == nullptr || item == nullptr) {
        return nullptr;
    }
    XmlNode* node = AddItem(doc, parent, "disk");
    AddNode_U32(Read<uint8_t>(item, offsetof(TDiskInfo, sn)), doc, node, "sn");
    AddNode_U32(Read<uint32_t>(item, offsetof(TDiskInfo, diskcapacity)), doc, node, "diskcapacity");
    AddNode_U32(Read<uint32_t>(item, offsetof(TDiskInfo, risidual)), doc, node, "risidual");
    AddNode_Text(ReadText(item, offsetof(TDiskInfo, state), sizeof(TDiskInfo::state)), doc, node,
                 "state");
    AddNode_Text(ReadText(item, offsetof(TDiskInfo, type), sizeof(TDiskInfo::type)), doc, node,
                 "type");
    AddNode_Text(ReadText(item, offsetof(TDiskInfo, attribute), sizeof(TDiskInfo::attribute)), doc,
                 node, "attribute");
    return node;
}

XmlNode* AddNode_FourPoints(XmlDocument& doc, XmlNode* parent, const TDetectArea* area) {
    if (parent == nullptr || area == nullptr) {
        return nullptr;
    }
    XmlNode* node = nullptr;
    for (size_t i = 0; i < 4; ++i) {
        node = AddItem(doc, parent, "point");
        AddNode_U32(Read<uint32_t>(area, offsetof(TDetectArea, x) + i * 4), doc, node, "x");
        AddNode_U32(Read<uint32_t>(area, offsetof(TDetectArea, y) + i * 4), doc, node, "y");
    }
    return node;
}

XmlNode* AddNode_AreaRect(XmlDocument& doc, XmlNode* parent) {
    if (parent == nullptr) {
        return nullptr;
    }
    XmlNode* node = AddElement(doc, parent, "area");
    AddAttr_Text(doc, node, "size", "4");
    AddAttr_Text(doc, node, "type", "rect");
    return node;
}

XmlNode* AddNode_Point(XmlDocument& doc, XmlNode* parent, const TEventPoint* point) {
    if (parent == nullptr || point == nullptr) {
        return nullptr;
    }
    XmlNode* node = AddItem(doc, parent, "point");
    AddNode_U32(Read<uint32_t>(point, offsetof(TEventPoint, x)), doc, node, "x");
    AddNode_U32(Read<uint32_t>(point, offsetof(TEventPoint, y)), doc, node, "y");
    return node;
}

XmlNode* AddNode_A1(XmlDocument& doc, XmlNode* parent, const TA1Item* item) {
    if (parent == nullptr || item == nullptr) {
        return nullptr;
    }
    XmlNode* node = AddItem(doc, parent, "a1");
    AddNode_Bool(doc, "enable", node, Read<uint8_t>(item, offsetof(TA1Item, enable)));
    AddNode_U32(Read<uint16_t>(item, offsetof(TA1Item, index)), doc, node, "index");
    return node;
}

XmlNode* AddNode_WarningLine(XmlDocument& doc, XmlNode* parent, const TWarningLineItem* item) {
    if (parent == nullptr || item == nullptr) {
        return nullptr;
    }
    using T = TWarningLineItem;
    XmlNode* node = AddItem(doc, parent, "line");
    AddNode_U32(Read<uint16_t>(item, offsetof(T, index)), doc, node, "index");
    AddNode_U32(Read<uint32_t>(item, offsetof(T, level)), doc, node, "level");
    // The device takes these two element names with their trailing blank.
    AddNode_Text(ReadText(item, offsetof(T, mediamode), sizeof(T::mediamode)), doc, node,
                 "mediamode ");
    AddNode_U32(Read<uint32_t>(item, offsetof(T, ratio)), doc, node, "ratio");
    AddRatioArea(doc, node, item, offsetof(T, point1X));
    AddNode_Text(ReadText(item, offsetof(T, direction), sizeof(T::direction)), doc, node,
                 "direction ");
    AddXY(doc, node, "pt1", item, offsetof(T, pt1X), offsetof(T, pt1Y));
    AddXY(doc, node, "pt2", item, offsetof(T, pt2X), offsetof(T, pt2Y));
    AddXY(doc, node, "pta", item, offsetof(T, ptaX), offsetof(T, ptaY));
    AddXY(doc, node, "ptb", item, offsetof(T, ptbX), offsetof(T, ptbY));
    AddLinkage(doc, node, item, offsetof(T, linkMode));
    return node;
}

namespace {

// The detect and things areas: index, level, an optional threshold, the media mode where the
// item has one, the ratio, the rectangle, the point list and the linkage.
template <typename T>
XmlNode* AddLevelArea(XmlDocument& doc, XmlNode* parent, const T* item) {
    if (parent == nullptr || item == nullptr) {
        return nullptr;
    }
    XmlNode* node = AddItem(doc, parent, "area");
    AddNode_U32(Read<uint16_t>(item, offsetof(T, index)), doc, node, "index");
    AddNode_U32(Read<uint32_t>(item, offsetof(T, level)), doc, node, "level");
    if (const uint32_t threshold = Read<uint32_t>(item, offsetof(T, threshold)); threshold != 0) {
        AddNode_U32(threshold, doc, node, "threshold");
    }
    if constexpr (requires { T::mediamode; }) {
        AddNode_Text(ReadText(item, offsetof(T, mediamode), sizeof(T::mediamode)), doc, node,
                     "mediamode ");
    }
    AddNode_U32(Read<uint32_t>(item, offsetof(T, ratio)), doc, node, "ratio");
    AddRatioArea(doc, node, item, offsetof(T, point1X));
    AddPointList(doc, node, item, offsetof(T, pointCount), offsetof(T, points));
    AddLinkage(doc, node, item, offsetof(T, linkMode));
    return node;
}

}  // namespace

XmlNode* AddNode_DetectArea(XmlDocument& doc, XmlNode* parent, const TDetectAreaItem* item) {
    return AddLevelArea(doc, parent, item);
}

XmlNode* AddNode_ThingsArea(XmlDocument& doc, XmlNode* parent, const TThingsAreaItem* item) {
    return AddLevelArea(doc, parent, item);
}

XmlNode* AddNode_PersonArea(XmlDocument& doc, XmlNode* parent, const TPersonAreaItem* item) {
    if (parent == nullptr || item == nullptr) {
        return nullptr;
    }
    using T = TPersonAreaItem;
    XmlNode* node = AddItem(doc, parent, "area");
    AddNode_U32(Read<uint16_t>(item, offsetof(T, index)), doc, node, "index");
    AddNode_U32(Read<uint32_t>(item, offsetof(T, ratio)), doc, node, "ratio");
    AddPointList(doc, node, item, offsetof(T, pointCount), offsetof(T, points));
    AddLinkage(doc, node, item, offsetof(T, linkMode));
    return node;
}

XmlNode* AddNode_Week(XmlDocument& doc, XmlNode* parent, int32_t day) {
    if (parent == nullptr) {
        return nullptr;
    }
    XmlNode* node = AddItem(doc, parent, "week");
    AddAttr_Int(doc, node, "index", day);
    return node;
}

namespace {

// A "time" item: its index, the enable flag and the start and end texts of the window.
template <typename T>
XmlNode* AddTimeWindow(XmlDocument& doc, XmlNode* parent, const T* item, int32_t index) {
    if (parent == nullptr || item == nullptr) {
        return nullptr;
    }
    XmlNode* node = AddItem(doc, parent, "time");
    AddAttr_Int(doc, node, "index", index);
    AddNode_Bool(doc, "enable", node, Read<uint8_t>(item, offsetof(T, enable)));
    AddNode_Text(ReadText(item, offsetof(T, starttime), sizeof(T::starttime)), doc, node,
                 "starttime");
    AddNode_Text(ReadText(item, offsetof(T, endtime), sizeof(T::endtime)), doc, node, "endtime");
    return node;
}

}  // namespace

XmlNode* AddNode_Time(XmlDocument& doc, XmlNode* parent, const TEventTimeInfo* item,
                      int32_t index) {
    return AddTimeWindow(doc, parent, item, index);
}

XmlNode* AddNode_TaskTime(XmlDocument& doc, XmlNode* parent, const TPtzTimeTaskItem* item,
                          int32_t index) {
    using T = TPtzTimeTaskItem;
    XmlNode* node = AddTimeWindow(doc, parent, item, index);
    if (node == nullptr) {
        return nullptr;
    }
    const std::string_view mode = ReadText(item, offsetof(T, mode), sizeof(T::mode));
    AddNode_Text(mode, doc, node, "mode");
    if (mode == "preset") {
        AddNode_U32(Read<uint16_t>(item, offsetof(T, preset)), doc, node, "preset");
    } else if (mode == "pathcruise") {
        AddNode_U32(Read<uint8_t>(item, offsetof(T, pathcruise)), doc, node, "pathcruise");
    } else if (mode == "hscan") {
        AddNode_U32(Read<uint8_t>(item, offsetof(T, syncscan)), doc, node, "syncscan");
    }
    return node;
}

XmlNode* AddNode_Preset(XmlDocument& doc, XmlNode* parent, const TPtzCruisePoint* item,
                        int32_t index) {
    if (parent == nullptr || item == nullptr) {
        return nullptr;
    }
    XmlNode* node = AddItem(doc, parent, "preset");
    AddAttr_Int(doc, node, "index", index);
    AddNode_U32(Read<uint16_t>(item, offsetof(TPtzCruisePoint, staytime)), doc, node, "staytime");
    return node;
}

void AddNode_ChnId(XmlDocument& doc, XmlNode* parent, int32_t chn) {
    AddNode_Int(chn, doc, parent, "chnid");
}

XmlNode* AddNode_Osd(XmlDocument& doc, XmlNode* parent, const TOsdItem* item) {
    if (parent == nullptr || item == nullptr) {
        return nullptr;
    }
    using T = TOsdItem;
    XmlNode* node = AddItem(doc, parent, "osd");
    AddAttr_Text(doc, node, "type", ReadText(item, offsetof(T, type), sizeof(T::type)));
    AddNode_Bool(doc, "visiable", node, Read<uint8_t>(item, offsetof(T, visiable)));
    AddNode_U32(Read<uint16_t>(item, offsetof(T, x)), doc, node, "x");
    AddNode_U32(Read<uint16_t>(item, offsetof(T, y)), doc, node, "y");
    AddNode_U32(Read<uint16_t>(item, offsetof(T, width)), doc, node, "width");
    AddNode_U32(Read<uint16_t>(item, offsetof(T, height)), doc, node, "height");
    AddNode_U32(Read<uint8_t>(item, offsetof(T, sn)), doc, node, "sn");
    AddNode_U32(Read<uint8_t>(item, offsetof(T, dynindex)), doc, node, "dynindex");
    // The whole text of the field goes out; the section is built in the document's memory and
    // the caller's record stays as it is.
    AddNode_CData(ReadText(item, offsetof(T, context), sizeof(T::context)), doc, node, "context");
    return node;
}

}  // namespace cgixml
