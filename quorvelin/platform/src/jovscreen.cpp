#include "jov/jovscreen.h"

#include <mutex>

namespace jov {
namespace {
std::mutex g_sinkLock;
ScreenSink g_sink = nullptr;
void* g_sinkCtx = nullptr;
}  // namespace

void SetScreenSink(ScreenSink sink, void* ctx) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    g_sink = sink;
    g_sinkCtx = ctx;
}

void ScreenWrite(const char* text, uint32_t len) {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    if (g_sink != nullptr && text != nullptr) {
        g_sink(text, len, g_sinkCtx);
    }
}

}  // namespace jov
