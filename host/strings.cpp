// Bounded text, Str255 and path routines.
#include "host/strings.h"

#include <cstring>

namespace {

// Only A to Z are folded to lower case; the uint8_t casts keep upper-half bytes unchanged, so they
// must match exactly.
bool sameNoCase(char a, char b) { return toLowerAscii(uint8_t(a)) == toLowerAscii(uint8_t(b)); }

// Compares without checking the offset; callers know it lies within the text.
bool matchAt(const char* pattern, const char* text, int count, int offset, bool ignoreCase) {
  for (int i = 0; i < count; ++i) {
    const char p = pattern[i];
    const char t = text[offset + i];
    if (ignoreCase ? !sameNoCase(p, t) : p != t) return false;
    // This test comes after the comparison, so a count longer than the pattern fails even where
    // the text ends at the same place: pattern "ab" with count 3 against "ab" matches the two
    // NULs, then returns false here.
    if (p == '\0') return false;  // the pattern has fewer than count characters
  }
  return true;
}

bool matchChecked(const char* pattern, const char* text, int count, int offset, bool ignoreCase) {
  // An offset equal to the text's length is allowed; any positive count then fails at the text's
  // NUL. A count of 0 matches.
  if (!pattern || !text || offset < 0 || offset > strLength(text)) return false;
  return matchAt(pattern, text, count, offset, ignoreCase);
}

// Writes length characters of source and a NUL; source may overlap the destination.
void placeText(char* dest, const char* source, size_t length) {
  // memmove tolerates overlap; dest must have room for length + 1 bytes.
  std::memmove(dest, source, length);
  dest[length] = '\0';
}

// Where a path's file name starts and how long it is.
void fileNameSpan(const char* path, int* start, int* length) {
  // Only a backslash separates here. With none, strFindLast gives -1, so start is 0 and the whole
  // path is the name. For "a\b.txt", the last backslash is at 1, so start is 2 and length is 5.
  const int total = strLength(path);
  *start = strFindLast(path, '\\', total) + 1;
  *length = total - *start;
}

// How much of a path is its folder; -1 when it has no folder and the result is "*".
int folderLength(const char* path) {
  const int total = strLength(path);
  // An empty path has an empty folder (0), not "*".
  if (total == 0) return 0;
  const int last = strFindLast(path, '\\', total);
  // The folder keeps its trailing backslash: "dir\f" gives 4.
  return last < 0 ? -1 : last + 1;
}

bool isPathSeparator(unsigned c) { return c == '/' || c == ':' || c == '\\'; }

}  // namespace

// Null counts as empty. Longer texts are treated as kMaxTextLength characters long, so every copy
// below cuts them there.
int16_t strLength(const char* text) {
  if (!text) return 0;
  int16_t length = 0;
  while (length < kMaxTextLength && text[length] != '\0') ++length;
  return length;
}

char* strCopy(char* dest, const char* src) {
  if (!dest) return dest;
  placeText(dest, src ? src : "", strLength(src));
  return dest;
}

char* strAppend(char* dest, const char* src) {
  if (!dest) return dest;
  // Appends at dest's current NUL, using src's capped length.
  placeText(dest + strLength(dest), src ? src : "", strLength(src));
  return dest;
}

// On truncation it still writes capacity - 1 characters and a NUL, then returns false. Capacity 4
// with "hello" leaves "hel".
bool strCopyBounded(char* dest, size_t capacity, const char* src) {
  if (!dest || capacity == 0) return false;
  const size_t length = size_t(strLength(src));
  const bool fits = length < capacity;
  placeText(dest, src ? src : "", fits ? length : capacity - 1);
  return fits;
}

bool strAppendBounded(char* dest, size_t capacity, const char* src) {
  if (!dest || capacity == 0) return false;
  // The search stops at capacity, so an unterminated field is never read past its end.
  size_t used = 0;
  while (used < capacity && dest[used] != '\0') ++used;
  if (used == capacity) {  // no NUL inside the field: end it rather than run past it
    dest[capacity - 1] = '\0';
    return false;
  }
  // The tail gets the space that is left: in a capacity-8 field holding "abc", up to 4 more
  // characters fit.
  return strCopyBounded(dest + used, capacity - used, src);
}

bool strMatch(const char* pattern, const char* text, int count, int offset) {
  return matchChecked(pattern, text, count, offset, false);
}

bool strMatchNoCase(const char* pattern, const char* text, int count, int offset) {
  return matchChecked(pattern, text, count, offset, true);
}

int strFind(const char* pattern, const char* text, int ignoreCase) {
  const int patternLength = strLength(pattern);
  const int textLength = strLength(text);
  // An empty pattern or empty text finds nothing (-1). The result is the first matching start.
  if (patternLength == 0 || textLength == 0 || patternLength > textLength) return -1;
  for (int start = 0; start <= textLength - patternLength; ++start) {
    if (matchAt(pattern, text, patternLength, start, ignoreCase != 0)) return start;
  }
  return -1;
}

int strFindLast(const char* text, char character, int length) {
  const int textLength = strLength(text);
  // Only the first min(length, text length) characters are searched, backwards from the end of
  // that span.
  const int limit = length < textLength ? length : textLength;
  for (int i = limit - 1; i >= 0; --i) {
    if (text[i] == character) return i;
  }
  return -1;
}

int toLowerAscii(int character) {
  return character >= 'A' && character <= 'Z' ? character - 'A' + 'a' : character;
}

// Works in place and lowers ASCII letters only. Returns the (capped) length.
int16_t strToLower(char* text) {
  const int16_t length = strLength(text);
  for (int i = 0; i < length; ++i) text[i] = char(toLowerAscii(text[i]));
  return length;
}

int16_t spacesToUnderscores(char* text) {
  const int16_t length = strLength(text);
  for (int i = 0; i < length; ++i) {
    if (text[i] == ' ') text[i] = '_';
  }
  return length;
}

int16_t sanitizeFileName(char* text) {
  const int16_t length = strLength(text);
  for (int i = 0; i < length; ++i) {
    unsigned c = uint8_t(text[i]);
    // Control bytes become spaces; a plain '.' is kept.
    if (c < 32) c = ' ';
    if (c > 127) {
      // Upper-half bytes move down by 96; those from 0xE0 on stay above 127, which names allow.
      c = ((c & 127) + 32) & 255;
      if (c == '.') c = '_';
    }
    if (isPathSeparator(c)) c = '_';
    text[i] = char(c);
  }
  return length;
}

namespace {

// Unicode code points of the Windows-1252 bytes 0x80..0x9F (0: undefined there).
const uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Base letters of U+00C0..U+00FF ('_' for the two signs among them).
const char* const kLatin1Letters[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O",  "_", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o",  "_", "o", "u", "u", "u", "u", "y", "th", "y"};

// Base letters of U+0100..U+017F (Latin Extended-A); '*' marks the two-letter ones.
const char kExtendedALetters[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi**JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo**RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";

// Letters, digits, '_' and '-' pass through the caller's two-char buffer, which must end in a NUL.
// Other Latin-1 and Extended-A code points take their letters from the tables, with the switch
// handling the '*' entries. Everything else, including space and '.', becomes "_".
const char* baseLetters(uint32_t c, char* single) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
    single[0] = char(c);
    return single;
  }
  if (c >= 0xC0 && c <= 0xFF) return kLatin1Letters[c - 0xC0];
  if (c >= 0x100 && c <= 0x17F) {
    switch (c) {
      case 0x132: return "IJ";
      case 0x133: return "ij";
      case 0x152: return "OE";
      case 0x153: return "oe";
      default: single[0] = kExtendedALetters[c - 0x100]; return single;
    }
  }
  return "_";
}

}  // namespace

// Returns the next code point and advances *text; returns 0 at the NUL without advancing.
uint32_t nextNameCharacter(const char** text, bool utf8) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(*text);
  const uint8_t first = p[0];
  if (first == 0) return 0;
  if (utf8 && first >= 0xC2 && first <= 0xF4) {
    // The lead byte gives the length, and the mask keeps its payload bits: 0x1F, 0x0F or 0x07. C3
    // A9 decodes as (3 << 6) | 0x29 = 0xE9.
    const int length = first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
    uint32_t c = first & (0x3F >> (length - 1));
    bool wellFormed = true;
    for (int i = 1; i < length && wellFormed; ++i) {
      // A NUL fails this test, so the loop never reads past the end of the text.
      wellFormed = (p[i] & 0xC0) == 0x80;
      c = (c << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (wellFormed && c >= least && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF)) {
      *text += length;
      return c;
    }
  }
  // A malformed or non-UTF-8 byte is taken alone. Bytes 0x80..0x9F map through the table unless
  // their entry there is 0.
  ++*text;
  if (first >= 0x80 && first <= 0x9F) return kWindows1252High[first - 0x80] ? kWindows1252High[first - 0x80] : first;
  return first;
}

// Output is ASCII only. On overflow it returns false, and out holds the letters written so far,
// still NUL-terminated.
bool webPictureName(const char* text, bool utf8, char* out, size_t capacity) {
  if (!out || capacity == 0) return false;
  size_t used = 0;
  out[0] = 0;
  const char* p = text ? text : "";
  while (uint32_t c = nextNameCharacter(&p, utf8)) {
    char single[2] = {0, 0};
    const char* letters = baseLetters(c, single);
    const size_t length = std::strlen(letters);
    // Room is kept for the NUL: with capacity 3, "AE" fits (2 < 3), but a following "b" does not
    // (3 >= 3).
    if (used + length >= capacity) return false;
    std::memcpy(out + used, letters, length + 1);
    used += length;
  }
  return true;
}

int16_t webSafeName(char* text) {
  // Spaces are turned into underscores before sanitizing, which would otherwise keep them.
  spacesToUnderscores(text);
  return sanitizeFileName(text);
}

// Compacts in place, keeping digits, signs and, if allowed, '.'. Scans at most 255 characters.
// "-2.5px" without a point gives "-25".
int16_t keepNumberChars(char* text, bool allowPoint) {
  if (!text) return 0;
  const int16_t length = strLength(text);
  const int16_t scanned = length < 255 ? length : 255;
  int16_t kept = 0;
  for (int i = 0; i < scanned; ++i) {
    const char c = text[i];
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || (allowPoint && c == '.')) {
      text[kept++] = c;
    }
  }
  text[kept] = '\0';
  return kept;
}

int16_t keepIntegerChars(char* text) { return keepNumberChars(text, false); }

// Shifts the text right by one and puts the length byte first, keeping at most 255 characters; the
// NUL is not kept.
int16_t cToPString(void* buffer) {
  if (!buffer) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  const int16_t length = strLength(static_cast<const char*>(buffer));
  const int16_t kept = length < 255 ? length : 255;
  std::memmove(bytes + 1, bytes, size_t(kept));
  bytes[0] = uint8_t(kept);
  return kept;
}

int16_t pToCString(void* buffer) {
  if (!buffer) return 0;
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  const uint8_t length = bytes[0];
  // 255 bytes are moved whatever the length, so the buffer must hold 256.
  std::memmove(bytes, bytes + 1, 255);
  bytes[length] = '\0';
  return length;
}

char* pathFileName(char* dest, const char* path) {
  if (!dest) return dest;
  int start = 0, length = 0;
  fileNameSpan(path, &start, &length);
  // With no backslash the whole path is copied.
  placeText(dest, path ? path + start : "", size_t(length));
  return dest;
}

char* pathFolder(char* dest, const char* path) {
  if (!dest) return dest;
  const int length = folderLength(path);
  if (length < 0) {
    // A path with no backslash gets "*".
    strCopy(dest, "*");
  } else {
    placeText(dest, path ? path : "", size_t(length));
  }
  return dest;
}

bool pathFileNameBounded(char* dest, size_t capacity, const char* path) {
  if (!dest || capacity == 0) return false;
  int start = 0, length = 0;
  fileNameSpan(path, &start, &length);
  // dest is emptied rather than cut when the name does not fit.
  if (size_t(length) >= capacity) {
    dest[0] = '\0';
    return false;
  }
  pathFileName(dest, path);
  return true;
}

bool pathFolderBounded(char* dest, size_t capacity, const char* path) {
  if (!dest || capacity == 0) return false;
  const int length = folderLength(path);
  // "*" needs 2 bytes, so it is tested as length 1: capacity 1 fails.
  if (size_t(length < 0 ? 1 : length) >= capacity) {
    dest[0] = '\0';
    return false;
  }
  pathFolder(dest, path);
  return true;
}
