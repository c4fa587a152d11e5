#pragma once
// The channel-prefixed write record of an image feature record, as a caller of the image
// settings' set exports lays it out: the channel byte, then the feature record; and the path
// a request of an image feature goes to on a channel.
#include <cstdint>
#include <string>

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

// The request path of an image feature ("color", "imageenhance//wdr", ...) on a channel, with
// the doubled slashes the library writes.
inline std::string ImagePath(int channel, const std::string& feature) {
    return "//zuvapi//image//" + std::to_string(channel) + "//" + feature;
}
