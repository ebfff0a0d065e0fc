#include "app/ui/gridwidgets.h"
