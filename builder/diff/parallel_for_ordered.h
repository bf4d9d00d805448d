// OrderedParallel of parallel_for.h.
#pragma once
#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

template <class Result>
void OrderedParallel(size_t count, ThreadBudget& budget, size_t ahead,
                     const std::function<Result(size_t)>& produce,
                     const std::function<void(size_t, Result&)>& consume) {
    // The outcome of one k, filled by its producer under the lock and moved out by the consumer.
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
    // An ahead of 0 would let nothing be produced, so the window holds at least one result.
    ahead = std::max<size_t>(ahead, 1);

    // Results past consumed stay fewer than ahead: with ahead 2 and consumed 5, k 5 and 6 may be
    // produced but not 7.
    auto mayProduce = [&] { return !stop && next < count && next < consumed + ahead; };
    // Produces the next k with the lock held on entry and on return.
    auto produceNext = [&](std::unique_lock<std::mutex>& hold) {
        const size_t k = next++;
        // produce runs without the lock so that producers overlap; its result enters the slot only
        // after relocking.
        hold.unlock();
        Slot done;
        try {
            const AtWork working;
            done.result.emplace(produce(k));
        } catch (...) {
            done.error = std::current_exception();
        }
        hold.lock();
        slots[k].result = std::move(done.result);
        slots[k].error = done.error;
        slots[k].done = true;
        changed.notify_all();
    };
    auto work = [&] {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            // Helpers sleep until a k in the window is free or none is left; stop ends them after
            // a failure or when the caller is done.
            changed.wait(hold, [&] { return stop || next >= count || mayProduce(); });
            if (stop || next >= count)
                return;
            produceNext(hold);
        }
    };
    // The calling thread is one of the producers: it takes the next file
    // whenever the one it waits for is not ready.
    const unsigned helpers = count > 1 ? budget.Borrow(std::min(count, ahead) - 1) : 0;
    std::vector<std::thread> pool;
    for (unsigned h = 0; h < helpers; h++)
        pool.emplace_back([&] {
            work();
            budget.Return(1);
        });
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
            // While k is not ready, the caller produces the next k in the window itself. With no
            // helpers it therefore produces each k and then consumes it.
            while (!slots[k].done) {
                if (mayProduce())
                    produceNext(hold);
                else
                    changed.wait(hold, [&] { return slots[k].done || mayProduce(); });
            }
            // The slot is moved out, so the result's memory is freed once this iteration ends.
            Slot slot = std::move(slots[k]);
            hold.unlock();
            if (slot.error)
                std::rethrow_exception(slot.error);
            consume(k, *slot.result);
            hold.lock();
            // Advancing consumed opens the window by one, so waiting producers are woken.
            consumed = k + 1;
            changed.notify_all();
        }
    } catch (...) {
        // The helpers are stopped and joined before the exception leaves, because they refer to
        // this frame's locals.
        finish();
        throw;
    }
    finish();
}
