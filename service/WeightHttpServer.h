#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

#include "ReadingStore.h"
#include "ServiceStatistics.h"
#include "StatusPage.h"

namespace vesk {

class GuardedHttpServer;

// Serves "/getdata" (POST and GET) from the store on the loopback interface only, and the
// status page "/status" and the Prometheus metrics "/metrics" (GET) from the store and the
// statistics, to which it reports every answer; every other path is 404, another method 405.
// Request bodies are limited to kMaxRequestBody whatever their encoding (413, and the
// connection ends).
class WeightHttpServer {
  public:
    static constexpr const char* kHost = "127.0.0.1";
    static constexpr std::size_t kMaxRequestBody = 64 * 1024;

    WeightHttpServer(const ReadingStore& store, ServiceStatistics& statistics,
                     ServiceFacts facts = {});
    ~WeightHttpServer();
    WeightHttpServer(const WeightHttpServer&) = delete;
    WeightHttpServer& operator=(const WeightHttpServer&) = delete;

    // Port 0 picks a free port. False when the port is taken (usually by another copy).
    bool bind(int port);
    int port() const { return port_; }
    // Serves until stop() is called; returns at once when not bound or already stopped.
    void listen();
    // May come from another thread at any time, before listen() included.
    void stop();

  private:
    std::unique_ptr<GuardedHttpServer> server_;
    int port_ = 0;
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> listenEntered_{false};
    std::atomic<bool> listenEnded_{false};
};

}  // namespace vesk
