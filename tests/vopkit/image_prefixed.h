#pragma once
// The channel-prefixed write record of an image feature record, as a caller of the image
// settings' set exports lays it out: the channel byte, then the feature record.
#include <cstdint>

#include "vopkit/vykimage.h"

#pragma pack(push, 1)
template <typename T>
struct Prefixed {
    uint8_t channel;
    T info;
};
#pragma pack(pop)
static_assert(sizeof(Prefixed<TImageColorInfo>) == 5 &&
              offsetof(Prefixed<TImageLaserInfo>, info) == 1);
