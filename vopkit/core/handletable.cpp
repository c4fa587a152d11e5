// The handle table.
#include "core/handletable.h"

#include <cstring>

namespace {
// Copies at most width - 1 characters of text into the field and zeroes the rest of it.
void CopyField(char* field, size_t width, const char* text) {
    // Zeroing the whole field first keeps its last byte zero however long the text is: 70
    // characters into a 64-byte field store 63 and a terminator.
    std::memset(field, 0, width);
    if (text != nullptr) {
        std::memcpy(field, text, ::strnlen(text, width - 1));
    }
}
}  // namespace

int CHandleTable::Create(uint32_t ip, uint16_t port, const char* user, const char* password) {
    std::lock_guard<std::mutex> guard(lock_);
    // The map is keyed by handle, so the address is searched for entry by entry. Port, user and
    // password are not compared. Search and insertion share one lock, so two threads cannot both
    // add the same address.
    for (const auto& [handle, record] : table_) {
        if (RecordIp(record) == ip) {
            return handle;
        }
    }
    TDevHandleInfo record;
    std::memset(&record, 0, sizeof(record));
    std::memcpy(reinterpret_cast<char*>(&record) + offsetof(TDevHandleInfo, ip), &ip, sizeof(ip));
    std::memcpy(reinterpret_cast<char*>(&record) + offsetof(TDevHandleInfo, port), &port,
                sizeof(port));
    CopyField(record.user, sizeof(record.user), user);
    CopyField(record.password, sizeof(record.password), password);
    // Erased numbers are not reused: after handles 1 to 3, erasing 2 makes the next one 4.
    const int32_t handle = next_++;
    table_.emplace(handle, record);
    return handle;
}

bool CHandleTable::GetInfo(int handle, TDevHandleInfo* out) const {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = table_.find(handle);
    if (it == table_.end() || out == nullptr) {
        return false;
    }
    std::memcpy(out, &it->second, sizeof(TDevHandleInfo));
    return true;
}

void CHandleTable::Erase(int handle) {
    std::lock_guard<std::mutex> guard(lock_);
    table_.erase(handle);
}

void CHandleTable::Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    table_.clear();
    // Numbering restarts, so a handle kept from before can later name another device.
    next_ = 1;
}

size_t CHandleTable::Count() const {
    std::lock_guard<std::mutex> guard(lock_);
    return table_.size();
}
