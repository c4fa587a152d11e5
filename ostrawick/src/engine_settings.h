#pragma once
// Times of the command exchange. The library uses the defaults; tests shorten them.

namespace ostrawick::lib {

struct EngineSettings {
    unsigned challengeIntervalMs = 500;  // between the challenges of one command
    unsigned challengeAttempts = 3;      // challenges sent before the command is dropped
};

}  // namespace ostrawick::lib
