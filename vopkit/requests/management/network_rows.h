#pragma once
// The frame rows of the network exports (ports, TCP/IP and the network services): a get is a
// bodiless GET with the one-shot send, a set POSTs the feature element in the plain form with
// the length send; both look up the login before the slots. Only the path, the slot class, the
// element, the record table and the hooks differ from export to export.
#include "core/frame.h"
#include "core/xmlrecord.h"

constexpr TFrameRow NetGetRow(const char* traceName, const char* path, int slotClass,
                              const char* root, const cgixml::XmlRecord* reply,
                              FrameParseFn parse = nullptr) {
    return {
        .traceName = traceName,
        .method = "GET",
        .path = path,
        .slotClass = slotClass,
        .send = FrameSend::kOneShot,
        .lookup = FrameLookup::kLoginFirst,
        .body = FrameBody::kNone,
        .feature = nullptr,
        .request = nullptr,
        .replyRoot = root,
        .reply = reply,
        .build = nullptr,
        .parse = parse,
        .needsRecord = true,
    };
}

constexpr TFrameRow NetSetRow(const char* traceName, const char* path, int slotClass,
                              const char* feature, const cgixml::XmlRecord* request,
                              FrameBuildFn build = nullptr) {
    return {
        .traceName = traceName,
        .method = "POST",
        .path = path,
        .slotClass = slotClass,
        .send = FrameSend::kLength,
        .lookup = FrameLookup::kLoginFirst,
        .body = FrameBody::kFeature,
        .feature = feature,
        .request = request,
        .replyRoot = nullptr,
        .reply = nullptr,
        .build = build,
        .parse = nullptr,
        .needsRecord = true,
    };
}
