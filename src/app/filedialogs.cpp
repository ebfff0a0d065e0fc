#include "app/filedialogs.h"
