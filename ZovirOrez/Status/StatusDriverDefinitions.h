// The status driver's operations, one header per group. A host type instantiates the driver once, in one
// source file that includes this header (`template class StatusDriver<…>;`), and declares that instantiation
// `extern template` beside its class: every other file then compiles against the declarations alone instead
// of instantiating and compiling the whole driver again.
#pragma once

#include "ZovirOrez/Status/StatusDriver.h"

#include "ZovirOrez/Status/StatusDriverWrites.h"

#include "ZovirOrez/Status/StatusDriverDrains.h"

#include "ZovirOrez/Status/StatusDriverPeerDisconnect.h"

#include "ZovirOrez/Status/StatusDriverRemoval.h"

#include "ZovirOrez/Status/StatusDriverCardActions.h"

#include "ZovirOrez/Status/StatusDriverFailureSniff.h"

#include "ZovirOrez/Status/StatusDriverEventDoor.h"

#include "ZovirOrez/Status/StatusDriverPromptDoors.h"

#include "ZovirOrez/Status/StatusDriverAnswers.h"

#include "ZovirOrez/Status/StatusDriverToolUseCache.h"
