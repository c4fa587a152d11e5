#pragma once
// The XML of the GB28181 settings: the body of a set with its two channel lists, and the reading
// of a reply into the record, the channel arrays and the capability text.
#include <cstddef>
#include <cstdint>

#include "core/cgixml.h"
#include "core/textpool.h"
#include "vopkit/vykplatform.h"

// What a GB28181 set sends: the path tail, the record and the two channel lists.
struct TGB28181SetIn {
    const char* tail;
    const TGB28181Info* info;
    const TGB28181EncChn* encChns;
    int encCount;
    const TGB28181AlarmChn* alarmChns;
    int alarmCount;
};

// Where a GB28181 get writes (and its path tail): the record, the arrays
// (VYK_GB28181_MAX_CHANNELS items each) with their counts and the capability text
// (VYK_GB28181_CAPABILITY_BYTES bytes).
struct TGB28181GetOut {
    const char* tail;
    TGB28181Info* info;
    TGB28181EncChn* encChns;
    int* encCount;
    TGB28181AlarmChn* alarmChns;
    int* alarmCount;
    char* capability;
};

// The path of a GB28181 request: "//zuvapi//network//1//gb28181//" and the tail, which must hold
// at most VYK_GB28181_MAX_TAIL characters, none a blank or a control character (a frame's path
// hook; the record is a TGB28181SetIn or a TGB28181GetOut, both starting with the tail).
bool Path_GB28181(const void* record, char* out, size_t outSize);

// Writes the children of "gb28181info" (a frame's build hook; the record is a TGB28181SetIn).
// False when the record is missing, a count is negative, or a count above 0 has no array.
bool Build_SetGB28181(cgixml::XmlDocument& doc, cgixml::XmlNode* feature, const void* record,
                      TTempStrPool& pool);

// Clears the record and, when the reply holds "gb28181info", fills the record, the channel
// lists (counts clamped to the arrays) and the capability text (a frame's parse hook; the record
// is a TGB28181GetOut).
void Analvze_GB28181(const cgixml::XmlNode* root, void* record);
