// The HTML page writer against pages put together from their documented pieces, written into
// memory: full and partial rows, an empty page, the memory-dots layout, and the escaping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/htmlpage.h"
#include "filterconfig.h"
#include "platform/platform.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Kept as a std::string so head() and the captions can join it with the + operator.
const std::string kProduct = kProductName;

// Expected head of a page: kind 0 is the presets page, whose heading names folderText, and any
// other kind is the memory-dots page, whose heading ignores it; the text must match byte for byte,
// including the two spaces after "from".
std::string head(int32_t kind, const std::string& folderText) {
  return "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n\r\n"
         "<html>\r\n<head>\r\n"
         "<meta http-equiv=\"content-type\" content=\"text/html;charset=ISO-8859-1\">\r\n"
         "<meta name=\"generator\" content=\"Quillmark " + kProduct + "\">" +
         "<title>" + kProduct + (kind == 0 ? " presets" : " memory dots") + "</title>\r\n" +
         "</head>\r\n\r\n<body bgcolor=\"#ffffff\">\r\n<p><br>\r\n\r\n" +
         "<font size=\"4\" color=\"000000\" face=\"Gill Sans,Verdana,Helvetica,Arial,Geneva\"><b>" +
         kProduct + (kind == 0 ? " presets from " + folderText : " images from  memory dots ") +
         "<br>\r\n</b></font></p>" +
         "<table width=\"100%\" border=\"0\" cellspacing=\"12\" cellpadding=\"0\" align=\"center\">";
}

// Expected picture cell: src is the address form of the name, alt its HTML form, and the frame
// table is the picture plus 6 wide and plus 7 high, so 88 gives 94 by 95 and 600 gives 606 by 607.
std::string cell(const std::string& src, const std::string& alt, const std::string& caption, int w, int h) {
  return "<td align=\"center\" valign=\"top\" width=\"20%\">\r\n"
         "<table id=\"Table_01\" width=\"" + std::to_string(w + 6) +
         "\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\" height=\"" + std::to_string(h + 7) +
         "\">\r\n<tr>\r\n<td colspan=\"3\"></td>\r\n</tr>\r\n<tr>\r\n<td></td>\r\n<td>" +
         "<img src=\"web_images/" + src + ".jpg\" alt=\"" + alt + ".jpg\" width=\"" +
         std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" border=\"0\">" +
         "</td>\r\n<td></td>\r\n</tr>\r\n<tr>\r\n<td colspan=\"3\"></td>\r\n</tr>\r\n</table>\r\n" +
         "<div align=\"center\">\r\n<br><font size=\"3\" color=\"000000\" face=\"Gill Sans,Verdana,Helvetica,Arial\">" +
         caption + "</font></div></td>\r\n\r\n";
}

// Closes a row and adds a spacer row with one non-breaking-space cell per column; five columns
// give five spacer cells.
std::string rowEnd(int columns) {
  std::string s = "</tr>\r\n<tr>";
  for (int i = 0; i < columns; ++i) s += "<td align=\"center\" valign=\"top\" width=\"20%\"><p>&nbsp;</p></td>";
  return s + "</tr>";
}

// Fills the unused columns of the last, partial row before its rowEnd.
const std::string kEmptyCell =
    "<td align=\"center\" valign=\"top\" width=\"20%\"><p></p>\r\n<div align=\"center\">\r\n"
    "<p><font face=\"Hoefler Text,Times New Roman,Georgia,Times\"><b></b></font></p>\r\n"
    "</div>\r\n</td>\r\n\r\n";
// Follows the head directly when the page has no cells.
const std::string kEnd = "</table><br>\r\n</body></html>";

struct Cell {
  std::string picture, caption;
};

// Drives the writer into memory in the order it needs: open the memory file, open the page, then
// for each cell begin a row if needed, write the cell and advance the column; closeHtmlPage must
// pad the last row and end the page. A null folder passes no source, as the memory-dots page does,
// and size is used as both width and height.
std::string writePage(int32_t kind, int32_t columns, const char* folder, const std::vector<Cell>& cells,
                      int size) {
  MemoryFile memory;
  HtmlPageWriter w{};
  openMemoryFile(&w.file, &memory, kFileForWriting);
  FileSpec source{};
  if (folder) std::snprintf(source.path, sizeof source.path, "%s", folder);
  openHtmlPageOnFile(&w, folder ? &source : nullptr, kind, columns);
  for (const Cell& c : cells) {
    beginHtmlRowIfNeeded(&w);
    writeImageCell(c.picture.c_str(), c.caption.c_str(), &w, size, size);
    advanceHtmlColumn(&w);
  }
  // Returns the bytes only after the close, so the padding and end written there are included.
  EXPECT_EQ(closeHtmlPage(&w), kFileOk);
  return std::string(memory.bytes.begin(), memory.bytes.end());
}

// For seven cells in five columns, "<tr>" opens before cells 1 and 6 and rowEnd follows cell 5;
// the second row then holds 2 cells and 5 - 2 = 3 empty ones. The folder "C:\\presets\\x" is
// expected in the heading as "C:\\presets\\", which is everything up to its last separator.
TEST(HtmlPage, GoldenPages) {
  std::vector<Cell> seven;
  std::string sevenCells;
  for (int i = 1; i <= 7; ++i) {
    const std::string n = "p" + std::to_string(i);
    seven.push_back({n, n});
    sevenCells += (i == 1 || i == 6 ? "<tr>" : "") + cell(n, n, n, 88, 88) + (i == 5 ? rowEnd(5) : "");
  }
  const std::string nameWithAccent = std::string("Caf") + char(233) + " & co";
  struct Row {
    const char* name;
    int32_t kind, columns;
    const char* folder;
    std::vector<Cell> cells;
    int size;
    std::string expected;
  } rows[] = {
      {"seven presets: a full row, a spacer, 2 cells and 3 empty ones", 0, 5, "C:\\presets\\x", seven,
       88, head(0, "C:\\presets\\") + sevenCells + kEmptyCell + kEmptyCell + kEmptyCell + rowEnd(5) + kEnd},
      {"no presets: head, an empty table, the end", 0, 5, "/home/u/presets/", {}, 88,
       head(0, "/home/u/presets/") + kEnd},
      {"dots 3 and 7 in one row padded with 2 empty cells", 3, 4, nullptr,
       {{"dot 3", "dot 3"}, {"dot 7", "dot 7"}}, 600,
       head(3, "") + "<tr>" + cell("dot%203", "dot 3", "dot 3", 600, 600) +
           cell("dot%207", "dot 7", "dot 7", 600, 600) + kEmptyCell + kEmptyCell + rowEnd(4) + kEnd},
      {"accent and ampersand: entities in the caption, %26 in the address", 0, 5,
       "C:\\a&b\\", {{"Caf\x89 & co", nameWithAccent}}, 88,
       head(0, "C:\\a&amp;b\\") + "<tr>" +
           cell("Caf%89%20%26%20co", "Caf&#137; &amp; co", "Caf&eacute; &amp; co", 88, 88) +
           kEmptyCell + kEmptyCell + kEmptyCell + kEmptyCell + rowEnd(5) + kEnd},
  };
  // The trace names the failing row, since every row is checked with the same call.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(writePage(row.kind, row.columns, row.folder, row.cells, row.size), row.expected);
  }
}

// Each byte is written on its own, then the file end is set and the stream closed so the memory
// holds exactly its output. Named entities cover the four HTML characters and 160 to 255; '{' and
// 127 to 159 get numeric references; letters, space and the backslash pass unchanged.
TEST(HtmlPage, CharacterEscapes) {
  struct Row {
    uint8_t c;
    const char* expected;
  } rows[] = {{'a', "a"},         {' ', " "},          {'"', "&quot;"},   {'&', "&amp;"},
              {'<', "&lt;"},      {'>', "&gt;"},       {'z', "z"},        {'{', "&#123;"},
              {127, "&#127;"},    {159, "&#159;"},     {160, "&nbsp;"},   {191, "&iquest;"},
              {192, "&Agrave;"},  {215, "&times;"},    {220, "&Uuml;"},   {223, "&szlig;"},
              {233, "&eacute;"},  {247, "&divide;"},   {255, "&yuml;"},   {'\\', "\\"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(int(row.c));
    MemoryFile memory;
    HtmlPageWriter w{};
    openMemoryFile(&w.file, &memory, kFileForWriting);
    writeHtmlChar(row.c, &w);
    setFileEnd(&w.file);
    closeFileStream(&w.file);
    EXPECT_EQ(std::string(memory.bytes.begin(), memory.bytes.end()), row.expected);
  }
  // Only letters and digits pass unescaped; every other byte, including "-_.~/", becomes '%' and
  // two lowercase hex digits.
  char out[64];
  EXPECT_TRUE(urlEscape("Az09 -_.~/\xe9", out, sizeof out));
  EXPECT_STREQ(out, "Az09%20%2d%5f%2e%7e%2f%e9");
  // "a b" needs "a%20b" plus its terminator, 6 bytes, so a 4-byte buffer makes urlEscape fail
  // instead of returning a cut address.
  EXPECT_FALSE(urlEscape("a b", out, 4)) << "a%2 would be a broken address";
}

// Captions and the folder in the heading are names read as the file functions give them: on
// Windows in the system's ANSI code page, whichever it is (each row's code page named here, the
// process's own through GetACP), natively UTF-8 with a stray byte read as Windows-1252.
TEST(HtmlPage, NamesInTheirCodePage) {
  struct Row {
    const char* name;
    unsigned codePage;  // Windows: the code page of the bytes
    const char* bytes;  // the name as the file functions give it
    const char* text;   // its characters in UTF-8
    const char* html;   // as the page writes them
  } rows[] = {
#if defined(_WIN32)
      {"Cyrillic", 1251, "\xcf\xf0\xe8\xe2\xe5\xf2", "Привет", "&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;"},
      {"Greek", 1253, "\xc1\xe8\xde\xed\xe1", "Αθήνα", "&#913;&#952;&#942;&#957;&#945;"},
      {"Japanese, two bytes a character", 932, "\x93\xfa\x96\x7b", "日本", "&#26085;&#26412;"},
      {"Western European", 1252, "Caf\xe9 \x80 & co", "Café € & co", "Caf&eacute; &#8364; &amp; co"},
#else
      {"UTF-8", 0, "Привет", "Привет", "&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;"},
      {"UTF-8 within ISO-8859-1", 0, "Café & co", "Café & co", "Caf&eacute; &amp; co"},
      {"stray bytes read as Windows-1252", 0, "Caf\xe9 \x80 & co", "Café € & co", "Caf&eacute; &#8364; &amp; co"},
#endif
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
#if defined(_WIN32)
    // The row's bytes are decoded in the row's own code page, while fileNameAsUtf8 must agree with
    // decoding in the process's code page.
    const std::string text = ansiTextAsUtf8(row.bytes, row.codePage);
    EXPECT_EQ(fileNameAsUtf8(row.bytes), ansiTextAsUtf8(row.bytes, GetACP()));
    // The heading is decoded in the process's code page, so it is checked only for rows in that
    // code page.
    const bool processCodePage = row.codePage == GetACP();
#else
    const std::string text = fileNameAsUtf8(row.bytes);
    const bool processCodePage = true;
#endif
    EXPECT_EQ(text, row.text);
    // The folder is built from the raw bytes, so the heading shows how the writer decodes names.
    const std::string folder = std::string("C:\\") + row.bytes + "\\";
    // The caption is passed already in UTF-8 and must come out as row.html.
    const std::string page = writePage(0, 5, folder.c_str(), {{"p", text}}, 88);
    EXPECT_NE(page.find(cell("p", "p", row.html, 88, 88)), std::string::npos) << page;
    if (processCodePage) {
      EXPECT_NE(page.find(" presets from C:\\" + std::string(row.html) + "\\<br>"), std::string::npos) << page;
    }
  }
}

// A page whose writes fail keeps the page that was there and reports the failure.
TEST(HtmlPage, FailedWriteKeepsTheOldPage) {
  MemoryFile memory;
  memory.bytes = {'o', 'l', 'd'};
  HtmlPageWriter w{};
  openMemoryFile(&w.file, &memory, kFileForWriting);
  // The expected head alone is longer than 300 bytes, so the failure comes while the page is still
  // being written.
  w.file.failWritesAt = 300;
  openHtmlPageOnFile(&w, nullptr, kHtmlMemoryDotsPage, 4);
  beginHtmlRowIfNeeded(&w);
  writeImageCell("dot 1", "dot 1", &w, 10, 10);
  advanceHtmlColumn(&w);
  EXPECT_EQ(closeHtmlPage(&w), kFileWriteFailed);
  // The memory still holds only the earlier page, with none of the failed page's bytes.
  EXPECT_EQ(std::string(memory.bytes.begin(), memory.bytes.end()), "old");
}

}  // namespace
