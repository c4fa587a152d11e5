#pragma once
// The picture path of a snapshot address the camera hands out. The picture is fetched over the
// camera's own connection, so an address is taken only when it points at the camera itself: a
// path alone ("/snap/1.jpg"), or an http or https address whose host is the camera's dotted
// address (any port). Addresses naming another host, a host name, user information, or a path
// holding blanks or control characters are refused.
#include <cstdint>
#include <string>
#include <string_view>

namespace snapurl {

// The path of the picture at url (query included, fragment dropped) for the camera at cameraIp
// (host byte order). False when the address may not be fetched from the camera.
bool PicturePath(std::string_view url, uint32_t cameraIp, std::string* path);

}  // namespace snapurl
