// The applier exe that came with the builder: a publisher who installed the
// release need not name it on every command line.
#pragma once
#include <string>
#include <vector>

// Where an installation keeps the applier, relative to the folder of the
// builder exe: beside it (the Windows zip), then the share folder of a
// Unix install (bin/../share/tarvelion-builder).
std::vector<std::string> InstalledApplierPlaces(const std::string& builderFolder);

// The applier given, or else the first installed one that exists. Throws,
// naming the places looked at, when there is none.
std::string ChooseApplier(const std::string& given);
