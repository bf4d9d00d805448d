#include "fuzz_input.h"
#include "fuzz_targets.h"

#include "format/language_table.h"
#include "text/text_fill.h"

#include <cstring>
#include <string>
#include <vector>

// Every routine runs on a buffer of exactly its room, so that the address
// sanitizer sees a write past it, and its result is compared with a plain
// model written with std::string.
namespace {

using fuzz::Require;

enum Routine { Replace, Title, Fill, Key, Value, RoutineCount };
enum { LargestRoom = 2048 };

// Up to the first zero byte, at most limit characters.
std::string TextOf(const fuzz::Bytes& bytes, size_t limit = std::string::npos) {
    std::string text(bytes.begin(), bytes.end());
    text = text.substr(0, text.find('\0'));
    return text.substr(0, limit);
}

std::vector<char> Buffer(const std::string& text, size_t room) {
    std::vector<char> buffer(room, '#');
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    return buffer;
}

int ModelReplaceAll(std::string& text, size_t room, const std::string& search,
                    const std::string& replacement) {
    if (search.empty() || search == replacement)
        return 1;
    for (size_t at; (at = text.find(search)) != std::string::npos;) {
        if (text.size() + replacement.size() - search.size() + 1 > room)
            return 0;
        text.replace(at, search.size(), replacement);
    }
    return 1;
}

void FuzzReplace(fuzz::Input& in) {
    static const char* const pairs[][2] = {{"\\n", "\n"}, {"%1", "Tarvelion"}};
    const uint8_t pair = in.Byte() % 3;
    const size_t room = in.U16() % LargestRoom + 1;
    std::string search, replacement;
    if (pair < 2) {
        search = pairs[pair][0];
        replacement = pairs[pair][1];
    } else {
        search = TextOf(in.Take(in.Byte() % 8));
        replacement = TextOf(in.Take(in.Byte() % 16));
        // Its callers' rule: a replacement that holds its search text would
        // be found again and again (the same text is refused at once).
        if (!search.empty() && search != replacement &&
            replacement.find(search) != std::string::npos)
            return;
    }
    std::string model = TextOf(in.Rest(), room - 1);
    std::vector<char> text = Buffer(model, room);
    const int result =
        ReplaceAll(text.data(), static_cast<int>(room), search.c_str(), replacement.c_str());
    Require(result == ModelReplaceAll(model, room, search, replacement));
    Require(std::memchr(text.data(), 0, room) != nullptr && model == text.data());
}

// A room of 0 must leave the buffer alone; it gets one byte to show that.
void CheckUntouched(const std::vector<char>& buffer) {
    Require(buffer.size() == 1 && buffer[0] == '#');
}

void FuzzTitle(fuzz::Input& in) {
    const size_t room = in.U16() % (LargestRoom + 1);
    const std::string name = TextOf(in.Take(in.U16() % 600));
    const std::string format = TextOf(in.Rest());
    // The whole title, then cut: the routine stops writing at its room.
    std::string model;
    bool nameUsed = false;
    for (size_t i = 0; i < format.size(); ++i) {
        const char next = i + 1 < format.size() ? format[i + 1] : 0;
        if (format[i] == '%' && next == 's' && !nameUsed) {
            model += name;
            nameUsed = true;
            ++i;
        } else if (format[i] == '%' && next == '%') {
            model += '%';
            ++i;
        } else {
            model += format[i];
        }
    }
    std::vector<char> title(room > 0 ? room : 1, '#');
    FormatWindowTitle(format.c_str(), name.c_str(), title.data(), static_cast<int>(room));
    if (room == 0)
        return CheckUntouched(title);
    model = model.substr(0, room - 1);
    Require(std::memchr(title.data(), 0, room) != nullptr && model == title.data());
}

void FuzzFill(fuzz::Input& in) {
    const std::string name = TextOf(in.Take(in.U16() % 600));
    // The control's text as GetWindowTextA hands it over: any bytes, counted.
    const fuzz::Bytes text = in.Rest();
    const char* chars = reinterpret_cast<const char*>(text.data());
    std::string model;
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (chars[i] == '%' && i + 1 < text.size() && chars[i + 1] == 'p') {
            model += name;
            ++count;
            ++i;
        } else {
            model += chars[i];
        }
    }
    Require(CountAppNamePlaceholders(chars, text.size()) == count);
    // Exactly the room the filled text needs, and the same room the
    // wizard's allocation gives it.
    std::vector<char> filled(model.size() + 1, '#');
    Require(filled.size() <= text.size() + count * name.size() + 1);
    Require(FillAppNameText(chars, text.size(), name.c_str(), filled.data()) == model.size());
    Require(filled.back() == 0 && std::memcmp(filled.data(), model.data(), model.size()) == 0);
}

void FuzzKey(fuzz::Input& in) {
    const int number = static_cast<int>(in.U32());
    std::vector<char> key(LanguageKeyRoom, '#');
    BuildLanguageKey(key.data(), number);
    Require(std::memchr(key.data(), 0, key.size()) != nullptr);
    Require("ID" + std::to_string(number) == key.data());
}

void FuzzValue(fuzz::Input& in) {
    const size_t room = in.U16() % (LargestRoom + 1);
    const std::string value = TextOf(in.Rest());
    std::vector<char> text(room > 0 ? room : 1, '#');
    TakeLanguageValue(text.data(), static_cast<int>(room), value.c_str());
    if (room == 0)
        return CheckUntouched(text);
    std::string model = value.substr(0, room - 1);
    ModelReplaceAll(model, room, "\\n", "\n");
    Require(std::memchr(text.data(), 0, room) != nullptr && model == text.data());
}

} // namespace

int FuzzTexts(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const int routine = in.Byte() % RoutineCount;
    switch (routine) {
    case Replace:
        FuzzReplace(in);
        break;
    case Title:
        FuzzTitle(in);
        break;
    case Fill:
        FuzzFill(in);
        break;
    case Key:
        FuzzKey(in);
        break;
    default:
        FuzzValue(in);
        break;
    }
    return routine;
}
