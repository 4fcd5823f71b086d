// HTML pages of pictures with their names: the page written cell by cell beside its
// "web_images" folder, and the escaping of names for the page's text and its picture addresses.
#pragma once
#include <cstdint>

#include "files/filespec.h"
#include "files/filestream.h"

enum HtmlPageKind : int32_t { kHtmlPresetsPage = 0, kHtmlMemoryDotsPage = 3 };

constexpr int32_t kHtmlMaxColumns = 10;

// One page while it is written.
struct HtmlPageWriter {
  int32_t column;   // 1-based column of the next cell
  int32_t row;      // 1-based row
  int32_t columns;  // cells per row
  FileSpec webImages;     // the picture folder with a trailing separator; empty when it does not fit
  FileSpec sourceFolder;  // the folder whose presets are shown; empty for other pages
  FileStream file;
  int32_t kind;
  int32_t fontSize;
};

// Makes the "web_images" folder beside the page, opens the page for writing (it replaces the old
// page only when closed after a complete write) and writes the head. The open status when the
// page cannot be opened. sourceFolder may be null.
FileStatus openHtmlPage(const FileSpec* page, const FileSpec* sourceFolder, HtmlPageWriter* w,
                        int32_t kind, int32_t columns);
// The same over an already opened file (tests write pages into memory this way).
void openHtmlPageOnFile(HtmlPageWriter* w, const FileSpec* sourceFolder, int32_t kind, int32_t columns);
// Sets the counters, the kind and the font size, and writes the head of the page.
void writeHtmlHeader(HtmlPageWriter* w, int32_t kind, int32_t columns);
// Starts a row when the next cell is the first of one.
void beginHtmlRowIfNeeded(HtmlPageWriter* w);
// One picture cell: the picture web_images/<pictureName>.jpg of width x height with the caption
// in UTF-8 (a file's name through fileNameAsUtf8; a byte outside a well-formed sequence is read
// as Windows-1252).
void writeImageCell(const char* pictureName, const char* caption, HtmlPageWriter* w, int32_t width,
                    int32_t height);
// A cell without a picture: the caption (UTF-8, as above) under a short message saying why it
// has none.
void writeMessageCell(const char* caption, const char* message, HtmlPageWriter* w);
// Moves to the next column, closing the row with its spacer row when it is full.
void advanceHtmlColumn(HtmlPageWriter* w);
// Fills the last row with empty cells, writes the end of the page, ends and closes the file.
// kFileWriteFailed when any write failed (the old page, if any, is kept then).
FileStatus closeHtmlPage(HtmlPageWriter* w);
// One character of text, HTML-escaped.
void writeHtmlChar(uint8_t c, HtmlPageWriter* w);
// Letters and digits as they are, every other byte as "%xx". out receives at most capacity - 1
// characters; false when the text did not fit.
bool urlEscape(const char* text, char* out, size_t capacity);

// The file of a picture in web_images: <name>.jpg. False (out empty) when it does not fit or
// the folder is unknown; the cell is then shown without its picture file.
bool htmlPicturePath(const HtmlPageWriter* w, const char* pictureName, FileSpec* out);
