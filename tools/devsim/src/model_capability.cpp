// The camera model's family: capability query and pass-through data. No paths yet.
#include "model_families.h"

namespace devsim {

const ModelFamily& ModelFamily_Capability() {
    static const ModelFamily family{};
    return family;
}

}  // namespace devsim
