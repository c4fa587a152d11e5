#pragma once
// Command line of the devsim executable.
#include <optional>
#include <string>
#include <vector>

#include "devsim/camera_server.h"

namespace devsim {

// Reads "--address A --port P --user U --password W [--cgi-version V]" (the program name left
// out). Every option but --cgi-version is required; the address must lie in 127.0.0.0/8. On a
// fault: nothing, and a message for the user in error (never holding the password).
std::optional<CameraSettings> ParseOptions(const std::vector<std::string>& args,
                                           std::string* error);

}  // namespace devsim
