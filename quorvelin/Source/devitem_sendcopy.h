#pragma once
// The copy of a device record that a command carries to the discovery library: the library
// takes the device's IPv6 address in the word form (word i holds group 2i in its upper and group
// 2i+1 in its lower 16 bits, host order) in the place of the record's address bytes. The
// record a window keeps stays in the byte form, so every send makes its copy afresh.
#include "devitem.h"

// The record with tIpv6.abyAddr holding the four words of its address.
TDevItem DevItemForSend(const TDevItem& item);
