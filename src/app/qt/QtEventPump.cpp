/*
 * Runs each background job on its own std::thread and hands its follow-up to context_, a QObject
 * of the creating thread, so the follow-up runs there from the event loop. Finished threads are
 * joined at the next runInBackground(), and the destructor joins the rest.
 */
#include "app/qt/QtEventPump.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <algorithm>
#include <chrono>

namespace vesk {

QtEventPump::~QtEventPump() {
    for (Worker& worker : workers_)
        worker.thread.join();
}

void QtEventPump::processMessages() {
    QCoreApplication::processEvents();
}

void QtEventPump::runInBackground(std::function<void()> work, std::function<void()> then) {
    joinFinishedWorkers();
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([this, work = std::move(work), then = std::move(then), done]() mutable {
        try {
            work();
        } catch (...) {
            // The work reports its own failures; nothing may escape a thread.
        }
        // Queued before done is set, so a thread marked done has nothing left to do but return.
        QMetaObject::invokeMethod(&context_, std::move(then), Qt::QueuedConnection);
        *done = true;
    });
    workers_.push_back({std::move(thread), std::move(done)});
}

void QtEventPump::joinFinishedWorkers() {
    // Moves running workers to the front; the finished tail is joined and then erased.
    const auto finished = std::partition(workers_.begin(), workers_.end(),
                                         [](const Worker& worker) { return !*worker.done; });
    for (auto it = finished; it != workers_.end(); ++it)
        it->thread.join();
    workers_.erase(finished, workers_.end());
}

void QtEventPump::blockingWait(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace vesk
