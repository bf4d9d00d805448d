/*
 * Builds the starter set of stream-1 files for a new package: a commented settings text, the
 * embedded language table, three text placeholders and two gradient bitmaps. The program name and
 * main file from TemplateNames are spliced into the texts, and nothing is read from disk. Each
 * text passes through WithCrLf and then Bytes, so its lines end in CR LF. The bitmaps are laid out
 * in memory by GradientBitmap as bottom-up 24-bit BMP files, with their header fields written
 * little-endian by PutU16 and PutU32.
 */
#include "init/package_template.h"

#include "format/file_names.h"

namespace {

// Language.ini as tools/make_language_table.py writes it for the sample: each
// section already in the code page of its language.
const unsigned char LanguageTable[] = {
#include "init/language_table.inc"
};

// Copies the string's chars byte for byte, with no change of encoding, so the text reaches the
// file in whatever encoding the std::string already holds.
PackageBytes Bytes(const std::string& text) {
    return PackageBytes(text.begin(), text.end());
}

// The applier reads these with the profile-string services: CRLF lines,
// ";" comments on lines of their own.
std::string WithCrLf(const std::string& text) {
    // Puts a CR before each LF, so "a\nb\n" becomes "a\r\nb\r\n"; the texts passed in are written
    // with bare LF line ends.
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Besides the two names, the applier mutex is the program name followed by " Update", and the
// proposed install folder is the program name under Program Files. TargetMutex, Command and
// Parameter are left empty, which the text's own comments describe as no check and no command.
std::string SettingsText(const TemplateNames& names) {
    return "; The package settings. The applier reads only the keys below; a key left\n"
           "; out takes the default named beside it.\n"
           "\n"
           "[App]\n"
           "; The program's name, in the window title and the wizard's texts (%p).\n"
           "AppName=" +
           names.appName +
           "\n"
           "; The program's main file, relative to its folder. The wizard accepts a\n"
           "; folder only when this file is in it, and can launch it at the end.\n"
           "MainFile=" +
           names.mainFile +
           "\n"
           "; A mutex name that keeps a second copy of this update from running\n"
           "; (empty: no check).\n"
           "ApplierMutex=" +
           names.appName +
           " Update\n"
           "; A mutex your program holds while it runs; the update will not start\n"
           "; while it exists (empty: no check).\n"
           "TargetMutex=\n"
           "; 1: attached files replace existing ones without asking, and no summary\n"
           "; follows; 0: ask, and say when files were skipped. Default 1.\n"
           "Silence=1\n"
           "; 1: the background window fills the screen; 0: it stays minimized.\n"
           "ShowBGW=1\n"
           "; 1: Splash.bmp shows while the patch data is unpacked; 0: no splash.\n"
           "ShowSplash=1\n"
           "\n"
           "[Author]\n"
           "; Your copyright line, painted on the background window.\n"
           "CopyRight=Copyright (C) Your Company\n"
           "\n"
           "[Path]\n"
           "; The folder the program is usually installed in, proposed to the user.\n"
           "SoftWarePath=C:\\Program Files\\" +
           names.appName +
           "\n"
           "; Where the previous versions go when the user asks for a backup,\n"
           "; relative to the program's folder. Default Tarvelion.bak.\n"
           "BackupDirectory=Tarvelion.bak\n"
           "\n"
           "[ShellExec]\n"
           "; A command to run at the end, after the user agrees (empty: none),\n"
           "; its parameters, and how its window shows (0 hidden, 1 normal).\n"
           "Command=\n"
           "Parameter=\n"
           "ShowWindow=1\n";
}

// Writes the low 16 bits, low byte first: 0x1234 at `at` gives 0x34 then 0x12, and higher bits are
// dropped; at + 1 must lie inside out.
void PutU16(PackageBytes& out, size_t at, uint32_t value) {
    out[at] = static_cast<uint8_t>(value);
    out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// The low half goes first, so 0x0A0B0C0D is written as 0D 0C 0B 0A, the little-endian order of BMP
// header fields.
void PutU32(PackageBytes& out, size_t at, uint32_t value) {
    PutU16(out, at, value & 0xFFFF);
    PutU16(out, at + 2, value >> 16);
}

} // namespace

PackageBytes GradientBitmap(int width, int height, uint32_t top, uint32_t bottom) {
    // A 14-byte file header followed by a 40-byte info header, with the pixels right after them.
    const size_t headers = 14 + 40;
    // Each row is padded to a multiple of 4 bytes: width 120 gives 360 bytes, already a multiple,
    // while width 401 gives 1203, rounded up to 1204.
    const size_t row = (static_cast<size_t>(width) * 3 + 3) / 4 * 4;
    PackageBytes out(headers + row * height, 0);
    out[0] = 'B';
    out[1] = 'M';
    // The fields at 2, 10, 14, 18, 22, 26, 28 and 34 are file size, pixel offset, info header
    // size, width, height, planes, bits per pixel and image size; compression at 30 stays 0 from
    // the zero fill, meaning uncompressed.
    PutU32(out, 2, static_cast<uint32_t>(out.size()));
    PutU32(out, 10, headers);
    PutU32(out, 14, 40);
    PutU32(out, 18, static_cast<uint32_t>(width));
    PutU32(out, 22, static_cast<uint32_t>(height)); // bottom-up rows
    PutU16(out, 26, 1);
    PutU16(out, 28, 24);
    PutU32(out, 34, static_cast<uint32_t>(row * height));
    for (int y = 0; y < height; ++y) {
        // Row 0 of the file is the bottom of the picture.
        const int fromTop = height - 1 - y;
        uint8_t* pixels = out.data() + headers + row * y;
        for (int channel = 0; channel < 3; ++channel) {
            // Channel 0 is the low byte of 0xRRGGBB, which is blue, the first byte of a BMP pixel.
            // Example for the panel, top 0x1A3FB0, bottom 0x061040, height 260: blue a = 176 and b
            // = 64. The top row (fromTop 0) gets 176, and the bottom row gets 176 + (-112) * 259 /
            // 259 = 64. With height 1 the divisor is 1, so the single row takes the top colour.
            const int a = (top >> (8 * channel)) & 0xFF, b = (bottom >> (8 * channel)) & 0xFF;
            const uint8_t value =
                static_cast<uint8_t>(a + (b - a) * fromTop / (height > 1 ? height - 1 : 1));
            for (int x = 0; x < width; ++x)
                pixels[x * 3 + channel] = value; // blue, green, red
        }
    }
    return out;
}

// The files are returned in this order: settings, language table, licence, guide, read-me, panel
// bitmap, splash bitmap.
std::vector<AttachmentFile> PackageTemplate(const TemplateNames& names) {
    std::vector<AttachmentFile> files;
    files.push_back({SETTINGS_FILE_NAME, Bytes(WithCrLf(SettingsText(names)))});
    files.push_back(
        {LANGUAGE_FILE_NAME, PackageBytes(std::begin(LanguageTable), std::end(LanguageTable))});
    files.push_back(
        {LICENCE_FILE_NAME, Bytes(WithCrLf("The licence of " + names.appName +
                                           " goes here.\n\nThe user must accept it before the "
                                           "update can go on.\n"))});
    files.push_back({GUIDE_FILE_NAME,
                     Bytes(WithCrLf("What the user should know before updating " + names.appName +
                                    " goes here.\n\nLinks such as "
                                    "https://example.com/ can be clicked.\n"))});
    files.push_back(
        {README_FILE_NAME,
         Bytes(WithCrLf(names.appName + "\n\nWhat is new in this version goes here. The user can "
                                        "open this file at the end of the update.\n"))});
    // 120 x 260 is the size LintBitmaps expects for this file, so a fresh template raises no
    // bitmap-size warning. The splash size is not checked by lint.
    files.push_back({PANEL_BITMAP_FILE_NAME, GradientBitmap(120, 260, 0x1A3FB0, 0x061040)});
    files.push_back({SPLASH_BITMAP_FILE_NAME, GradientBitmap(400, 300, 0x2050D0, 0x081858)});
    return files;
}
