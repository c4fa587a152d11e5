// The camera model's family: time requests. No paths yet.
#include "model_families.h"

namespace devsim {

const ModelFamily& ModelFamily_Time() {
    static const ModelFamily family{};
    return family;
}

}  // namespace devsim
