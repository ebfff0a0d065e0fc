#include "app/gridcopy.h"
