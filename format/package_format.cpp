/*
 * Walks the package appended behind the applier and the archive its streams decompress to. Every
 * length field is checked against the bytes actually given before it is used. LocatePackageRecord
 * hops from record to record, starting at the package offset and using only R. HasStreamSignature
 * checks the first four stream bytes. NextArchiveEntry reads one archive entry per call through a
 * position the caller keeps. IsPlainFileName vets a name before it is created.
 */
#include "format/package_format.h"

#include "format/path_rules.h"

#include <string.h>

int LocatePackageRecord(const uint8_t* file, size_t fileSize, size_t packageOffset, int recordIndex,
                        PackageRecord* record) {
    if (recordIndex < 1)
        return RecordBadIndex;
    if (file == NULL || fileSize <= packageOffset)
        return RecordNoPackage;
    // 64-bit positions: R may be up to 4 GiB, so position + 4 + R must not
    // wrap around on a 32-bit size_t.
    uint64_t position = packageOffset;
    // n counts records from 1, and each pass either returns or moves position past one record. For
    // example, with packageOffset 100 and a first R of 10, record 2 starts at 100 + 4 + 10 = 114.
    for (int n = 1;; ++n) {
        // A record that is skipped needs only its R field; the wanted one
        // needs U as well, which R >= 4 puts inside the file.
        if (position + RecordSizeFieldBytes > fileSize)
            return RecordHeaderCut;
        uint32_t r = ReadU32LE(file + position);
        if (position + RecordSizeFieldBytes + r > fileSize)
            return RecordPastEnd;
        if (n == recordIndex) {
            if (r < RecordHeaderBytes - RecordSizeFieldBytes)
                return RecordTooSmall;
            record->offset = (size_t)position;
            record->recordSize = r;
            record->uncompressedSize = ReadU32LE(file + position + RecordSizeFieldBytes);
            record->stream = file + position + RecordHeaderBytes;
            // streamSize is R minus the 4 bytes of U; the RecordTooSmall test above keeps this
            // subtraction from wrapping.
            record->streamSize = r - (RecordHeaderBytes - RecordSizeFieldBytes);
            return RecordFound;
        }
        position += RecordSizeFieldBytes + (uint64_t)r;
    }
}

int HasStreamSignature(const uint8_t* stream, size_t size) {
    if (stream == NULL || size < StreamSignatureBytes)
        return 0;
    return stream[0] == 'B' && stream[1] == 'Z' && stream[2] == 'h' && stream[3] == '9';
}

int NextArchiveEntry(const uint8_t* archive, size_t size, size_t* position, ArchiveEntry* entry) {
    size_t at = *position;
    if (archive == NULL || at >= size || archive[at] == 0)
        return ArchiveEnd;
    // memchr is bounded by size - at, so a name without a terminator is reported instead of read
    // past the data.
    const uint8_t* zero = (const uint8_t*)memchr(archive + at, 0, size - at);
    if (zero == NULL)
        return ArchiveNameUnterminated;
    size_t nameLength = (size_t)(zero - (archive + at));
    size_t sizeField = at + nameLength + 1;
    // zero lies inside the data, so sizeField is at most size and this subtraction cannot wrap.
    if (size - sizeField < ArchiveSizeFieldBytes)
        return ArchiveSizeCut;
    uint32_t contentSize = ReadU32LE(archive + sizeField);
    size_t content = sizeField + ArchiveSizeFieldBytes;
    if (contentSize > size - content)
        return ArchiveContentCut;
    entry->name = (const char*)(archive + at);
    entry->nameLength = nameLength;
    entry->content = archive + content;
    entry->size = contentSize;
    *position = content + contentSize;
    return ArchiveEntryRead;
}

int IsPlainFileName(const char* name) {
    if (name == NULL || name[0] == 0)
        return 0;
    size_t length = strlen(name);
    if (length >= PathRoom)
        return 0;
    for (size_t i = 0; i < length; ++i)
        if (!IsNameCharacter((unsigned char)name[i]))
            return 0;
    return IsFaithfulName(name, length);
}
