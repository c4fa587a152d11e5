#pragma once
// libvopkit.so opened with dlopen for the duration of a test, as a caller of the library would
// load it; entries are looked up by name.
#include <dlfcn.h>

class VopkitLibrary {
public:
    explicit VopkitLibrary(const char* path) : m_so(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
    ~VopkitLibrary() {
        if (m_so != nullptr) {
            dlclose(m_so);
        }
    }
    VopkitLibrary(const VopkitLibrary&) = delete;
    VopkitLibrary& operator=(const VopkitLibrary&) = delete;

    bool Loaded() const { return m_so != nullptr; }
    template <typename Fn>
    Fn Get(const char* name) const {
        return reinterpret_cast<Fn>(dlsym(m_so, name));
    }

private:
    void* m_so;
};
