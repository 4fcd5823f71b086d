// Files of a source folder compiled into a test program (qm_embed_files in cmake/fuzz.cmake),
// so the program finds them on every build, under Wine too.
#pragma once
#include <cstddef>

struct EmbeddedFile {
  const char* name;
  const unsigned char* bytes;
  size_t size;
};

extern const EmbeddedFile kEmbeddedFiles[];
extern const size_t kEmbeddedFileCount;
