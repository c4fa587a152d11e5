#pragma once
// The two row forms of the event and alarm families beside the common ones: a set sent with its
// length, and a get that posts a small document naming what it asks for and reads the reply
// with its own parser into a call record (whose bytes the frame does not clear).
#include "core/frame.h"
#include "core/xmlrecord.h"
#include "requests/management/row_forms.h"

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
// with the parser.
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
