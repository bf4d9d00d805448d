// OrderedParallel of parallel_for.h.
#pragma once
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

template <class Result>
void OrderedParallel(size_t count, unsigned threads, size_t ahead,
                     const std::function<Result(size_t)>& produce,
                     const std::function<void(size_t, Result&)>& consume) {
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;
        bool done = false;
    };
    std::vector<Slot> slots(count);
    std::mutex lock;
    std::condition_variable changed;
    size_t next = 0;     // the next k to produce
    size_t consumed = 0; // every k below has been consumed
    bool stop = false;
    ahead = std::max<size_t>(ahead, 1);

    auto work = [&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            changed.wait(hold, [&] { return stop || next >= count || next < consumed + ahead; });
            if (stop || next >= count)
                return;
            const size_t k = next++;
            hold.unlock();
            Slot done;
            try {
                done.result.emplace(produce(k));
            } catch (...) {
                done.error = std::current_exception();
            }
            hold.lock();
            slots[k].result = std::move(done.result);
            slots[k].error = done.error;
            slots[k].done = true;
            changed.notify_all();
        }
    };
    const size_t workers = std::min<size_t>(ThreadsFor(threads), count);
    std::vector<std::thread> pool;
    for (size_t w = 0; w < workers; w++)
        pool.emplace_back(work);
    auto finish = [&] {
        {
            std::lock_guard<std::mutex> hold(lock);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& t : pool)
            t.join();
    };
    try {
        for (size_t k = 0; k < count; k++) {
            std::unique_lock<std::mutex> hold(lock);
            changed.wait(hold, [&] { return slots[k].done; });
            Slot slot = std::move(slots[k]);
            hold.unlock();
            if (slot.error)
                std::rethrow_exception(slot.error);
            consume(k, *slot.result);
            hold.lock();
            consumed = k + 1;
            changed.notify_all();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}
