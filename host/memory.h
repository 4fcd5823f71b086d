// The framework's allocators; every block travels with a BufferId that tells
// its free routine where it came from.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/blocks.h"

void* allocMemory(size_t bytes);
void freeMemory(void** pointer);
template <typename T>
inline void freeMemoryOf(T** pointer) {
  void* p = *pointer;
  freeMemory(&p);
  *pointer = nullptr;
}

void* allocHeapBuffer(size_t bytes, BufferId* id, BufferProcs* procs);
void freeHeapBuffer(void** pointer, BufferId* id, BufferProcs* procs);

// The host's Buffer suite when it offers one, else zero-filled global memory.
void* allocHostBuffer(int32_t bytes, BufferId* id);
void freeHostBuffer(void** pointer, BufferId* id);
