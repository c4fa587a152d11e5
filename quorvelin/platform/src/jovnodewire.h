#pragma once
// The message header between memory and the wire.
#include <cstdint>

#include "jov/jovmsg.h"
#include "jov/jovnode.h"

// Writes the wire form of msg's header (network byte order, address fields 0).
void JovWireEncode(const CMessage& msg, TJovWireHead* wire);
// Reads a wire header into msg (host order); the address fields become null.
void JovWireDecode(const TJovWireHead& wire, CMessage* msg);

// Whether the content of a compressed message (event JOV_COMPRESS_MSG) carries its whole
// prefix and an original length within the message limit.
bool JovZipPrefixValid(const uint8_t* content, uint32_t length);
