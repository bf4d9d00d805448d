// The settings of a package's Update.ini that the builder's commands go by,
// read as the applier reads them.
#pragma once
#include "format/package_writer.h"

#include <string>

struct UpdateSettings {
    std::string mainFile; // [App] MainFile: written first; a failure on it stops the run
    bool silence = true;  // [App] Silence: off asks before overwriting
};

// The settings of updateIni; the applier's defaults where it is missing
// (nullptr) or leaves a key out.
UpdateSettings ReadUpdateSettings(const PackageBytes* updateIni);
