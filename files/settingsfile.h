// Settings files: saving and opening them around the filter's field hooks, the picture of a
// file, the preset name, and the roads of the Load and Save commands through the file dialogs.
#pragma once
#include <cstdint>

#include "files/filespec.h"

struct FileStream;
struct PyramidImage;

enum SettingsReadMode : int {
  kReadEverything = 0,  // the fields into the parameters and the picture into the thumbnail
  kReadPictureOnly = 1,
};

// The version word that opens every settings file, for the filters' readers. A file that ends
// before a whole word (0 to 3 bytes) or cannot be read has no version, and nothing of it can be
// placed: the failure is returned (kFileReadFailed for a short file), which the reader returns,
// after closing the file, with every value as it was.
FileStatus readSettingsVersion(FileStream* file, int32_t* version);

// Writes the current settings (with the picture when withThumbnail is set) as a replacement of
// the file. The first error: the open status, a failed write or the replacement; the old file
// is kept after any failure. kind: a chosen preset, or a file of the temporary state (FileKind).
FileStatus saveSettingsFile(const FileSpec* spec, bool withThumbnail, int kind = 0);
// Reads the file in the mode; pictureRead (may be null) tells whether it held a picture. The
// reader's status, or kFileCannotOpen when the file cannot be opened (nothing changes then).
FileStatus openSettingsFile(const FileSpec* spec, int mode, uint8_t* pictureRead, int kind = 0);
// Only the file's picture into a fresh side x side image (created here into the caller's
// record, which must be freed by the caller); false when the file has no picture.
bool loadSettingsThumbnail(const FileSpec* spec, PyramidImage* image, int32_t side, int kind = 0);
// The current preset name: at most 259 characters of the name.
void setPresetName(const char* name);

// The Load command: the presets open dialog; false when cancelled, else the defaults and then
// the chosen file. The dialog names the current preset after the chosen file.
bool loadSettingsWithDialog(void* window);
// The Save command: the presets save dialog proposing the preset name without its extension;
// kFileCancelled when cancelled, else the save's status.
FileStatus saveSettingsWithDialog(void* window);
// Asks for any file in a folder (the open dialog of the type); true with the chosen file's
// folder in folder (260 characters).
bool chooseSourceFolder(char* folder, int type);
