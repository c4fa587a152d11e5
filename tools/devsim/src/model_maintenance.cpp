// The camera model's family: reboot, factory default and activation. No paths yet.
#include "model_families.h"

namespace devsim {

const ModelFamily& ModelFamily_Maintenance() {
    static const ModelFamily family{};
    return family;
}

}  // namespace devsim
