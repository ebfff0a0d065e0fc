#include "app/positionrows.h"
