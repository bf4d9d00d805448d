// The checksum of the patch data as it was unpacked into the workspace, and
// its check when the update run opens the file: the run carries out the
// patch data that came out of the package, not a file put in its place.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Takes the checksum of the patch data file's bytes as they are written into
// the workspace; a later write of the file takes it again.
void SealPatchData(const uint8_t* data, size_t size);
// The same for bytes written in pieces, whose checksum (CrcOfBytes) is crc.
void SealPatchDataChecksum(uint32_t crc, size_t size);
// 1 when the patch data, of this checksum and size (read from the file a
// window at a time), is what was sealed; 0 when it differs or nothing was
// sealed in this process.
int PatchDataMatchesSeal(uint32_t crc, uint64_t size);
