// The camera model's family: users and SSH. No paths yet.
#include "model_families.h"

namespace devsim {

const ModelFamily& ModelFamily_Users() {
    static const ModelFamily family{};
    return family;
}

}  // namespace devsim
