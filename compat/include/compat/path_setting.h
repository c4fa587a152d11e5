#pragma once
// A file path that tests may point elsewhere (for example at an injected /proc file).
#include <mutex>
#include <string>

namespace compat {

class PathSetting {
public:
    explicit PathSetting(const char* defaultPath) : m_default(defaultPath), m_path(defaultPath) {}

    // nullptr restores the default path.
    void Set(const char* path) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_path = path == nullptr ? m_default : path;
    }
    std::string Get() const {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_path;
    }

private:
    mutable std::mutex m_lock;
    const std::string m_default;
    std::string m_path;
};

}  // namespace compat
