// Path and file-name helpers: joining, folder and name parts, extensions, sub-folders.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/filespec.h"
#include "files/filestream.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

// A one-character string holding the platform's separator, used to build the expected path when a
// folder has no separator of its own to reuse.
const std::string kSep(1, kPathSeparator);

// Zero-fills the spec and then copies the text in with strcpy, so the path must be shorter than
// the spec's path field.
FileSpec specOf(const std::string& path) {
  FileSpec spec{};
  std::strcpy(spec.path, path.c_str());
  return spec;
}

// The rows show how a separator is chosen: a folder's trailing separator is kept, otherwise the
// folder's last separator is repeated, otherwise the platform's is used. For length, the
// 253-character folder plus a separator plus five names makes 259 characters, which fills 260 with
// its terminator; six names need 261 and fail.
TEST(FileSpecPaths, JoinPath) {
  const std::string longFolder = "C:\\" + std::string(250, 'f');  // 253 characters
  struct Row {
    const char* name;
    std::string folder, file;
    int capacity;
    FileStatus status;
    std::string expected;
  } rows[] = {
      {"trailing backslash", "C:\\a\\", "b", 260, kFileOk, "C:\\a\\b"},
      {"no trailing separator: the folder's own", "C:\\a", "b", 260, kFileOk, "C:\\a\\b"},
      {"trailing forward slash", "C:/a/", "b", 260, kFileOk, "C:/a/b"},
      {"forward-slash folder", "/tmp/x", "b", 260, kFileOk, "/tmp/x/b"},
      {"mixed: the last separator wins", "C:\\a/b", "c", 260, kFileOk, "C:\\a/b/c"},
      {"no separator at all: the platform's", "dir", "b", 260, kFileOk, "dir" + kSep + "b"},
      {"empty folder", "", "b", 260, kFileOk, "b"},
      {"exactly 259 characters", longFolder, std::string(5, 'n'), 260, kFileOk,
       longFolder + "\\nnnnn"},
      {"one character too many", longFolder, std::string(6, 'n'), 260, kFileCannotOpen, ""},
      {"capacity above the field is the field", longFolder, std::string(6, 'n'), 400,
       kFileCannotOpen, ""},
      {"smaller capacity fits", "C:\\a", "bcd", 9, kFileOk, "C:\\a\\bcd"},
      {"smaller capacity overflows", "C:\\a", "bcd", 8, kFileCannotOpen, ""},
  };
  // Each row starts from "stale", so a failing row proves the output is emptied rather than left
  // as it was.
  for (const Row& row : rows) {
    FileSpec out = specOf("stale");
    EXPECT_EQ(joinPath(&out, row.folder.c_str(), row.file.c_str(), row.capacity), row.status)
        << row.name;
    EXPECT_EQ(std::string(out.path), row.expected) << row.name;
  }
}

// The folder argument may be the output's own path, so the join must tolerate its source and
// destination being the same buffer.
TEST(FileSpecPaths, JoinPathIntoItsOwnFolderAndWithMissingArguments) {
  FileSpec spec = specOf("C:\\a");
  EXPECT_EQ(joinPath(&spec, spec.path, "b"), kFileOk);
  EXPECT_STREQ(spec.path, "C:\\a\\b");

  FileSpec out = specOf("kept");
  EXPECT_NE(joinPath(&out, nullptr, "b"), kFileOk);
  EXPECT_NE(joinPath(&out, "C:\\", nullptr), kFileOk);
  EXPECT_STREQ(out.path, "kept");
}

// dotIndex is what stripExtension returns: -1 when no dot follows the last separator. In
// "/tmp/dir.v2/name.jpeg", "/tmp/" is 5 characters, "dir.v2/" brings it to 12 and "name" to 16,
// which is where the dot sits.
TEST(FileSpecPaths, ExtensionOfAndStripExtension) {
  struct Row {
    const char* text;
    const char* extension;
    int dotIndex;
    const char* stripped;
  } rows[] = {
      {"a.b.psd", ".psd", 3, "a.b"},
      {"x", "", -1, "x"},
      {"noext", "", -1, "noext"},
      {".", "", 0, ""},  // too short to have an extension, but it still has a dot to cut at
      {".q9s", ".q9s", 0, ""},
      {"C:\\dir.v2\\name", "", -1, "C:\\dir.v2\\name"},  // a dot in a folder is no extension
      {"/tmp/dir.v2/name.jpeg", ".jpeg", 16, "/tmp/dir.v2/name"},
  };
  for (const Row& row : rows) {
    // Starting from "stale" shows that extensionOf writes an empty string when there is no
    // extension.
    char extension[16] = "stale";
    extensionOf(extension, sizeof extension, row.text);
    EXPECT_STREQ(extension, row.extension) << row.text;
    char text[64];
    std::strcpy(text, row.text);
    EXPECT_EQ(stripExtension(text), row.dotIndex) << row.text;
    EXPECT_STREQ(text, row.stripped) << row.text;
  }
  // A 4-byte field holds three characters and a terminator, so ".jpeg" is cut to ".jp".
  char small[4];
  extensionOf(small, sizeof small, "a.jpeg");
  EXPECT_STREQ(small, ".jp");  // a text cut to its field, never written past it
}

// The folder part keeps its trailing separator. A bare file name gives "*" as its folder, and an
// empty path gives empty parts.
TEST(FileSpecPaths, FolderAndFileNameParts) {
  struct Row {
    const char* path;
    const char* folder;
    const char* name;
  } rows[] = {
      {"C:\\a\\b.txt", "C:\\a\\", "b.txt"},
      {"/tmp/q/r.q9s", "/tmp/q/", "r.q9s"},
      {"C:/a\\b", "C:/a\\", "b"},
      {"C:\\a\\", "C:\\a\\", ""},
      {"b.txt", "*", "b.txt"},
      {"", "", ""},
  };
  for (const Row& row : rows) {
    FileSpec source = specOf(row.path);
    FileSpec folder = specOf("stale");
    EXPECT_EQ(folderSpecOf(&source, &folder), kFileOk) << row.path;
    EXPECT_STREQ(folder.path, row.folder) << row.path;
    char name[kFileSpecPathCapacity] = "stale";
    fileNameOfSpec(&source, name, sizeof name);
    EXPECT_STREQ(name, row.name) << row.path;
    // The source and the output are the same spec here, so the folder must be taken out in place.
    EXPECT_EQ(folderSpecOf(&source, &source), kFileOk) << row.path;
    EXPECT_STREQ(source.path, row.folder) << row.path << " (in place)";
  }
  FileSpec spec = specOf("C:\\a\\b");
  EXPECT_EQ(folderSpecOf(nullptr, &spec), kFileMissingFolderArgument);
  EXPECT_EQ(folderSpecOf(&spec, nullptr), kFileMissingFolderArgument);
}

// The path becomes the first count characters, cut at any terminator among them. It may hold at
// most 259 characters; a count of 260 over 260 non-terminator characters fails, leaving the path
// empty.
TEST(FileSpecPaths, SetFileSpecPath) {
  const std::string longest(259, 'p');
  const std::string tooLong(260, 'p');
  struct Row {
    const char* name;
    std::string characters;
    int count;
    FileStatus status;
    std::string expected;
  } rows[] = {
      {"count includes the terminator", "C:\\a", 5, kFileOk, "C:\\a"},
      {"count shorter than the text", "abcdef", 3, kFileOk, "abc"},
      {"259 characters", longest, 260, kFileOk, longest},
      {"260 characters", tooLong, 261, kFileCannotOpen, ""},
      {"260 characters without a terminator", tooLong, 260, kFileCannotOpen, ""},
      {"nothing", "", 0, kFileOk, ""},
  };
  for (const Row& row : rows) {
    FileSpec spec = specOf("stale");
    EXPECT_EQ(setFileSpecPath(&spec, row.characters.c_str(), row.count), row.status) << row.name;
    EXPECT_EQ(std::string(spec.path), row.expected) << row.name;
  }
}

// "name" plus ".jpg" is 8 characters, which fits in 10 with the terminator. "namename" would need
// 13 bytes, so the call is refused and the text is left unchanged.
TEST(FileSpecPaths, AppendJpgExtension) {
  char text[10] = "name";
  EXPECT_TRUE(appendJpgExtension(text, sizeof text));
  EXPECT_STREQ(text, "name.jpg");
  char full[10] = "namename";
  EXPECT_FALSE(appendJpgExtension(full, sizeof full));
  EXPECT_STREQ(full, "namename");
}

// The expected path is the user state folder followed directly by the name; a null name gives the
// folder itself.
TEST(FileSpecPaths, TempFolderSpec) {
  char folder[kFileSpecPathCapacity];
  ASSERT_TRUE(userStateFolderPath(folder, sizeof folder));
  FileSpec spec = specOf("stale");
  EXPECT_EQ(tempFolderSpec(&spec, "Orvella undo 0"), kFileOk);
  EXPECT_EQ(std::string(spec.path), std::string(folder) + "Orvella undo 0");
  EXPECT_EQ(tempFolderSpec(&spec, nullptr), kFileOk);
  EXPECT_STREQ(spec.path, folder);
  EXPECT_EQ(tempFolderSpec(nullptr, "x"), kFileMissingSpec);
  // A name that cannot fit gives no path at all rather than a shortened one.
  EXPECT_EQ(tempFolderSpec(&spec, std::string(kFileSpecPathCapacity, 'n').c_str()),
            kFileCannotOpen);
  // A failed call empties the spec rather than keeping the earlier path.
  EXPECT_STREQ(spec.path, "");
}

TEST(FileSpecPaths, MakeSubfolderSpecCreatesTheFolder) {
  FileSpec temp;
  ASSERT_EQ(tempFolderSpec(&temp, nullptr), kFileOk);
  // The time stamp keeps the folder name apart from those left by other runs.
  std::string name = "qm-subfolder-" + std::to_string(systemFileTime());
  FileSpec folder;
  ASSERT_EQ(makeSubfolderSpec(&temp, name.c_str(), &folder), kFileOk);
  // The expected path ends with the parent's last character, so the new folder carries the same
  // trailing separator as its parent.
  std::string expected = std::string(temp.path) + name + temp.path[std::strlen(temp.path) - 1];
  EXPECT_EQ(std::string(folder.path), expected);
  // An existing folder is fine, and the out spec may be the parent.
  FileSpec again = temp;
  EXPECT_EQ(makeSubfolderSpec(&again, name.c_str(), &again), kFileOk);
  EXPECT_STREQ(again.path, folder.path);

  // The folder exists: a file can be written into it.
  FileSpec inside;
  ASSERT_EQ(joinPath(&inside, folder.path, "probe"), kFileOk);
  FileStream file;
  ASSERT_EQ(openFileSpec(&inside, &file, kFileForWriting, 0), kFileOk);
  EXPECT_EQ(writeByte(&file, 7), kFileOk);
  EXPECT_EQ(setFileEnd(&file), kFileOk);
  EXPECT_EQ(closeFileStream(&file), kFileOk);
  // The probe file is deleted first so the folder is empty when it is removed.
  EXPECT_TRUE(deleteFileAtPath(inside.path));
  EXPECT_TRUE(removeFolderAtPath(folder.path));

  // The name alone fills the whole path capacity, so appending it to any parent cannot fit; the
  // output is emptied.
  FileSpec out = specOf("stale");
  EXPECT_EQ(makeSubfolderSpec(&temp, std::string(kFileSpecPathCapacity, 'n').c_str(), &out),
            kFileCannotOpen);
  EXPECT_STREQ(out.path, "");
  // Each of the three arguments being null gives the same status.
  EXPECT_EQ(makeSubfolderSpec(nullptr, "x", &out), kFileMissingSubfolderArgument);
  EXPECT_EQ(makeSubfolderSpec(&temp, nullptr, &out), kFileMissingSubfolderArgument);
  EXPECT_EQ(makeSubfolderSpec(&temp, "x", nullptr), kFileMissingSubfolderArgument);
}

}  // namespace
