#pragma once
// How the simulated camera takes an event set: the event element of the request is turned into
// entries ("linkmodes/rec", "areas/area#2/pointlist/point#3/x", "areas/@size"), each checked
// against the shape of the event's defaults (a known element, numbers and truth values well
// formed), and merged into the event's section. What the element carries replaces what the
// section held under it, except the camera's own values that are never sent (capability
// attributes, the PTZ link under otherlinkmode); lists (a1 targets, points, areas) shrink and
// grow with the request.
#include <optional>
#include <string>
#include <string_view>

#include "devsim/camera_model.h"

namespace devsim {

// The entries of an element's subtree, paths relative to it. Repeated items (line, area, point,
// a1) are numbered "name#N".
ModelEntries FlattenElement(const ModelXml* element);

// Merges the request's entries into the section (the defaults give the shapes and kinds). With
// itemPrefix set ("areas/area#3/"), the entries replace that item only. The problem, empty when
// none (then the section is left as it was).
std::string MergeEvent(ModelEntries& section, const ModelEntries& defaults,
                       const ModelEntries& request, std::string_view itemPrefix = {});

}  // namespace devsim
