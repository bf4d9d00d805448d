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
#include <vector>

struct WindowSize {
    uint32_t room;        // 0: in memory, no window
    uint32_t scratchRoom; // sixteen parts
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
        held.window = PatchWindow{Read,
                                  const_cast<std::vector<uint8_t>*>(&data),
                                  data.size(),
                                  held.buffer.data(),
                                  size_.room,
                                  held.scratch.data(),
                                  size_.scratchRoom,
                                  nullptr,
                                  0,
                                  0,
                                  0};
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
    };
    static int Read(void* context, uint64_t offset, uint8_t* to, uint32_t size) {
        const auto& data = *static_cast<const std::vector<uint8_t>*>(context);
        if (offset > data.size() || data.size() - offset < size)
            return 0;
        std::memcpy(to, data.data() + offset, size);
        return 1;
    }
    WindowSize size_;
    std::deque<Held> held_;
};

// In memory, and through windows so small that the pieces are as small as
// they can be (a header's 24 bytes, a byte per scratch part), and a little
// larger and uneven.
inline const WindowSize WindowSizes[] = {{0, 0}, {24, 16}, {29, 80}};
