#include "package/patch_data_seal.h"

#include "format/crc32.h"

// Written by the user-interface thread while stream 2 is unpacked, before
// the update worker exists; the worker only reads them.
static int PatchDataSealed;
static uint32_t SealedCrc;
static size_t SealedSize;

void SealPatchDataChecksum(uint32_t crc, size_t size) {
    SealedCrc = crc;
    SealedSize = size;
    PatchDataSealed = 1;
}

void SealPatchData(const uint8_t* data, size_t size) {
    SealPatchDataChecksum(CrcOfBytes(data, size), size);
}

int PatchDataMatchesSeal(uint32_t crc, uint64_t size) {
    return PatchDataSealed && size == SealedSize && crc == SealedCrc;
}
