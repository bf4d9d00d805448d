// The body of a patched entry, chosen by what it costs once compressed: the
// copy/insert ops the matcher found, one insert of the whole new file, or a
// difference body. Each is compressed on its own as the patch data will be.
#pragma once
#include "format/patch_writer.h"

#include <cstdint>
#include <vector>

// entry holds its header and the matcher's ops; it leaves with the cheapest
// of the three bodies (the ops on a tie). The whole insert is weighed only
// where the ops insert half the file or more. Depends on the files alone.
void ChooseEntryBody(PatchEntry& entry, const std::vector<uint8_t>& oldBytes,
                     const std::vector<uint8_t>& newBytes);
