#pragma once
// The tables of a family made at run time (rows per channel or per event), with the texts its
// rows point to kept beside them for as long as the tables live.
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "devsim/camera_model.h"

namespace devsim {

struct BuiltTables {
    std::deque<std::string> texts;  // the strings the rows point to
    std::vector<ModelSection> sections;
    std::vector<ModelPath> paths;

    // The text kept with the tables; the pointer stays valid while they live.
    const char* Keep(std::string text) { return texts.emplace_back(std::move(text)).c_str(); }
};

}  // namespace devsim
