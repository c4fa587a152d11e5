#pragma once
// The record tables of the video-analysis events: motion detection and shield alarm (their
// heads; the areas are a hook), the list events (head, capability values and the selection list
// of their lines or areas) and the single-setting events. The linkage variants, the list items
// and the capability attributes are those of event_linkage.h.
#include <cstddef>

#include "core/cgixml_groups.h"
#include "core/xmlrecord.h"
#include "requests/events/event_linkage.h"
#include "vopkit/vykevent.h"

namespace eventtables {

using namespace cgixml;
using events::kCapAttrs;
using events::kNoAttr;

// ---------------------------------------------------------------------------------------------
// Motion detection and shield alarm: read whole; written as head, areas (a hook), linkage.

template <typename T, const XmlRecord& kLink>
struct RectTables {
    static constexpr XmlField kReadFields[] = {
        Bool("enabled", XML_AT(T, enabled)),          U32("vgawidth", XML_AT(T, vgawidth)),
        U32("vgaheight", XML_AT(T, vgaheight)),       U8("alllevel", XML_AT(T, alllevel)),
        Group(nullptr, offsetof(T, linkMode), kLink),
    };
    static constexpr XmlField kWriteFields[] = {
        Bool("enabled", XML_AT(T, enabled)),
        U8("alllevel", XML_AT(T, alllevel)),
        U32("vgawidth", XML_AT(T, vgawidth)),
        U32("vgaheight", XML_AT(T, vgaheight)),
    };
    static constexpr XmlField kLinkageFields[] = {
        Group(nullptr, offsetof(T, linkMode), kLink),
    };
    static constexpr XmlRecord kRead{nullptr, false, sizeof(T), kReadFields};
    static constexpr XmlRecord kWrite{nullptr, false, sizeof(T), kWriteFields};
    static constexpr XmlRecord kLinkage{nullptr, false, sizeof(T), kLinkageFields};
    static_assert(XmlRecordFits(kRead) && XmlRecordFits(kWrite) && XmlRecordFits(kLinkage));
};

using DetectTables = RectTables<TDetectInfo, events::kLinkMotion>;
using ShieldTables = RectTables<TShieldAlarmInfo, events::kLinkShield>;

// ---------------------------------------------------------------------------------------------
// List events: enabled, vgawidth and vgaheight both ways; the capability values of cap only
// read; the selection list of the record's items.

#define EVENT_AT(T, member) offsetof(T, member)

// cap/level and cap/ratio of the warning line.
inline constexpr XmlField kWarningCapFields[] = {
    Group("level", 0,
          kCapAttrs<sizeof(TWarningLineInfo), EVENT_AT(TWarningLineInfo, levelAttr1),
                    EVENT_AT(TWarningLineInfo, levelAttr2)>),
    Group("ratio", 0,
          kCapAttrs<sizeof(TWarningLineInfo), EVENT_AT(TWarningLineInfo, ratioAttr1),
                    EVENT_AT(TWarningLineInfo, ratioAttr2)>),
};
inline constexpr XmlRecord kWarningCap{nullptr, false, sizeof(TWarningLineInfo), kWarningCapFields};

// cap/level, cap/ratio and cap/threshold of the area events: first and second attributes.
inline constexpr XmlField kAreaCapFields[] = {
    Group("level", 0,
          kCapAttrs<sizeof(TAreaDetectInfo), EVENT_AT(TAreaDetectInfo, levelAttr1),
                    EVENT_AT(TAreaDetectInfo, levelAttr2)>),
    Group("ratio", 0,
          kCapAttrs<sizeof(TAreaDetectInfo), EVENT_AT(TAreaDetectInfo, ratioAttr1),
                    EVENT_AT(TAreaDetectInfo, ratioAttr2)>),
    Group("threshold", 0,
          kCapAttrs<sizeof(TAreaDetectInfo), EVENT_AT(TAreaDetectInfo, thresholdAttr1),
                    EVENT_AT(TAreaDetectInfo, thresholdAttr2)>),
};
inline constexpr XmlRecord kAreaCap{nullptr, false, sizeof(TAreaDetectInfo), kAreaCapFields};

// The object events: level by the first and second attribute, ratio and threshold by the second
// and third.
inline constexpr XmlField kThingsCapFields[] = {
    Group("level", 0,
          kCapAttrs<sizeof(TThingsEvtInfo), EVENT_AT(TThingsEvtInfo, levelAttr1),
                    EVENT_AT(TThingsEvtInfo, levelAttr2)>),
    Group("ratio", 0,
          kCapAttrs<sizeof(TThingsEvtInfo), kNoAttr, EVENT_AT(TThingsEvtInfo, ratioAttr2),
                    EVENT_AT(TThingsEvtInfo, ratioAttr3)>),
    Group("threshold", 0,
          kCapAttrs<sizeof(TThingsEvtInfo), kNoAttr, EVENT_AT(TThingsEvtInfo, thresholdAttr2),
                    EVENT_AT(TThingsEvtInfo, thresholdAttr3)>),
};
inline constexpr XmlRecord kThingsCap{nullptr, false, sizeof(TThingsEvtInfo), kThingsCapFields};

inline constexpr XmlField kPersonCapFields[] = {
    Group("ratio", 0,
          kCapAttrs<sizeof(TPersonEvtInfo), kNoAttr, EVENT_AT(TPersonEvtInfo, ratioAttr2),
                    EVENT_AT(TPersonEvtInfo, ratioAttr3)>),
};
inline constexpr XmlRecord kPersonCap{nullptr, false, sizeof(TPersonEvtInfo), kPersonCapFields};

// A list event's record: head, cap (read only), and its items in the list element: linelist
// (kLines) or areas.
template <typename T, const XmlRecord& kCap, bool kLines, size_t kItems, size_t kItemsWidth,
          const XmlRecord& kItem>
struct ListTables {
    static constexpr XmlField kFields[] = {
        Bool("enabled", XML_AT(T, enabled)),
        U32("vgawidth", XML_AT(T, vgawidth)),
        U32("vgaheight", XML_AT(T, vgaheight)),
        Group("cap", 0, kCap).ReadOnly(),
        Selected(kLines ? "linelist" : "areas", kItems, kItemsWidth, kItem, offsetof(T, select)),
    };
    static constexpr XmlRecord kRecord{nullptr, false, sizeof(T), kFields};
    static_assert(XmlRecordFits(kRecord));
};

using WarningTables = ListTables<TWarningLineInfo, kWarningCap, true,
                                 XML_AT(TWarningLineInfo, lines), events::kLineItem>;
using AreaTables = ListTables<TAreaDetectInfo, kAreaCap, false, XML_AT(TAreaDetectInfo, areaItems),
                              events::kDetectAreaItem>;
using ThingsTables = ListTables<TThingsEvtInfo, kThingsCap, false,
                                XML_AT(TThingsEvtInfo, areaItems), events::kThingsAreaItem>;
using PersonTables = ListTables<TPersonEvtInfo, kPersonCap, false,
                                XML_AT(TPersonEvtInfo, areaItems), events::kPersonAreaItem>;

// ---------------------------------------------------------------------------------------------
// Single-setting events: enabled, (chkmode,) the value with its capability attributes (first
// and second), and the shared linkage block.

inline constexpr XmlField kVirtualFocusFields[] = {
    Bool("enabled", XML_AT(TVirtualFocusInfo, enabled)),
    U32("level", XML_AT(TVirtualFocusInfo, level)),
    Group("level", 0,
          kCapAttrs<sizeof(TVirtualFocusInfo), EVENT_AT(TVirtualFocusInfo, levelAttr1),
                    EVENT_AT(TVirtualFocusInfo, levelAttr2)>)
        .ReadOnly(),
    Group(nullptr, offsetof(TVirtualFocusInfo, linkMode), events::kLinkShared),
};
inline constexpr XmlRecord kVirtualFocusRecord{nullptr, false, sizeof(TVirtualFocusInfo),
                                               kVirtualFocusFields};
static_assert(XmlRecordFits(kVirtualFocusRecord));

inline constexpr XmlField kSightChangeFields[] = {
    Bool("enabled", XML_AT(TSightChangeInfo, enabled)),
    Text("chkmode", XML_AT(TSightChangeInfo, chkmode)),
    U32("alllevel", XML_AT(TSightChangeInfo, alllevel)),
    Group("alllevel", 0,
          kCapAttrs<sizeof(TSightChangeInfo), EVENT_AT(TSightChangeInfo, alllevelAttr1),
                    EVENT_AT(TSightChangeInfo, alllevelAttr2)>)
        .ReadOnly(),
    Group(nullptr, offsetof(TSightChangeInfo, linkMode), events::kLinkShared),
};
inline constexpr XmlRecord kSightChangeRecord{nullptr, false, sizeof(TSightChangeInfo),
                                              kSightChangeFields};
static_assert(XmlRecordFits(kSightChangeRecord));

inline constexpr XmlField kAudioExceptFields[] = {
    Bool("enabled", XML_AT(TAudioExceptInfo, enabled)),
    U32("threshold", XML_AT(TAudioExceptInfo, threshold)),
    Group("threshold", 0,
          kCapAttrs<sizeof(TAudioExceptInfo), EVENT_AT(TAudioExceptInfo, thresholdAttr1),
                    EVENT_AT(TAudioExceptInfo, thresholdAttr2)>)
        .ReadOnly(),
    Group(nullptr, offsetof(TAudioExceptInfo, linkMode), events::kLinkShared),
};
inline constexpr XmlRecord kAudioExceptRecord{nullptr, false, sizeof(TAudioExceptInfo),
                                              kAudioExceptFields};
static_assert(XmlRecordFits(kAudioExceptRecord));

inline constexpr XmlField kFaceDetectFields[] = {
    Bool("enabled", XML_AT(TFaceDetectInfo, enabled)),
};
inline constexpr XmlRecord kFaceDetectRecord{nullptr, false, sizeof(TFaceDetectInfo),
                                             kFaceDetectFields};
static_assert(XmlRecordFits(kFaceDetectRecord));

#undef EVENT_AT

}  // namespace eventtables
