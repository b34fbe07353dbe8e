// Header-only for now; keeps the module a regular library target.
#include "core/support/result.h"
