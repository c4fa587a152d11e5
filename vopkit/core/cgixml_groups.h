#pragma once
// The compound element groups that several request builders write: a day of a schedule, a port
// mapping, a GB28181 channel, a disk, points and areas, event lines and areas with their linkage,
// schedule and PTZ time items, a cruise preset, a channel number and an OSD item.
//
// Each group is a record table (xmlrecord.h). A family puts a group into its own tables (a list
// of port mappings is List("portmaplist", ..., kPortMapRecord, ...)) and reads it back with the
// same table. Item elements (portmap, chn, disk, point, a1, line, area, week, time, preset, osd)
// carry the value "information", which the printer drops once the element has children; the
// lists inside a group (pointlist, a1list) carry no value.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/cgixml.h"
#include "core/xmlrecord.h"
#include "vopkit/vykgroups.h"
#include "vopkit/vykschedule.h"

namespace cgixml {

// ---------------------------------------------------------------------------------------------
// Points, areas and the linkage block

// "point" of a TEventPoint: x, y.
inline constexpr XmlField kPointFields[] = {
    U32("x", XML_AT(TEventPoint, x)),
    U32("y", XML_AT(TEventPoint, y)),
};
inline constexpr XmlRecord kPointRecord{"point", true, sizeof(TEventPoint), kPointFields};
static_assert(XmlRecordFits(kPointRecord));

// "a1" of a TA1Item: enable, index.
inline constexpr XmlField kA1Fields[] = {
    Bool("enable", XML_AT(TA1Item, enable)),
    U16("index", XML_AT(TA1Item, index)),
};
inline constexpr XmlRecord kA1Record{"a1", true, sizeof(TA1Item), kA1Fields};
static_assert(XmlRecordFits(kA1Record));

// Two 32-bit values x and y following each other (pt1, point1 and their kin).
struct TXY {
    uint32_t x;
    uint32_t y;
};
inline constexpr XmlField kXYFields[] = {
    U32("x", XML_AT(TXY, x)),
    U32("y", XML_AT(TXY, y)),
};
inline constexpr XmlRecord kXYRecord{nullptr, false, sizeof(TXY), kXYFields};

// "point1" and "point2" of a ratio area: four 32-bit values from the field's offset.
inline constexpr XmlField kRatioAreaFields[] = {
    Group("point1", 0, kXYRecord),
    Group("point2", sizeof(TXY), kXYRecord),
};
inline constexpr XmlRecord kRatioAreaRecord{nullptr, false, 2 * sizeof(TXY), kRatioAreaFields};

// A point of a TDetectArea: x[k] and, 16 bytes later, y[k].
inline constexpr XmlField kRectPointFields[] = {
    U32("x", offsetof(TDetectArea, x), sizeof(uint32_t)),
    U32("y", offsetof(TDetectArea, y), sizeof(uint32_t)),
};
inline constexpr XmlRecord kRectPointRecord{
    "point", true, offsetof(TDetectArea, y) + sizeof(uint32_t), kRectPointFields};

// "linkmodes" of the linkage block: its six flags.
inline constexpr XmlField kLinkFlagFields[] = {
    Bool("uploadcenter", XML_AT(TLinkModeInfo, uploadcenter)),
    Bool("showosd", XML_AT(TLinkModeInfo, showosd)),
    Bool("audioout", XML_AT(TLinkModeInfo, audioout)),
    Bool("rec", XML_AT(TLinkModeInfo, rec)),
    Bool("snap", XML_AT(TLinkModeInfo, snap)),
    Bool("smtp", XML_AT(TLinkModeInfo, smtp)),
};
inline constexpr XmlRecord kLinkFlagsRecord{nullptr, false, sizeof(TLinkModeInfo), kLinkFlagFields};

// The PTZ link under "otherlinkmode", only read.
inline constexpr XmlField kOtherPtzFields[] = {
    Bool("enable", XML_AT(TLinkModeInfo, otherPtz)),
    U8("preset", XML_AT(TLinkModeInfo, otherPreset)),
};
inline constexpr XmlRecord kOtherPtzRecord{nullptr, false, sizeof(TLinkModeInfo), kOtherPtzFields};

// "otherlinkmode": "a1list" with size = a1Count (kept within the five entries) and its a1 items.
inline constexpr XmlField kOtherLinkFields[] = {
    List("a1list", XML_AT(TLinkModeInfo, a1), kA1Record, offsetof(TLinkModeInfo, a1Count)).Strict(),
    Group("ptz", 0, kOtherPtzRecord).ReadOnly(),
};
inline constexpr XmlRecord kOtherLinkRecord{nullptr, false, sizeof(TLinkModeInfo),
                                            kOtherLinkFields};

// The linkage block TLinkModeInfo, in the element it is written to: "linkmodes" and
// "otherlinkmode".
inline constexpr XmlField kLinkageFields[] = {
    Group("linkmodes", 0, kLinkFlagsRecord),
    Group("otherlinkmode", 0, kOtherLinkRecord),
};

// The four "point" items (x[k], y[k]) of a TDetectArea, in the element it is written to.
inline constexpr XmlField kFourPointsFields[] = {
    Items(0, 4, sizeof(uint32_t), kRectPointRecord),
};
inline constexpr XmlRecord kFourPointsRecord{nullptr, false, sizeof(TDetectArea),
                                             kFourPointsFields};
static_assert(XmlRecordFits(kFourPointsRecord));

// An "area" with size="4" and type="rect" and nothing else (no record bytes).
inline constexpr XmlField kAreaRectFields[] = {
    Const("size", "4").Attr(),
    Const("type", "rect").Attr(),
};
inline constexpr XmlRecord kAreaRectRecord{"area", false, 0, kAreaRectFields};
static_assert(XmlRecordFits(kAreaRectRecord));

inline constexpr XmlRecord kLinkageRecord{nullptr, false, sizeof(TLinkModeInfo), kLinkageFields};
static_assert(XmlRecordFits(kLinkageRecord));

// The flag of an item's media mode, read from the second attribute of "mediamode": 0 only when
// it is exactly "false".
template <typename T>
inline constexpr XmlField kMediaModeOnFields[] = {
    Const("value", "").Attr(),
    NotFalse("on", XML_AT(T, mediamodeOn)).Attr(),
};
template <typename T>
inline constexpr XmlRecord kMediaModeOnRecord{nullptr, false, sizeof(T), kMediaModeOnFields<T>};

// "line" of a TWarningLineItem with its linkage block. The device takes the element names
// "mediamode " and "direction " with their trailing blank.
inline constexpr XmlField kWarningLineFields[] = {
    U16("index", XML_AT(TWarningLineItem, index)),
    U32("level", XML_AT(TWarningLineItem, level)),
    Text("mediamode ", XML_AT(TWarningLineItem, mediamode)),
    Group("mediamode", 0, kMediaModeOnRecord<TWarningLineItem>).ReadOnly(),
    U32("ratio", XML_AT(TWarningLineItem, ratio)),
    Group("ratioarea", offsetof(TWarningLineItem, point1X), kRatioAreaRecord),
    Text("direction ", XML_AT(TWarningLineItem, direction)),
    Group("pt1", offsetof(TWarningLineItem, pt1X), kXYRecord),
    Group("pt2", offsetof(TWarningLineItem, pt2X), kXYRecord),
    Group("pta", offsetof(TWarningLineItem, ptaX), kXYRecord),
    Group("ptb", offsetof(TWarningLineItem, ptbX), kXYRecord),
    Group(nullptr, offsetof(TWarningLineItem, linkMode), kLinkageRecord),
};

// "area" of a TDetectAreaItem and of a TThingsAreaItem: index, level, the threshold only when it
// is not 0, the media mode where the item has one, the ratio, the rectangle, the point list and
// the linkage.
template <typename T>
constexpr auto LevelAreaFields() {
    constexpr bool kMediaMode = requires {
        T::mediamode;
    };
    std::array<XmlField, kMediaMode ? 9 : 7> fields{};
    size_t n = 0;
    fields[n++] = U16("index", XML_AT(T, index));
    fields[n++] = U32("level", XML_AT(T, level));
    fields[n++] = U32("threshold", XML_AT(T, threshold)).OmitZero();
    if constexpr (kMediaMode) {
        fields[n++] = Text("mediamode ", XML_AT(T, mediamode));
        fields[n++] = Group("mediamode", 0, kMediaModeOnRecord<T>).ReadOnly();
    }
    fields[n++] = U32("ratio", XML_AT(T, ratio));
    fields[n++] = Group("ratioarea", offsetof(T, point1X), kRatioAreaRecord);
    fields[n++] =
        List("pointlist", XML_AT(T, points), kPointRecord, offsetof(T, pointCount)).Strict();
    fields[n++] = Group(nullptr, offsetof(T, linkMode), kLinkageRecord);
    return fields;
}
inline constexpr auto kDetectAreaFields = LevelAreaFields<TDetectAreaItem>();
inline constexpr auto kThingsAreaFields = LevelAreaFields<TThingsAreaItem>();

// "area" of a TPersonAreaItem: index, ratio, the point list and the linkage.
inline constexpr XmlField kPersonAreaFields[] = {
    U16("index", XML_AT(TPersonAreaItem, index)),
    U32("ratio", XML_AT(TPersonAreaItem, ratio)),
    List("pointlist", XML_AT(TPersonAreaItem, points), kPointRecord,
         offsetof(TPersonAreaItem, pointCount))
        .Strict(),
    Group(nullptr, offsetof(TPersonAreaItem, linkMode), kLinkageRecord),
};

inline constexpr XmlRecord kWarningLineRecord{"line", true, sizeof(TWarningLineItem),
                                              kWarningLineFields};
static_assert(XmlRecordFits(kWarningLineRecord));
inline constexpr XmlRecord kDetectAreaRecord{"area", true, sizeof(TDetectAreaItem),
                                             kDetectAreaFields};
static_assert(XmlRecordFits(kDetectAreaRecord));
inline constexpr XmlRecord kThingsAreaRecord{"area", true, sizeof(TThingsAreaItem),
                                             kThingsAreaFields};
static_assert(XmlRecordFits(kThingsAreaRecord));
inline constexpr XmlRecord kPersonAreaRecord{"area", true, sizeof(TPersonAreaItem),
                                             kPersonAreaFields};
static_assert(XmlRecordFits(kPersonAreaRecord));

// ---------------------------------------------------------------------------------------------
// Items of the other families

// "weekday" of a TTimeSlot: the attributes index (the writer's index text) and enable ("true"
// only when the slot's enable byte is 1), then starttime and endtime.
inline constexpr XmlField kWeekdayFields[] = {
    Index("index"),
    One("enable", XML_AT(TTimeSlot, enable)).Attr(),
    Text("starttime", XML_AT(TTimeSlot, starttime)),
    Text("endtime", XML_AT(TTimeSlot, endtime)),
};
inline constexpr XmlRecord kWeekdayRecord{"weekday", false, sizeof(TTimeSlot), kWeekdayFields};
static_assert(XmlRecordFits(kWeekdayRecord));

// "portmap" of a TUpnpPortMap; the state is only read.
inline constexpr XmlField kPortMapFields[] = {
    Bool("enabled", XML_AT(TUpnpPortMap, enabled)),
    Text("protocolname", XML_AT(TUpnpPortMap, protocolname)),
    Text("state", XML_AT(TUpnpPortMap, state)).ReadOnly(),
    Text("mode", XML_AT(TUpnpPortMap, mode)),
    Ipv4("ip", XML_AT(TUpnpPortMap, ip)),
    U16("port", XML_AT(TUpnpPortMap, port)),
};
inline constexpr XmlRecord kPortMapRecord{"portmap", true, sizeof(TUpnpPortMap), kPortMapFields};
static_assert(XmlRecordFits(kPortMapRecord));

// "chn" of a TGB28181EncChn.
inline constexpr XmlField kEncChnFields[] = {
    U32("index", XML_AT(TGB28181EncChn, index)),
    Text("id", XML_AT(TGB28181EncChn, id)),
    Text("name", XML_AT(TGB28181EncChn, name)),
    U8("streamtype", XML_AT(TGB28181EncChn, streamtype)),
};
inline constexpr XmlRecord kEncChnRecord{"chn", true, sizeof(TGB28181EncChn), kEncChnFields};
static_assert(XmlRecordFits(kEncChnRecord));

// "chn" of a TGB28181AlarmChn.
inline constexpr XmlField kAlarmChnFields[] = {
    U32("index", XML_AT(TGB28181AlarmChn, index)),
    Text("id", XML_AT(TGB28181AlarmChn, id)),
    Text("name", XML_AT(TGB28181AlarmChn, name)),
};
inline constexpr XmlRecord kAlarmChnRecord{"chn", true, sizeof(TGB28181AlarmChn), kAlarmChnFields};
static_assert(XmlRecordFits(kAlarmChnRecord));

// "disk" of a TDiskInfo.
inline constexpr XmlField kDiskFields[] = {
    U8("sn", XML_AT(TDiskInfo, sn)),
    U32("diskcapacity", XML_AT(TDiskInfo, diskcapacity)),
    U32("risidual", XML_AT(TDiskInfo, risidual)),
    Text("state", XML_AT(TDiskInfo, state)),
    Text("type", XML_AT(TDiskInfo, type)),
    Text("attribute", XML_AT(TDiskInfo, attribute)),
};
inline constexpr XmlRecord kDiskRecord{"disk", true, sizeof(TDiskInfo), kDiskFields};
static_assert(XmlRecordFits(kDiskRecord));

// "week" with the attribute index (the writer's index text, a day number); the caller appends
// the day's items under it.
inline constexpr XmlField kWeekFields[] = {
    Index("index"),
};
inline constexpr XmlRecord kWeekRecord{"week", true, 0, kWeekFields};
static_assert(XmlRecordFits(kWeekRecord));

// "time" of a TEventTimeInfo with the attribute index.
inline constexpr XmlField kTimeFields[] = {
    Index("index"),
    Bool("enable", XML_AT(TEventTimeInfo, enable)),
    Text("starttime", XML_AT(TEventTimeInfo, starttime)),
    Text("endtime", XML_AT(TEventTimeInfo, endtime)),
};
inline constexpr XmlRecord kTimeRecord{"time", true, sizeof(TEventTimeInfo), kTimeFields};
static_assert(XmlRecordFits(kTimeRecord));

// "time" of a TPtzTimeTaskItem with the attribute index; the mode text "preset", "pathcruise"
// or "hscan" chooses the last child.
inline constexpr XmlField kTaskTimeFields[] = {
    Index("index"),
    Bool("enable", XML_AT(TPtzTimeTaskItem, enable)),
    Text("starttime", XML_AT(TPtzTimeTaskItem, starttime)),
    Text("endtime", XML_AT(TPtzTimeTaskItem, endtime)),
    Text("mode", XML_AT(TPtzTimeTaskItem, mode)),
    U16("preset", XML_AT(TPtzTimeTaskItem, preset)).When(XML_AT(TPtzTimeTaskItem, mode), "preset"),
    U8("pathcruise", XML_AT(TPtzTimeTaskItem, pathcruise))
        .When(XML_AT(TPtzTimeTaskItem, mode), "pathcruise"),
    U8("syncscan", XML_AT(TPtzTimeTaskItem, syncscan))
        .When(XML_AT(TPtzTimeTaskItem, mode), "hscan"),
};
inline constexpr XmlRecord kTaskTimeRecord{"time", true, sizeof(TPtzTimeTaskItem), kTaskTimeFields};
static_assert(XmlRecordFits(kTaskTimeRecord));

// "preset" of a TPtzCruisePoint (a path cruise) with the attribute index.
inline constexpr XmlField kPresetFields[] = {
    Index("index"),
    U16("staytime", XML_AT(TPtzCruisePoint, staytime)),
};
inline constexpr XmlRecord kPresetRecord{"preset", true, sizeof(TPtzCruisePoint), kPresetFields};
static_assert(XmlRecordFits(kPresetRecord));

// "chnid" holding a 32-bit signed channel number, in the element it is written to.
inline constexpr XmlField kChnIdFields[] = {
    I32("chnid", 0, sizeof(int32_t)),
};
inline constexpr XmlRecord kChnIdRecord{nullptr, false, sizeof(int32_t), kChnIdFields};
static_assert(XmlRecordFits(kChnIdRecord));

// "osd" of a TOsdItem with the attribute type; the text goes out in a CDATA section, dynindex
// is not read back.
inline constexpr XmlField kOsdFields[] = {
    Text("type", XML_AT(TOsdItem, type)).Attr(),
    Bool("visiable", XML_AT(TOsdItem, visiable)),
    U16("x", XML_AT(TOsdItem, x)),
    U16("y", XML_AT(TOsdItem, y)),
    U16("width", XML_AT(TOsdItem, width)),
    U16("height", XML_AT(TOsdItem, height)),
    U8("sn", XML_AT(TOsdItem, sn)),
    U8("dynindex", XML_AT(TOsdItem, dynindex)).WriteOnly(),
    CData("context", XML_AT(TOsdItem, context)),
};
inline constexpr XmlRecord kOsdRecord{"osd", true, sizeof(TOsdItem), kOsdFields};
static_assert(XmlRecordFits(kOsdRecord));

// ---------------------------------------------------------------------------------------------
// Writers of single groups, each one WriteRecord of its table: the group's element is created in
// the document's memory, filled from the caller's item and appended as the last child of
// `parent`; the element is returned, or nullptr when `parent` or the item is null. Items are read
// at their record offsets, so they may sit anywhere in a packed caller array; texts are read up
// to their first NUL, never beyond their width, and copied into the document.

XmlNode* AddNode_Weekday(XmlDocument& doc, XmlNode* parent, const char* index,
                         const TTimeSlot* slot);
XmlNode* AddNode_PortMap(XmlDocument& doc, XmlNode* parent, const TUpnpPortMap* item);
XmlNode* AddNode_EncChn(XmlDocument& doc, XmlNode* parent, const TGB28181EncChn* item);
XmlNode* AddNode_AlarmChn(XmlDocument& doc, XmlNode* parent, const TGB28181AlarmChn* item);
XmlNode* AddNode_Disk(XmlDocument& doc, XmlNode* parent, const TDiskInfo* item);
// Four "point" elements appended one after the other; returns the last.
XmlNode* AddNode_FourPoints(XmlDocument& doc, XmlNode* parent, const TDetectArea* area);
// An empty "area" with size="4" and type="rect"; the caller appends the four points under it.
XmlNode* AddNode_AreaRect(XmlDocument& doc, XmlNode* parent);
XmlNode* AddNode_Point(XmlDocument& doc, XmlNode* parent, const TEventPoint* point);
XmlNode* AddNode_A1(XmlDocument& doc, XmlNode* parent, const TA1Item* item);
XmlNode* AddNode_WarningLine(XmlDocument& doc, XmlNode* parent, const TWarningLineItem* item);
XmlNode* AddNode_DetectArea(XmlDocument& doc, XmlNode* parent, const TDetectAreaItem* item);
XmlNode* AddNode_ThingsArea(XmlDocument& doc, XmlNode* parent, const TThingsAreaItem* item);
XmlNode* AddNode_PersonArea(XmlDocument& doc, XmlNode* parent, const TPersonAreaItem* item);
// "week" with index = day; the caller appends the day's items under it.
XmlNode* AddNode_Week(XmlDocument& doc, XmlNode* parent, int32_t day);
XmlNode* AddNode_Time(XmlDocument& doc, XmlNode* parent, const TEventTimeInfo* item, int32_t index);
XmlNode* AddNode_TaskTime(XmlDocument& doc, XmlNode* parent, const TPtzTimeTaskItem* item,
                          int32_t index);
XmlNode* AddNode_Preset(XmlDocument& doc, XmlNode* parent, const TPtzCruisePoint* item,
                        int32_t index);
void AddNode_ChnId(XmlDocument& doc, XmlNode* parent, int32_t chn);
XmlNode* AddNode_Osd(XmlDocument& doc, XmlNode* parent, const TOsdItem* item);

}  // namespace cgixml
