#include "app/ui/setupfilenamedialog.h"
