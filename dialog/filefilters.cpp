/*
 * Supplies the file-type filters of the open and save dialogs and works with them. A filter is a
 * description and a pattern, picked by type and by whether the dialog saves. It is laid out as the
 * double-null-terminated pair list the dialogs read. The first extension of a pattern serves as
 * the default extension, and file names are tested against each semicolon-separated entry.
 */
#include "dialog/filefilters.h"

#include <cstdio>
#include <cstring>

#include "filterconfig.h"
#include "host/strings.h"

namespace {

// "Orvella presets (*.q9s)" and "*.q9s".
const char* presetDescription() {
  // Static buffers, so the returned pointers stay valid after the call; each call rewrites them.
  static char text[96];
  std::snprintf(text, sizeof text, "%s presets (*%s)", kProductName, kSettingsExtension);
  return text;
}
const char* presetPattern() {
  static char text[32];
  std::snprintf(text, sizeof text, "*%s", kSettingsExtension);
  return text;
}

}  // namespace

FileFilter fileDialogFilter(int type, bool saving) {
  // Types 0 and 1 serve both directions, 2, 3, 4 and 6 only saving, 5 and 7 only opening. Anything
  // else gives a null pair.
  switch (type) {
    case 0: return {"Bitmap files (*.bmp)", "*.bmp"};
    case 1: return {presetDescription(), presetPattern()};
  }
  if (saving) {
    switch (type) {
      case 2: return {"Photoshop files (*.psd)", "*.psd"};
      case 3: return {"HTML files (*.html)", "*.html"};
      case 4: return {"LDraw files (*.ldr)", "*.ldr"};
      case 6: return {"Wavefront files (*.obj)", "*.obj"};
    }
  } else {
    switch (type) {
      case 5: return {"All files (*.*)", "*.*"};
      case 7: return {"All Image Files", "*.bmp;*.dib;*.wdp;*.mdp;*.hdp;*.gif;*.png;*.jpg;*.jpeg;*.tif;*.ico"};
    }
  }
  return {nullptr, nullptr};
}

bool writeFileFilter(const FileFilter& filter, char* out, size_t capacity) {
  if (!out || capacity < 2) return false;
  out[0] = out[1] = 0;
  if (!filter.description) return false;
  const size_t d = std::strlen(filter.description), p = std::strlen(filter.pattern);
  // The layout needs d + 1 + p + 1 + 1 bytes. Example: "A" and "*.a" take 7 bytes, "A\0*.a\0\0".
  if (d + p + 3 > capacity) return false;
  std::memcpy(out, filter.description, d + 1);
  std::memcpy(out + d + 1, filter.pattern, p + 1);
  out[d + p + 2] = 0;
  return true;
}

void defaultExtension(const FileFilter& filter, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  out[0] = 0;
  if (!filter.pattern || std::strncmp(filter.pattern, "*.", 2) != 0) return;
  const char* ext = filter.pattern + 2;
  size_t n = std::strcspn(ext, ";");
  // Only the first entry counts ("*.bmp;*.dib" gives "bmp"), and "*.*" gives no extension.
  if (n == 0 || (n == 1 && ext[0] == '*')) return;
  if (n >= capacity) n = capacity - 1;
  std::memcpy(out, ext, n);
  out[n] = 0;
}

bool fileFilterMatches(const FileFilter& filter, const char* name) {
  if (!filter.pattern || !name) return false;
  const size_t nameLength = std::strlen(name);
  for (const char* entry = filter.pattern; *entry;) {
    const size_t length = std::strcspn(entry, ";");
    if (length > 0 && entry[0] == '*') {
      const char* tail = entry + 1;
      const size_t tailLength = length - 1;
      // A lone "*" or "*.*" matches any name. Entries not starting with '*' never match.
      if (tailLength == 0 || (tailLength == 2 && std::strncmp(tail, ".*", 2) == 0)) return true;
      // The tail is handed to strMatchNoCase with the name and the offset where an ending of the
      // tail's length starts.
      if (tailLength <= nameLength &&
          strMatchNoCase(tail, name, static_cast<int>(tailLength), static_cast<int>(nameLength - tailLength)))
        return true;
    }
    entry += length;
    if (*entry == ';') ++entry;
  }
  return false;
}
