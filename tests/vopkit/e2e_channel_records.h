#pragma once
// The exports whose get reads a channel's record and writes the record's length beside it (the
// text form also a capability text and its length), and whose set takes the record alone: a
// get of channel 1 that checks the guards around the record, a set that must succeed without
// writing the error variable, and the gets as the hostile replies run them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "e2e_camera_fixture.h"
#include "e2e_guarded.h"
#include "vopkit/vykvideo.h"

namespace e2etest {

class E2eChannelRecords : public E2eCamera {
protected:
    // get(handle, channel, record, &length, &error)
    template <typename T>
    using GetFn = int (*)(int*, int, T*, int32_t*, int32_t*);
    // get(handle, channel, record, &length, text, &textLength, &error)
    template <typename T>
    using GetTextFn = int (*)(int*, int, T*, int32_t*, char*, int32_t*, int32_t*);
    // set(handle, record, 0, &error)
    template <typename T>
    using SetFn = ConstRecordFn<T>;
    // A get's record between guards with its length, capability text and error variable.
    template <typename T>
    using Got = GuardedGet<T, VYK_CAPTEXT_BYTES>;

    template <typename T>
    int Get(GetFn<T> fn, Got<T>& g) {
        const int r = fn(&handle, 1, g.ptr(), &g.infoLen, &g.error);
        EXPECT_TRUE(g.GuardsKept());
        return r;
    }
    template <typename T>
    int Get(GetTextFn<T> fn, Got<T>& g) {
        const int r = fn(&handle, 1, g.ptr(), &g.infoLen, g.capText, &g.capTextLen, &g.error);
        EXPECT_TRUE(g.GuardsKept());
        return r;
    }
    template <typename T>
    void Set(SetFn<T> fn, const T& param) {
        int32_t error = kUntouched;
        ASSERT_EQ(fn(&handle, &param, 0, &error), 1)
            << error << " " << camera->Model().LastProblem();
        EXPECT_EQ(error, kUntouched);
    }

    // A get of channel 1 for ExpectHostileRepliesBounded, the record's length written beside it.
    template <typename T>
    HostileGet HostileGetOf(const char* path, const char* root, GetFn<T> fn) {
        return {path, root, sizeof(T), [this, fn](void* r, int* e) {
                    int32_t len = kUntouched;
                    return fn(&handle, 1, static_cast<T*>(r), &len, e);
                }};
    }
    // The text form: a capability text it writes must be as long as its length says.
    template <typename T>
    HostileGet HostileGetOf(const char* path, const char* root, GetTextFn<T> fn) {
        return {path, root, sizeof(T), [this, fn](void* r, int* e) {
                    int32_t len = kUntouched;
                    int32_t capLen = kUntouched;
                    std::vector<char> cap(VYK_CAPTEXT_BYTES, 'c');
                    const int result =
                        fn(&handle, 1, static_cast<T*>(r), &len, cap.data(), &capLen, e);
                    if (result == 1 && capLen != kUntouched) {
                        EXPECT_EQ(static_cast<size_t>(capLen), std::strlen(cap.data()));
                    }
                    return result;
                }};
    }
};

}  // namespace e2etest
