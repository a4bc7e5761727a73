// SPDX-License-Identifier: GPL-3.0-or-later
#include "formats/FilterThread.h"

namespace gpx {

// Runs a filter over batches of points on one worker thread. The flag fBusy, guarded by fMutex,
// says who owns fQueries and fAnswers: the worker while it is true, the caller while it is false.
// Exchange waits for false, takes the answers and swaps in the next batch; Run filters that batch
// unlocked and clears the flag.
FilterThread::FilterThread(GpxPointFilter filter) : fFilter(std::move(filter))
{
    fThread = std::thread([this] { Run(); });
}

FilterThread::~FilterThread()
{
    {
        // A batch already being filtered is finished first, as Run looks at fStop between batches.
        const std::lock_guard lock(fMutex);
        fStop = true;
    }
    fChanged.notify_all();
    fThread.join();
}

std::vector<char> FilterThread::Exchange()
{
    std::unique_lock lock(fMutex);
    fChanged.wait(lock, [this] { return !fBusy; });
    if (fFailure)
        std::rethrow_exception(fFailure);
    std::vector<char> answers;
    answers.swap(fAnswers);
    // Copied, not swapped: the reader's buffer never holds what another
    // thread has read. Point by point, its writes would each wait for that
    // thread's core to let go of the line (on a large machine, several times
    // the cost of reading the point); one copy of the batch does it at once.
    fQueries.assign(fFilling.begin(), fFilling.end());
    fFilling.clear();
    if (!fQueries.empty()) {
        fBusy = true;
        fChanged.notify_all();
    }
    return answers;
}

std::vector<char> FilterThread::Finish()
{
    std::vector<char> answers = Exchange();
    // The first call hands over the last points; this one waits for their answers.
    const std::vector<char> rest = Exchange();
    answers.insert(answers.end(), rest.begin(), rest.end());
    return answers;
}

void FilterThread::Run()
{
    UseExtendedPrecision();
    std::unique_lock lock(fMutex);
    for (;;) {
        fChanged.wait(lock, [this] { return fBusy || fStop; });
        if (fStop)
            return;
        // The queries and answers are this thread's alone while it is busy.
        lock.unlock();
        try {
            fAnswers.resize(fQueries.size());
            fFilter.Answer(fQueries, fAnswers);
        } catch (...) {
            fFailure = std::current_exception();
        }
        lock.lock();
        fBusy = false;
        fChanged.notify_all();
    }
}

void UseExtendedPrecision()
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    unsigned short control = 0;
    asm volatile("fnstcw %0" : "=m"(control));
    control |= 0x300;  // precision control: 64-bit mantissas
    asm volatile("fldcw %0" : : "m"(control));
#endif
}

}  // namespace gpx
