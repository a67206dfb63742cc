// A service header that climbs out of its folder to the stripper's: the
// include path check must refuse it.
#pragma once

#include "../stripper/statements.h"
