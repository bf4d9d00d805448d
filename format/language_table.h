// The language table, Language.ini: a section "$" and the user's language
// identifier in four upper-case hexadecimal digits ("$0407"), keys "ID" and
// a text's or control's number ("ID250"), values that replace the built-in
// texts. The applier reads it, lint checks it and verify predicts the log
// lines it words; all three take keys and values by these rules. Portable:
// no Windows header.
#pragma once

#define LANGUAGE_SECTION_MARK "$"
#define LANGUAGE_KEY_PREFIX "ID"

// "ID" and any signed 32-bit number ("-2147483648") with the zero.
enum { LanguageKeyRoom = 16 };

// The language table's key of a text or control number: "ID" and the number
// in decimal, into a key of LanguageKeyRoom characters.
void BuildLanguageKey(char* key, int number);
// A value read from the language table, in a text of room characters: its
// backslash-n pairs become line feeds.
void UnescapeLanguageValue(char* value, int room);
// Puts a value read from the language table in place of a text: copies at
// most room - 1 characters and a zero into text, then unescapes it.
void TakeLanguageValue(char* text, int room, const char* value);
