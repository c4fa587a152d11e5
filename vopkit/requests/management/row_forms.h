#pragma once
// The common forms of a frame row for a family's table: a get by GET without a body, a get by
// POST of the login's document alone, and a set by POST of the feature element (in the plain or
// the own form). Hooks and other fields are set on the returned row where a request needs them.
#include "core/frame.h"
#include "core/xmlrecord.h"

// A get by GET without a body, reading the reply's element `root` with the table.
constexpr TFrameRow GetRow(const char* trace, const char* path, int slotClass, const char* root,
                           const cgixml::XmlRecord* reply) {
    return {.traceName = trace,
            .method = "GET",
            .path = path,
            .slotClass = slotClass,
            .send = FrameSend::kOneShot,
            .lookup = FrameLookup::kSlotsFirst,
            .body = FrameBody::kNone,
            .feature = nullptr,
            .request = nullptr,
            .replyRoot = root,
            .reply = reply,
            .build = nullptr,
            .parse = nullptr,
            .needsRecord = true};
}

// A get by POST of the login's document, sent whatever that document holds.
constexpr TFrameRow AskRow(const char* trace, const char* path, int slotClass, const char* root,
                           const cgixml::XmlRecord* reply) {
    TFrameRow row = GetRow(trace, path, slotClass, root, reply);
    row.method = "POST";
    row.body = FrameBody::kAuthAny;
    return row;
}

// A set by POST of the feature element (the plain form) holding the table's fields.
constexpr TFrameRow SetRow(const char* trace, const char* path, int slotClass, const char* feature,
                           const cgixml::XmlRecord* request) {
    TFrameRow row = GetRow(trace, path, slotClass, nullptr, nullptr);
    row.method = "POST";
    row.body = FrameBody::kFeature;
    row.feature = feature;
    row.request = request;
    return row;
}

// A set by POST of the feature element in the own form (xmlns = the login namespace first).
constexpr TFrameRow OwnSetRow(const char* trace, const char* path, int slotClass,
                              const char* feature, const cgixml::XmlRecord* request) {
    TFrameRow row = SetRow(trace, path, slotClass, feature, request);
    row.body = FrameBody::kOwnFeature;
    return row;
}
