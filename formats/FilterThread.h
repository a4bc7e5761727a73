// SPDX-License-Identifier: GPL-3.0-or-later
// A point filter asked on a thread of its own, a batch of points at a time:
// what it does for each point (Hitovia measures the track with it) is then
// done while the parser reads on.
#pragma once

#include "formats/GpxFile.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace gpx {

// The filter is asked about every point in the order given, one batch after
// the other (the points added between two exchanges), never from two threads
// at once, and always on the same thread,
// which computes in the x87's extended precision where there is one, as the
// program's main thread does.
class FilterThread {
public:
    explicit FilterThread(GpxPointFilter filter);
    ~FilterThread();
    FilterThread(const FilterThread&) = delete;
    FilterThread& operator=(const FilterThread&) = delete;

    void Add(bool route, const GpxTrack::Position& position) { fFilling.push_back({route, position}); }

    // Waits for the answers about the points handed over by the call before,
    // and hands over those added since. Throws what the filter threw.
    std::vector<char> Exchange();

    // The answers about every point handed over or added so far.
    std::vector<char> Finish();

private:
    void Run();

    // The filter is ours, so that it outlives the thread that calls it
    // whatever holds the reader; the thread starts in the constructor's
    // body, once every member is made.
    const GpxPointFilter fFilter;
    std::vector<GpxPointQuery> fFilling;  // added, not yet handed over; the reader's alone
    std::mutex fMutex;
    std::condition_variable fChanged;
    std::vector<GpxPointQuery> fQueries;
    std::vector<char> fAnswers;
    bool fBusy = false, fStop = false;
    std::exception_ptr fFailure;
    std::thread fThread;
};

// Sets the x87 unit of the calling thread, where there is one, to compute in
// extended precision (64-bit mantissas): the distances along a track are
// computed so. A thread that the system starts may begin in double
// precision (Windows starts its threads so), and no thread library is
// relied on to set it.
void UseExtendedPrecision();

}  // namespace gpx
