#pragma once
// The handle table: every created handle with its device record, and the counter of the next
// handle to hand out. Handles are 1, 2, 3 and so on; 0 is never a handle. One lock guards the
// table and the counter; records leave the table only as copies.
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>

#include "vopkit/vykhandle.h"

// The device's address and port, read from the packed record.
inline uint32_t RecordIp(const TDevHandleInfo& record) {
    uint32_t ip = 0;
    std::memcpy(&ip, reinterpret_cast<const char*>(&record) + offsetof(TDevHandleInfo, ip),
                sizeof(ip));
    return ip;
}
inline uint16_t RecordPort(const TDevHandleInfo& record) {
    uint16_t port = 0;
    std::memcpy(&port, reinterpret_cast<const char*>(&record) + offsetof(TDevHandleInfo, port),
                sizeof(port));
    return port;
}

class CHandleTable {
public:
    CHandleTable() = default;
    CHandleTable(const CHandleTable&) = delete;
    CHandleTable& operator=(const CHandleTable&) = delete;

    // The handle of the address when one exists (its record is left as it was); otherwise a new
    // record {address, port, user and password each cut to 63 characters, the rest of their
    // fields zero} stored under the counter's value, which then advances. A null text is stored
    // empty.
    int Create(uint32_t ip, uint16_t port, const char* user, const char* password);

    // Copies the handle's record into *out; false (out untouched) when the handle is unknown.
    bool GetInfo(int handle, TDevHandleInfo* out) const;

    // Removes the handle; an unknown handle changes nothing.
    void Erase(int handle);

    // Frees every record and sets the counter back to 1.
    void Clear();

    size_t Count() const;

private:
    mutable std::mutex lock_;
    std::map<int32_t, TDevHandleInfo> table_;
    int32_t next_ = 1;
};
