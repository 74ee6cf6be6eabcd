// The settings every layer above the number library shares.
#include "interp/interp.h"

processSettings settings;
