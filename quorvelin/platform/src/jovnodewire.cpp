// The message header on the wire, its byte order and the receiver's rewriting of the node
// fields.
#include "src/jovnodewire.h"

#include <arpa/inet.h>

#include <cstring>

namespace {

// Converts the message header between its form in memory and its byte layout on the wire. The
// small helpers swap one value and move it with memcpy, so a wire field needs no alignment.
// JovWireEncode and JovWireDecode use them field by field, while MsgHton and MsgNtoh swap a header
// in place. On reception the post daemon decodes, checks the length, and then calls MsgIdChange.
void Put32(uint8_t* at, uint32_t hostValue) {
    const uint32_t v = htonl(hostValue);
    std::memcpy(at, &v, sizeof(v));
}

void Put16(uint8_t* at, uint16_t hostValue) {
    const uint16_t v = htons(hostValue);
    std::memcpy(at, &v, sizeof(v));
}

uint32_t Get32(const uint8_t* at) {
    uint32_t v = 0;
    std::memcpy(&v, at, sizeof(v));
    return ntohl(v);
}

uint16_t Get16(const uint8_t* at) {
    uint16_t v = 0;
    std::memcpy(&v, at, sizeof(v));
    return ntohs(v);
}

}  // namespace

void JovWireEncode(const CMessage& msg, TJovWireHead* wire) {
    std::memset(wire, 0, sizeof(*wire));
    Put32(wire->abySrcNode, msg.srcnode);
    Put32(wire->abyDstNode, msg.dstnode);
    Put32(wire->abyDstId, msg.dstid);
    Put32(wire->abySrcId, msg.srcid);
    Put16(wire->abyType, msg.type);
    Put16(wire->abyEvent, msg.event);
    Put16(wire->abyLength, msg.length);
    Put16(wire->abyOutLen, msg.outlen);
    // Copied byte for byte without a swap; JovWireDecode does the same, so the two must change
    // together.
    std::memcpy(wire->abyReserved, &msg.reserved, sizeof(msg.reserved));
    wire->byDstAliasLen = msg.dstaliaslen;
}

// Checks nothing: length can be anything up to 65535, and TakeMessages compares it with
// JOV_MAX_MSG_LEN before using it.
void JovWireDecode(const TJovWireHead& wire, CMessage* msg) {
    std::memset(msg, 0, sizeof(*msg));
    msg->srcnode = Get32(wire.abySrcNode);
    msg->dstnode = Get32(wire.abyDstNode);
    msg->dstid = Get32(wire.abyDstId);
    msg->srcid = Get32(wire.abySrcId);
    msg->type = Get16(wire.abyType);
    msg->event = Get16(wire.abyEvent);
    msg->length = Get16(wire.abyLength);
    msg->outlen = Get16(wire.abyOutLen);
    std::memcpy(&msg->reserved, wire.abyReserved, sizeof(msg->reserved));
    msg->dstaliaslen = wire.byDstAliasLen;
}

extern "C" {

// Swaps in place, so run it once per conversion. On a little-endian host length 300 (0x012C)
// becomes 11265 (0x2C01) and is unusable as a size until MsgNtoh.
void MsgHton(CMessage* msg) {
    if (msg == nullptr) {
        return;
    }
    msg->srcnode = htonl(msg->srcnode);
    msg->dstnode = htonl(msg->dstnode);
    msg->dstid = htonl(msg->dstid);
    msg->srcid = htonl(msg->srcid);
    msg->type = htons(msg->type);
    msg->event = htons(msg->event);
    msg->length = htons(msg->length);
    msg->outlen = htons(msg->outlen);
}

void MsgNtoh(CMessage* msg) {
    if (msg == nullptr) {
        return;
    }
    msg->srcnode = ntohl(msg->srcnode);
    msg->dstnode = ntohl(msg->dstnode);
    msg->dstid = ntohl(msg->dstid);
    msg->srcid = ntohl(msg->srcid);
    msg->type = ntohs(msg->type);
    msg->event = ntohs(msg->event);
    msg->length = ntohs(msg->length);
    msg->outlen = ntohs(msg->outlen);
}

// Replaces whatever node number the sender wrote with the id this side gave the connection.
void MsgIdChange(CMessage* msg, uint32_t node) {
    if (msg == nullptr) {
        return;
    }
    msg->srcnode = node;
    msg->dstnode = 0;
}

}  // extern "C"
