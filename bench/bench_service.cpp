// How fast a reading gets from the indicator's wire to the supervisor, and how /getdata holds
// up while other clients hammer it. Everything runs on 127.0.0.1 and a pseudo-terminal, or a
// loopback TCP server standing in for a serial device server.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "FramePattern.h"
#include "IndicatorFeed.h"
#include "MetricsPage.h"
#include "ReadingStore.h"
#include "SerialReader.h"
#include "ServiceStatistics.h"
#include "WeightHttpServer.h"
#include "service/LoopbackDeviceServer.h"

namespace {

using namespace std::chrono_literals;

// Where the indicator's frames reach the service: the slave of a pseudo-terminal, or a loopback
// device server at tcp://127.0.0.1:PORT.
enum class IndicatorLine { Pty, DeviceServer };

// The service's reading side and HTTP side in this process, reading the indicator's line.
class LocalService {
  public:
    // Members are built in declaration order: statistics_, then store_, then feed_, then server_.
    // This way feed_ and server_ get references to objects that already exist, and reordering the
    // fields would break that. The feed's log callback drops every message.
    explicit LocalService(IndicatorLine line = IndicatorLine::Pty)
        : store_(vesk::systemClock(), vesk::steadyClock()),
          feed_({vesk::Protocol::Stx, 1000, vesk::DecimalValue{}, {}}, store_, statistics_,
                vesk::steadyClock(), [](const std::string&) {}),
          server_(store_, statistics_) {
        vesk::SerialSettings serial;
        if (line == IndicatorLine::DeviceServer) {
            deviceServer_ = std::make_unique<vesk::test::LoopbackDeviceServer>();
            serial.portName = "tcp://127.0.0.1:" + std::to_string(deviceServer_->port());
        } else {
            char name[256] = {};
            openpty(&master_, &slave_, name, nullptr, nullptr);
            serial.portName = name;
        }
        // Binding port 0 lets the system pick a free port, which port() then reports to the
        // clients.
        server_.bind(0);
        // Both threads start here. The HTTP thread stays in listen until stop is called, and the
        // reader runs until stop_ is set.
        http_ = std::thread([this] { server_.listen(); });
        reader_ = std::thread([this, serial] {
            vesk::SerialReader(serial, feed_, store_, statistics_, vesk::steadyClock(),
                               [](const std::string&) {})
                .run(stop_);
        });
        // The reader thread is already running when the device server accepts, so the connection
        // it makes is the one taken here.
        if (deviceServer_) {
            deviceServer_->acceptConnection();
        }
    }
    ~LocalService() {
        // The reader is flagged and the HTTP server stopped before both joins. The pty descriptors
        // are closed only after the joins, so no thread is still using them.
        stop_ = true;
        server_.stop();
        http_.join();
        reader_.join();
        // master_ stays -1 in device-server mode, so only a pseudo-terminal pair is ever closed.
        if (master_ >= 0) {
            close(master_);
            close(slave_);
        }
    }
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // A frame goes to whichever line the service reads: the device server's socket, or the pty
    // master, from which it reaches the reader on the slave side.
    void write(const std::string& frame) {
        if (deviceServer_) {
            deviceServer_->send(frame);
            return;
        }
        // The byte count is dropped; [[maybe_unused]] silences the unused-result warning on
        // ::write.
        [[maybe_unused]] auto written = ::write(master_, frame.data(), frame.size());
    }
    int port() const { return server_.port(); }

  private:
    // Null in pseudo-terminal mode; write and the constructor branch on it.
    std::unique_ptr<vesk::test::LoopbackDeviceServer> deviceServer_;
    // Declared before store_ and feed_, so it is constructed before the objects that take
    // references to it.
    vesk::ServiceStatistics statistics_{vesk::steadyClock(), 0};
    vesk::ReadingStore store_;
    vesk::IndicatorFeed feed_;
    vesk::WeightHttpServer server_;
    int master_ = -1;
    int slave_ = -1;
    // Polled by the reader's run loop and set only in the destructor.
    std::atomic<bool> stop_{false};
    std::thread http_;
    std::thread reader_;
};

// Two frames carrying different readings, paired by index with kValues. Alternating them makes
// each iteration's reading a change the service must pick up, not one it already serves.
const std::string kFrames[] = {
    "\x02+0123400"
    "1F\x03",
    "\x02+0123600"
    "1D\x03"};
const int kValues[] = {12340, 12360};

// A failed request counts as not served. Otherwise the reply must carry code 0 and the expected
// comm.value.
bool serves(httplib::Client& client, int value) {
    const auto response = client.Post("/getdata", "", "application/x-www-form-urlencoded");
    if (!response) {
        return false;
    }
    const auto reply = nlohmann::json::parse(response->body, nullptr, false);
    return reply.value("code", -1) == 0 && reply["comm"]["value"] == value;
}

void BM_FrameToServedReading(benchmark::State& state) {
    LocalService service;
    httplib::Client client("127.0.0.1", service.port());
    client.set_keep_alive(true);
    int index = 0;
    for (auto _ : state) {
        // index goes 1, 0, 1, 0..., so every iteration writes the frame other than the one last
        // served.
        index = 1 - index;
        service.write(kFrames[index]);
        // The poll spins without pause until the new value is served or 3 s pass. A timed-out
        // iteration still ends, and its whole wait is counted.
        const auto deadline = std::chrono::steady_clock::now() + 3s;
        while (!serves(client, kValues[index]) && std::chrono::steady_clock::now() < deadline) {
        }
    }
}
// Real time is measured because the work happens on the service's threads, not the benchmark's.
BENCHMARK(BM_FrameToServedReading)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GetdataUnderLoad(benchmark::State& state) {
    LocalService service;
    // One frame is written before the load starts, so /getdata has a reading to serve.
    service.write(kFrames[0]);
    std::atomic<bool> done{false};
    std::vector<std::thread> load;
    // state.range(0) is the number of background clients: Arg(0) gives the baseline and Arg(4) the
    // loaded case.
    for (int i = 0; i < state.range(0); ++i) {
        load.emplace_back([&] {
            httplib::Client client("127.0.0.1", service.port());
            client.set_keep_alive(true);
            // Bounded even if the timed loop stalls.
            for (int n = 0; n < 20000 && !done; ++n) {
                client.Post("/getdata", "", "application/x-www-form-urlencoded");
            }
        });
    }
    // Unlike the load clients, this client is not set to keep-alive, so it does not hold its
    // connection between requests.
    httplib::Client client("127.0.0.1", service.port());
    for (auto _ : state) {
        benchmark::DoNotOptimize(client.Post("/getdata", "", "application/x-www-form-urlencoded"));
    }
    // done ends the load loops early. Each loop is also capped at 20000 requests, so the joins
    // return even if the timed loop stalls.
    done = true;
    for (auto& thread : load) {
        thread.join();
    }
}
BENCHMARK(BM_GetdataUnderLoad)
    ->Arg(0)
    ->Arg(4)
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// What a scrape costs beyond the HTTP exchange itself: a snapshot of the counters and the text.
void BM_RenderMetricsPage(benchmark::State& state) {
    // The statistics are filled once before timing: 200 received bytes and one answer for each of
    // 4 paths times 6 statuses. That makes 24 entries, so the page has populated counters to
    // render.
    vesk::ServiceStatistics statistics(vesk::steadyClock(), 0);
    statistics.bytesReceived(std::string(200, 'x'));
    for (const char* path : {"/getdata", "/status", "/metrics", "/x"}) {
        for (const int status : {200, 400, 404, 405, 413, 503}) {
            statistics.httpAnswered(path, status);
        }
    }
    const vesk::WeightReply reply{0, "", "", "12340", true};
    for (auto _ : state) {
        // A fresh snapshot is taken each iteration, so its cost is timed together with the
        // rendering.
        benchmark::DoNotOptimize(vesk::renderMetricsPage(reply, statistics.snapshot()));
    }
}
BENCHMARK(BM_RenderMetricsPage)->Unit(benchmark::kMicrosecond);

using Clock = std::chrono::steady_clock;

// Elapsed microseconds as a double, keeping fractions of a microsecond.
double microsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// samples is taken by value, so sorting leaves the caller's vector as it was. The index rounds
// fraction*(n-1) down. With 500 samples, p99 reads index 494 (0.99*499 = 494.01) and a fraction of
// 1.0 reads the largest sample. An empty input gives 0.
double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty()) {
        return 0;
    }
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1));
    return samples[index];
}

// Eight clients such as the supervisor and its companions, each polling as fast as it can on
// a connection of its own (a new connection per request, as most of them do).
void BM_EightClients(benchmark::State& state) {
    LocalService service;
    service.write(kFrames[0]);
    constexpr int kClients = 8;
    constexpr int kRequestsEach = 250;
    // Shared by all client threads. Each thread appends its own batch once under latenciesMutex,
    // so the lock is not taken per request.
    std::vector<double> latencies;
    std::mutex latenciesMutex;
    std::atomic<int> failures{0};
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i) {
            clients.emplace_back([&] {
                std::vector<double> own;
                for (int n = 0; n < kRequestsEach; ++n) {
                    httplib::Client client("127.0.0.1", service.port());
                    // A 5 s read timeout bounds a stalled reply. A failed request is counted and
                    // its latency is still recorded, so the percentiles include failures.
                    client.set_read_timeout(5);
                    const auto sent = Clock::now();
                    if (!client.Post("/getdata", "", "application/x-www-form-urlencoded")) {
                        ++failures;
                    }
                    own.push_back(microsSince(sent));
                }
                std::lock_guard lock(latenciesMutex);
                latencies.insert(latencies.end(), own.begin(), own.end());
            });
        }
        for (auto& client : clients) {
            client.join();
        }
        // seconds sums the wall time of each burst. latencies is never cleared, so over 2
        // iterations it holds 2*8*250 = 4000 entries for requests_per_s and the percentiles.
        seconds += microsSince(start) / 1e6;
    }
    state.counters["requests_per_s"] = static_cast<double>(latencies.size()) / seconds;
    state.counters["p50_us"] = percentile(latencies, 0.5);
    state.counters["p99_us"] = percentile(latencies, 0.99);
    state.counters["max_us"] = percentile(latencies, 1.0);
    state.counters["failed"] = failures.load();
}
BENCHMARK(BM_EightClients)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A raw loopback connection that the benchmark holds open without a complete request.
class HeldConnection {
  public:
    // Only connects to the loopback address; nothing is sent, so the server holds an open
    // connection with no request on it.
    explicit HeldConnection(int port) : sock_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(sock_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    ~HeldConnection() { close(sock_); }
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

    // MSG_NOSIGNAL makes a send on a connection the server has closed return an error instead of
    // raising SIGPIPE; the result is dropped.
    void send(char byte) { ::send(sock_, &byte, 1, MSG_NOSIGNAL); }
    // False once the server has closed the connection (or stopped reading for 2 s).
    bool sendAll(const std::string& bytes) {
        // The 2 s send timeout makes a blocked send return -1 once the server stops reading, which
        // ends the loop with false. A partial send resumes from done.
        timeval limit{2, 0};
        setsockopt(sock_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const auto sent = ::send(sock_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(sent);
        }
        return true;
    }

  private:
    int sock_;
};

// /getdata while one misbehaving program holds 100 connections that send nothing and 8 that
// send their request line one byte every 100 ms.
void BM_GetdataAmidSlowClients(benchmark::State& state) {
    LocalService service;
    service.write(kFrames[0]);
    std::vector<std::unique_ptr<HeldConnection>> idle;
    // The 100 idle connections are opened before any timed request, and none of them ever sends a
    // byte.
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<HeldConnection>(service.port()));
    }
    std::atomic<bool> done{false};
    std::vector<std::thread> tricklers;
    for (int i = 0; i < 8; ++i) {
        // Each trickler sends one byte, then sleeps 100 ms. The request text ends after the Host
        // line with no blank line, so its headers never complete. After its last byte, the
        // reassignment closes the old connection and starts over on a new one.
        tricklers.emplace_back([&] {
            const std::string request = "POST /getdata HTTP/1.1\r\nHost: 127.0.0.1\r\n";
            auto connection = std::make_unique<HeldConnection>(service.port());
            for (std::size_t sent = 0; !done; ++sent) {
                if (sent == request.size()) {
                    sent = 0;
                    connection = std::make_unique<HeldConnection>(service.port());
                }
                connection->send(request[sent]);
                std::this_thread::sleep_for(100ms);
            }
        });
    }
    // A short pause lets the idle and trickling connections reach the server before timing begins.
    std::this_thread::sleep_for(50ms);
    std::vector<double> latencies;
    int failures = 0;
    for (auto _ : state) {
        httplib::Client client("127.0.0.1", service.port());
        // Connection and read timeouts of 2 s each bound a request that gets no service. A failure
        // adds to failed, and its latency is still recorded.
        client.set_connection_timeout(2);
        client.set_read_timeout(2);
        const auto sent = Clock::now();
        failures += client.Post("/getdata", "", "application/x-www-form-urlencoded") ? 0 : 1;
        latencies.push_back(microsSince(sent));
    }
    // The tricklers notice done within one 100 ms sleep. The idle connections close when idle goes
    // out of scope, before service is destroyed.
    done = true;
    for (auto& thread : tricklers) {
        thread.join();
    }
    state.counters["p99_us"] = percentile(latencies, 0.99);
    state.counters["max_us"] = percentile(latencies, 1.0);
    state.counters["failed"] = static_cast<double>(failures);
}
BENCHMARK(BM_GetdataAmidSlowClients)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// Finds the VmRSS line, parses the number after the 6-character label (stod skips the spaces) and
// divides by 1024. For example, "VmRSS:    20480 kB" gives 20. Returns 0 if the line is absent.
double residentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::stod(line.substr(6)) / 1024.0;
        }
    }
    return 0;
}

// A client streaming a 256 MiB chunked body to /getdata: how much the service takes in before
// it refuses, and how much its memory grows.
void BM_EndlessChunkedBody(benchmark::State& state) {
    LocalService service;
    const std::string head =
        "POST /getdata HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    // The size line is hex 10000, which is 65536 bytes. Each chunk is that size line and CRLF, the
    // 65536 bytes, and a closing CRLF: 65545 bytes in all.
    const std::string chunk = "10000\r\n" + std::string(0x10000, 'x') + "\r\n";
    constexpr std::size_t kTotal = 256u * 1024 * 1024;
    std::size_t sent = 0;
    const double before = residentMiB();
    double after = before;
    for (auto _ : state) {
        HeldConnection connection(service.port());
        connection.sendAll(head);
        // Sending stops at 256 MiB or at the first failed send. A failed chunk is not added, so
        // sent holds the bytes the service took in whole chunks before refusing.
        for (sent = 0; sent < kTotal && connection.sendAll(chunk); sent += chunk.size()) {
        }
        // This gives the service 200 ms to act on what arrived before memory is read again.
        std::this_thread::sleep_for(200ms);
        after = residentMiB();
    }
    state.counters["sent_before_refusal_MiB"] = static_cast<double>(sent) / (1024.0 * 1024.0);
    state.counters["rss_growth_MiB"] = after - before;
}
BENCHMARK(BM_EndlessChunkedBody)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// From the moment a frame's last byte is on the device server's socket to the first /getdata
// reply that serves it, asked for as fast as one kept-alive client can (goal: p99 under 5 ms).
void BM_TcpFrameToServedReading(benchmark::State& state) {
    // Device-server mode, so frames reach the reader over a loopback TCP socket instead of the
    // pty.
    LocalService service(IndicatorLine::DeviceServer);
    httplib::Client client("127.0.0.1", service.port());
    client.set_keep_alive(true);
    std::vector<double> latencies;
    int missed = 0;
    int index = 0;
    for (auto _ : state) {
        index = 1 - index;
        service.write(kFrames[index]);
        // The clock starts once write has handed the frame to the device server.
        const auto sent = Clock::now();
        bool served = false;
        // served keeps the last check's result. A frame not served within 3 s adds to missed, and
        // its latency of about 3 s still enters the percentiles.
        while (!(served = serves(client, kValues[index])) && Clock::now() - sent < 3s) {
        }
        latencies.push_back(microsSince(sent));
        missed += served ? 0 : 1;
    }
    state.counters["p50_us"] = percentile(latencies, 0.5);
    state.counters["p99_us"] = percentile(latencies, 0.99);
    state.counters["max_us"] = percentile(latencies, 1.0);
    state.counters["missed"] = missed;
}
BENCHMARK(BM_TcpFrameToServedReading)
    ->Iterations(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Frames a `Pattern` reads per second on one core (goal: 20,000), from a stream of status-letter
// frames with a stray byte between some of them, handed over in reads of 32 bytes as a busy
// port would.
void BM_PatternFramesParsed(benchmark::State& state) {
    const auto compiled = vesk::FramePattern::compile(
        R"(\x02(?<sign>[ -])(?<value>[ 0-9.]{7})(?:(?<stable>[GN])|(?<motion>M)|(?<overload>O)|U)\x03)");
    const auto parser = vesk::makeFrameParser(vesk::Protocol::Pattern, compiled.pattern);
    std::string stream;
    constexpr int kPatternFrames = 1000;
    for (int i = 0; i < kPatternFrames; ++i) {
        // Frames alternate between the two kinds, and every odd one is followed by a 0xff byte
        // that the pattern must pass over. Even frames are 11 bytes and odd ones 12 with the stray
        // byte, so the 1000 frames make 11500 bytes.
        stream += i % 2 == 0 ? "\x02  1234.5G\x03" : "\x02-   12.0M\x03\xff";
    }
    std::size_t frames = 0;
    for (auto _ : state) {
        // Slices of 32 bytes cut frames at arbitrary points, so the parser must carry partial
        // frames from one feed to the next. substr shortens the last slice: 11500 bytes give 359
        // full slices and one of 12.
        for (std::size_t at = 0; at < stream.size(); at += 32) {
            frames += parser->feed(std::string_view(stream).substr(at, 32)).size();
        }
    }
    // frames adds up over all iterations, so the check expects 1000 per iteration.
    if (frames != static_cast<std::size_t>(kPatternFrames) * state.iterations()) {
        state.SkipWithError("the pattern did not read every frame");
    }
    // kIsRate divides the count by the elapsed time, turning it into frames per second.
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PatternFramesParsed)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
