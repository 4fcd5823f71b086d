// The host's Handle and Buffer suites with their bookkeeping and fault injection.
#pragma once
#include "qhost/host.h"

namespace qhost {

void installSuites(Host& host);
void releaseSuite(Suite& suite);
int32_t locksHeld(const Suite& suite);
int32_t liveObjects(const Suite& suite);
const MemoryCell* findCell(const Suite& suite, const void* key);

}  // namespace qhost
