#include "app/misc.h"
