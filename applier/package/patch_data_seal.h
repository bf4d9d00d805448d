// The checksum of the patch data as it was unpacked into the workspace, and
// its check when the update run maps the file: the run carries out the
// patch data that came out of the package, not a file put in its place.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Takes the checksum of the patch data file's bytes as they are written into
// the workspace; a later write of the file takes it again.
void SealPatchData(const uint8_t* data, size_t size);
// The same for bytes written in pieces, whose checksum (CrcOfBytes) is crc.
void SealPatchDataChecksum(uint32_t crc, size_t size);
// 1 when the patch data bytes are the bytes that were sealed; 0 when they
// differ or nothing was sealed in this process.
int PatchDataMatchesSeal(const uint8_t* data, size_t size);
