#pragma once
// The families of the camera model: each returns its tables (see camera_model.h).
#include "devsim/camera_model.h"

namespace devsim {

#define DEVSIM_MODEL_FAMILY(name) const ModelFamily& ModelFamily_##name();
#include "model_families.inc"
#undef DEVSIM_MODEL_FAMILY

}  // namespace devsim
