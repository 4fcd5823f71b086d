// The file dialogs' filters: each type's description and pattern, in the double-NUL form the
// system's dialogs read, and the default extension taken from the pattern.
#include <gtest/gtest.h>

#include <cstring>

#include "dialog/filefilters.h"

TEST(OrvellaFileFilters, DescriptionPatternAndDefaultExtension) {
  const struct {
    int type;
    bool saving;
    const char* description;
    const char* extension;
  } rows[] = {
      {1, false, "Orvella presets (*.q9s)", "q9s"},
      {1, true, "Orvella presets (*.q9s)", "q9s"},
      {2, true, "Photoshop files (*.psd)", "psd"},
      {5, false, "All files (*.*)", ""},
      {7, false, "All Image Files", "bmp"},
      {2, false, nullptr, ""},
      {9, true, nullptr, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    const FileFilter f = fileDialogFilter(row.type, row.saving);
    char text[256];
    EXPECT_EQ(writeFileFilter(f, text, sizeof text), row.description != nullptr);
    if (row.description) {
      EXPECT_STREQ(text, row.description);
      EXPECT_STREQ(text + std::strlen(text) + 1, f.pattern);
      EXPECT_EQ(text[std::strlen(text) + 1 + std::strlen(f.pattern) + 1], 0);
    }
    char extension[16];
    defaultExtension(f, extension, sizeof extension);
    EXPECT_STREQ(extension, row.extension);
  }
  char small[8] = "x";
  EXPECT_FALSE(writeFileFilter(fileDialogFilter(2, true), small, sizeof small));
  EXPECT_EQ(small[0], 0);
}

// What an open dialog lists under each filter, names and paths alike, case ignored.
TEST(OrvellaFileFilters, WhichNamesAFilterLists) {
  const struct {
    int type;
    const char* name;
    bool listed;
  } rows[] = {
      {1, "x q9q.q9s", true},     {1, "/presets/Y.Q9S", true}, {1, "x q9q.q5q", false},
      {1, "x.q9s.txt", false},    {1, "q9s", false},           {1, ".q9s", true},
      {5, "anything", true},      {5, "", true},               {7, "photo.JPG", true},
      {7, "photo.jpgx", false},   {2, "a.psd", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(fileFilterMatches(fileDialogFilter(row.type, false), row.name), row.listed);
  }
}
