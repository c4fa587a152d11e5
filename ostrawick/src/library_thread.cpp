/*
 * Keeps a flag per thread that a mark sets and its destructor clears, so marks must not nest.
 */
#include "src/library_thread.h"

namespace ostrawick::lib {
namespace {

thread_local bool t_libraryThread = false;

}  // namespace

bool OnLibraryThread() {
    return t_libraryThread;
}

LibraryThreadMark::LibraryThreadMark() {
    t_libraryThread = true;
}

LibraryThreadMark::~LibraryThreadMark() {
    t_libraryThread = false;
}

}  // namespace ostrawick::lib
