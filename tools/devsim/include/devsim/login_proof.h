#pragma once
// The camera's side of the login: the proof a client must send for an authentication id.
#include <string>
#include <string_view>

namespace devsim {

// MD5 of the bytes as 32 lowercase hexadecimal digits.
std::string Md5Hex(std::string_view data);

// Standard Base64 with "=" padding.
std::string Base64Encode(std::string_view data);

// Base64 of the hexadecimal MD5 of "user,password,id": 44 characters.
std::string LoginProof(std::string_view user, std::string_view password, std::string_view id);

}  // namespace devsim
