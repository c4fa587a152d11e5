#pragma once
// The common forms of a frame row for a family's table: a get by GET without a body, a get by
// POST of the login's document alone, and a set by POST of the feature element (in the plain or
// the own form); a get by GET into a call record; a set sent with its length; a get that posts a
// document the hook fills and reads the reply with its own parser; and the get and set whose
// path is made from the caller's record, the login looked up first. Hooks and other fields are
// set on the returned row where a request needs them.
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

// A get by GET whose caller passes more than the record (a capability text, a count, a number
// for the path): the frame's record is a call record, read and filled by the parse hook alone.
constexpr TFrameRow CallGetRow(const char* trace, const char* path, int slotClass, const char* root,
                               FrameParseFn parse) {
    TFrameRow row = GetRow(trace, path, slotClass, root, nullptr);
    row.parse = parse;
    row.clearBytes = 0;
    return row;
}

// A set by POST of the feature element holding the table's fields (or the hook's), sent with
// its length.
constexpr TFrameRow LengthSetRow(const char* trace, const char* path, int slotClass,
                                 const char* feature, const cgixml::XmlRecord* request,
                                 FrameBuildFn build = nullptr) {
    TFrameRow row = SetRow(trace, path, slotClass, feature, request);
    row.send = FrameSend::kLength;
    row.build = build;
    return row;
}

// A get by POST of the feature element that the hook fills, reading the reply's element `root`
// with the parser into a call record (whose bytes the frame does not clear).
constexpr TFrameRow PostedGetRow(const char* trace, const char* path, int slotClass,
                                 const char* feature, const char* root, FrameBuildFn build,
                                 FrameParseFn parse) {
    TFrameRow row = SetRow(trace, path, slotClass, feature, nullptr);
    row.replyRoot = root;
    row.build = build;
    row.parse = parse;
    row.clearBytes = 0;
    return row;
}

// A get by POST of the login's document printed unchanged.
constexpr TFrameRow AuthGetRow(const char* trace, const char* path, int slotClass, const char* root,
                               const cgixml::XmlRecord* reply) {
    TFrameRow row = GetRow(trace, path, slotClass, root, reply);
    row.method = "POST";
    row.body = FrameBody::kAuthOnly;
    return row;
}

// The row with the login looked up before the slots.
constexpr TFrameRow LoginFirst(TFrameRow row) {
    row.lookup = FrameLookup::kLoginFirst;
    return row;
}

// A get by POST of the login's document printed unchanged, its path made by makePath from the
// call record and its reply read by parse (the call record is cleared by the parser, not by the
// frame); the login looked up first unless the lookup says otherwise.
constexpr TFrameRow PathGetRow(const char* trace, int slotClass, const char* root,
                               FramePathFn makePath, FrameParseFn parse,
                               FrameLookup lookup = FrameLookup::kLoginFirst) {
    TFrameRow row = AuthGetRow(trace, nullptr, slotClass, root, nullptr);
    row.lookup = lookup;
    row.makePath = makePath;
    row.parse = parse;
    return row;
}

// A set by POST of the feature element holding the table's fields, its path made by makePath
// from the caller's record; the login looked up first unless the lookup says otherwise.
constexpr TFrameRow PathSetRow(const char* trace, int slotClass, const char* feature,
                               const cgixml::XmlRecord* request, FramePathFn makePath,
                               FrameBuildFn build = nullptr,
                               FrameLookup lookup = FrameLookup::kLoginFirst) {
    TFrameRow row = SetRow(trace, nullptr, slotClass, feature, request);
    row.lookup = lookup;
    row.makePath = makePath;
    row.build = build;
    return row;
}
