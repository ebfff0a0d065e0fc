#include "app/ui/helpviewer.h"
