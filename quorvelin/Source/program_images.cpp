// Registers the program's compiled-in images.
#include "program_images.h"

#include <QtCore/qglobal.h>

#include <mutex>

void InitProgramImages() {
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(quorvelin); });
}
