#pragma once
// The XML of a camera's record schedule and snapshot settings: what their gets hand to the frame
// hooks (the caller's buffers with their sizes), their readers, and the writer of the record
// schedule's trailing text.
#include <cstddef>

#include "core/cgixml.h"
#include "core/textpool.h"
#include "core/xmlrecord.h"
#include "vopkit/vykrecsnap.h"

// The record schedule fields before esps, both ways.
extern const cgixml::XmlRecord kRecScheduleRecord;
// The snapshot picture format, both ways.
extern const cgixml::XmlRecord kSnapPicCfgRecord;

// A get with a capability text: the caller's record with its size in bytes, the capability
// buffer and the capability length (either may be null).
struct TRecSnapCall {
    void* info;
    size_t bytes;
    char* caps;
    int* capsLength;
};

// Clears the caller's record for its size, then fills it from the reply's "recscheduleinfo"
// ("esps" cut to what the record leaves) and writes the capability text: the start tags of
// "preparetime", "delaytime", "rectype" and "esps" (a frame's parse hook; the record is a
// TRecSnapCall for a TRecScheduleInfo of at least 26 bytes).
void Analvze_RecSchedule(const cgixml::XmlNode* root, void* record);

// Fills the caller's record from the reply's "snappiccfginfo" without clearing it first, and
// writes the capability text: the start tags of "type", "resolution" and "quality" (a frame's
// parse hook; the record is a TRecSnapCall for a TSnapPicCfgInfo).
void Analvze_SnapPicCfg(const cgixml::XmlNode* root, void* record);

// Appends "esps" with the record's text up to its terminator (a frame's build hook; the record
// is a TRecScheduleInfo). False, before reading further, when the text is longer than the
// request's slot could ever hold.
bool Build_SetRecSchedule(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void* record,
                          TTempStrPool& pool);
