// Image operations run as scheduler jobs.
#include "host/scheduler.h"

bool isImageOpKind(int32_t) { return false; }
bool runImageOpJob(RenderJob*, int32_t) { return false; }
