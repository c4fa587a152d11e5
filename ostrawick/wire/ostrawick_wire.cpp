#include "ostrawick_wire.h"
