#pragma once
// The configuration model of one simulated camera: sections of settings with their defaults,
// the request paths that read and write them, the checks every such request passes, and fault
// knobs per path. Each family of requests brings its sections and paths as tables in a file of
// its own (src/model_<family>.cpp, listed in src/model_families.inc).
//
// A section holds what one feature element carries: an ordered list of entries, each an element
// path under the feature element with its text. Segments of a path are separated by "/"; a
// segment "name#N" is the N-th (from 1) of repeated elements `name`; a last segment "@name" is
// an attribute of the element before it. Examples: "devicename", "daylighttimestart/month",
// "autoadaptinfo/index#2/nr", "list/@size".
//
// A get answers its section under the reply element; a set merges the children its path accepts
// into the section. Every request is checked first: the method and the path's exact bytes, a
// Host header, for a request without a body no body; for one with a body a Content-Length, the
// login document (contentroot holding authenticationinfo with a proof the camera accepts), the
// feature element with the attributes of its form, no unknown child, every required child, and
// numbers and truth values that are well formed. A request that fails is answered
// "400 Bad Request" with kMalformedStatus and leaves the model as it was.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rapidxml/rapidxml.hpp"

namespace devsim {

// The statuscode of a refused login, or of a request whose login document the camera does not
// accept (as the cameras do: the client library reports it as refused credentials).
inline constexpr uint32_t kLoginRefusedStatus = 204;
// The statuscode of a request the camera finds malformed.
inline constexpr uint32_t kMalformedStatus = 4;

// Namespaces of the feature element's two forms.
inline constexpr char kFeatureNamespace[] = "http://www.vopkit.org/ver10/XMLSchema";
inline constexpr char kLoginNamespace[] = "http://www.vopkit.org/security/ver10/XMLSchema";

using ModelXml = rapidxml::xml_node<>;

// What an entry's text is; decides the checks of a set and which fault knobs touch it.
enum class ModelKind : uint8_t {
    kText,    // any text
    kNumber,  // decimal digits
    kBool,    // "true" or "false"
    kCount,   // decimal digits counting the items of a list
};

// A section's entry as its defaults table gives it.
struct ModelField {
    const char* path;
    const char* value;
    ModelKind kind = ModelKind::kText;
};

// A section: the feature element it stands for and its entries with their defaults.
struct ModelSection {
    const char* element;
    std::span<const ModelField> fields;
};

// What a request carries after its head.
enum class ModelBody : uint8_t {
    kNone,        // nothing
    kAuthOnly,    // the login document alone
    kFeature,     // the login document and the feature element with version="1.0" and then
                  // xmlns = kFeatureNamespace
    kOwnFeature,  // ... with xmlns = kLoginNamespace and then version="1.0"
    kBare,        // ... without attributes
    kNewRoot,     // no login: contentroot holding the feature element alone, without attributes
};

// A child (an entry path) a set accepts; optional ones may be left out.
struct ModelAccept {
    const char* path;
    bool optional = false;
};
constexpr ModelAccept Need(const char* path) {
    return {path, false};
}
constexpr ModelAccept May(const char* path) {
    return {path, true};
}

// One entry of the model.
struct ModelEntry {
    std::string path;
    std::string value;
    ModelKind kind = ModelKind::kText;
};
using ModelEntries = std::vector<ModelEntry>;
// The model's state: entries by section element.
using ModelSections = std::map<std::string, ModelEntries, std::less<>>;

// The entry of that path, or null.
ModelEntry* FindEntry(ModelEntries& entries, std::string_view path);
const ModelEntry* FindEntry(const ModelEntries& entries, std::string_view path);
// The entry's text, empty when there is none.
std::string EntryText(const ModelEntries& entries, std::string_view path);
// Sets the entry's text, appending the entry (with that kind) when there is none.
void SetEntry(ModelEntries& entries, std::string_view path, std::string value,
              ModelKind kind = ModelKind::kText);
// Removes the entry of that path (nothing when there is none).
void EraseEntry(ModelEntries& entries, std::string_view path);
// The element at the entry path below parent ("a/b#2/c"), or null.
const ModelXml* FindXml(const ModelXml* parent, std::string_view path);

// What a hook sees of a request.
struct ModelRequest {
    std::string_view method;
    std::string_view target;  // the request line's target, byte for byte (query included)
    std::string_view head;    // request line and headers
    std::string_view body;    // after the empty line
    const ModelXml* root;     // the body's contentroot, null for a request without a body
    const ModelXml* feature;  // the feature element, null for the body forms without one
};

// The answer of a path: status 1 with the reply element (none: the status body), or another
// status, answered "400 Bad Request" with that statuscode.
struct ModelAnswer {
    uint32_t status = 1;
    std::string root;
    ModelEntries entries;
};

// Hooks for what the tables do not express. A set hook runs after the accepted children were
// merged into a copy of the section, and may change the copy further; false: the request is
// malformed and the copy is dropped. A get hook changes the entries of a reply before the faults
// are applied. A custom hook answers the request on its own (the default checks of head and
// body have passed); its answer kMalformedStatus counts as a malformed request.
using ModelSetHook = bool (*)(ModelEntries& section, const ModelRequest& request);
using ModelGetHook = void (*)(ModelEntries& reply);
using ModelCustomHook = ModelAnswer (*)(ModelSections& sections, const ModelRequest& request);

// One request path of the camera.
struct ModelPath {
    const char* method;   // "GET" or "POST"
    const char* path;     // the target's exact bytes before any "?"
    ModelBody body;       // what the request carries
    const char* feature;  // the feature element under contentroot (body forms with one)
    const char* section;  // the section read or written (null: none)
    // A set: the children of the feature element merged into the section. Empty: the path reads.
    std::span<const ModelAccept> accepts;
    const char* replyRoot;  // a get: the reply's element (null: the status body)
    ModelSetHook set = nullptr;
    ModelGetHook get = nullptr;
    ModelCustomHook custom = nullptr;
};

// A family's tables.
struct ModelFamily {
    std::span<const ModelSection> sections;
    std::span<const ModelPath> paths;
};

// Fault knobs of one path (all methods on it), applied to requests that arrive after they are
// set.
struct ModelFaults {
    uint32_t errorStatus = 0;   // > 0: answered "400 Bad Request" with this statuscode
    std::string omitElement{};  // elements of this name left out of a reply (the reply element
                                // too: the status body is answered instead)
    size_t longTexts = 0;       // > 0: every text entry of a reply this many characters long
    size_t itemCount = 0;       // > 0: every list of a reply this many items long (the last item
                                // repeated) and every count saying so
    std::string numberText{};   // not empty: every number and count of a reply this text
    bool truncated = false;     // the reply body cut after half its bytes
};

// The reply of a handled request.
struct ModelReply {
    std::string status;  // "200 OK" or "400 Bad Request"
    std::string body;
};

class CameraModel {
public:
    // The sections and paths of every family, at their defaults.
    CameraModel();
    // Those of the given families only.
    explicit CameraModel(std::span<const ModelFamily* const> families);
    CameraModel(const CameraModel&) = delete;
    CameraModel& operator=(const CameraModel&) = delete;

    // Answers a request for one of the model's paths; nothing for other paths. proofAccepted
    // tells whether a login document's authenticationinfo is the camera's.
    std::optional<ModelReply> Answer(std::string_view head, std::string_view body,
                                     const std::function<bool(std::string_view)>& proofAccepted);

    // Every section back to its defaults; faults and counters cleared.
    void Reset();
    // An entry's text (empty when missing) and setting it (the entry appended when missing).
    std::string Value(std::string_view section, std::string_view path) const;
    void SetValue(std::string_view section, std::string_view path, std::string value);
    // Removes an entry: the camera answers without it.
    void EraseValue(std::string_view section, std::string_view path);
    // A copy of a section's entries (empty when unknown), and replacing them.
    ModelEntries Section(std::string_view section) const;
    void SetSection(std::string_view section, ModelEntries entries);

    // Faults of a path, named with or without doubled slashes.
    void SetFaults(std::string_view path, ModelFaults faults);
    void ClearFaults();

    // Requests found malformed, and the reason for the last one.
    size_t Rejected() const;
    std::string LastProblem() const;

private:
    const ModelPath* Route(std::string_view method, std::string_view path, const ModelXml* root,
                           std::string* problem) const;
    ModelReply Reject(std::string problem);
    ModelReply Render(const ModelAnswer& answer, const ModelFaults& faults) const;

    std::multimap<std::string, const ModelPath*, std::less<>> m_paths;  // by folded path
    ModelSections m_defaults;

    mutable std::mutex m_mutex;  // guards the fields below
    ModelSections m_sections;
    std::map<std::string, ModelFaults, std::less<>> m_faults;
    size_t m_rejected = 0;
    std::string m_lastProblem;
};

}  // namespace devsim
