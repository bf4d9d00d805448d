/*
 * Draws a 30-column bar on stderr each time Step adds work, under a mutex so several threads can
 * step it, and Finish, which the destructor also runs, blanks the drawn line. Nothing is drawn
 * when stderr is not a terminal or the total is zero.
 */
#include "cli/progress.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define IsTerminal(stream) _isatty(_fileno(stream))
#else
#include <unistd.h>
#define IsTerminal(stream) isatty(fileno(stream))
#endif

Progress::Progress(std::string label, size_t total)
    : label_(std::move(label)), total_(total), terminal_(IsTerminal(stderr) != 0) {}

Progress::~Progress() {
    Finish();
}

void Progress::Step(size_t done) {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ += done;
    // Clamping keeps filled at most width in Draw, so width - filled cannot wrap; for example, 5
    // of 20 done draws 7 '#' and 23 '.'.
    if (done_ > total_)
        done_ = total_;
    Draw();
}

void Progress::Draw() {
    if (!terminal_ || total_ == 0)
        return;
    const size_t width = 30;
    const size_t filled = done_ * width / total_;
    std::fprintf(stderr, "\r%s [%s%s] %zu/%zu", label_.c_str(), std::string(filled, '#').c_str(),
                 std::string(width - filled, '.').c_str(), done_, total_);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (drawn_)
        std::fprintf(stderr, "\r%*s\r", static_cast<int>(label_.size() + 50), "");
    drawn_ = false;
}
