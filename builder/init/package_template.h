// The package files `init` writes: every stream-1 file a package needs, ready
// for lint, for the publisher to fill in.
#pragma once
#include "format/package_writer.h"

#include <string>
#include <vector>

struct TemplateNames {
    std::string appName;  // shown in the title and the wizard's texts
    std::string mainFile; // relative to the program's folder
};

// Update.ini with every key, commented; Language.ini with the ready
// translations; licence, guide and read-me placeholders; Package.bmp and
// Splash.bmp at the sizes the wizard and the splash show.
std::vector<AttachmentFile> PackageTemplate(const TemplateNames& names);

// A 24-bit uncompressed bitmap, width x height, a vertical gradient from top
// to bottom (0xRRGGBB).
PackageBytes GradientBitmap(int width, int height, uint32_t top, uint32_t bottom);
