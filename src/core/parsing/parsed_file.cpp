#include "core/parsing/parsed_file.h"
