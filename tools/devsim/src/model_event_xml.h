#pragma once
// What the event families of the camera model share: a request's feature element as entries,
// the check of a set's exact children and of its truth values and numbers, and the linkage
// block of an event with its a1 items.
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devsim/camera_model.h"

namespace devsim {

// The status a camera answers for an alarm number, exception type or event it does not have.
inline constexpr uint32_t kNoSuchItemStatus = 5;

// The attributes ("@name") and leaf elements below an element (its own attributes left out) as
// entries, in document order; elements named in `items` are numbered ("a1#1", "a1#2", ...). A
// leaf's attributes come before its text; a leaf with attributes and no text but blanks (a list
// that came without items) gives its attributes only. "size" and "select" attributes are counts.
ModelEntries FlattenXml(const ModelXml* element, std::span<const std::string_view> items);

// The entries' paths with the expected paths, in order; truth values (entries whose last name is
// in `flags`) "true" or "false"; numbers (last name in `numbers`) decimal. The problem, empty
// when none.
std::string CheckEntries(const ModelEntries& got, const std::vector<std::string>& expected,
                         std::span<const std::string_view> flags,
                         std::span<const std::string_view> numbers);

// The names every event set checks as truth values and as numbers.
inline constexpr std::string_view kEventFlags[] = {"enabled",  "enable", "uploadcenter", "showosd",
                                                   "audioout", "rec",    "snap",         "smtp"};
inline constexpr std::string_view kEventNumbers[] = {"alarmnum", "preset", "index", "@size",
                                                     "@index"};

// The paths of otherlinkmode's a1 list with n items.
void AppendA1Paths(std::vector<std::string>& paths, size_t n);
// The linkage defaults of an event: linkmodes with the given flags (each "false"), then
// otherlinkmode's a1 list with one item.
void AppendLinkDefaults(ModelEntries& entries, std::initializer_list<const char*> flags);
// The number of a1 items a set carries (its size attribute), or -1 when it is no number.
long A1Count(const ModelEntries& request);

// Merges a set's entries into a section: the section's list items under `listPrefix` (e.g.
// "otherlinkmode/a1list/a1#") are replaced by the request's, every other entry of the request
// set (a new one appended with the kind of its name), entries named in `skip` left out.
void MergeEntries(ModelEntries& section, const ModelEntries& request,
                  std::initializer_list<std::string_view> listPrefixes,
                  std::initializer_list<std::string_view> skip);

}  // namespace devsim
