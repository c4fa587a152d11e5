#pragma once
// The frame rows of the network exports (ports, TCP/IP and the network services) and of the
// storage, record schedule and snapshot exports, which follow their conventions: the common
// get and set forms, with the login looked up before the slots and the sets sent with the
// length send. Only the path, the slot class, the element, the record table and the hooks
// differ from export to export.
#include <cstddef>

#include "requests/management/row_forms.h"

constexpr TFrameRow NetGetRow(const char* traceName, const char* path, int slotClass,
                              const char* root, const cgixml::XmlRecord* reply,
                              FrameParseFn parse = nullptr, size_t clearBytes = kClearReplyRecord) {
    TFrameRow row = GetRow(traceName, path, slotClass, root, reply);
    row.lookup = FrameLookup::kLoginFirst;
    row.parse = parse;
    row.clearBytes = clearBytes;
    return row;
}

constexpr TFrameRow NetSetRow(const char* traceName, const char* path, int slotClass,
                              const char* feature, const cgixml::XmlRecord* request,
                              FrameBuildFn build = nullptr) {
    return LoginFirst(LengthSetRow(traceName, path, slotClass, feature, request, build));
}
