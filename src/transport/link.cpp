#include "transport/link.h"

// The signals of Link are generated from its header; nothing else lives here.
