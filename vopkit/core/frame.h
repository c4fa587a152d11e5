#pragma once
// The per-call frame of the camera exports, as one engine driven by rows. A row names what an
// export's request is made of (method, exact path bytes, slot class, send kind, whether the slot
// pair or the login's authentication text is looked up first, the body form, the feature element
// sent and the record table written into it, the root element read and the record table read
// from it, and hooks for what no table expresses); RunFrame carries out the call: find the
// handle's device and its login, take the slot pair, build the request into the send slot,
// exchange it over a fresh connection, judge the reply's status, fill the caller's record and
// give everything back. A new export is a row (and, for a new record, a table: xmlrecord.h).
//
// The pieces the runner is made of (the slot pair, the exchange, composing head and body) are the
// login-free transport of frametransport.h, so that calls the rows do not describe (the login)
// are put together from the same parts. A call of several exchanges on one slot pair (a chunked
// transfer) opens a FrameCall and runs one row per exchange with RunFrameStep.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/cgixml.h"
#include "core/frametransport.h"
#include "core/textpool.h"
#include "core/xmlrecord.h"

// Which is looked up first: the login's authentication text (then a missing text is 6 even when
// no slot is free) or the slot pair (then a missing slot is 7 even for a device never logged in).
enum class FrameLookup { kLoginFirst, kSlotsFirst };

// The request body.
enum class FrameBody {
    kNone,        // head only (GET without a body)
    kAuthOnly,    // the login's authentication document, printed unchanged
    kFeature,     // that document plus the feature element of AddNode_First
                  // (" version"="1.0", then xmlns = the feature namespace)
    kOwnFeature,  // that document plus the feature element with xmlns = the login namespace,
                  // then version="1.0"
    kBare,        // that document plus the feature element without attributes
    kAuthAny,     // the login's document printed again whatever it holds: after a failed login
                  // (a text without elements) the request goes out without a body
    kNewRoot,     // a new document: "contentroot" holding the feature element, neither with
                  // attributes (calls without a login, RunFrameTo)
};

// Writes what the row's request table does not into the request document (the feature element is
// null for the body forms without one). Texts handed to the document by reference are allocated
// from the pool, which outlives the printing. False: the request cannot be built.
using FrameBuildFn = bool (*)(cgixml::XmlDocument& doc, cgixml::XmlNode* feature,
                              const void* record, TTempStrPool& pool);

// Reads what the row's reply table does not from the reply into the caller's record: root is the
// reply body's top-level element named in the row, null when the body lacks it (the parser then
// leaves the record as its clearing left it).
using FrameParseFn = void (*)(const cgixml::XmlNode* root, void* record);

// The clearing of TFrameRow::clearBytes that covers the reply table's whole record.
inline constexpr size_t kClearReplyRecord = SIZE_MAX;

// Writes a request path that depends on the record into out (outSize bytes, a scratch slot of the
// row's class, the terminating zero included). False: the path cannot be built or does not fit.
using FramePathFn = bool (*)(const void* record, char* out, size_t outSize);

struct TFrameRow {
    const char* traceName;  // words naming the feature in traces, e.g. "Get Cgi Version"
    const char* method;     // "GET" or "POST"
    const char* path;       // the path, byte for byte
    int slotClass;          // 1, 2 or 3
    FrameSend send;
    FrameLookup lookup;
    FrameBody body;
    const char* feature;  // feature element sent (body forms that have one)
    // The record's fields written under the feature element; may be null.
    const cgixml::XmlRecord* request;
    const char* replyRoot;  // top-level element of the reply that is read
    // The record's fields read from replyRoot once the reply's status is 1; the record's first
    // reply->size bytes (or clearBytes) are cleared before. May be null.
    const cgixml::XmlRecord* reply;
    FrameBuildFn build;  // after the request table; may be null
    FrameParseFn parse;  // after the reply table; may be null
    bool needsRecord;    // a null record fails the build (8); set it for a row with a table
    // Bytes at the record's start cleared before a reply is read, in place of the reply
    // table's whole record (kClearReplyRecord).
    size_t clearBytes = kClearReplyRecord;

    // When set, the path is built by it into one more send slot of the row's class, taken for
    // the build only (none free: 8), instead of taken from `path`.
    FramePathFn makePath = nullptr;
};

// The start of a call, held until it ends: the handle's device, its login's authentication text
// and the slot pair, looked up in the given order.
class FrameCall {
public:
    // On failure ok() is false and *error holds 6 or 7 (nothing is written when the library is
    // not started or the handle is unknown).
    FrameCall(FrameLookup lookup, int slotClass, const int* handle, int* error);
    FrameCall(const FrameCall&) = delete;
    FrameCall& operator=(const FrameCall&) = delete;

    bool ok() const { return m_ok; }
    uint32_t ip() const { return m_ip; }
    uint16_t port() const { return m_port; }
    const std::string& auth() const { return m_auth; }
    const FrameSlots& slots() const { return *m_slots; }

private:
    bool m_ok = false;
    uint32_t m_ip = 0;
    uint16_t m_port = 0;
    std::string m_auth;
    std::optional<FrameSlots> m_slots;
};

// Runs one exchange of the row within an open call (its slot class and lookup are the call's):
// builds the request, exchanges it, judges the status and fills the record. Results as RunFrame.
int RunFrameStep(const TFrameRow& row, const FrameCall& call, void* record, int* error);

// Runs one call of the row for the handle (read through the pointer) with the caller's record.
// Result 1 on success; otherwise 0, with *error = 6 (no login), 7 (no slot), 8 (cannot be built,
// null record, or does not fit the slot), 9 (exchange failed, reply too large for the slot, or a
// successful reply whose body is not well-formed) or the device's status. *error is written only
// on failure, and not at all when the library is not started or the handle is unknown.
int RunFrame(const TFrameRow& row, int* handle, void* record, int* error);

// An export's whole call: 4 when the interface object cannot be made, else RunFrame. A set
// export passes its caller's record as it is; rows without a reply never write to it.
int RunFrameExport(const TFrameRow& row, int* handle, void* record, int* error);
int RunFrameExport(const TFrameRow& row, int* handle, const void* record, int* error);

// Runs one call of the row without a handle and without a login, to the device at ip and port:
// the slot pair is taken (7 when there is none, also before the pools are allocated), the
// request built (only the body forms kNone and kNewRoot: others fail with 8), exchanged and
// judged as RunFrame does. The handle table and the logins are not touched.
int RunFrameTo(const TFrameRow& row, uint32_t ip, uint16_t port, void* record, int* error);
