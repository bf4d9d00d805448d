/*
 * Shares a count of spare threads among nested pools and runs indexed tasks on them. ParallelFor
 * borrows helpers from a ThreadBudget. The helpers and the caller pull indices from one atomic
 * counter, and each helper gives its thread back to the budget as soon as it runs out of work.
 * AtWork keeps a depth per thread, so the hook hears only the outermost start and end.
 */
#include "diff/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace {

WorkingThreadsHook workingThreadsHook = nullptr;
thread_local unsigned atWorkDepth = 0;

} // namespace

unsigned ThreadsFor(unsigned threads) {
    if (threads != 0)
        return threads;
    // hardware_concurrency may report 0 when it cannot tell, so at least one thread is used.
    return std::max(1u, std::thread::hardware_concurrency());
}

// The creating thread counts among them, so 8 threads leave 7 spare; ThreadsFor never returns 0,
// so this cannot wrap.
ThreadBudget::ThreadBudget(unsigned threads) : spare_(ThreadsFor(threads) - 1) {}

unsigned ThreadBudget::Borrow(size_t wanted) {
    std::lock_guard<std::mutex> hold(lock_);
    const unsigned lent = unsigned(std::min<size_t>(spare_, wanted));
    spare_ -= lent;
    return lent;
}

void ThreadBudget::Return(unsigned threads) {
    std::lock_guard<std::mutex> hold(lock_);
    spare_ += threads;
}

void SetWorkingThreadsHook(WorkingThreadsHook hook) {
    workingThreadsHook = hook;
}

AtWork::AtWork() {
    if (atWorkDepth++ == 0 && workingThreadsHook)
        workingThreadsHook(+1);
}

AtWork::~AtWork() {
    if (--atWorkDepth == 0 && workingThreadsHook)
        workingThreadsHook(-1);
}

void ParallelFor(size_t count, ThreadBudget& budget, const std::function<void(size_t)>& task) {
    // At most count - 1 helpers, since the calling thread works too; a single task borrows
    // nothing.
    const unsigned helpers = count > 1 ? budget.Borrow(count - 1) : 0;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex errorLock;
    auto work = [&] {
        // The atomic increment hands each index to exactly one thread; after a failure no thread
        // takes a new index, but tasks already running finish.
        for (size_t k = next++; k < count && !failed; k = next++) {
            const AtWork working;
            try {
                task(k);
            } catch (...) {
                std::lock_guard<std::mutex> hold(errorLock);
                if (!error)
                    error = std::current_exception();
                failed = true;
            }
        }
    };
    std::vector<std::thread> pool;
    for (unsigned h = 0; h < helpers; h++)
        pool.emplace_back([&] {
            work();
            // Spare at once: a pool that starts meanwhile may take it.
            budget.Return(1);
        });
    // Joining before rethrowing matters because every thread refers to this frame's locals.
    work();
    for (std::thread& t : pool)
        t.join();
    if (error)
        std::rethrow_exception(error);
}

void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& task) {
    ThreadBudget budget(threads);
    ParallelFor(count, budget, task);
}
