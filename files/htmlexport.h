// The two HTML pages of the main dialog: every preset of a folder with its stored picture, and
// the document rendered with each filled memory dot; each opens in the browser once written.
#pragma once
#include <cstdint>
#include <set>
#include <string>

#include "files/filespec.h"
#include "files/htmlpage.h"

struct PluginData;

constexpr int32_t kPresetPictureSide = 88;
// Every dot picture is rendered at this long side, so the page's cells have one size.
constexpr int32_t kDotPictureSide = 600;

// The presets-page command: the source folder, the page's name, the page, the browser. A second
// command while one runs does nothing.
void exportPresetsPage(void* window);
// The memory-dots-page command with the default name "<product> memory dots.html".
FileStatus exportMemoryDotsPage(void* window);
// kFileCancelled when the save dialog was cancelled; else the page is written and, when that
// succeeded whole, opened in the browser; its status.
FileStatus exportMemoryDotsPageNamed(const char* defaultName, void* window);

// Writes the presets page of the folder's settings files; the page's status (kFileWriteFailed
// leaves no page behind), or the open status.
FileStatus writePresetsPage(const FileSpec* page, const FileSpec* sourceFolder);
// One preset's cell and its picture from the thumbnail image (loaded from the file here).
// taken holds the page's picture names so far (lower case); may be null.
void writePresetCell(const FileSpec* settings, HtmlPageWriter* w, std::set<std::string>* taken = nullptr);
// The caption of a preset file (its name without folder and extension, as the file functions
// give it) and its picture's name (webPictureName of the caption read by fileNameAsUtf8;
// "preset" when nothing is left). With taken, a name another picture of the page has, in any
// case, gets the first free suffix "-2", "-3", ..., and is added to it.
void presetPictureNames(const FileSpec* settings, char* picture, char* caption, size_t capacity,
                        std::set<std::string>* taken = nullptr);

// What the cell of a preset says whose folder and name are longer than a path may be.
constexpr const char* kPresetPathTooLongMessage = "No picture: the path is too long.";

// The page of the dots whose filled flag is set (25 flags; null: the dialog's dot states). A
// picture that cannot be made stops the page unwritten (kFileWriteFailed; any earlier page stays).
FileStatus writeMemoryDotsPage(const FileSpec* page, const int32_t* filled = nullptr);
// Renders the document with dot index's settings into the open file as a JPEG whose long side is
// side (0 or less: the document's size); size receives the picture's size. The live settings are
// the same afterwards. The file is always closed; kPsdNoExportImage (nothing written) when the
// picture could not be made.
FileStatus renderDotImage(int32_t index, FileStream* file, int32_t side, int32_t size[2]);

// Opens a page or address in the user's browser; the result is not reported.
void shellOpenFile(const FileSpec* spec);
void openHomePage();
