#pragma once
// Serial ports: terminal devices in raw mode, with the Windows serial interface's time-out
// record, line settings, escape functions and purge flags. Reads and writes keep the
// COMMTIMEOUTS rules of the port's time-out record, timed with poll on a non-blocking
// descriptor.
#include <cstdint>

namespace compat {

// A port is its descriptor, never below 3; kNoSerialPort is a failed open, 0 is none.
using SerialPort = intptr_t;
constexpr SerialPort kNoSerialPort = -1;

// Time-outs in milliseconds (the COMMTIMEOUTS fields).
struct CommTimeouts {
    uint32_t readIntervalTimeout;
    uint32_t readTotalTimeoutMultiplier;
    uint32_t readTotalTimeoutConstant;
    uint32_t writeTotalTimeoutMultiplier;
    uint32_t writeTotalTimeoutConstant;
};

// Line settings. parity: 0 none, 1 odd, 2 even; stopBits: 0 one, 2 two.
struct CommState {
    uint32_t baudRate;
    uint8_t byteSize;
    uint8_t parity;
    uint8_t stopBits;
};

// Bytes in the driver's input and output queues.
struct CommStat {
    uint32_t inQueue;
    uint32_t outQueue;
};

// Escape functions and purge flags (the Windows values).
constexpr uint32_t kSetRts = 3;
constexpr uint32_t kClrRts = 4;
constexpr uint32_t kSetDtr = 5;
constexpr uint32_t kClrDtr = 6;
constexpr uint32_t kSetBreak = 8;
constexpr uint32_t kClrBreak = 9;
constexpr uint32_t kPurgeTxAbort = 0x0001;
constexpr uint32_t kPurgeRxAbort = 0x0002;
constexpr uint32_t kPurgeTxClear = 0x0004;
constexpr uint32_t kPurgeRxClear = 0x0008;

// Opens the existing terminal device "<prefix><number>" for reading and writing, exclusively
// and in raw mode, with a time-out record of zeros. kNoSerialPort when it cannot be had.
SerialPort SerialOpen(const char* prefix, unsigned number);
bool SerialClose(SerialPort h);
// A read or write that runs into its time-out succeeds with the bytes it moved. A read with a
// null buffer or a length of 0 fails.
bool SerialRead(SerialPort h, uint8_t* buf, uint32_t len, uint32_t* got);
bool SerialWrite(SerialPort h, const uint8_t* buf, uint32_t len, uint32_t* written);
bool SerialGetTimeouts(SerialPort h, CommTimeouts* timeouts);
bool SerialSetTimeouts(SerialPort h, const CommTimeouts* timeouts);
bool SerialGetState(SerialPort h, CommState* state);
// Refused, with the line left as it was, when the driver cannot take every setting.
bool SerialSetState(SerialPort h, const CommState* state);
bool SerialClearError(SerialPort h, uint32_t* errors, CommStat* stat);
bool SerialEscape(SerialPort h, uint32_t func);
bool SerialPurge(SerialPort h, uint32_t flags);

}  // namespace compat
