#pragma once
// Export macro of libvopkit.so: everything not marked with it stays hidden.
#include <stddef.h>
#include <stdint.h>

#define VYK_API __attribute__((visibility("default")))
