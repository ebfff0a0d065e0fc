#pragma once
// The position database's samples, points and windows' models, in three
// headers: the storage (positionstore.h), the sample-list windows' model with
// Go (samplewindow.h) and the Edit Position Sample form (sampleform.h).
// Including this header includes all three.

#include "positiondb/positionstore.h"
#include "positiondb/sampleform.h"
#include "positiondb/samplewindow.h"
