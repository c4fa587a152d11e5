#pragma once
// The weekly arming schedule of one camera event over HTTP/XML. The schedule is the caller's
// array of n TEventTimeInfo items (vykgroups.h), seen as seven runs of m = n / 7 items, one per
// day (week element) in order: item t of day w is entry w * m + t; entries from 7 * m on are
// cleared by the get and never sent. The event is named by its type text; for the types
// "alarmin" (carried as alarmnum) and "warningline", "areadetectenter", "areadetect",
// "areadetectout", "thingsleaveover", "thingstake", "aggregate" (carried as index) the number
// text names which one. Results and error codes as in vykalarm.h; 8 also for a null type, a
// null number text where the type needs one, a null array with n above 0, n below 0, or a set
// of more than VYK_EVENT_TIME_DAY_MAX items a day. Usable from C and C++.
#include "vopkit/vykapi.h"
#include "vopkit/vykgroups.h"

// The most time items a day a set sends.
#define VYK_EVENT_TIME_DAY_MAX 8
// Room for the capability text (the start tag of eventtype), the closing NUL included.
#define VYK_EVENT_TIME_CAP_BYTES (511 + 1)

#ifdef __cplusplus
extern "C" {
#endif

// Reads the schedule into items (n entries, cleared first) and the start tag of eventtype as the
// capability text into capText with its length into *capLen. reserved is not read.
VYK_API int VYK_GetEventTime(int* handle, const char* eventtype, const char* number,
                             TEventTimeInfo* items, int n, int reserved, char* capText, int* capLen,
                             int* error);
// Sets the schedule: seven days of m items numbered 1 to m, from enable, starttime and endtime of
// the entries (their week and index are not read). reserved is not read.
VYK_API int VYK_SetEventTime(int* handle, const char* eventtype, const char* number,
                             const TEventTimeInfo* items, int n, int reserved, int* error);

#ifdef __cplusplus
}
#endif
