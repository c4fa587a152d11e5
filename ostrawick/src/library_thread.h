#pragma once
// Marks the library's own threads (the receive thread and the delivery thread), so that an
// entry called from the callback can tell it must not wait for them.

namespace ostrawick::lib {

// True on a thread that carries a LibraryThreadMark.
bool OnLibraryThread();

// Marks the current thread for as long as it lives.
class LibraryThreadMark {
public:
    LibraryThreadMark();
    ~LibraryThreadMark();
    LibraryThreadMark(const LibraryThreadMark&) = delete;
    LibraryThreadMark& operator=(const LibraryThreadMark&) = delete;
};

}  // namespace ostrawick::lib
