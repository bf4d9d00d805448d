// Patch data in memory, read through a window as the applier reads its file:
// with a window of a few bytes every field, path and body crosses a window's
// edge, and the scratch's parts (a difference body's columns and sections)
// hold a byte or two each. Room 0 reads the bytes in place, as the builder
// does.
#pragma once
#include "format/patch_cursor.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

struct WindowSize {
    uint32_t room;         // 0: in memory, no window
    uint32_t scratchRoom;  // sixteen parts
    uint32_t showRoom = 0; // >0: the window also shows at most this many
                           // bytes in place, and refuses every third showing
};

// The windows that CursorOver gives; each stays in place while its cursors live.
class MemoryWindows {
  public:
    explicit MemoryWindows(WindowSize size) : size_(size) {}

    PatchCursor CursorOver(const std::vector<uint8_t>& data) {
        if (size_.room == 0)
            return PatchCursor{data.data(), data.data() + data.size()};
        Held& held = held_.emplace_back();
        // Buffers of their exact size, so that the address sanitizer sees a
        // read past a window.
        held.buffer.resize(size_.room);
        held.scratch.resize(size_.scratchRoom);
        held.data = &data;
        held.showRoom = size_.showRoom;
        held.window = PatchWindow{Read,
                                  &held,
                                  data.size(),
                                  held.buffer.data(),
                                  size_.room,
                                  held.scratch.data(),
                                  size_.scratchRoom,
                                  nullptr,
                                  0,
                                  0,
                                  0,
                                  size_.showRoom ? Show : nullptr};
        return WindowCursor(&held.window);
    }

    // Where the cursor stands in the data it was made over.
    static uint64_t OffsetIn(const PatchCursor& c, const std::vector<uint8_t>& data) {
        return c.window ? c.at : static_cast<uint64_t>(c.pos - data.data());
    }

  private:
    struct Held {
        std::vector<uint8_t> buffer, scratch;
        PatchWindow window;
        const std::vector<uint8_t>* data;
        uint32_t showRoom = 0;
        uint32_t showings = 0;
        std::vector<uint8_t> shown; // a copy of its own, so that a read past it is seen
    };
    static int Read(void* context, uint64_t offset, uint8_t* to, uint32_t size) {
        const auto& data = *static_cast<Held*>(context)->data;
        if (offset > data.size() || data.size() - offset < size)
            return 0;
        std::memcpy(to, data.data() + offset, size);
        return 1;
    }
    static const uint8_t* Show(void* context, uint64_t offset, uint32_t want, uint32_t* got) {
        Held& held = *static_cast<Held*>(context);
        const auto& data = *held.data;
        if (++held.showings % 3 == 0 || offset >= data.size())
            return nullptr;
        const uint64_t left = data.size() - offset;
        uint32_t size = want < held.showRoom ? want : held.showRoom;
        if (left < size)
            size = uint32_t(left);
        held.shown.assign(data.begin() + offset, data.begin() + offset + size);
        held.shown.shrink_to_fit();
        *got = size;
        return held.shown.data();
    }
    WindowSize size_;
    std::deque<Held> held_;
};

// In memory, and through windows so small that the pieces are as small as
// they can be (a header's 24 bytes, a byte per scratch part), and a little
// larger and uneven; and the last also shown in place a few bytes at a
// time, every third showing refused.
inline const WindowSize WindowSizes[] = {{0, 0}, {24, 16}, {29, 80}, {29, 80, 5}};

// A test's name for a window size: Memory, Window29, Window29Shown5.
inline std::string WindowSizeName(const WindowSize& size) {
    if (!size.room)
        return "Memory";
    return "Window" + std::to_string(size.room) +
           (size.showRoom ? "Shown" + std::to_string(size.showRoom) : std::string());
}
