// The HTML page writer: head, picture cells, rows with spacer rows, the padded last row and the
// end, in the exact bytes the pages have always had (ISO-8859-1 text, CRLF line ends).
#include "files/htmlpage.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "filterconfig.h"
#include "host/strings.h"
#include "platform/platform.h"

namespace {

// Every line end in the page is CR LF, whether it comes from this constant or from the literals
// below.
const char* const kCrlf = "\r\n";
// Opens every grid cell; the 20% width stays fixed whatever the column count.
const char* const kCellStart = "<td align=\"center\" valign=\"top\" width=\"20%\">";

// HTML 4.01 names of the ISO-8859-1 characters 160..255.
const char* const kLatin1Entities[96] = {
    "nbsp",   "iexcl",  "cent",   "pound", "curren", "yen",    "brvbar", "sect",
    "uml",    "copy",   "ordf",   "laquo", "not",    "shy",    "reg",    "macr",
    "deg",    "plusmn", "sup2",   "sup3",  "acute",  "micro",  "para",   "middot",
    "cedil",  "sup1",   "ordm",   "raquo", "frac14", "frac12", "frac34", "iquest",
    "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",  "Aring",  "AElig",  "Ccedil",
    "Egrave", "Eacute", "Ecirc",  "Euml",  "Igrave", "Iacute", "Icirc",  "Iuml",
    "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc", "Otilde", "Ouml",   "times",
    "Oslash", "Ugrave", "Uacute", "Ucirc", "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",  "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",  "igrave", "iacute", "icirc",  "iuml",
    "eth",    "ntilde", "ograve", "oacute", "ocirc", "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc", "uuml",   "yacute", "thorn",  "yuml",
};

// All page output goes through this one call. Nothing here checks a write's result; closeHtmlPage
// returns the status of the end and close calls.
void put(HtmlPageWriter* w, const char* text) { writeCString(&w->file, text); }

// 16 bytes hold any int32 in decimal with sign and NUL ("-2147483648" is 11 characters).
void putNumber(HtmlPageWriter* w, int32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  put(w, text);
}

// Works byte by byte through writeHtmlChar, so bytes above 159 are read as ISO-8859-1 characters,
// not as parts of UTF-8.
void putEscaped(HtmlPageWriter* w, const char* text) {
  for (const char* c = text; *c; ++c) writeHtmlChar(static_cast<uint8_t>(*c), w);
}

// A name in UTF-8 (fileNameAsUtf8): each character is written as the page's own character or,
// beyond ISO-8859-1, as a numeric reference.
void putName(HtmlPageWriter* w, const char* text) {
  for (const char* p = text; *p;) {
    // nextNameCharacter moves p past one whole character, so the loop ends on the string's NUL.
    const uint32_t c = nextNameCharacter(&p, true);
    if (c <= 0xFF) {
      // Up to 255 the character gets the same escaping as the page's other text.
      writeHtmlChar(static_cast<uint8_t>(c), w);
    } else {
      char reference[16];
      // Above 255 it becomes a decimal reference, e.g. U+20AC gives "&#8364;". Ten digits plus
      // "&#", ";" and NUL fit in 16 bytes.
      std::snprintf(reference, sizeof reference, "&#%u;", static_cast<unsigned>(c));
      put(w, reference);
    }
  }
}

// Ends the open row, then writes a spacer row of `columns` cells that each hold a non-breaking
// space. The next row's "<tr>" comes from beginHtmlRowIfNeeded, not from here.
void closeFullRow(HtmlPageWriter* w) {
  put(w, "</tr>");
  put(w, kCrlf);
  put(w, "<tr>");
  for (int32_t i = 0; i < w->columns; ++i) {
    put(w, kCellStart);
    put(w, "<p>&nbsp;</p></td>");
  }
  put(w, "</tr>");
}

// Padding cell for closeHtmlPage: it opens like a picture cell but holds an empty paragraph and an
// empty caption font.
void writeEmptyCell(HtmlPageWriter* w) {
  put(w, kCellStart);
  put(w, "<p></p>\r\n<div align=\"center\">\r\n");
  put(w, "<p><font face=\"Hoefler Text,Times New Roman,Georgia,Times\"><b></b></font></p>\r\n");
  put(w, "</div>\r\n</td>\r\n\r\n");
}

// The source folder up to and including its last separator, read as the file functions give
// names.
void putSourceFolder(HtmlPageWriter* w) {
  // The path ends in a NUL because openHtmlPageOnFile forces the last byte to 0. The loop's
  // capacity bound also stops the scan.
  const char* path = w->sourceFolder.path;
  size_t end = 0;
  for (size_t i = 0; path[i] && i < sizeof w->sourceFolder.path; ++i) {
    // end is one past the latest separator seen. A last separator at index 3 keeps four bytes; no
    // separator gives end 0 and an empty name.
    if (isSeparator(path[i])) end = i + 1;
  }
  putName(w, fileNameAsUtf8(std::string(path, end).c_str()).c_str());
}

}  // namespace

// Returns kFileMissingFolderArgument for a null page or writer before touching anything. An open
// failure returns its own status, with webImages already set.
FileStatus openHtmlPage(const FileSpec* page, const FileSpec* sourceFolder, HtmlPageWriter* w,
                        int32_t kind, int32_t columns) {
  if (!page || !w) return kFileMissingFolderArgument;
  FileSpec folder;
  // Zeroed first, so when the page's folder is unknown or is "*", webImages stays empty and
  // htmlPicturePath returns false for every picture.
  std::memset(&w->webImages, 0, sizeof w->webImages);
  if (folderSpecOf(page, &folder) == kFileOk && std::strcmp(folder.path, "*") != 0) {
    makeSubfolderSpec(&folder, "web_images", &w->webImages);
  }
  const FileStatus status = openFileSpec(page, &w->file, kFileForWriting, 0);
  if (status != kFileOk) return status;
  // The head is written as soon as the file is open.
  openHtmlPageOnFile(w, sourceFolder, kind, columns);
  return kFileOk;
}

void openHtmlPageOnFile(HtmlPageWriter* w, const FileSpec* sourceFolder, int32_t kind, int32_t columns) {
  if (sourceFolder) {
    w->sourceFolder = *sourceFolder;
    // Cuts an over-long copied path so putSourceFolder always finds a NUL.
    w->sourceFolder.path[kFileSpecPathCapacity - 1] = 0;
  } else {
    // With no folder the path is empty, and a presets page names no folder.
    std::memset(&w->sourceFolder, 0, sizeof w->sourceFolder);
  }
  writeHtmlHeader(w, kind, columns);
}

void writeHtmlHeader(HtmlPageWriter* w, int32_t kind, int32_t columns) {
  // Both counters start at 1, so the first beginHtmlRowIfNeeded opens a row.
  w->column = 1;
  w->row = 1;
  // Clamped to 1..kHtmlMaxColumns: 0 gives 1 and 14 gives 10. Spacer rows and padding use this
  // clamped value.
  w->columns = columns < 1 ? 1 : columns > kHtmlMaxColumns ? kHtmlMaxColumns : columns;
  w->kind = kind;
  // The caption font size for picture and message cells.
  w->fontSize = 3;
  put(w, "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n\r\n");
  put(w, "<html>\r\n<head>\r\n");
  put(w, "<meta http-equiv=\"content-type\" content=\"text/html;charset=ISO-8859-1\">\r\n");
  put(w, "<meta name=\"generator\" content=\"Quillmark ");
  put(w, kProductName);
  put(w, "\">");
  put(w, "<title>");
  put(w, kProductName);
  // Any kind other than kHtmlPresetsPage takes the memory-dots title.
  put(w, kind == kHtmlPresetsPage ? " presets" : " memory dots");
  put(w, "</title>\r\n");
  put(w, "</head>\r\n\r\n<body bgcolor=\"#ffffff\">\r\n<p><br>\r\n\r\n");
  put(w, "<font size=\"4\" color=\"000000\" face=\"Gill Sans,Verdana,Helvetica,Arial,Geneva\"><b>");
  put(w, kProductName);
  if (kind == kHtmlPresetsPage) {
    put(w, " presets from ");
    putSourceFolder(w);
  } else {
    put(w, " images from ");
    put(w, " memory dots ");
  }
  put(w, "<br>\r\n</b></font></p>");
  // The table is left open; the cell calls add rows and closeHtmlPage closes it.
  put(w, "<table width=\"100%\" border=\"0\" cellspacing=\"12\" cellpadding=\"0\" align=\"center\">");
}

void beginHtmlRowIfNeeded(HtmlPageWriter* w) {
  // Call before each cell. A row opens only at the start or after advanceHtmlColumn has closed the
  // previous one.
  if (w->column == 1) put(w, "<tr>");
}

void writeImageCell(const char* pictureName, const char* caption, HtmlPageWriter* w, int32_t width,
                    int32_t height) {
  put(w, kCellStart);
  put(w, kCrlf);
  put(w, "<table id=\"Table_01\" width=");
  char number[24];
  // The inner table is 6 wider and 7 taller than the picture: a 94 x 95 picture gives "100" by
  // "102".
  std::snprintf(number, sizeof number, "\"%d\"", width + 6);
  put(w, number);
  put(w, " border=\"0\" cellspacing=\"0\" cellpadding=\"0\" height=");
  std::snprintf(number, sizeof number, "\"%d\"", height + 7);
  put(w, number);
  put(w, ">\r\n<tr>\r\n<td colspan=\"3\"></td>\r\n</tr>\r\n<tr>\r\n<td></td>\r\n<td>");
  put(w, "<img src=\"");
  put(w, "web_images/");
  // Each byte of the name becomes at most three characters ("%xx"), plus one for the NUL.
  char escaped[3 * kFileSpecPathCapacity + 1];
  // The address uses the URL-escaped name and the alt text the HTML-escaped one, so the same name
  // appears in two encodings.
  urlEscape(pictureName, escaped, sizeof escaped);
  put(w, escaped);
  put(w, ".jpg\"");
  put(w, " alt=\"");
  putEscaped(w, pictureName);
  put(w, ".jpg\"");
  put(w, " width=\"");
  putNumber(w, width);
  put(w, "\" height=\"");
  putNumber(w, height);
  put(w, "\" border=\"0\">");
  put(w, "</td>\r\n<td></td>\r\n</tr>\r\n<tr>\r\n<td colspan=\"3\"></td>\r\n</tr>\r\n</table>\r\n");
  put(w, "<div align=\"center\">\r\n");
  put(w, "<br><font size=\"");
  putNumber(w, w->fontSize);
  put(w, "\" color=\"000000\" face=\"Gill Sans,Verdana,Helvetica,Arial\">");
  // The caption is decoded as UTF-8 through putName, unlike the byte-wise alt text.
  putName(w, caption);
  put(w, "</font></div></td>\r\n\r\n");
}

void writeMessageCell(const char* caption, const char* message, HtmlPageWriter* w) {
  // A grey box of the pictures' size holds the message; the caption, which may be one long
  // word here, wraps anywhere.
  put(w, kCellStart);
  put(w, kCrlf);
  put(w, "<table width=\"94\" border=\"0\" cellspacing=\"0\" cellpadding=\"4\" height=\"95\">");
  put(w, "<tr><td align=\"center\" valign=\"middle\" bgcolor=\"#eeeeee\">");
  put(w, "<font size=\"2\" color=\"800000\" face=\"Gill Sans,Verdana,Helvetica,Arial\">");
  // The message is written byte by byte as ISO-8859-1.
  putEscaped(w, message);
  put(w, "</font></td></tr></table>\r\n");
  put(w, "<div align=\"center\" style=\"word-break:break-all\">\r\n");
  put(w, "<br><font size=\"");
  putNumber(w, w->fontSize);
  put(w, "\" color=\"000000\" face=\"Gill Sans,Verdana,Helvetica,Arial\">");
  putName(w, caption);
  put(w, "</font></div></td>\r\n\r\n");
}

void advanceHtmlColumn(HtmlPageWriter* w) {
  // With 5 columns, the fifth cell makes column 6. The row is then closed with its spacer, column
  // returns to 1 and row advances.
  if (++w->column <= w->columns) return;
  closeFullRow(w);
  w->column = 1;
  ++w->row;
}

FileStatus closeHtmlPage(HtmlPageWriter* w) {
  // Column 1 means no row is open, so nothing is padded. Otherwise, with 2 of 5 cells written,
  // column is 3 and three empty cells fill the row.
  if (w->column > 1) {
    while (w->column <= w->columns) {
      writeEmptyCell(w);
      ++w->column;
    }
    closeFullRow(w);
    w->column = 1;
    ++w->row;
  }
  put(w, "</table><br>\r\n</body></html>");
  // The end is set before the close. The end's failure status is returned in preference to the
  // close's.
  FileStatus status = setFileEnd(&w->file);
  const FileStatus closed = closeFileStream(&w->file);
  return status != kFileOk ? status : closed;
}

void writeHtmlChar(uint8_t c, HtmlPageWriter* w) {
  char text[16];
  switch (c) {
    // The four characters with meaning in HTML become named entities first.
    case 34: put(w, "&quot;"); return;
    case 38: put(w, "&amp;"); return;
    case 60: put(w, "&lt;"); return;
    case 62: put(w, "&gt;"); return;
    default: break;
  }
  // 123..159 (braces, tilde, DEL and the C1 range) become three-digit decimal references, e.g. 126
  // gives "&#126;".
  if (c >= 123 && c <= 159) {
    std::snprintf(text, sizeof text, "&#%03d;", c);
  } else if (c >= 160) {
    // 160..255 index the table from 0, so 160 gives "&nbsp;".
    std::snprintf(text, sizeof text, "&%s;", kLatin1Entities[c - 160]);
  } else {
    // Every other byte below 123, control bytes included, is written as itself.
    text[0] = static_cast<char>(c);
    text[1] = 0;
  }
  put(w, text);
}

bool urlEscape(const char* text, char* out, size_t capacity) {
  // out is emptied first. A later false return leaves it holding the escaped prefix that fitted,
  // NUL-terminated.
  if (!out || capacity == 0) return false;
  size_t used = 0;
  out[0] = 0;
  // A null text is read as empty: true, with out empty.
  for (const char* p = text ? text : ""; *p; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    char piece[4];
    if (plain) {
      piece[0] = static_cast<char>(c);
      piece[1] = 0;
    } else {
      // Lowercase hex; "%xx" and its NUL exactly fill piece.
      std::snprintf(piece, sizeof piece, "%%%02x", c);
    }
    const size_t length = std::strlen(piece);
    // ">=" keeps a byte for the NUL. With capacity 4, "a b" stores "a"; "%20" would need 1 + 3 =
    // 4, so the result is false with out "a".
    if (used + length >= capacity) return false;
    // Copying length + 1 bytes carries the NUL, so out is terminated after every piece.
    std::memcpy(out + used, piece, length + 1);
    used += length;
  }
  return true;
}

bool htmlPicturePath(const HtmlPageWriter* w, const char* pictureName, FileSpec* out) {
  // Zeroed first, so every false return leaves out empty.
  std::memset(out, 0, sizeof *out);
  if (!w->webImages.path[0] || !pictureName) return false;
  char name[kFileSpecPathCapacity];
  // snprintf returns the full length; a name that would be cut is refused.
  if (std::snprintf(name, sizeof name, "%s", pictureName) >= static_cast<int>(sizeof name)) return false;
  if (!appendJpgExtension(name, sizeof name)) return false;
  return joinPath(out, w->webImages.path, name) == kFileOk;
}
