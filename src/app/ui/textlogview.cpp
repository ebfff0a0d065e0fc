#include "app/ui/textlogview.h"
