// Progress of long work on stderr: a bar redrawn in place on a terminal, and
// nothing but the caller's own closing lines when stderr is a file or pipe,
// so that logs and scripts read plain lines. Safe to step from several threads.
#pragma once
#include <cstddef>
#include <mutex>
#include <string>

class Progress {
  public:
    Progress(std::string label, size_t total);
    ~Progress();
    void Step(size_t done = 1);
    // Clears the bar, so that the next line starts clean.
    void Finish();

  private:
    void Draw();
    std::string label_;
    size_t total_;
    size_t done_ = 0;
    bool terminal_;
    bool drawn_ = false;
    std::mutex mutex_;
};
