// The string work behind the texts, apart from the windows that show them:
// the in-place replacement, the window title and the "%p" fill (the language
// table's keys and values are format/language_table.h). Every text here may
// come from the package, so no routine writes past the room it is given.
// Portable: no Windows header, so the fuzzers run the same code natively.
#pragma once
#include <stddef.h>

// Replaces every occurrence of search in text (room characters with the
// zero), searching from the start again after each one. 1 when all were
// replaced, 0 when the next one did not fit (the earlier ones stay).
int ReplaceAll(char* text, int room, const char* search, const char* replacement);

// Formats the window title: the first "%s" of format becomes name and "%%"
// becomes "%"; any other "%" stands as it is. The result is cut to room.
void FormatWindowTitle(const char* format, const char* name, char* title, int room);

// How many "%p" the first length characters of text hold, each counted once
// ("%%p" holds one, at its second character).
size_t CountAppNamePlaceholders(const char* text, size_t length);
// Writes text[0, length) with every "%p" replaced by name, and a zero, into
// filled; filled has room for length + CountAppNamePlaceholders * strlen(name)
// + 1 characters. Returns the length written.
size_t FillAppNameText(const char* text, size_t length, const char* name, char* filled);
