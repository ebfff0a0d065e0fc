#include "app/ui/aboutdialog.h"
