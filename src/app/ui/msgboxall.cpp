#include "app/ui/msgboxall.h"
