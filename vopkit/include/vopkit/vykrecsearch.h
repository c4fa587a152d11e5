#pragma once
// Finding a camera's recordings over HTTP/XML: the days of a month with recordings, and a search
// over a time span whose results are fetched page by page. Every export takes the handle by
// pointer and the caller's error variable last and returns 0 on failure with *error = 6 (not
// logged in), 7 (no free buffer), 8 (request not built, a null record included), 9 (exchange
// failed, or a reply that cannot be read) or the camera's status; 0 with *error untouched when the
// library is not started or the handle is unknown; 4 when the interface object cannot be made.
// Records are packed, texts zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"

#define VYK_REC_MONTH_DAYS 31
#define VYK_REC_TIME_BYTES 32

// The type of a found recording (TRecDataInfo.type).
#define VYK_REC_TYPE_ALARM 0
#define VYK_REC_TYPE_TIMER 1
#define VYK_REC_TYPE_MANUAL 2

#pragma pack(push, 1)
// The days of one month with recordings (32 bytes): hadrec[d] is 1 when the camera reported a
// recording on day d + 1. The last byte is never written.
typedef struct {
    uint8_t hadrec[VYK_REC_MONTH_DAYS];
    uint8_t reserved;
} TRecMonthInfo;

// What VYK_PreLoadRecordList reads (112 bytes): which recordings are wanted (the first switch
// that is exactly 1, in this order, chooses) and the span, as the camera writes times
// ("2026-12-18T09:00:00").
typedef struct {
    uint32_t all;
    uint32_t alarm;
    uint32_t time;
    uint32_t manual;
    uint8_t reserved[32];
    char begintime[VYK_REC_TIME_BYTES];
    char endtime[VYK_REC_TIME_BYTES];
} TRecQueryParam;

// One found recording (76 bytes).
typedef struct {
    uint32_t sn;    // its number within the search
    uint32_t id;    // what the playback exports name it by
    uint32_t type;  // VYK_REC_TYPE_*
    char begintime[VYK_REC_TIME_BYTES];
    char endtime[VYK_REC_TIME_BYTES];
} TRecDataInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_RECSEARCH_ASSERT static_assert
#else
#define VYK_RECSEARCH_ASSERT _Static_assert
#endif
VYK_RECSEARCH_ASSERT(sizeof(TRecMonthInfo) == 32, "TRecMonthInfo is 32 bytes");
VYK_RECSEARCH_ASSERT(offsetof(TRecMonthInfo, reserved) == 31, "TRecMonthInfo.reserved at 31");
VYK_RECSEARCH_ASSERT(sizeof(TRecQueryParam) == 112, "TRecQueryParam is 112 bytes");
VYK_RECSEARCH_ASSERT(offsetof(TRecQueryParam, manual) == 12, "TRecQueryParam.manual at 12");
VYK_RECSEARCH_ASSERT(offsetof(TRecQueryParam, begintime) == 48, "TRecQueryParam.begintime at 48");
VYK_RECSEARCH_ASSERT(offsetof(TRecQueryParam, endtime) == 80, "TRecQueryParam.endtime at 80");
VYK_RECSEARCH_ASSERT(sizeof(TRecDataInfo) == 76, "TRecDataInfo is 76 bytes");
VYK_RECSEARCH_ASSERT(offsetof(TRecDataInfo, type) == 8, "TRecDataInfo.type at 8");
VYK_RECSEARCH_ASSERT(offsetof(TRecDataInfo, begintime) == 12, "TRecDataInfo.begintime at 12");
VYK_RECSEARCH_ASSERT(offsetof(TRecDataInfo, endtime) == 44, "TRecDataInfo.endtime at 44");
#undef VYK_RECSEARCH_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads on which days of the month (its low 16 bits) of the year recordings exist into *info,
// which is cleared first: one "hadrec" element of the reply per day from day 1, at most 31.
// *infoLen receives 32. A reply without any day succeeds with *info cleared and *infoLen
// untouched. Returns 1 on success. A null info fails with 8 before anything is sent.
VYK_API int VYK_GetRecMonthInfo(int* handle, int year, int month, TRecMonthInfo* info,
                                int32_t* infoLen, int32_t* error);

// Asks the camera to prepare a search over query's span for the type its switches choose, and
// returns the search's id (0 when the reply holds none). A null query, or one without any switch
// that is 1, fails with 8 before anything is sent. reserved is not read.
VYK_API int VYK_PreLoadRecordList(int* handle, const TRecQueryParam* query, int reserved,
                                  int32_t* error);

// Fetches the page of search id's results from result number start (from 0) into list, an array
// of reqlenmax entries, which are cleared first, and returns the number of results the page
// announces, at most reqlenmax (0 also for an empty page). *isfinished, when the reply says, is 1
// once the search has no results after this page. A null list or a reqlenmax below 1 fails with 8
// before anything is sent; a null isfinished is skipped.
VYK_API int VYK_GetRecordNext(int* handle, uint32_t id, uint32_t start, uint8_t* isfinished,
                              TRecDataInfo* list, int reqlenmax, int32_t* error);

// Has no request to send: fails with 8 once the handle's login and a buffer are found (else 6 or
// 7), and sends nothing. The four middle arguments are not read.
VYK_API int VYK_GetRecordData(int* handle, void* reserved1, void* reserved2, void* reserved3,
                              void* reserved4, int32_t* error);

#ifdef __cplusplus
}
#endif
