// Work spread over threads. Results must not depend on which thread does
// what: each task writes only its own result.
#pragma once
#include <cstddef>
#include <functional>

// The threads to use for a request of `threads`: 0 means every core.
unsigned ThreadsFor(unsigned threads);

// Runs task(k) for every k in [0, count) on up to ThreadsFor(threads)
// threads and returns when all are done. The first exception a task throws
// stops the tasks not yet begun and is thrown again here.
void ParallelFor(size_t count, unsigned threads, const std::function<void(size_t)>& task);

// Runs produce(k) for every k in [0, count) on up to ThreadsFor(threads)
// threads, and hands each result to consume(k, result) on the calling thread
// in the order of k. At most `ahead` results wait to be consumed, which
// bounds the memory they hold. An exception from either side stops the
// work and is thrown again here, the first in the order of k.
template <class Result>
void OrderedParallel(size_t count, unsigned threads, size_t ahead,
                     const std::function<Result(size_t)>& produce,
                     const std::function<void(size_t, Result&)>& consume);

#include "diff/parallel_for_ordered.h"
