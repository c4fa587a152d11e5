#pragma once
// The capability query and the pass-through request, one frame row each, with the records their
// hooks read and fill.
#include <cstdint>

#include "core/frame.h"

// One capability query: the caller's names and values.
struct TCapQuery {
    uint16_t count;
    const char* const* names;
    int32_t* values;
};

// One pass-through exchange: the caller's texts and the buffers the answer goes into.
struct TTransData {
    char* eventtype;  // sent; the answer's event type comes back into it
    const char* body;
    char** answer;
    int* answerLength;
};

extern const TFrameRow kGetCapRow;
extern const TFrameRow kSendTransDataRow;
