#include "app/numberforms.h"
