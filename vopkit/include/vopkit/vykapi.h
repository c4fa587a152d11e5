#pragma once
// Export macro of libvopkit.so: everything not marked with it stays hidden; and the mark of the
// printf-style functions, whose calls the compiler checks against their format.
#include <stddef.h>
#include <stdint.h>

#define VYK_API __attribute__((visibility("default")))

// The function's format is its argument number fmt; the values to print start at argument first.
#define VYK_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
