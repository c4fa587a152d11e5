#pragma once
// Traces of the RTSP stack. A trace has a type (RTSP_TRACE_STACK, RTSP_TRACE_MSG, or
// RTSP_TRACE_ALWAYS for texts that are always wanted) and a level; it is printed to the shell
// client when its level is at least the threshold (rtspdbg) and its type equals the filter
// (rtsptype) or is RTSP_TRACE_ALWAYS. Texts from outside go in as arguments, never as formats.
#include <cstdint>

#include "vopkit/vykapi.h"

#define RTSP_TRACE_STACK 1
#define RTSP_TRACE_MSG 2
#define RTSP_TRACE_ALWAYS 4

void RsTrace(uint32_t type, uint32_t level, const char* fmt, ...) VYK_PRINTF(3, 4);

// A line on the process's standard output, for the failures that are also reported there.
void RsStdout(const char* fmt, ...) VYK_PRINTF(1, 2);
