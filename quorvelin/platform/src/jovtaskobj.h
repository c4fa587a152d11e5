#pragma once
// The object behind a task handle.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "jov/jovapi.h"

struct JovTaskObj {
    std::atomic<int> refs{1};
    std::mutex lock;
    std::condition_variable cv;
    bool started = false;  // the thread has published its id
    bool done = false;     // the thread has ended
    int suspendCount = 0;  // self-suspension depth
    TASKID tid = 0;
    JOVTASKENTRY entry = nullptr;
    void* param = nullptr;
    char name[40] = {};
    int wantedNice = 0;
    bool niceRefused = false;
    int niceErrno = 0;
};

// Task object of the calling thread (a thread the library did not create gets one on first use).
JovTaskObj* JovCurrentTask();
void JovTaskAddRef(JovTaskObj* task);
void JovTaskRelease(JovTaskObj* task);
