#pragma once
// The screen of the platform library: where the log task prints screen records. The telnet
// shell installs itself here; tests install a capture.
#include <cstdint>

namespace jov {

using ScreenSink = void (*)(const char* text, uint32_t len, void* ctx);

// Installs the sink (nullptr: screen output is discarded). Safe against a running log task:
// once this returns, the old sink is no longer called.
void SetScreenSink(ScreenSink sink, void* ctx);

// Hands one text to the current sink.
void ScreenWrite(const char* text, uint32_t len);

}  // namespace jov
