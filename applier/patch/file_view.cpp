#include "patch/file_view.h"

// The most bytes of one view: a multiple of the 64 KiB allocation
// granularity, so that every view starts on it. A body reads its old bytes
// in pieces of a few KiB as often as of a few hundred; from a view each
// costs a copy, through the handle a call of the system too.
static const uint32_t ViewBytes = 16u << 20;

void OpenFileView(FileView* v, HANDLE file, uint64_t size) {
    v->view = NULL;
    v->start = 0;
    v->length = 0;
    v->size = size;
    v->mapping = size > 0 ? CreateFileMappingA(file, NULL, PAGE_READONLY, 0, 0, NULL) : NULL;
}

const uint8_t* ShowFileBytes(FileView* v, uint64_t offset, uint32_t want, uint32_t* got) {
    if (!v->mapping || offset >= v->size)
        return NULL;
    if (!v->view || offset < v->start || offset - v->start >= v->length) {
        if (v->view)
            UnmapViewOfFile(v->view);
        v->start = offset & ~static_cast<uint64_t>(ViewBytes - 1);
        const uint64_t left = v->size - v->start;
        v->length = left < ViewBytes ? static_cast<uint32_t>(left) : ViewBytes;
        v->view = static_cast<const uint8_t*>(
            MapViewOfFile(v->mapping, FILE_MAP_READ, static_cast<DWORD>(v->start >> 32),
                          static_cast<DWORD>(v->start), v->length));
        if (!v->view)
            return NULL;
    }
    const uint32_t left = v->length - static_cast<uint32_t>(offset - v->start);
    *got = want < left ? want : left;
    return v->view + (offset - v->start);
}

void CloseFileView(FileView* v) {
    if (v->view)
        UnmapViewOfFile(v->view);
    if (v->mapping)
        CloseHandle(v->mapping);
    v->view = NULL;
    v->mapping = NULL;
}
