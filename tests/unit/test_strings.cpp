// Text, Str255 and path routines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/pluginabi.h"
#include "host/strings.h"

namespace {

// strLength counts characters up to the first NUL, gives 0 for a null pointer, and stops at 32767
// however long the text runs; the 40000-character row checks that cap.
TEST(Strings, LengthStopsAtNulOrAtTheCap) {
  const std::string longText(40000, 'x');
  struct Row {
    const char* name;
    const char* text;
    int length;
  } rows[] = {
      {"null", nullptr, 0},
      {"empty", "", 0},
      {"short", "abc", 3},
      {"40000 characters", longText.c_str(), 32767},
  };
  for (const Row& row : rows) EXPECT_EQ(strLength(row.text), row.length) << row.name;
}

// Given a null pointer, each routine returns null, 0, -1, false or an empty string instead of
// reading through it. The buffer starts as "abc", so an empty result shows that the routine wrote
// to it.
TEST(Strings, NullArgumentsGiveEmptyResults) {
  char buffer[8] = "abc";
  EXPECT_EQ(strCopy(nullptr, "x"), nullptr);
  EXPECT_STREQ(strCopy(buffer, nullptr), "");
  // The previous line emptied the buffer, so "abc" is put back; strAppend with a null source must
  // then leave it unchanged.
  strCopy(buffer, "abc");
  EXPECT_STREQ(strAppend(buffer, nullptr), "abc");
  EXPECT_FALSE(strMatch(nullptr, "abc", 1, 0));
  EXPECT_FALSE(strMatchNoCase("a", nullptr, 1, 0));
  EXPECT_EQ(strFind(nullptr, "abc", 0), -1);
  EXPECT_EQ(strFind("a", nullptr, 0), -1);
  EXPECT_EQ(strFindLast(nullptr, 'a', 10), -1);
  EXPECT_EQ(strToLower(nullptr), 0);
  EXPECT_EQ(spacesToUnderscores(nullptr), 0);
  EXPECT_EQ(sanitizeFileName(nullptr), 0);
  EXPECT_EQ(webSafeName(nullptr), 0);
  EXPECT_EQ(keepNumberChars(nullptr, true), 0);
  EXPECT_EQ(cToPString(nullptr), 0);
  EXPECT_EQ(pToCString(nullptr), 0);
  // With a null destination pathFileName returns null, but with a null path it writes an empty
  // string into the destination.
  EXPECT_EQ(pathFileName(nullptr, "a\\b"), nullptr);
  EXPECT_STREQ(pathFileName(buffer, nullptr), "");
  EXPECT_STREQ(pathFolder(buffer, nullptr), "");
  EXPECT_FALSE(strCopyBounded(nullptr, 8, "x"));
}

// Appending "" leaves the text as it was, while copying "" empties it; both return the
// destination.
TEST(Strings, CopyAndAppend) {
  char buffer[16];
  EXPECT_STREQ(strCopy(buffer, "abc"), "abc");
  EXPECT_STREQ(strAppend(buffer, "de"), "abcde");
  EXPECT_STREQ(strAppend(buffer, ""), "abcde");
  EXPECT_STREQ(strCopy(buffer, ""), "");
}

// strCopyBounded copies at most capacity - 1 characters plus the NUL and returns whether the whole
// source fit. For example, capacity 3 with "abc" keeps "ab" and returns false, and a null source
// counts as fitting and gives "".
TEST(Strings, BoundedCopyTruncatesAndReports) {
  struct Row {
    const char* name;
    size_t capacity;
    const char* source;
    bool fits;
    const char* result;
  } rows[] = {
      {"fits", 8, "abc", true, "abc"},
      {"exactly fits with NUL", 4, "abc", true, "abc"},
      {"one too long", 3, "abc", false, "ab"},
      {"capacity one", 1, "abc", false, ""},
      {"null source", 4, nullptr, true, ""},
  };
  for (const Row& row : rows) {
    char buffer[16];
    // The '#' fill exposes any write beyond the capacity, because the byte at index capacity must
    // still be '#' afterwards.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(strCopyBounded(buffer, row.capacity, row.source), row.fits) << row.name;
    EXPECT_STREQ(buffer, row.result) << row.name;
    EXPECT_EQ(buffer[row.capacity], '#') << row.name << ": wrote past the capacity";
  }
  // Capacity zero leaves no room even for the NUL, so nothing is written and false comes back.
  char untouched = '#';
  EXPECT_FALSE(strCopyBounded(&untouched, 0, "a"));
  EXPECT_EQ(untouched, '#');
}

// Here capacity counts the whole field, the existing text and the NUL included. "abc" plus "defg"
// needs 8 bytes and fits in 8, but in 6 only "de" fits, giving "abcde" and false.
TEST(Strings, BoundedAppendTruncatesAndReports) {
  char buffer[8] = "abc";
  EXPECT_TRUE(strAppendBounded(buffer, 8, "defg"));
  EXPECT_STREQ(buffer, "abcdefg");
  strCopy(buffer, "abc");
  EXPECT_FALSE(strAppendBounded(buffer, 6, "defg"));
  EXPECT_STREQ(buffer, "abcde");
  // A field with no NUL inside its capacity is ended, not run past.
  char full[4] = {'w', 'x', 'y', 'z'};
  // No NUL lies within the 4 bytes, so the last byte becomes the NUL and the text ends at "wxy";
  // nothing is appended and false is reported.
  EXPECT_FALSE(strAppendBounded(full, 4, "a"));
  EXPECT_EQ(std::string(full, 4), std::string("wxy\0", 4));
}

// Both forms compare count characters of the pattern against the text, starting at offset, so
// "abz" matches "abc" for count 2. A negative offset, an offset past the end, or a pattern or text
// that runs out before count characters gives false. Only the no-case form accepts "AB" against
// "ab".
TEST(Strings, MatchComparesCountCharactersAtTheOffset) {
  struct Row {
    const char* name;
    const char* pattern;
    const char* text;
    int count, offset;
    bool exact, noCase;
  } rows[] = {
      {"at start", "ab", "abc", 2, 0, true, true},
      {"at offset", "bc", "abc", 2, 1, true, true},
      {"prefix of pattern", "abz", "abc", 2, 0, true, true},
      {"case differs", "AB", "xab", 2, 1, false, true},
      {"runs off the text", "cd", "abc", 2, 2, false, false},
      {"offset past the end", "a", "abc", 1, 9, false, false},
      {"negative offset", "a", "abc", 1, -1, false, false},
      {"pattern shorter than count", "a", "a", 3, 0, false, false},
      {"different letters", "ab", "ac", 2, 0, false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(strMatch(row.pattern, row.text, row.count, row.offset), row.exact) << row.name;
    EXPECT_EQ(strMatchNoCase(row.pattern, row.text, row.count, row.offset), row.noCase)
        << row.name;
  }
}

// strFind returns the index of the first occurrence, or -1, and an empty pattern gives -1 rather
// than 0. A nonzero ignoreCase folds case, so "ab" is found in "xAB" at 1.
TEST(Strings, FindGivesTheFirstIndexOrMinusOne) {
  struct Row {
    const char* name;
    const char* pattern;
    const char* text;
    int ignoreCase;
    int index;
  } rows[] = {
      {"empty pattern", "", "abc", 0, -1},
      {"empty text", "a", "", 0, -1},
      {"pattern longer than text", "abcd", "abc", 0, -1},
      {"case ignored", "ab", "xAB", 1, 1},
      {"case kept", "ab", "xAB", 0, -1},
      {"first of several", "ab", "xabab", 0, 1},
      {"at the very end", "bc", "abc", 0, 1},
      {"whole text", "abc", "abc", 0, 0},
      {"absent", "zz", "abc", 1, -1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(strFind(row.pattern, row.text, row.ignoreCase), row.index) << row.name;
  }
}

// strFindLast searches backwards within the first length characters and stops at the text's NUL
// when that comes first. In "C:\a\b" with length 4, the backslash at index 4 lies outside, so 2
// comes back; length 100 on "a.b" still finds 1.
TEST(Strings, FindLastLooksWithinTheFirstLengthCharacters) {
  struct Row {
    const char* name;
    const char* text;
    char character;
    int length;
    int index;
  } rows[] = {
      {"absent", "abc", 'x', 3, -1},
      {"last backslash", "C:\\a\\b", '\\', 6, 4},
      {"limited length", "C:\\a\\b", '\\', 4, 2},
      {"length beyond the text", "a.b", '.', 100, 1},
      {"empty text", "", 'a', 5, -1},
      {"zero length", "aaa", 'a', 0, -1},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(strFindLast(row.text, row.character, row.length), row.index) << row.name;
  }
}

// Only 'A' to 'Z' change. The neighbours '@' and '[', the byte 0xC9 and values outside the byte
// range such as -1 and 300 come back as given.
TEST(Strings, CaseAndSpaceEdits) {
  EXPECT_EQ(toLowerAscii('A'), 'a');
  EXPECT_EQ(toLowerAscii('Z'), 'z');
  for (int unchanged : {int('@'), int('['), int('a'), int('0'), 0xC9, -1, 300}) EXPECT_EQ(toLowerAscii(unchanged), unchanged);

  // Both edits work in place and return the text's length, 17 here, and the 0xC9 byte passes
  // through both unchanged.
  char text[] = "Mixed CASE \xC9 Text";
  EXPECT_EQ(strToLower(text), 17);
  EXPECT_STREQ(text, "mixed case \xC9 text");
  EXPECT_EQ(spacesToUnderscores(text), 17);
  EXPECT_STREQ(text, "mixed_case_\xC9_text");
}

// sanitizeFileName maps byte for byte, so the length it returns equals the input's. '/', ':' and
// '\' become '_', control characters become spaces, and '<>"|?*' stay. A byte at 0x80 or above is
// replaced by its folded form, and a fold that lands on a point or a separator gives '_', as the
// rows show.
TEST(Strings, SanitizeFileNameMapsEachByte) {
  struct Row {
    const char* name;
    const char* text;
    const char* result;
  } rows[] = {
      {"separators", "a/b:c\\d", "a_b_c_d"},
      {"other characters Windows refuses", "<>\"|?*", "<>\"|?*"},
      {"control characters", "a\x01\x1F" "b", "a  b"},
      {"upper byte that folds to a point", "\x8E", "_"},
      {"upper byte that stays high", "\xE9", "\x89"},
      {"upper byte that folds to a letter", "\xC1", "a"},
      {"upper byte that folds to a slash", "\x8F", "_"},
      {"upper byte that folds to a question mark", "\x9F", "?"},
      {"ordinary name", "Preset 1.jpg", "Preset 1.jpg"},
  };
  for (const Row& row : rows) {
    std::string text = row.text;
    EXPECT_EQ(sanitizeFileName(&text[0]), int(text.size())) << row.name;
    EXPECT_EQ(text, row.result) << row.name;
  }
  // webSafeName turns spaces into '_' as well as separators, and returns the length, 15.
  char named[] = "my preset/1.jpg";
  EXPECT_EQ(webSafeName(named), 15);
  EXPECT_STREQ(named, "my_preset_1.jpg");
}

// Web picture names keep ASCII letters, digits, '_' and '-', fold Latin letters with marks to
// their base letters, whether the name came as UTF-8 or as Windows-1252 bytes, and turn
// everything else into '_'.
TEST(Strings, WebPictureNames) {
  // A letter that folds to two letters, such as the AE ligature or sharp s, makes the result
  // longer than the input. A malformed UTF-8 sequence is read byte by byte as Windows-1252 instead
  // of being dropped.
  struct Row {
    const char* name;
    const char* text;
    bool utf8;
    const char* result;
  } rows[] = {
      {"accents, Windows-1252", "caf\xE9 cr\xE8me", false, "cafe_creme"},
      {"accents, UTF-8", "caf\xC3\xA9 cr\xC3\xA8me", true, "cafe_creme"},
      {"umlauts and tilde, UTF-8", "\xC3\x9Cn\xC3\xAF" "c\xC3\xB6" "d\xC3\xA9 \xC3\xB1", true, "Unicode_n"},
      {"umlauts and tilde, Windows-1252", "\xDCn\xEF" "c\xF6" "d\xE9 \xF1", false, "Unicode_n"},
      {"capital with umlaut", "\xC3\x84pfel", true, "Apfel"},
      {"letters that become two", "\xC3\x86sop \xC3\x9F \xC5\x92", true, "AEsop_ss_OE"},
      {"Latin Extended-A", "\xC5\x81\xC3\xB3" "d\xC5\xBA \xC4\x8C", true, "Lodz_C"},
      {"Windows-1252 letters of 0x80..0x9F", "\x8A\x9E\x9F\x80", false, "SzY_"},
      {"signs and punctuation", "a&b <c> 100% x.y", false, "a_b__c__100__x_y"},
      {"separators and refused characters", "a/b\\c:d|e?f*g\"h", false, "a_b_c_d_e_f_g_h"},
      {"kept as they are", "Preset_1-b", true, "Preset_1-b"},
      {"other scripts, one '_' a character", "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80", true, "____"},
      {"malformed UTF-8 read as Windows-1252", "\xC3(\xE9\xF0\x9F", true, "A_edY"},
      {"overlong UTF-8 form", "\xC0\xAF", true, "A_"},
      {"control characters", "a\x01\x1F", false, "a__"},
  };
  // 64 bytes hold every row's result, so each call must report success.
  for (const Row& row : rows) {
    char out[64];
    EXPECT_TRUE(webPictureName(row.text, row.utf8, out, sizeof out)) << row.name;
    EXPECT_STREQ(out, row.result) << row.name;
  }
  // The folded length counts against the capacity together with the NUL: "AEsop" is 5 characters,
  // so 5 bytes fail and 6 succeed. A null source gives an empty name and true.
  char small[6];
  EXPECT_FALSE(webPictureName("\xC3\x86sop", true, small, 5)) << "AEsop needs 6 bytes";
  EXPECT_TRUE(webPictureName("\xC3\x86sop", true, small, 6));
  EXPECT_STREQ(small, "AEsop");
  EXPECT_TRUE(webPictureName(nullptr, true, small, sizeof small));
  EXPECT_STREQ(small, "");
}

// keepNumberChars keeps digits and '+' or '-' signs, keeps the point only when allowPoint is set,
// and drops everything else, including 'e'. It returns the number of characters kept.
TEST(Strings, KeepNumberCharacters) {
  struct Row {
    const char* name;
    const char* text;
    bool allowPoint;
    const char* result;
  } rows[] = {
      {"with point", "-12.5 px", true, "-12.5"},
      {"without point", "-12.5 px", false, "-125"},
      {"signs kept", "+3e-4", false, "+3-4"},
      {"nothing to keep", "abc", true, ""},
  };
  for (const Row& row : rows) {
    std::string text = row.text;
    const int kept = keepNumberChars(&text[0], row.allowPoint);
    EXPECT_STREQ(text.c_str(), row.result) << row.name;
    EXPECT_EQ(kept, int(std::strlen(row.result))) << row.name;
  }
  // Only the first 255 characters are looked at.
  std::string longText = std::string(254, 'x') + "12";
  // After 254 'x' characters, only the '1' at index 254 lies within the first 255, so
  // keepIntegerChars keeps just "1" and returns 1.
  EXPECT_EQ(keepIntegerChars(&longText[0]), 1);
  EXPECT_STREQ(longText.c_str(), "1");
}

// cToPString turns NUL-ended text into length-prefixed text in place and caps the length at 255.
// The zeroed buffer puts the NUL at 300, and the 300 letters become a length byte of 255 followed
// by the first 255 letters.
TEST(Strings, PascalConversionsInPlace) {
  unsigned char buffer[512];
  std::memset(buffer, 0, sizeof buffer);
  for (int i = 0; i < 300; ++i) buffer[i] = static_cast<unsigned char>('a' + i % 26);
  EXPECT_EQ(cToPString(buffer), 255);
  EXPECT_EQ(buffer[0], 255);
  for (int i = 0; i < 255; ++i) ASSERT_EQ(buffer[i + 1], 'a' + i % 26) << i;

  // pToCString moves the characters down over the length byte and ends them with a NUL at that
  // length, index 200 here. The 'q' fill leaves no other NUL for strLength to find.
  Str255 text;
  std::memset(text, 'q', sizeof text);
  text[0] = 200;
  EXPECT_EQ(pToCString(text), 200);
  EXPECT_EQ(text[200], 0);
  EXPECT_EQ(strLength(reinterpret_cast<char*>(text)), 200);

  // A length byte of 0 gives an empty text.
  Str255 empty = {0};
  EXPECT_EQ(pToCString(empty), 0);
  EXPECT_EQ(empty[0], 0);

  // Converting there and back restores the text, and the length byte for "Glow radius" is 11.
  char roundTrip[256] = "Glow radius";
  cToPString(roundTrip);
  EXPECT_EQ(roundTrip[0], 11);
  pToCString(roundTrip);
  EXPECT_STREQ(roundTrip, "Glow radius");
}

// pathFileName gives what follows the last backslash. pathFolder gives everything up to and
// including that backslash, "*" for a bare name, and "" for an empty path.
TEST(Strings, PathFileNameAndFolder) {
  struct Row {
    const char* name;
    const char* path;
    const char* fileName;
    const char* folder;
  } rows[] = {
      {"full path", "C:\\a\\b.txt", "b.txt", "C:\\a\\"},
      {"name only", "b.txt", "b.txt", "*"},
      {"empty", "", "", ""},
      {"folder only", "C:\\a\\", "", "C:\\a\\"},
      {"root file", "\\x", "x", "\\"},
  };
  for (const Row& row : rows) {
    char out[64];
    EXPECT_STREQ(pathFileName(out, row.path), row.fileName) << row.name;
    EXPECT_STREQ(pathFolder(out, row.path), row.folder) << row.name;
    // In place, as callers cut a path held in their own field.
    char inPlace[64];
    // The destination may be the source itself, and the results must be the same as with a
    // separate buffer.
    strCopy(inPlace, row.path);
    EXPECT_STREQ(pathFileName(inPlace, inPlace), row.fileName) << row.name;
    strCopy(inPlace, row.path);
    EXPECT_STREQ(pathFolder(inPlace, inPlace), row.folder) << row.name;
  }
}

// The bounded forms report whether the whole piece fits with its NUL, and on failure they leave ""
// rather than a shortened piece, which is why "stale" must be gone. "C:\a\" and "b.txt" are each 5
// characters, so capacity 6 fits both.
TEST(Strings, BoundedPathsNeverComeOutShorter) {
  struct Row {
    const char* name;
    const char* path;
    size_t capacity;
    bool fileNameFits, folderFits;
  } rows[] = {
      {"room for both", "C:\\a\\b.txt", 64, true, true},
      {"name fits exactly", "C:\\a\\b.txt", 6, true, true},
      {"folder one too long", "C:\\abc\\b.txt", 7, true, false},
      {"name one too long", "C:\\b.txt", 5, false, true},
      {"star needs two bytes", "b.txt", 1, false, false},
  };
  for (const Row& row : rows) {
    char out[64];
    std::strcpy(out, "stale");
    EXPECT_EQ(pathFileNameBounded(out, row.capacity, row.path), row.fileNameFits) << row.name;
    if (!row.fileNameFits) {
      EXPECT_STREQ(out, "") << row.name;
    }
    std::strcpy(out, "stale");
    EXPECT_EQ(pathFolderBounded(out, row.capacity, row.path), row.folderFits) << row.name;
    if (!row.folderFits) {
      EXPECT_STREQ(out, "") << row.name;
    }
  }
  // Capacity 2 just holds the "*" folder of a bare name and its NUL.
  char out[8];
  EXPECT_TRUE(pathFolderBounded(out, 2, "b.txt"));
  EXPECT_STREQ(out, "*");
}

}  // namespace
