#pragma once
// The linkage block of the event records in each variant the events use, the list items of the
// video-analysis events, the capability values held in attributes and the threshold gate of the
// area items. Every table serves both ways: a get reads the block with it, a set writes it (the
// fields a variant only reads are marked so).
//
// Variants (linkmodes children written, in order; PTZ link read):
//   kLinkShared    list items, virtual focus, scene change, audio exception:
//                  uploadcenter showosd audioout rec snap smtp; otherlinkmode/ptz/enable, preset
//   kLinkMotion    motion detection: uploadcenter showosd audioout rec snap (smtp not read);
//                  otherlinkmode/ptz as a truth value, otherlinkmode/preset
//   kLinkShield    shield alarm: uploadcenter audioout snap showosd rec (smtp only read);
//                  linkmodes/ptz/enable, preset (only read)
//   kLinkAlarmIn   alarm input: uploadcenter audioout snap showosd rec, then ptz with enable and
//                  preset (smtp only read); linkmodes/ptz/enable, preset
//   kLinkExcept    device exception: uploadcenter audioout snap showosd rec smtp; no PTZ link
// In every variant otherlinkmode holds a1list with size = a1Count and that many a1 items; a
// get stores the device's count kept within the five entries, a set whose a1Count exceeds them
// is refused (CountsFit).
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/cgixml_groups.h"
#include "core/xmlrecord.h"
#include "vopkit/vykgroups.h"

namespace events {

using cgixml::Bool;
using cgixml::Group;
using cgixml::XmlField;
using cgixml::XmlRecord;

using TLink = TLinkModeInfo;

// "a1list" alone under otherlinkmode.
inline constexpr XmlField kA1OnlyFields[] = {
    cgixml::List("a1list", XML_AT(TLink, a1), cgixml::kA1Record, offsetof(TLink, a1Count)).Strict(),
};
inline constexpr XmlRecord kA1OnlyRecord{nullptr, false, sizeof(TLink), kA1OnlyFields};

// "ptz" under linkmodes: enable and preset into ptzEnable and ptzPreset.
inline constexpr XmlField kLinkPtzFields[] = {
    Bool("enable", XML_AT(TLink, ptzEnable)),
    cgixml::U8("preset", XML_AT(TLink, ptzPreset)),
};
inline constexpr XmlRecord kLinkPtzRecord{nullptr, false, sizeof(TLink), kLinkPtzFields};

// The shared variant is the one the item groups write.
inline constexpr const XmlRecord& kLinkShared = cgixml::kLinkageRecord;

// Motion detection.
inline constexpr XmlField kMotionFlagFields[] = {
    Bool("uploadcenter", XML_AT(TLink, uploadcenter)),
    Bool("showosd", XML_AT(TLink, showosd)),
    Bool("audioout", XML_AT(TLink, audioout)),
    Bool("rec", XML_AT(TLink, rec)),
    Bool("snap", XML_AT(TLink, snap)),
};
inline constexpr XmlRecord kMotionFlagRecord{nullptr, false, sizeof(TLink), kMotionFlagFields};
inline constexpr XmlField kMotionOtherFields[] = {
    Group(nullptr, 0, kA1OnlyRecord),
    Bool("ptz", XML_AT(TLink, otherPtz)).ReadOnly(),
    cgixml::U8("preset", XML_AT(TLink, otherPreset)).ReadOnly(),
};
inline constexpr XmlRecord kMotionOtherRecord{nullptr, false, sizeof(TLink), kMotionOtherFields};
inline constexpr XmlField kMotionLinkFields[] = {
    Group("linkmodes", 0, kMotionFlagRecord),
    Group("otherlinkmode", 0, kMotionOtherRecord),
};
inline constexpr XmlRecord kLinkMotion{nullptr, false, sizeof(TLink), kMotionLinkFields};
static_assert(cgixml::XmlRecordFits(kLinkMotion));

// The flags the shield-alarm, alarm-input and exception sets write, in their order, then
// `extra`.
template <size_t N>
constexpr std::array<XmlField, 5 + N> FiveFlagsThen(const std::array<XmlField, N>& extra) {
    std::array<XmlField, 5 + N> fields = {
        Bool("uploadcenter", XML_AT(TLink, uploadcenter)),
        Bool("audioout", XML_AT(TLink, audioout)),
        Bool("snap", XML_AT(TLink, snap)),
        Bool("showosd", XML_AT(TLink, showosd)),
        Bool("rec", XML_AT(TLink, rec)),
    };
    for (size_t i = 0; i < N; ++i) {
        fields[5 + i] = extra[i];
    }
    return fields;
}

// Shield alarm.
inline constexpr auto kShieldFlagFields = FiveFlagsThen<2>({
    Bool("smtp", XML_AT(TLink, smtp)).ReadOnly(),
    Group("ptz", 0, kLinkPtzRecord).ReadOnly(),
});
inline constexpr XmlRecord kShieldFlagRecord{nullptr, false, sizeof(TLink), kShieldFlagFields};
inline constexpr XmlField kShieldLinkFields[] = {
    Group("linkmodes", 0, kShieldFlagRecord),
    Group("otherlinkmode", 0, kA1OnlyRecord),
};
inline constexpr XmlRecord kLinkShield{nullptr, false, sizeof(TLink), kShieldLinkFields};
static_assert(cgixml::XmlRecordFits(kLinkShield));

// Alarm input.
inline constexpr auto kAlarmInFlagFields = FiveFlagsThen<2>({
    Bool("smtp", XML_AT(TLink, smtp)).ReadOnly(),
    Group("ptz", 0, kLinkPtzRecord),
});
inline constexpr XmlRecord kAlarmInFlagRecord{nullptr, false, sizeof(TLink), kAlarmInFlagFields};
inline constexpr XmlField kAlarmInLinkFields[] = {
    Group("linkmodes", 0, kAlarmInFlagRecord),
    Group("otherlinkmode", 0, kA1OnlyRecord),
};
inline constexpr XmlRecord kLinkAlarmIn{nullptr, false, sizeof(TLink), kAlarmInLinkFields};
static_assert(cgixml::XmlRecordFits(kLinkAlarmIn));

// Device exception.
inline constexpr auto kExceptFlagFields = FiveFlagsThen<1>({
    Bool("smtp", XML_AT(TLink, smtp)),
});
inline constexpr XmlRecord kExceptFlagRecord{nullptr, false, sizeof(TLink), kExceptFlagFields};
inline constexpr XmlField kExceptLinkFields[] = {
    Group("linkmodes", 0, kExceptFlagRecord),
    Group("otherlinkmode", 0, kA1OnlyRecord),
};
inline constexpr XmlRecord kLinkExcept{nullptr, false, sizeof(TLink), kExceptLinkFields};
static_assert(cgixml::XmlRecordFits(kLinkExcept));

// ---------------------------------------------------------------------------------------------
// List items: "line" and "area" with their linkage (the item groups of the core), each in a
// selection list of four (cgixml::Selected: the list's second attribute is the count on a get,
// a set sends max="4", select and the selected item alone).
inline constexpr const XmlRecord& kLineItem = cgixml::kWarningLineRecord;
inline constexpr const XmlRecord& kDetectAreaItem = cgixml::kDetectAreaRecord;
inline constexpr const XmlRecord& kThingsAreaItem = cgixml::kThingsAreaRecord;
inline constexpr const XmlRecord& kPersonAreaItem = cgixml::kPersonAreaRecord;

// ---------------------------------------------------------------------------------------------
// Capability values held in attributes, taken by position: the first, second and third attribute
// of an element read as decimal numbers into the 32-bit fields at First, Second and Third of a
// record of Size bytes (kNoAttr: that position is not read); a missing attribute reads as 0 once
// the record is cleared. Put it on the element with Group(name, 0, ...).ReadOnly():
//     Group("level", 0, kCapAttrs<sizeof(T), offsetof(T, levelAttr1), offsetof(T, levelAttr2)>)
//         .ReadOnly()
inline constexpr size_t kNoAttr = SIZE_MAX;

constexpr XmlField CapAttr(size_t offset) {
    return offset == kNoAttr ? cgixml::Const("skip", "").Attr()
                             : cgixml::U32("cap", offset, sizeof(uint32_t)).Attr();
}
template <size_t First, size_t Second, size_t Third>
inline constexpr XmlField kCapAttrFields[] = {CapAttr(First), CapAttr(Second), CapAttr(Third)};
template <size_t Size, size_t First, size_t Second, size_t Third = kNoAttr>
inline constexpr XmlRecord kCapAttrs{nullptr, false, Size, kCapAttrFields<First, Second, Third>};

// The threshold gate of area items: each item's threshold stays what the reply said only when
// the record's two threshold capability values are both non-zero; otherwise it is zeroed.
template <typename TItem>
void GateThresholds(TItem* items, size_t count, uint32_t cap1, uint32_t cap2) {
    if (cap1 != 0 && cap2 != 0) {
        return;
    }
    const uint32_t zero = 0;
    for (size_t i = 0; i < count; ++i) {
        std::memcpy(reinterpret_cast<unsigned char*>(items + i) + offsetof(TItem, threshold), &zero,
                    sizeof zero);
    }
}

}  // namespace events
