// SPDX-License-Identifier: GPL-3.0-or-later
#include "waypoints/DistanceThreads.h"

#include "formats/FilterThread.h"

#include <QThread>

#include <algorithm>
#include <atomic>

namespace {

// Jobs pass by pointer through one queue: Start adds them, Run takes them in the same order on its
// own threads, and Wait sleeps until the job is marked done, all under fMutex.
std::atomic<int> gThreads{DistanceWork().Threads};
std::atomic<qsizetype> gBlockPoints{DistanceWork().BlockPoints};

}  // namespace

int DistanceWork::ThreadCount(bool readerBusy) const
{
    // A set count holds even beside a busy reader. Otherwise 8 usable cores give 7 threads beside
    // a busy reader and 8 beside a waiting one; one core still gives 1.
    if (Threads > 0)
        return Threads;
    // The cores the program may run on (taskset and the like included), not
    // all the machine's.
    return std::max(1, QThread::idealThreadCount() - (readerBusy ? 1 : 0));
}

void SetDistanceWork(const DistanceWork& work)
{
    gThreads = work.Threads;
    gBlockPoints = std::max<qsizetype>(1, work.BlockPoints);
}

DistanceWork CurrentDistanceWork()
{
    DistanceWork work;
    work.Threads = gThreads;
    work.BlockPoints = gBlockPoints;
    return work;
}

DistanceThreads::DistanceThreads(int threads) : fMost(std::max(1, threads)) {}

DistanceThreads::~DistanceThreads()
{
    {
        // Set under the mutex, or a thread that has just tested the flag and is about to sleep
        // could miss the wake-up.
        const std::lock_guard lock(fMutex);
        fStop = true;
    }
    fQueued.notify_all();
    for (std::thread& thread : fThreads)
        thread.join();
}

void DistanceThreads::Start(Job& job)
{
    const std::lock_guard lock(fMutex);
    job.fDone = false;
    job.fFailure = nullptr;
    fQueue.push_back(&job);
    // A thread for each job waiting, as far as they may go.
    if (fIdle < static_cast<int>(fQueue.size()) && static_cast<int>(fThreads.size()) < fMost)
        fThreads.emplace_back([this] { Run(); });
    fQueued.notify_one();
}

void DistanceThreads::Wait(Job& job)
{
    std::unique_lock lock(fMutex);
    // fDone is shared by all the jobs, so a wake-up may be for another one.
    fDone.wait(lock, [&] { return job.fDone; });
    if (job.fFailure)
        std::rethrow_exception(std::exchange(job.fFailure, nullptr));
}

void DistanceThreads::Run()
{
    gpx::UseExtendedPrecision();
    std::unique_lock lock(fMutex);
    for (;;) {
        ++fIdle;
        fQueued.wait(lock, [this] { return fStop || !fQueue.empty(); });
        --fIdle;
        if (fStop)
            return;
        Job& job = *fQueue.front();
        fQueue.pop_front();
        // Unlocked while the job works, so that others can be queued, taken and waited for
        // meanwhile.
        lock.unlock();
        std::exception_ptr failure;
        try {
            job.fWork();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        // Stored before the lock is released: after that, Wait may return and the job be started
        // again or destroyed.
        job.fFailure = failure;
        job.fDone = true;
        fDone.notify_all();
    }
}
