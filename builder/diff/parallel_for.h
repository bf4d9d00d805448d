// Work spread over threads. Results must not depend on which thread does
// what: each task writes only its own result.
//
// Pools nest (the old versions of a build, the files of each, the stretches
// of each file) and share one ThreadBudget, so that a build asked for N
// threads never has more than N at work: a pool borrows what is spare when it
// starts, and one that finds nothing spare runs its tasks on its own thread.
#pragma once
#include <cstddef>
#include <functional>
#include <mutex>

// The threads to use for a request of `threads`: 0 means every core.
unsigned ThreadsFor(unsigned threads);

class ThreadBudget {
  public:
    // ThreadsFor(threads) in all, the thread that makes the budget among them.
    explicit ThreadBudget(unsigned threads);
    ThreadBudget(const ThreadBudget&) = delete;
    ThreadBudget& operator=(const ThreadBudget&) = delete;

    // Up to `wanted` more threads, as many as are spare; perhaps none.
    unsigned Borrow(size_t wanted);
    void Return(unsigned threads);

  private:
    std::mutex lock_;
    unsigned spare_;
};

// Runs task(k) for every k in [0, count) on the calling thread and as many
// more as the budget lends, and returns when all are done. The first
// exception a task throws stops the tasks not yet begun and is thrown again
// here.
void ParallelFor(size_t count, ThreadBudget& budget, const std::function<void(size_t)>& task);
// The same on a budget of its own of ThreadsFor(threads).
void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& task);

// Runs produce(k) for every k in [0, count) on the calling thread and as
// many more as the budget lends, and hands each result to consume(k, result)
// on the calling thread in the order of k. At most `ahead` results wait to be
// consumed, which bounds the memory they hold. An exception from either side
// stops the work and is thrown again here, the first in the order of k.
template <class Result>
void OrderedParallel(size_t count, ThreadBudget& budget, size_t ahead,
                     const std::function<Result(size_t)>& produce,
                     const std::function<void(size_t, Result&)>& consume);

// Told +1 when a thread begins a pool's task and -1 when it ends it; a task
// that runs a nested pool on the same thread counts once. How a test sees
// how many threads work at once. Set it while no pool runs.
using WorkingThreadsHook = void (*)(int change);
void SetWorkingThreadsHook(WorkingThreadsHook hook);

// Marks the thread as working for as long as it lives (see the hook).
class AtWork {
  public:
    AtWork();
    ~AtWork();
    AtWork(const AtWork&) = delete;
    AtWork& operator=(const AtWork&) = delete;
};

#include "diff/parallel_for_ordered.h"
