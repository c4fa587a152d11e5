#pragma once
// A camera's identity and maintenance settings over HTTP/XML: the device information block, the
// factory test tool, the device sequence number, the EEPROM identity block, the advanced
// switches (and the dynamic OSD plug-in switch among them), the battery status, the serial port
// and the LED finder.
// Every export takes the handle by pointer and the caller's error variable last, returns 1 on
// success and 0 on failure with *error = 6 (not logged in), 7 (no free buffer), 8 (request not
// built, a null record included), 9 (exchange failed, or a reply that cannot be read) or the
// camera's status; 0 with *error untouched when the library is not started or the handle is
// unknown; 4 when the interface object cannot be made. Records are packed, texts
// zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"

#define VYK_DEVICE_TEXT_BYTES 65
#define VYK_TESTTOOL_TYPE_BYTES 16
#define VYK_DEVSEQ_BYTES 128
#define VYK_EEPROM_TEXT_BYTES 128
#define VYK_ADVANCED_TEXT_BYTES 33
#define VYK_RS_MODE_BYTES 33
#define VYK_RS_TEXT_BYTES 17
#define VYK_RS_PROTOCOL_BYTES 64

#pragma pack(push, 1)
// The device information block (394 bytes).
typedef struct {
    char devicename[VYK_DEVICE_TEXT_BYTES];
    char devicetype[VYK_DEVICE_TEXT_BYTES];
    char deviceserial[VYK_DEVICE_TEXT_BYTES];
    char firmwareversion[VYK_DEVICE_TEXT_BYTES];
    char softversion[VYK_DEVICE_TEXT_BYTES];
    char seriesname[VYK_DEVICE_TEXT_BYTES];
    uint8_t videosourcenum;
    uint8_t cardnum;
    uint8_t slotnum;
    uint8_t casenum;
} TDeviceInfo;

// The factory test tool to drive (20 bytes).
typedef struct {
    char type[VYK_TESTTOOL_TYPE_BYTES];
    uint32_t value;  // sent only for the types "zoomrate" and "irate"
} TTestToolInfo;

// The device sequence number (136 bytes). The number is read up to its terminator, never beyond
// its VYK_DEVSEQ_BYTES bytes.
typedef struct {
    uint32_t typeId;  // element "typeid"
    uint32_t chnid;
    char devseq[VYK_DEVSEQ_BYTES];
} TDevSeqInfo;

// The EEPROM identity block (397 bytes).
typedef struct {
    uint32_t typeId;  // element "typeid"
    uint8_t chnid;
    char devname[VYK_EEPROM_TEXT_BYTES];
    char pid[VYK_EEPROM_TEXT_BYTES];
    char hid[VYK_EEPROM_TEXT_BYTES];
    uint32_t hwver;
    uint32_t hwsubver;
} TEepromInfo;

// The advanced switches (232 bytes). tulopelktimestamp and cgiavalive are only read.
typedef struct {
    char tulopelktimestamp[VYK_ADVANCED_TEXT_BYTES];
    char tulopelkavalive[VYK_ADVANCED_TEXT_BYTES];
    char onvifavalive[VYK_ADVANCED_TEXT_BYTES];
    char gb28181avalive[VYK_ADVANCED_TEXT_BYTES];
    char cgiavalive[VYK_ADVANCED_TEXT_BYTES];
    char osdpicsource[VYK_ADVANCED_TEXT_BYTES];
    char osdpicfont[VYK_ADVANCED_TEXT_BYTES];
    uint8_t tccontrol;  // 0 false, any other value true
} TAdvancedInfo;

// The serial port (144 bytes). The control protocol starts at byte 80; it is read up to its
// terminator, never beyond its VYK_RS_PROTOCOL_BYTES bytes.
typedef struct {
    char mode[VYK_RS_MODE_BYTES];
    uint32_t baudrate;
    uint32_t databit;
    uint32_t stopbit;
    uint8_t addressnum;
    char paritybit[VYK_RS_TEXT_BYTES];
    char streamcontrol[VYK_RS_TEXT_BYTES];
    char controlprotocol[VYK_RS_PROTOCOL_BYTES];
} TRsInfo;

// The LED finder: one byte the library does not read, then a pointer to the speed text. The
// pointer is pointer-sized (9 bytes in all on a 64-bit build, where the record was 5 bytes with
// a 32-bit pointer).
typedef struct {
    uint8_t reserved;
    const char* speed;
} TLedFindInfo;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_SYSTEM_ASSERT static_assert
#else
#define VYK_SYSTEM_ASSERT _Static_assert
#endif
VYK_SYSTEM_ASSERT(sizeof(TDeviceInfo) == 394, "TDeviceInfo is 394 bytes");
VYK_SYSTEM_ASSERT(offsetof(TDeviceInfo, devicetype) == 65, "TDeviceInfo.devicetype at 65");
VYK_SYSTEM_ASSERT(offsetof(TDeviceInfo, seriesname) == 325, "TDeviceInfo.seriesname at 325");
VYK_SYSTEM_ASSERT(offsetof(TDeviceInfo, videosourcenum) == 390,
                  "TDeviceInfo.videosourcenum at 390");
VYK_SYSTEM_ASSERT(offsetof(TDeviceInfo, casenum) == 393, "TDeviceInfo.casenum at 393");
VYK_SYSTEM_ASSERT(sizeof(TTestToolInfo) == 20, "TTestToolInfo is 20 bytes");
VYK_SYSTEM_ASSERT(offsetof(TTestToolInfo, value) == 16, "TTestToolInfo.value at 16");
VYK_SYSTEM_ASSERT(sizeof(TDevSeqInfo) == 136, "TDevSeqInfo is 136 bytes");
VYK_SYSTEM_ASSERT(offsetof(TDevSeqInfo, chnid) == 4, "TDevSeqInfo.chnid at 4");
VYK_SYSTEM_ASSERT(offsetof(TDevSeqInfo, devseq) == 8, "TDevSeqInfo.devseq at 8");
VYK_SYSTEM_ASSERT(sizeof(TEepromInfo) == 397, "TEepromInfo is 397 bytes");
VYK_SYSTEM_ASSERT(offsetof(TEepromInfo, chnid) == 4, "TEepromInfo.chnid at 4");
VYK_SYSTEM_ASSERT(offsetof(TEepromInfo, devname) == 5, "TEepromInfo.devname at 5");
VYK_SYSTEM_ASSERT(offsetof(TEepromInfo, hid) == 261, "TEepromInfo.hid at 261");
VYK_SYSTEM_ASSERT(offsetof(TEepromInfo, hwver) == 389, "TEepromInfo.hwver at 389");
VYK_SYSTEM_ASSERT(offsetof(TEepromInfo, hwsubver) == 393, "TEepromInfo.hwsubver at 393");
VYK_SYSTEM_ASSERT(sizeof(TAdvancedInfo) == 232, "TAdvancedInfo is 232 bytes");
VYK_SYSTEM_ASSERT(offsetof(TAdvancedInfo, cgiavalive) == 132, "TAdvancedInfo.cgiavalive at 132");
VYK_SYSTEM_ASSERT(offsetof(TAdvancedInfo, osdpicfont) == 198, "TAdvancedInfo.osdpicfont at 198");
VYK_SYSTEM_ASSERT(offsetof(TAdvancedInfo, tccontrol) == 231, "TAdvancedInfo.tccontrol at 231");
VYK_SYSTEM_ASSERT(sizeof(TRsInfo) == 144, "TRsInfo is 144 bytes");
VYK_SYSTEM_ASSERT(offsetof(TRsInfo, baudrate) == 33, "TRsInfo.baudrate at 33");
VYK_SYSTEM_ASSERT(offsetof(TRsInfo, addressnum) == 45, "TRsInfo.addressnum at 45");
VYK_SYSTEM_ASSERT(offsetof(TRsInfo, paritybit) == 46, "TRsInfo.paritybit at 46");
VYK_SYSTEM_ASSERT(offsetof(TRsInfo, streamcontrol) == 63, "TRsInfo.streamcontrol at 63");
VYK_SYSTEM_ASSERT(offsetof(TRsInfo, controlprotocol) == 80, "TRsInfo.controlprotocol at 80");
VYK_SYSTEM_ASSERT(sizeof(TLedFindInfo) == 1 + sizeof(void*), "TLedFindInfo: a byte, a pointer");
VYK_SYSTEM_ASSERT(offsetof(TLedFindInfo, speed) == 1, "TLedFindInfo.speed at 1");
#undef VYK_SYSTEM_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads the device information block into *info. Its first four bytes are cleared first; a field
// whose element the reply lacks is emptied (a text, a number), a text is cut to 63 characters.
// reserved is not read.
VYK_API int VYK_GetDeviceInfo(int* handle, TDeviceInfo* info, int reserved, int* error);

// Sets the device name, info->devicename; the other fields are not read. reserved is not read.
VYK_API int VYK_SetDeviceInfo(int* handle, const TDeviceInfo* info, int reserved, int* error);

// Drives the factory test tool info->type; info->value goes along only when the type is exactly
// "zoomrate" or "irate".
VYK_API int VYK_SetTestToolInfo(int* handle, const TTestToolInfo* info, int reserved, int* error);

// Sets the device sequence number.
VYK_API int VYK_SetDevSeqInfo(int* handle, const TDevSeqInfo* info, int reserved, int* error);

// Sets the EEPROM identity block.
VYK_API int VYK_SetEepromInfo(int* handle, const TEepromInfo* info, int reserved, int* error);

// Reads the advanced switches into *info (first four bytes cleared first, as VYK_GetDeviceInfo).
VYK_API int VYK_GetAdvanced(int* handle, TAdvancedInfo* info, int reserved1, int reserved2,
                            int reserved3, int* error);

// Sets the advanced switches (all but tulopelktimestamp and cgiavalive).
VYK_API int VYK_SetAdvanced(int* handle, const TAdvancedInfo* info, int reserved, int* error);

// Turns the dynamic OSD plug-in on (*state not 0) or off. The login is looked up before the
// buffers (6 even when no buffer is free).
VYK_API int VYK_SetDynPluginState(int* handle, const uint8_t* state, int reserved, int* error);

// Reads the battery status into *status (0 first; 0 when the reply names none). The login is
// looked up before the buffers.
VYK_API int VYK_GetBatteryStatus(int* handle, uint16_t* status, int reserved, int* error);

// Reads the serial port settings into *info (first four bytes cleared first).
VYK_API int VYK_GetRSInfo(int* handle, TRsInfo* info, int reserved1, int reserved2, int reserved3,
                          int* error);

// Sets the serial port.
VYK_API int VYK_SetRSInfo(int* handle, const TRsInfo* info, int reserved, int* error);

// Starts the LED finder at the speed info->speed points to (a null speed: 8).
VYK_API int VYK_LedFind(int* handle, const TLedFindInfo* info, int reserved1, int reserved2,
                        int reserved3, int* error);

// One routine under two names, sending nothing: 1 when the handle is known, else 0; *error is
// never written (no argument after the handle is read).
VYK_API int VYK_GetPowerInfo(int* handle, int reserved1, int reserved2, int reserved3,
                             int reserved4);
VYK_API int VYK_SetPowerInfo(int* handle, int reserved1, int reserved2, int reserved3,
                             int reserved4);

#ifdef __cplusplus
}
#endif
