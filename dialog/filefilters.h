// The filters of the open and save dialogs by type: a description and a pattern each.
#pragma once
#include <cstddef>

struct FileFilter {
  const char* description;  // null: no filter of that type
  const char* pattern;
};

// The filter of the open (saving false) or save dialog; description null for an unknown type.
// The presets' entry names this filter's product and settings extension.
FileFilter fileDialogFilter(int type, bool saving);
// "description\0pattern\0\0" into out; false (out empty) when it does not fit or no filter.
bool writeFileFilter(const FileFilter& filter, char* out, size_t capacity);
// The pattern's text after "*." up to the first ';', or "" for "*" and "*.*"-like patterns.
// Written into out (capacity bytes).
void defaultExtension(const FileFilter& filter, char* out, size_t capacity);
// Whether the open dialog with this filter lists a file of that name (or path): one of the
// pattern's ';'-separated entries "*" or "*.*" (every name), or "*" followed by the name's end,
// ASCII case ignored as the system's dialog does.
bool fileFilterMatches(const FileFilter& filter, const char* name);
