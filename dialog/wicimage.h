// Pictures of the module's resources (type "JPEG") decoded through Windows Imaging Component at
// the size of the control they fill. Handles travel as void* (HBITMAP, HMODULE) so that portable
// code may include this header; the functions exist on Windows builds only.
#pragma once
#include <cstdint>

// The operating system's version record; all fields 0 when it cannot be read.
struct OsVersion {
  uint32_t majorVersion;
  uint32_t minorVersion;
  uint32_t buildNumber;
  uint32_t platformId;
};

#if defined(_WIN32)
// A new bitmap (HBITMAP) of the resource's picture at width x height (its own size when the
// width is 0), or null when the resource is missing or cannot be decoded. The caller deletes it.
void* loadResourceBitmap(int32_t id, const char* typeName, void* module, int32_t width,
                         int32_t height);

// The version read through RtlGetVersion of "ntdll.dll", looked up by name.
OsVersion queryOsVersion();

// One decode: the bitmap that receives the pixels, the current bitmap source and the imaging
// factory (COM interface pointers), each null when absent. osMajorVersion chooses the shrinking
// path; loadResourceBitmap reads it with queryOsVersion.
struct WicImageLoader {
  void* bitmap;
  void* source;
  void* factory;
  uint32_t (*osMajorVersion)();
};

// Fills the loader's bitmap from a resource at the requested size (width 0: its own size);
// returns the COM result. The loader's factory must exist.
int32_t decodeResourceToDib(WicImageLoader* loader, int32_t id, const char* typeName,
                            void* module, int32_t width, int32_t height);
#endif
