#pragma once
// The named faults of the RTSP side for a person starting devsim: each is a script.
#include <string>
#include <vector>

#include "devsim/rtsp_server.h"

namespace devsim {

// The names, "good" first (a good stream of 25 pictures a second until the client leaves).
const std::vector<std::string>& RtspFaultNames();

// The script of a named fault, its good frames carrying padding bytes; nothing for an unknown
// name.
bool RtspFaultScript(const std::string& name, uint8_t padding, RtspScript* script);

}  // namespace devsim
