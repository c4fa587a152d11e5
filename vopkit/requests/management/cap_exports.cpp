// The capability query and pass-through exports, each one row of the frame.
#include "core/frame.h"
#include "requests/management/cap_request.h"
#include "vopkit/vykcap.h"

extern "C" {

int VYK_GetCap(int* handle, int count, const char** names, int32_t* values, int* error) {
    TCapQuery query{static_cast<uint16_t>(count & 0xFFFF), names, values};
    return RunFrameExport(kGetCapRow, handle, &query, error);
}

int VYK_SendTransData(int* handle, char* eventtype, const char* body, int /*size*/, char** answer,
                      int* answerLength, int* error) {
    TTransData data{eventtype, body, answer, answerLength};
    return RunFrameExport(kSendTransDataRow, handle, &data, error);
}

}  // extern "C"
