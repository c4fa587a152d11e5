#pragma once
// A task handle is the shared task object of compat behind the library's opaque handle type.
#include "compat/task.h"
#include "jov/jovapi.h"

inline compat::Task* JovTaskOf(TASKHANDLE task) {
    return reinterpret_cast<compat::Task*>(task);
}

inline TASKHANDLE JovHandleOf(compat::Task* task) {
    return reinterpret_cast<TASKHANDLE>(task);
}
