// Bounded operations on NUL-terminated texts and length-prefixed Str255 texts, and the
// path and file-name routines. Stateless; safe on any thread. Every function accepts null
// pointers and then gives its empty result.
#pragma once
#include <cstddef>
#include <cstdint>

// Longest text any length computation here will count.
constexpr int16_t kMaxTextLength = 32767;

// Characters before the NUL, at most kMaxTextLength; 0 for null.
int16_t strLength(const char* text);

// Copies the source (at most strLength characters) with its NUL; a null source gives an
// empty destination. Returns the destination.
char* strCopy(char* dest, const char* src);
// Appends the source after the destination's text. Returns the destination.
char* strAppend(char* dest, const char* src);

// Capacity-taking forms for fixed-size fields (capacity counts the NUL). The text is
// truncated to fit and the result is false when it did not fit whole.
bool strCopyBounded(char* dest, size_t capacity, const char* src);
bool strAppendBounded(char* dest, size_t capacity, const char* src);

// True when the count characters of the pattern equal the text from the offset on.
bool strMatch(const char* pattern, const char* text, int count, int offset);
bool strMatchNoCase(const char* pattern, const char* text, int count, int offset);

// First index of the pattern in the text (ignoreCase non-zero: ASCII case ignored); -1
// when either is empty, the pattern is longer than the text, or it does not occur.
int strFind(const char* pattern, const char* text, int ignoreCase);
// Index of the last occurrence of the character within the first length characters; -1
// when there is none.
int strFindLast(const char* text, char character, int length);

int toLowerAscii(int character);

// In-place edits; each returns the resulting length.
int16_t strToLower(char* text);
int16_t spacesToUnderscores(char* text);
// Makes a text usable as a file name: control characters become spaces, bytes above 127
// move down by 96 ('.' results become '_'), and path separators ('/', ':', '\\') become '_'.
// The length does not change.
int16_t sanitizeFileName(char* text);
// The next character of a name and the byte after it: with utf8, a well-formed UTF-8 sequence
// gives its code point; any other byte is read as Windows-1252 (its Unicode code point). 0 at
// the end of the text.
uint32_t nextNameCharacter(const char** text, bool utf8);
// The name of a web picture made from a preset's name: only ASCII letters, digits, '_' and '-',
// which every browser resolves and every file system stores as they are. Latin letters with
// marks become their base letters (\xC4 "A", \xDF "ss"), everything else '_'. out receives at
// most capacity - 1 characters; false when the name did not fit (out holds its start).
bool webPictureName(const char* text, bool utf8, char* out, size_t capacity);
// spacesToUnderscores, then sanitizeFileName.
int16_t webSafeName(char* text);
// Keeps only digits, '+' and '-' (and '.' when allowPoint is set) of the first 255
// characters.
int16_t keepNumberChars(char* text, bool allowPoint);
int16_t keepIntegerChars(char* text);

// In-place conversions between a NUL-terminated text and a Str255 (length byte first).
// A text longer than 255 characters keeps only its first 255. The buffer must hold 256
// bytes for pToCString. Both return the length.
int16_t cToPString(void* buffer);
int16_t pToCString(void* buffer);

// The part of a backslash path after its last backslash; the whole path when it has none.
char* pathFileName(char* dest, const char* path);
// The path up to and including its last backslash; "*" when it has none.
char* pathFolder(char* dest, const char* path);
// Capacity-taking forms: a result that does not fit leaves the destination empty and
// returns false, never a shorter path.
bool pathFileNameBounded(char* dest, size_t capacity, const char* path);
bool pathFolderBounded(char* dest, size_t capacity, const char* path);
