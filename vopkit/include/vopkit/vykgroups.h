#pragma once
// Packed caller records whose items the shared request element groups write: port mappings,
// GB28181 channels, disks, event points, areas and lines with their linkage block, event and
// PTZ schedule items, PTZ cruise points and OSD items. Fields are little-endian, texts are
// NUL-terminated fixed-width arrays, truth values are one byte holding 1 or 0.
#include "vopkit/vykapi.h"

#pragma pack(push, 1)
// One UPnP port mapping (element portmap). state is read from replies only.
typedef struct {
    uint8_t enabled;
    char protocolname[17];
    char state[17];
    char mode[5];
    uint16_t port;
    uint32_t ip;  // IPv4 number in host byte order: a.b.c.d = a<<24 | b<<16 | c<<8 | d
} TUpnpPortMap;

// One GB28181 encoder channel (element chn under encchns).
typedef struct {
    uint32_t index;
    uint8_t streamtype;
    char id[33];
    char name[33];
} TGB28181EncChn;

// One GB28181 alarm channel (element chn under alarmchns).
typedef struct {
    uint32_t index;
    char id[33];
    char name[33];
} TGB28181AlarmChn;

// One disk of the storage manager (element disk).
typedef struct {
    uint8_t sn;
    uint32_t diskcapacity;
    uint32_t risidual;
    char state[17];
    char type[17];
    char attribute[17];
} TDiskInfo;

// One rectangle area of motion detection and shield alarm: point k is (x[k], y[k]).
typedef struct {
    uint32_t x[4];
    uint32_t y[4];
} TDetectArea;

// One point of an area's point list.
typedef struct {
    uint32_t x;
    uint32_t y;
} TEventPoint;

// One linked target (element a1).
typedef struct {
    uint8_t enable;
    uint16_t index;
} TA1Item;

// The linkage block of an event: what the camera does when the event fires.
typedef struct {
    uint8_t uploadcenter;
    uint8_t showosd;
    uint8_t audioout;
    uint8_t rec;
    uint8_t snap;
    uint8_t smtp;
    uint8_t ptzEnable;
    uint8_t ptzPreset;
    TA1Item a1[5];
    uint32_t a1Count;  // valid entries of a1 (0 to 5)
    uint8_t otherPtz;
    uint8_t otherPreset;
} TLinkModeInfo;

// One warning line (element line).
typedef struct {
    uint16_t index;
    uint32_t level;
    uint32_t ratio;
    uint32_t point1X;
    uint32_t point1Y;
    uint32_t point2X;
    uint32_t point2Y;
    char direction[5];
    uint8_t mediamodeOn;  // read from replies only
    char mediamode[5];
    uint32_t pt1X;
    uint32_t pt1Y;
    uint32_t pt2X;
    uint32_t pt2Y;
    uint32_t ptaX;
    uint32_t ptaY;
    uint32_t ptbX;
    uint32_t ptbY;
    TLinkModeInfo linkMode;
} TWarningLineItem;

// One area of area enter, entry and exit detection (element area).
typedef struct {
    uint16_t index;
    uint32_t level;
    uint32_t ratio;
    uint32_t threshold;
    uint32_t point1X;
    uint32_t point1Y;
    uint32_t point2X;
    uint32_t point2Y;
    uint8_t mediamodeOn;  // read from replies only
    char mediamode[5];
    uint32_t pointCount;  // valid entries of points (0 to 6)
    TEventPoint points[6];
    TLinkModeInfo linkMode;
} TDetectAreaItem;

// One area of object left and object removal (element area).
typedef struct {
    uint16_t index;
    uint32_t level;
    uint32_t ratio;
    uint32_t threshold;
    uint32_t point1X;
    uint32_t point1Y;
    uint32_t point2X;
    uint32_t point2Y;
    uint32_t pointCount;  // valid entries of points (0 to 6)
    TEventPoint points[6];
    TLinkModeInfo linkMode;
} TThingsAreaItem;

// One area of person aggregation (element area).
typedef struct {
    uint16_t index;
    uint32_t ratio;
    uint32_t pointCount;  // valid entries of points (0 to 6)
    TEventPoint points[6];
    TLinkModeInfo linkMode;
} TPersonAreaItem;

// One time item of an event's weekly schedule (element time).
typedef struct {
    uint8_t week;   // read from replies only
    uint8_t index;  // read from replies only
    uint8_t enable;
    uint8_t reserved1[6];
    char starttime[32];
    uint8_t reserved2[6];
    char endtime[32];
    uint8_t reserved3[17];
} TEventTimeInfo;

// One point of a PTZ path cruise (element preset).
typedef struct {
    uint32_t cruise;  // the path number; not sent
    uint16_t staytime;
    uint8_t enable;  // read from replies only
    char name[33];   // read from replies only
} TPtzCruisePoint;

// One time slot of the PTZ time tasks (element time). The mode text chooses which of preset,
// pathcruise and syncscan is sent.
typedef struct {
    uint8_t week;   // read from replies only
    uint8_t index;  // read from replies only
    uint8_t enable;
    char starttime[32];
    char endtime[32];
    char mode[16];
    uint16_t preset;
    uint8_t pathcruise;
    uint8_t syncscan;
    uint8_t reserved[17];
} TPtzTimeTaskItem;

// One OSD item (element osd); context is sent as a CDATA section.
typedef struct {
    char type[17];
    uint8_t visiable;
    uint8_t sn;
    uint16_t x;
    uint16_t y;
    uint16_t width;
    uint16_t height;
    uint8_t dynindex;
    char context[65];
} TOsdItem;
#pragma pack(pop)

#ifdef __cplusplus
static_assert(sizeof(TUpnpPortMap) == 46, "TUpnpPortMap is 46 bytes");
static_assert(offsetof(TUpnpPortMap, enabled) == 0 && offsetof(TUpnpPortMap, protocolname) == 1 &&
                  offsetof(TUpnpPortMap, mode) == 35 && offsetof(TUpnpPortMap, port) == 40 &&
                  offsetof(TUpnpPortMap, ip) == 42,
              "TUpnpPortMap fields");

static_assert(sizeof(TGB28181EncChn) == 71, "TGB28181EncChn is 71 bytes");
static_assert(offsetof(TGB28181EncChn, index) == 0 && offsetof(TGB28181EncChn, streamtype) == 4 &&
                  offsetof(TGB28181EncChn, id) == 5 && offsetof(TGB28181EncChn, name) == 38,
              "TGB28181EncChn fields");

static_assert(sizeof(TGB28181AlarmChn) == 70, "TGB28181AlarmChn is 70 bytes");
static_assert(offsetof(TGB28181AlarmChn, index) == 0 && offsetof(TGB28181AlarmChn, id) == 4 &&
                  offsetof(TGB28181AlarmChn, name) == 37,
              "TGB28181AlarmChn fields");

static_assert(sizeof(TDiskInfo) == 60, "TDiskInfo is 60 bytes");
static_assert(offsetof(TDiskInfo, sn) == 0 && offsetof(TDiskInfo, diskcapacity) == 1 &&
                  offsetof(TDiskInfo, risidual) == 5 && offsetof(TDiskInfo, state) == 9 &&
                  offsetof(TDiskInfo, type) == 26 && offsetof(TDiskInfo, attribute) == 43,
              "TDiskInfo fields");

static_assert(sizeof(TDetectArea) == 32, "TDetectArea is 32 bytes");
static_assert(offsetof(TDetectArea, x) == 0 && offsetof(TDetectArea, y) == 16,
              "TDetectArea fields");

static_assert(sizeof(TEventPoint) == 8, "TEventPoint is 8 bytes");
static_assert(offsetof(TEventPoint, x) == 0 && offsetof(TEventPoint, y) == 4, "TEventPoint fields");

static_assert(sizeof(TA1Item) == 3, "TA1Item is 3 bytes");
static_assert(offsetof(TA1Item, enable) == 0 && offsetof(TA1Item, index) == 1, "TA1Item fields");

static_assert(sizeof(TLinkModeInfo) == 29, "TLinkModeInfo is 29 bytes");
static_assert(offsetof(TLinkModeInfo, uploadcenter) == 0 && offsetof(TLinkModeInfo, showosd) == 1 &&
                  offsetof(TLinkModeInfo, audioout) == 2 && offsetof(TLinkModeInfo, rec) == 3 &&
                  offsetof(TLinkModeInfo, snap) == 4 && offsetof(TLinkModeInfo, smtp) == 5 &&
                  offsetof(TLinkModeInfo, a1) == 8 && offsetof(TLinkModeInfo, a1Count) == 23,
              "TLinkModeInfo fields");

static_assert(sizeof(TWarningLineItem) == 98, "TWarningLineItem is 98 bytes");
static_assert(
    offsetof(TWarningLineItem, index) == 0 && offsetof(TWarningLineItem, level) == 2 &&
        offsetof(TWarningLineItem, ratio) == 6 && offsetof(TWarningLineItem, point1X) == 10 &&
        offsetof(TWarningLineItem, point1Y) == 14 && offsetof(TWarningLineItem, point2X) == 18 &&
        offsetof(TWarningLineItem, point2Y) == 22 && offsetof(TWarningLineItem, direction) == 26 &&
        offsetof(TWarningLineItem, mediamode) == 32 && offsetof(TWarningLineItem, pt1X) == 37 &&
        offsetof(TWarningLineItem, pt1Y) == 41 && offsetof(TWarningLineItem, pt2X) == 45 &&
        offsetof(TWarningLineItem, pt2Y) == 49 && offsetof(TWarningLineItem, ptaX) == 53 &&
        offsetof(TWarningLineItem, ptaY) == 57 && offsetof(TWarningLineItem, ptbX) == 61 &&
        offsetof(TWarningLineItem, ptbY) == 65 && offsetof(TWarningLineItem, linkMode) == 69,
    "TWarningLineItem fields");

static_assert(sizeof(TDetectAreaItem) == 117, "TDetectAreaItem is 117 bytes");
static_assert(
    offsetof(TDetectAreaItem, index) == 0 && offsetof(TDetectAreaItem, level) == 2 &&
        offsetof(TDetectAreaItem, ratio) == 6 && offsetof(TDetectAreaItem, threshold) == 10 &&
        offsetof(TDetectAreaItem, point1X) == 14 && offsetof(TDetectAreaItem, point1Y) == 18 &&
        offsetof(TDetectAreaItem, point2X) == 22 && offsetof(TDetectAreaItem, point2Y) == 26 &&
        offsetof(TDetectAreaItem, mediamode) == 31 && offsetof(TDetectAreaItem, pointCount) == 36 &&
        offsetof(TDetectAreaItem, points) == 40 && offsetof(TDetectAreaItem, linkMode) == 88,
    "TDetectAreaItem fields");

static_assert(sizeof(TThingsAreaItem) == 111, "TThingsAreaItem is 111 bytes");
static_assert(
    offsetof(TThingsAreaItem, index) == 0 && offsetof(TThingsAreaItem, level) == 2 &&
        offsetof(TThingsAreaItem, ratio) == 6 && offsetof(TThingsAreaItem, threshold) == 10 &&
        offsetof(TThingsAreaItem, point1X) == 14 && offsetof(TThingsAreaItem, point1Y) == 18 &&
        offsetof(TThingsAreaItem, point2X) == 22 && offsetof(TThingsAreaItem, point2Y) == 26 &&
        offsetof(TThingsAreaItem, pointCount) == 30 && offsetof(TThingsAreaItem, points) == 34 &&
        offsetof(TThingsAreaItem, linkMode) == 82,
    "TThingsAreaItem fields");

static_assert(sizeof(TPersonAreaItem) == 87, "TPersonAreaItem is 87 bytes");
static_assert(offsetof(TPersonAreaItem, index) == 0 && offsetof(TPersonAreaItem, ratio) == 2 &&
                  offsetof(TPersonAreaItem, pointCount) == 6 &&
                  offsetof(TPersonAreaItem, points) == 10 &&
                  offsetof(TPersonAreaItem, linkMode) == 58,
              "TPersonAreaItem fields");

static_assert(sizeof(TEventTimeInfo) == 96, "TEventTimeInfo is 96 bytes");
static_assert(offsetof(TEventTimeInfo, enable) == 2 && offsetof(TEventTimeInfo, starttime) == 9 &&
                  offsetof(TEventTimeInfo, endtime) == 47,
              "TEventTimeInfo fields");

static_assert(sizeof(TPtzCruisePoint) == 40, "TPtzCruisePoint is 40 bytes");
static_assert(offsetof(TPtzCruisePoint, staytime) == 4, "TPtzCruisePoint fields");

static_assert(sizeof(TPtzTimeTaskItem) == 104, "TPtzTimeTaskItem is 104 bytes");
static_assert(offsetof(TPtzTimeTaskItem, enable) == 2 &&
                  offsetof(TPtzTimeTaskItem, starttime) == 3 &&
                  offsetof(TPtzTimeTaskItem, endtime) == 35 &&
                  offsetof(TPtzTimeTaskItem, mode) == 67 &&
                  offsetof(TPtzTimeTaskItem, preset) == 83 &&
                  offsetof(TPtzTimeTaskItem, pathcruise) == 85 &&
                  offsetof(TPtzTimeTaskItem, syncscan) == 86,
              "TPtzTimeTaskItem fields");

static_assert(sizeof(TOsdItem) == 93, "TOsdItem is 93 bytes");
static_assert(offsetof(TOsdItem, type) == 0 && offsetof(TOsdItem, visiable) == 17 &&
                  offsetof(TOsdItem, sn) == 18 && offsetof(TOsdItem, x) == 19 &&
                  offsetof(TOsdItem, y) == 21 && offsetof(TOsdItem, width) == 23 &&
                  offsetof(TOsdItem, height) == 25 && offsetof(TOsdItem, dynindex) == 27 &&
                  offsetof(TOsdItem, context) == 28,
              "TOsdItem fields");
#endif
