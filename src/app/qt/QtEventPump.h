#pragma once

#include <QObject>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/EventPump.h"

namespace vesk {

// The core's view of the Qt event loop of the user-interface thread.
class QtEventPump final : public EventPump {
  public:
    QtEventPump() = default;
    // Waits for work still running: what it uses lives in this program's own objects.
    ~QtEventPump() override;

    QtEventPump(const QtEventPump&) = delete;
    QtEventPump& operator=(const QtEventPump&) = delete;

    void processMessages() override;
    void runInBackground(std::function<void()> work, std::function<void()> then) override;
    void blockingWait(int milliseconds) override;

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void joinFinishedWorkers();

    // Follow-ups are delivered through it; those still queued go with it.
    QObject context_;
    std::vector<Worker> workers_;
};

}  // namespace vesk
