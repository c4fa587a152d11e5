#pragma once
// The camera's audio inputs as the live-play and RTSP-address requests need them: the reply of
// GET "//zuvapi//audio//enc//sourcelist" gives up to two audio channel ids of the active input,
// which those requests name in their audio lists.
#include <cstdint>

#include "core/cgixml.h"
#include "core/frame.h"

// The audio channel ids of the active input; 0 for none.
struct TAudioIds {
    uint32_t id1 = 0;
    uint32_t id2 = 0;

    // The channels: one for each id that is not 0.
    int Count() const { return (id1 != 0 ? 1 : 0) + (id2 != 0 ? 1 : 0); }
    // The i-th channel's id (0 or 1, below Count()): the ids that are not 0, id1 first.
    uint32_t Channel(int i) const { return i == 0 && id1 != 0 ? id1 : id2; }
};

// Reads the ids from the reply element "audiosourelistinfo" (null: no ids). Its child "select"
// names the active input in its first attribute, which must be "name" ("LINE-IN" or "MIC-IN";
// without "select", line-in). In the "list" elements after it, the first "type" entry naming
// that input in its first attribute "name" holds the ids: for line-in its "id" children, the
// first giving id1 and each further one id2 (the last wins); for the microphone its first child,
// when that is "id", gives id1.
TAudioIds Analvze_AudioSourceList(const cgixml::XmlNode* root);

// Asks the camera of the call for its audio inputs on the call's slot pair and reads the ids
// from whatever it answers (the reply's status is not judged). False when the request cannot be
// written (*error = 8) or exchanged (*error = 9).
bool FetchAudioSources(const FrameCall& call, TAudioIds* ids, int* error);
