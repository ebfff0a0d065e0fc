#include "app/ui/qtoperator.h"
