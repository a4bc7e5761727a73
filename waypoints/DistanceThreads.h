// SPDX-License-Identifier: GPL-3.0-or-later
// The threads that compute the distances along a long track, a block of
// points each: the distance between two consecutive points depends on no
// other, so blocks are measured side by side while one thread adds them up
// in the order of the points.
#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// How the distances of a track are spread: over how many threads besides
// the one that reads the track, in blocks of how many points. A track of
// one block is measured by the thread that reads it, and starts none.
struct DistanceWork {
    int Threads = 0;               // 0: by the cores the program may use
    qsizetype BlockPoints = 2048;  // about half a millisecond of distances

    // The number of threads, at least one: Threads, or as many as the
    // program has cores, less the one of the reading thread when that
    // reads on the whole time (an XML parse) rather than wait for the
    // blocks (the lines of a .plt, read before).
    int ThreadCount(bool readerBusy) const;
};

// The spread every run uses from now on; the waypoints never depend on it,
// which the tests check by changing it. Safe to call while runs go on.
void SetDistanceWork(const DistanceWork& work);
DistanceWork CurrentDistanceWork();

// Up to a given number of threads, each computing in the x87's extended
// precision where there is one, whatever the thread that starts them does:
// the distances are computed so. A thread is started only when a job finds
// none free, so that a run that needs one starts one.
class DistanceThreads {
public:
    // A piece of work for the threads, started and then waited for by the
    // same thread; it can be started again once waited for.
    class Job {
    public:
        explicit Job(std::function<void()> work) : fWork(std::move(work)) {}

    private:
        friend class DistanceThreads;
        std::function<void()> fWork;
        bool fDone = true;
        std::exception_ptr fFailure;
    };

    explicit DistanceThreads(int threads);
    // Lets the jobs being done end, drops those not started, and ends the
    // threads: the jobs' data must outlive the threads.
    ~DistanceThreads();
    DistanceThreads(const DistanceThreads&) = delete;
    DistanceThreads& operator=(const DistanceThreads&) = delete;

    void Start(Job& job);
    // Waits for a started job to be done, and throws what it threw.
    void Wait(Job& job);

private:
    void Run();

    const int fMost;
    std::mutex fMutex;
    std::condition_variable fQueued, fDone;
    std::deque<Job*> fQueue;
    int fIdle = 0;
    bool fStop = false;
    std::vector<std::thread> fThreads;
};
