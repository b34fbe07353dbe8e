#include "core/graph/model.h"
// Shared graph vocabulary lives in model.h.
