#pragma once
// The compound element groups that several request builders write: a day of a schedule, a port
// mapping, a GB28181 channel, a disk, points and areas, event lines and areas with their linkage,
// schedule and PTZ time items, a cruise preset, a channel number and an OSD item.
//
// Each writer creates its element in the document's memory, fills it from the caller's item and
// appends it as the last child of `parent`; it returns that element, or nullptr when `parent` or
// the item is null. Items are read field by field at their record offsets (memcpy), so they may
// sit anywhere in a packed caller array. Texts of the item are referred to, not copied: the item
// must stay unchanged until the document has been printed. A text field is read up to its first
// NUL and never beyond its width.
//
// Item elements (portmap, chn, disk, point, a1, line, area, week, time, preset, osd) carry the
// value "information", which the printer drops once the element has children. The lists inside
// a group (pointlist, a1list) carry no value.
#include <cstdint>

#include "core/cgixml.h"
#include "vopkit/vykgroups.h"
#include "vopkit/vykschedule.h"

namespace cgixml {

// "weekday" with the attributes index (the caller's text) and enable ("true" only when the slot's
// enable byte is 1), holding starttime and endtime.
XmlNode* AddNode_Weekday(XmlDocument& doc, XmlNode* parent, const char* index,
                         const TTimeSlot* slot);

// "portmap": enabled, protocolname, mode, ip (dotted), port. The state is not sent.
XmlNode* AddNode_PortMap(XmlDocument& doc, XmlNode* parent, const TUpnpPortMap* item);

// "chn": index, id, name, streamtype.
XmlNode* AddNode_EncChn(XmlDocument& doc, XmlNode* parent, const TGB28181EncChn* item);

// "chn": index, id, name.
XmlNode* AddNode_AlarmChn(XmlDocument& doc, XmlNode* parent, const TGB28181AlarmChn* item);

// "disk": sn, diskcapacity, risidual, state, type, attribute.
XmlNode* AddNode_Disk(XmlDocument& doc, XmlNode* parent, const TDiskInfo* item);

// Four "point" elements (x[k], y[k]) appended one after the other; returns the last.
XmlNode* AddNode_FourPoints(XmlDocument& doc, XmlNode* parent, const TDetectArea* area);

// An empty "area" with size="4" and type="rect"; the caller appends the four points under it.
XmlNode* AddNode_AreaRect(XmlDocument& doc, XmlNode* parent);

// "point": x, y.
XmlNode* AddNode_Point(XmlDocument& doc, XmlNode* parent, const TEventPoint* point);

// "a1": enable, index.
XmlNode* AddNode_A1(XmlDocument& doc, XmlNode* parent, const TA1Item* item);

// "line" of the warning line, with its linkage block.
XmlNode* AddNode_WarningLine(XmlDocument& doc, XmlNode* parent, const TWarningLineItem* item);

// "area" of area enter, entry and exit detection, with its points and linkage block; threshold
// only when it is not 0.
XmlNode* AddNode_DetectArea(XmlDocument& doc, XmlNode* parent, const TDetectAreaItem* item);

// "area" of object left and object removal, with its points and linkage block; threshold only
// when it is not 0.
XmlNode* AddNode_ThingsArea(XmlDocument& doc, XmlNode* parent, const TThingsAreaItem* item);

// "area" of person aggregation, with its points and linkage block.
XmlNode* AddNode_PersonArea(XmlDocument& doc, XmlNode* parent, const TPersonAreaItem* item);

// "week" with the attribute index = day; the caller appends the day's items under it.
XmlNode* AddNode_Week(XmlDocument& doc, XmlNode* parent, int32_t day);

// "time" of an event schedule with the attribute index: enable, starttime, endtime.
XmlNode* AddNode_Time(XmlDocument& doc, XmlNode* parent, const TEventTimeInfo* item, int32_t index);

// "time" of the PTZ time tasks with the attribute index: enable, starttime, endtime, mode, then
// preset, pathcruise or syncscan as the mode text "preset", "pathcruise" or "hscan" chooses.
XmlNode* AddNode_TaskTime(XmlDocument& doc, XmlNode* parent, const TPtzTimeTaskItem* item,
                          int32_t index);

// "preset" of a path cruise with the attribute index: staytime.
XmlNode* AddNode_Preset(XmlDocument& doc, XmlNode* parent, const TPtzCruisePoint* item,
                        int32_t index);

// "chnid" holding the channel number.
void AddNode_ChnId(XmlDocument& doc, XmlNode* parent, int32_t chn);

// "osd" with the attribute type: visiable, x, y, width, height, sn, dynindex and context, the
// item's text in a CDATA section.
XmlNode* AddNode_Osd(XmlDocument& doc, XmlNode* parent, const TOsdItem* item);

}  // namespace cgixml
