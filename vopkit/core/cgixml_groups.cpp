// The writers of single element groups.
#include "core/cgixml_groups.h"

#include <cstddef>
#include <string_view>

namespace cgixml {

// ---------------------------------------------------------------------------------------------
// Writers of single groups

XmlNode* AddNode_Weekday(XmlDocument& doc, XmlNode* parent, const char* index,
                         const TTimeSlot* slot) {
    // A null index becomes an empty view, because building a string_view from a null pointer is
    // undefined. The text fills the index attribute of kWeekdayRecord.
    return WriteRecord(doc, parent, kWeekdayRecord, slot,
                       index != nullptr ? std::string_view(index) : std::string_view());
}

XmlNode* AddNode_PortMap(XmlDocument& doc, XmlNode* parent, const TUpnpPortMap* item) {
    return WriteRecord(doc, parent, kPortMapRecord, item);
}

XmlNode* AddNode_EncChn(XmlDocument& doc, XmlNode* parent, const TGB28181EncChn* item) {
    return WriteRecord(doc, parent, kEncChnRecord, item);
}

// The element is named "chn" here as well as in AddNode_EncChn, but this table has no streamtype,
// so the two item types need their own records.
XmlNode* AddNode_AlarmChn(XmlDocument& doc, XmlNode* parent, const TGB28181AlarmChn* item) {
    return WriteRecord(doc, parent, kAlarmChnRecord, item);
}

XmlNode* AddNode_Disk(XmlDocument& doc, XmlNode* parent, const TDiskInfo* item) {
    return WriteRecord(doc, parent, kDiskRecord, item);
}

// kFourPointsRecord has no element name, so its four points go straight into `parent`. The last
// child of the returned node is then the fourth point, the one with x[3] and y[3].
XmlNode* AddNode_FourPoints(XmlDocument& doc, XmlNode* parent, const TDetectArea* area) {
    XmlNode* node = WriteRecord(doc, parent, kFourPointsRecord, area);
    return node != nullptr ? node->last_node() : nullptr;
}

XmlNode* AddNode_AreaRect(XmlDocument& doc, XmlNode* parent) {
    // The null item is deliberate: both attributes are constants and the record covers 0 bytes, so
    // there is nothing to read.
    return WriteRecord(doc, parent, kAreaRectRecord, nullptr);
}

XmlNode* AddNode_Point(XmlDocument& doc, XmlNode* parent, const TEventPoint* point) {
    return WriteRecord(doc, parent, kPointRecord, point);
}

XmlNode* AddNode_A1(XmlDocument& doc, XmlNode* parent, const TA1Item* item) {
    return WriteRecord(doc, parent, kA1Record, item);
}

XmlNode* AddNode_WarningLine(XmlDocument& doc, XmlNode* parent, const TWarningLineItem* item) {
    return WriteRecord(doc, parent, kWarningLineRecord, item);
}

XmlNode* AddNode_DetectArea(XmlDocument& doc, XmlNode* parent, const TDetectAreaItem* item) {
    return WriteRecord(doc, parent, kDetectAreaRecord, item);
}

XmlNode* AddNode_ThingsArea(XmlDocument& doc, XmlNode* parent, const TThingsAreaItem* item) {
    return WriteRecord(doc, parent, kThingsAreaRecord, item);
}

XmlNode* AddNode_PersonArea(XmlDocument& doc, XmlNode* parent, const TPersonAreaItem* item) {
    return WriteRecord(doc, parent, kPersonAreaRecord, item);
}

XmlNode* AddNode_Week(XmlDocument& doc, XmlNode* parent, int32_t day) {
    // The temporary DecimalText lives until the end of the full expression, so its view stays
    // usable during the whole call. Do not keep just the view in a variable.
    return WriteRecord(doc, parent, kWeekRecord, nullptr, DecimalText(day).view());
}

XmlNode* AddNode_Time(XmlDocument& doc, XmlNode* parent, const TEventTimeInfo* item,
                      int32_t index) {
    return WriteRecord(doc, parent, kTimeRecord, item, DecimalText(index).view());
}

XmlNode* AddNode_TaskTime(XmlDocument& doc, XmlNode* parent, const TPtzTimeTaskItem* item,
                          int32_t index) {
    // The item's mode text decides which of the last children is written: with "hscan" it is
    // syncscan, while preset and pathcruise are left out.
    return WriteRecord(doc, parent, kTaskTimeRecord, item, DecimalText(index).view());
}

XmlNode* AddNode_Preset(XmlDocument& doc, XmlNode* parent, const TPtzCruisePoint* item,
                        int32_t index) {
    return WriteRecord(doc, parent, kPresetRecord, item, DecimalText(index).view());
}

void AddNode_ChnId(XmlDocument& doc, XmlNode* parent, int32_t chn) {
    // The record reads an int32_t at offset 0, so the address of the by-value parameter serves as
    // the item; it is valid for the length of the call.
    WriteRecord(doc, parent, kChnIdRecord, &chn);
}

XmlNode* AddNode_Osd(XmlDocument& doc, XmlNode* parent, const TOsdItem* item) {
    return WriteRecord(doc, parent, kOsdRecord, item);
}

}  // namespace cgixml
