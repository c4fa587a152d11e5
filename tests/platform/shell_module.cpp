// A small module for the shell tests: functions the shell calls by name once the module is
// loaded and registered (or named at JovInit), and a variable it must not call.
#include <cstdint>
#include <cstring>

extern "C" {

__attribute__((visibility("default"))) int ShellModAdd(int a, int b) {
    return a + b;
}

__attribute__((visibility("default"))) intptr_t ShellModLength(const char* text) {
    return text == nullptr ? -1 : static_cast<intptr_t>(std::strlen(text));
}

__attribute__((visibility("default"))) int ShellModValue = 5;

// The library has a function of this name too: which one runs shows the order of the look-up.
__attribute__((visibility("default"))) int jovver() {
    return 77;
}

}  // extern "C"
