#include "format/language_table.h"

#include <string.h>

void BuildLanguageKey(char* key, int number) {
    // Digits from the lowest up, in an unsigned value: -2147483648 has no
    // positive int.
    unsigned magnitude = number < 0 ? 0u - (unsigned)number : (unsigned)number;
    char digits[10];
    int count = 0;
    do {
        digits[count++] = (char)('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int used = 0;
    key[used++] = LANGUAGE_KEY_PREFIX[0];
    key[used++] = LANGUAGE_KEY_PREFIX[1];
    if (number < 0) {
        key[used++] = '-';
    }
    while (count > 0) {
        key[used++] = digits[--count];
    }
    key[used] = 0;
}

// One pass from the left finds every pair: a line feed put in never makes a
// new pair with the character before it.
void UnescapeLanguageValue(char* value, int room) {
    if (room < 1) {
        return;
    }
    int to = 0;
    for (int from = 0; from < room && value[from] != 0; ++from) {
        if (value[from] == '\\' && from + 1 < room && value[from + 1] == 'n') {
            value[to++] = '\n';
            ++from;
        } else {
            value[to++] = value[from];
        }
    }
    if (to < room) {
        value[to] = 0;
    }
}

void TakeLanguageValue(char* text, int room, const char* value) {
    if (room < 1) {
        return;
    }
    size_t length = strlen(value);
    if (length > (size_t)room - 1) {
        length = (size_t)room - 1;
    }
    memcpy(text, value, length);
    text[length] = 0;
    UnescapeLanguageValue(text, room);
}
