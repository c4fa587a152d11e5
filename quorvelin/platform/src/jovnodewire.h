#pragma once
// The message header between memory and the wire.
#include <cstdint>

#include "jov/jovmsg.h"
#include "jov/jovnode.h"

// Writes the wire form of msg's header (network byte order, address fields 0).
void JovWireEncode(const CMessage& msg, TJovWireHead* wire);
// Reads a wire header into msg (host order); the address fields become null.
void JovWireDecode(const TJovWireHead& wire, CMessage* msg);
