// The camera model's family: configuration file transfer. No paths yet.
#include "model_families.h"

namespace devsim {

const ModelFamily& ModelFamily_ConfigFile() {
    static const ModelFamily family{};
    return family;
}

}  // namespace devsim
