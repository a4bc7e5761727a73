// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/InParallel.h"

#include "formats/FilterThread.h"

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

// Hands out indices from one shared atomic counter, drawn on by the calling thread and the pool
// helpers until it reaches the count. The caller works too, so everything gets done even if no
// helper starts. It then waits for the helpers that joined and rethrows the first exception kept.
void InParallel(qsizetype count, const std::function<void(qsizetype)>& work)
{
    struct Shared {
        std::atomic<qsizetype> Next{0};
        qsizetype Count = 0;
        const std::function<void(qsizetype)>* Work = nullptr;
        std::mutex Mutex;
        std::condition_variable Finished;
        int Busy = 0;
        std::exception_ptr Failure;

        void TakeUntilNoneLeft()
        {
            for (qsizetype i = Next++; i < Count; i = Next++) {
                try {
                    (*Work)(i);
                } catch (...) {
                    const std::lock_guard lock(Mutex);
                    if (!Failure)
                        Failure = std::current_exception();
                    // Indices not yet taken are skipped, while pieces already running finish.
                    Next = Count;
                }
            }
        }
    };
    QThreadPool* pool = QThreadPool::globalInstance();
    // The caller is the remaining worker: 10 pieces and 4 threads give 3 helpers.
    const qsizetype helpers = std::min<qsizetype>(count, pool->maxThreadCount()) - 1;
    if (helpers <= 0) {
        for (qsizetype i = 0; i < count; ++i)
            work(i);
        return;
    }
    // Owned jointly, since a queued helper may run after the caller has returned.
    const auto shared = std::make_shared<Shared>();
    shared->Count = count;
    shared->Work = &work;
    for (qsizetype h = 0; h < helpers; ++h)
        pool->start([shared] {
            {
                // Checking and counting under one lock keeps the caller from seeing Busy at 0 in
                // between and returning while this helper goes on to use Work.
                const std::lock_guard lock(shared->Mutex);
                if (shared->Next >= shared->Count)
                    return;
                ++shared->Busy;
            }
            gpx::UseExtendedPrecision();
            shared->TakeUntilNoneLeft();
            const std::lock_guard lock(shared->Mutex);
            if (--shared->Busy == 0)
                shared->Finished.notify_all();
        });
    shared->TakeUntilNoneLeft();
    std::unique_lock lock(shared->Mutex);
    shared->Finished.wait(lock, [&] { return shared->Busy == 0; });
    if (shared->Failure)
        std::rethrow_exception(shared->Failure);
}
