/*
 * Times round trips in which the calling thread writes a nonzero value to ping and blocks on pong
 * until the echo thread returns it; a zero sent after the loop ends that thread.
 */
#pragma once
// The yardstick of the messaging benchmarks: one pointer-sized message there and back over two
// blocking pipes between two plain threads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

inline void PipePingPong(benchmark::State& state) {
    int ping[2];
    int pong[2];
    if (pipe(ping) != 0 || pipe(pong) != 0) {
        state.SkipWithError("pipe");
        return;
    }
    std::thread echo([&] {
        for (;;) {
            uintptr_t v = 0;
            if (read(ping[0], &v, sizeof v) != sizeof v || v == 0) {
                return;
            }
            if (write(pong[1], &v, sizeof v) != sizeof v) {
                return;
            }
        }
    });
    // Must not be 0, which echo takes as the stop; each reply overwrites v with the same 1.
    uintptr_t v = 1;
    for (auto _ : state) {
        if (write(ping[1], &v, sizeof v) != sizeof v || read(pong[0], &v, sizeof v) != sizeof v) {
            state.SkipWithError("pipe i/o");
            break;
        }
    }
    uintptr_t stop = 0;
    if (write(ping[1], &stop, sizeof stop) != sizeof stop) {
        state.SkipWithError("pipe stop");
    }
    echo.join();
    // Closed only after the join, as echo reads and writes these descriptors until it returns.
    for (int fd : {ping[0], ping[1], pong[0], pong[1]}) {
        close(fd);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
