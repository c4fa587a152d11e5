#pragma once
// A camera's audio encoders and decoders over HTTP/XML. Every export takes the handle by pointer
// and the caller's error variable last, returns 1 on success and 0 on failure with *error = 6
// (not logged in), 7 (no free buffer), 8 (request not built, a null record included), 9
// (exchange failed, or a reply that cannot be read) or the camera's status; 0 with *error
// untouched when the library is not started or the handle is unknown; 4 when the interface
// object cannot be made. Records are packed, texts zero-terminated. Usable from C and C++.
#include "vopkit/vykapi.h"
#include "vopkit/vykvideo.h"

#define VYK_AUDIO_TEXT_BYTES 17
#define VYK_AUDIO_ATTR_BYTES 64

#pragma pack(push, 1)
// The settings of one audio encoder (53 bytes).
typedef struct {
    uint8_t volume;
    uint8_t aec;  // echo cancellation
    char type[VYK_AUDIO_TEXT_BYTES];
    char inputmode[VYK_AUDIO_TEXT_BYTES];
    char samprate[VYK_AUDIO_TEXT_BYTES];
} TAudioEncInfo;

// What VYK_SetAudioEnc and VYK_SetAudioEncExt read (55 bytes).
typedef struct {
    uint8_t audiosource;
    uint8_t encoderid;
    uint8_t volume;
    uint8_t aec;
    char type[VYK_AUDIO_TEXT_BYTES];
    char inputmode[VYK_AUDIO_TEXT_BYTES];
    char samprate[VYK_AUDIO_TEXT_BYTES];
} TAudioEncParam;

// The settings of one audio decoder (84 bytes).
typedef struct {
    uint8_t volume;
    uint8_t mixerrec;                           // mixed into recordings
    uint8_t outputmodeflag;                     // the first attribute of audoutputmode holds "true"
    char outputmodeattr[VYK_AUDIO_ATTR_BYTES];  // the second attribute of audoutputmode
    char audoutputmode[VYK_AUDIO_TEXT_BYTES];
} TAudioDecInfo;

// What VYK_SetAudioDec reads (86 bytes); outputmodeflag and outputmodeattr are not sent.
typedef struct {
    uint8_t audiosource;
    uint8_t decoderid;
    uint8_t volume;
    uint8_t mixerrec;
    uint8_t outputmodeflag;
    char outputmodeattr[VYK_AUDIO_ATTR_BYTES];
    char audoutputmode[VYK_AUDIO_TEXT_BYTES];
} TAudioDecParam;
#pragma pack(pop)

#ifdef __cplusplus
#define VYK_AUDIO_ASSERT static_assert
#else
#define VYK_AUDIO_ASSERT _Static_assert
#endif
VYK_AUDIO_ASSERT(sizeof(TAudioEncInfo) == 53, "TAudioEncInfo is 53 bytes");
VYK_AUDIO_ASSERT(offsetof(TAudioEncInfo, type) == 2, "TAudioEncInfo.type at 2");
VYK_AUDIO_ASSERT(offsetof(TAudioEncInfo, samprate) == 36, "TAudioEncInfo.samprate at 36");
VYK_AUDIO_ASSERT(sizeof(TAudioEncParam) == 55, "TAudioEncParam is 55 bytes");
VYK_AUDIO_ASSERT(offsetof(TAudioEncParam, type) == 4, "TAudioEncParam.type at 4");
VYK_AUDIO_ASSERT(offsetof(TAudioEncParam, inputmode) == 21, "TAudioEncParam.inputmode at 21");
VYK_AUDIO_ASSERT(offsetof(TAudioEncParam, samprate) == 38, "TAudioEncParam.samprate at 38");
VYK_AUDIO_ASSERT(sizeof(TAudioDecInfo) == 84, "TAudioDecInfo is 84 bytes");
VYK_AUDIO_ASSERT(offsetof(TAudioDecInfo, outputmodeattr) == 3, "TAudioDecInfo.outputmodeattr at 3");
VYK_AUDIO_ASSERT(offsetof(TAudioDecInfo, audoutputmode) == 67, "TAudioDecInfo.audoutputmode at 67");
VYK_AUDIO_ASSERT(sizeof(TAudioDecParam) == 86, "TAudioDecParam is 86 bytes");
VYK_AUDIO_ASSERT(offsetof(TAudioDecParam, outputmodeattr) == 5,
                 "TAudioDecParam.outputmodeattr at 5");
VYK_AUDIO_ASSERT(offsetof(TAudioDecParam, audoutputmode) == 69,
                 "TAudioDecParam.audoutputmode at 69");
#undef VYK_AUDIO_ASSERT

#ifdef __cplusplus
extern "C" {
#endif

// Reads encoder encoderId of audio source audioSource (the low 8 bits of each) into *info, which
// is cleared first; texts are cut to 16 characters. The start tags of type and inputmode, rebuilt
// with their attributes, are appended to the text in capText, a buffer of VYK_CAPTEXT_BYTES
// bytes, as far as they fit; *capTextLen receives the length of the whole text and *infoLen 53.
// A reply without audioencinfo succeeds with *info cleared and the other outputs untouched. A
// null info fails with 8 before anything is sent; null outputs other than info are skipped.
VYK_API int VYK_GetAudioEnc(int* handle, int audioSource, int encoderId, TAudioEncInfo* info,
                            int32_t* infoLen, char* capText, int32_t* capTextLen, int32_t* error);

// Sends volume, type, echo cancellation, input mode and sample rate to encoder param->encoderid
// of audio source param->audiosource. reserved is not read.
VYK_API int VYK_SetAudioEnc(int* handle, const TAudioEncParam* param, int reserved, int32_t* error);

// Chooses the audio input: "LINE-IN" when param->inputmode contains "linein" (that case only),
// else "MIC-IN"; the other fields are not read. reserved is not read.
VYK_API int VYK_SetAudioEncExt(int* handle, const TAudioEncParam* param, int reserved,
                               int32_t* error);

// Reads decoder decoderId of audio source audioSource (the low 8 bits of each) into *info, which
// is cleared first; *infoLen receives 84. A null info fails with 8 before anything is sent.
VYK_API int VYK_GetAudioDec(int* handle, int audioSource, int decoderId, TAudioDecInfo* info,
                            int32_t* infoLen, int32_t* error);

// Sends volume, mixing into recordings and output mode to decoder param->decoderid of audio
// source param->audiosource. reserved is not read.
VYK_API int VYK_SetAudioDec(int* handle, const TAudioDecParam* param, int reserved, int32_t* error);

#ifdef __cplusplus
}
#endif
