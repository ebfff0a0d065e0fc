#include "app/ui/mainwindow.h"
