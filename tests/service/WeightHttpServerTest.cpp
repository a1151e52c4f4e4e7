#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "FakeMonotonicClock.h"
#include "GuardedHttpServer.h"
#include "RawConnection.h"
#include "WeightHttpServer.h"
#include "support/FakeClock.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

std::string statusOf(const std::string& reply) {
    return reply.size() >= 12 ? reply.substr(9, 3) : "none: " + reply;
}

std::string chunk(std::size_t size) {
    char head[32];
    std::snprintf(head, sizeof head, "%zx\r\n", size);
    return head + std::string(size, 'x') + "\r\n";
}

class WeightHttpServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        store_.portOpened();
        store_.recordReading(DecimalValue{12340, 0}, true);
        ASSERT_TRUE(server_.bind(0));
        thread_ = std::thread([this] { server_.listen(); });
        // listen() may not have started yet; the first exchange retries until it has.
        httplib::Client client("127.0.0.1", server_.port());
        for (int i = 0; i < 200 && !client.Get("/getdata"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    void TearDown() override {
        server_.stop();
        thread_.join();
    }

    test::FakeClock wall_;
    test::FakeMonotonicClock clock_;
    ReadingStore store_{wall_, clock_};
    ServiceStatistics statistics_{clock_, 1700000000};
    WeightHttpServer server_{store_, statistics_, ServiceFacts{"/dev/ttyS9", 4800, "auto", true}};
    std::thread thread_;
};

TEST_F(WeightHttpServerTest, AnswersGetAndPostOnGetdataOnly) {
    httplib::Client client("127.0.0.1", server_.port());
    const auto post = client.Post("/getdata", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 200);
    EXPECT_EQ(post->get_header_value("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(nlohmann::json::parse(post->body)["comm"]["value"], 12340);

    const auto get = client.Get("/getdata");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->body, post->body);

    for (const char* path : {"/", "/getdata/x", "/GETDATA", "/status/", "/metrics.txt"}) {
        const auto other = client.Get(path);
        ASSERT_TRUE(other) << path;
        EXPECT_EQ(other->status, 404) << path;
    }
}

// Some clients send "POST" with no Content-Length at all; that is an empty body, not one that
// lasts until the connection closes.
TEST_F(WeightHttpServerTest, AnswersAPostWithoutContentLengthAtOnce) {
    test::RawConnection connection(server_.port());
    ASSERT_TRUE(connection.send("POST /getdata HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    const std::string answer = connection.readReply();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"("value":12340)"), std::string::npos) << answer;
}

TEST_F(WeightHttpServerTest, ASecondServerCannotTakeThePort) {
    WeightHttpServer second(store_, statistics_);
    EXPECT_FALSE(second.bind(server_.port()));
}

TEST_F(WeightHttpServerTest, RefusesAnOversizedBodyAndKeepsServing) {
    httplib::Client client("127.0.0.1", server_.port());
    const std::string huge(WeightHttpServer::kMaxRequestBody + 1, 'x');
    // Form bodies have a small limit of their own; any other type had none.
    const auto post = client.Post("/getdata", huge, "application/octet-stream");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 413);
    const auto next = client.Post("/getdata", "", "application/x-www-form-urlencoded");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
}

// One program that opens connections and sends nothing, or trickles its headers, must not
// keep the supervisor from its readings; and those connections do not stay open for long.
TEST_F(WeightHttpServerTest, KeepsAnsweringWhileSlowClientsHoldConnections) {
    std::vector<std::unique_ptr<test::RawConnection>> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<test::RawConnection>(server_.port()));
    }
    std::atomic<bool> done{false};
    std::vector<std::thread> tricklers;
    for (int i = 0; i < 8; ++i) {
        tricklers.emplace_back([this, &done] {
            const std::string request = "GET /getdata HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            test::RawConnection connection(server_.port());
            for (std::size_t sent = 0; sent < request.size() && !done; ++sent) {
                connection.send(request.substr(sent, 1));
                std::this_thread::sleep_for(50ms);
            }
        });
    }
    int answered = 0;
    for (int i = 0; i < 5; ++i) {
        httplib::Client client("127.0.0.1", server_.port());
        client.set_read_timeout(2);
        const auto reply = client.Get("/getdata");
        answered += reply && reply->status == 200 ? 1 : 0;
    }
    EXPECT_EQ(answered, 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(idle[static_cast<std::size_t>(i)]->closedByServer()) << "idle connection " << i;
    }
    done = true;
    for (auto& thread : tricklers) {
        thread.join();
    }
}

// Libraries that keep connections alive (.NET, Java, Python requests) reuse one as long as the
// server said it may: every request within the advertised time and count is answered, the last
// one says the connection ends, and a connection left idle is closed only after that time.
TEST_F(WeightHttpServerTest, KeepsAliveAsAdvertised) {
    const std::string request = "POST /getdata HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n";
    test::RawConnection reused(server_.port());
    test::RawConnection leftIdle(server_.port());
    ASSERT_TRUE(leftIdle.send(request));
    ASSERT_EQ(statusOf(leftIdle.readReply()), "200");
    const auto idleSince = std::chrono::steady_clock::now();
    ASSERT_TRUE(reused.send(request));
    const std::string first = reused.readReply();
    ASSERT_EQ(statusOf(first), "200");
    const auto field = first.find("Keep-Alive: timeout=");
    ASSERT_NE(field, std::string::npos) << first;
    int timeout = 0;
    int max = 0;
    ASSERT_EQ(std::sscanf(first.c_str() + field, "Keep-Alive: timeout=%d, max=%d", &timeout, &max),
              2);
    EXPECT_GE(timeout, 5);
    EXPECT_GE(max, 100);

    const auto reuseAfter = std::chrono::seconds(timeout) - 1s;
    std::this_thread::sleep_for(reuseAfter);
    for (int served = 2; served <= max; ++served) {
        ASSERT_TRUE(reused.send(request)) << "request " << served;
        const std::string reply = reused.readReply();
        ASSERT_EQ(statusOf(reply), "200") << "request " << served;
        ASSERT_EQ(reply.find("Connection: close") != std::string::npos, served == max)
            << "request " << served;
    }
    EXPECT_TRUE(reused.closedWithoutMore());

    // Still open until the advertised time; closed soon after.
    const auto untilTimeout = std::chrono::duration_cast<std::chrono::milliseconds>(
        idleSince + std::chrono::seconds(timeout) - 200ms - std::chrono::steady_clock::now());
    EXPECT_FALSE(leftIdle.closedByServer(untilTimeout));
    EXPECT_TRUE(leftIdle.closedByServer(5s));
}

// What comes without a usable body is answered at once, and what sends too much is refused
// before it is read: the connection then ends, since the rest of the body is unread.
TEST_F(WeightHttpServerTest, AnswersWithoutWaitingForBodiesItDoesNotWant) {
    const std::string over(WeightHttpServer::kMaxRequestBody + 16 * 1024, 'x');
    struct Case {
        const char* name;
        std::string request;
        const char* status;
        bool closes;
    };
    const Case cases[] = {
        {"chunked over the limit",
         "POST /getdata HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(40000) +
             chunk(40000),
         "413", true},
        {"chunked within the limit",
         "POST /getdata HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n" + chunk(5) +
             "0\r\n\r\n",
         "200", false},
        {"length far over the limit",
         "POST /getdata HTTP/1.1\r\nHost: h\r\nContent-Length: 1073741824\r\n\r\n" +
             over.substr(0, 8192),
         "413", true},
        {"length that is no number",
         "POST /getdata HTTP/1.1\r\nHost: h\r\nContent-Length: 12x\r\n\r\n", "400", true},
        {"PUT without a body", "PUT /getdata HTTP/1.1\r\nHost: h\r\n\r\n", "405", false},
        {"PUT with a body", "PUT /getdata HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nhello",
         "405", true},
        {"DELETE elsewhere", "DELETE /x HTTP/1.1\r\nHost: h\r\n\r\n", "404", false},
        {"GET with a body", "GET /getdata HTTP/1.1\r\nHost: h\r\nContent-Length: 4\r\n\r\n{}\r\n",
         "200", true},
        {"HEAD", "HEAD /getdata HTTP/1.1\r\nHost: h\r\n\r\n", "405", false},
        {"HTTP/1.0 without keep-alive", "GET /getdata HTTP/1.0\r\n\r\n", "200", true},
        {"HTTP/1.0 with keep-alive", "GET /getdata HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n",
         "200", false},
    };
    for (const auto& c : cases) {
        test::RawConnection connection(server_.port());
        ASSERT_TRUE(connection.connected());
        connection.send(c.request);
        const std::string reply = connection.readReply();
        EXPECT_EQ(statusOf(reply), c.status) << c.name;
        // A client that pipelined a request behind this one must be told it will not be read.
        EXPECT_EQ(reply.find("Connection: close") != std::string::npos, c.closes) << c.name;
        EXPECT_EQ(reply.find("Keep-Alive") == std::string::npos, c.closes) << c.name;
        if (std::string_view(c.status) == "405") {
            EXPECT_NE(reply.find("Allow: GET, POST\r\n"), std::string::npos) << c.name;
        }
        if (c.closes) {
            EXPECT_TRUE(connection.closedWithoutMore()) << c.name;
        }
    }
}

// Whatever follows a request that cannot be parsed is no request either: one 400, then the
// connection ends, however much more the client sent.
TEST_F(WeightHttpServerTest, AnswersAMalformedRequestOnceAndCloses) {
    const std::string next = "GET /getdata HTTP/1.1\r\nHost: h\r\n\r\n";
    const std::string malformed[] = {
        "NONSENSE\r\n\r\n" + next + next,
        "GET /getdata\r\n\r\n" + next,
        "GET /getdata HTTP/1.1\nHost: h\n\n" + next,
        "GET /getdata HTTP/9\r\nHost: h\r\n\r\n" + next + next + next,
    };
    for (const auto& request : malformed) {
        test::RawConnection connection(server_.port());
        connection.send(request);
        const std::string reply = connection.readReply();
        EXPECT_EQ(statusOf(reply), "400") << request;
        EXPECT_NE(reply.find("Connection: close"), std::string::npos) << request;
        EXPECT_TRUE(connection.closedWithoutMore()) << request;
    }
}

// A client streaming an endless chunked body loses the connection once the request is over
// its budget; the service never reads (or keeps) more than that.
TEST_F(WeightHttpServerTest, StopsReadingAnEndlessChunkedBody) {
    test::RawConnection connection(server_.port());
    ASSERT_TRUE(
        connection.send("POST /getdata HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"));
    const std::string piece = chunk(64 * 1024);
    std::size_t sent = 0;
    constexpr std::size_t kEndless = 256u * 1024 * 1024;
    while (sent < kEndless && connection.send(piece)) {
        sent += piece.size();
    }
    EXPECT_LT(sent, kEndless);
    EXPECT_TRUE(connection.closedByServer());
}

std::uint64_t countOf(const StatisticsSnapshot& snapshot, std::string_view path, int status) {
    for (const auto& count : snapshot.httpRequests) {
        if (count.path == path && count.status == status) {
            return count.count;
        }
    }
    return 0;
}

TEST_F(WeightHttpServerTest, ServesTheStatusPageAndTheMetrics) {
    statistics_.bytesReceived("\x02+01");
    httplib::Client client("127.0.0.1", server_.port());
    const auto status = client.Get("/status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 200);
    EXPECT_EQ(status->get_header_value("Content-Type"), "application/json; charset=utf-8");
    const auto page = nlohmann::json::parse(status->body);
    EXPECT_EQ(page["port"], "/dev/ttyS9");
    EXPECT_EQ(page["baudRate"], 4800);
    EXPECT_EQ(page["protocol"], nlohmann::json::parse(R"({"set":"auto","detected":null})"));
    EXPECT_EQ(page["code"], 0);
    EXPECT_EQ(page["lastBytes"], "02 2B 30 31");
    EXPECT_EQ(page["bytes"], 4);
    const std::string version = page["version"];
    EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+)"))) << version;

    const auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, 200);
    EXPECT_EQ(metrics->get_header_value("Content-Type"),
              "text/plain; version=0.0.4; charset=utf-8");
    const std::vector<std::string> lines{
        "vesk_indicator_code 0",
        "vesk_weight_kg 12340",
        "vesk_weight_stable 1",
        "vesk_indicator_received_bytes_total 4",
        "vesk_service_start_time_seconds 1700000000",
        R"(vesk_service_build_info{version=")" + version + R"("} 1)"};
    for (const auto& line : lines) {
        EXPECT_NE(metrics->body.find("\n" + line + "\n"), std::string::npos) << line;
    }
}

// The pages are read, never posted to: every other method is refused as on "/getdata", and
// a body that comes with one is not read.
TEST_F(WeightHttpServerTest, StatusAndMetricsAnswerGetOnly) {
    for (const char* path : {"/status", "/metrics"}) {
        for (const char* method : {"HEAD", "POST", "PUT"}) {
            for (const bool withBody : {false, true}) {
                test::RawConnection connection(server_.port());
                connection.send(std::string(method) + " " + path + " HTTP/1.1\r\nHost: h\r\n" +
                                (withBody ? "Content-Length: 2\r\n\r\n{}" : "\r\n"));
                const std::string reply = connection.readReply();
                const std::string what =
                    std::string(method) + " " + path + (withBody ? " body" : "");
                EXPECT_EQ(statusOf(reply), "405") << what;
                EXPECT_NE(reply.find("Allow: GET\r\n"), std::string::npos) << what << reply;
                EXPECT_EQ(reply.find("Connection: close") != std::string::npos, withBody) << what;
            }
        }
    }
}

// Every answer counts, those the library makes itself included; paths outside the service's
// own share one label, so probing for paths cannot grow the series without bound.
TEST_F(WeightHttpServerTest, CountsEveryAnswerByPathAndStatus) {
    const auto before = statistics_.snapshot();
    struct Case {
        std::string request;
        const char* path;
        int status;
    };
    const Case cases[] = {
        {"GET /getdata HTTP/1.1\r\nHost: h\r\n\r\n", "/getdata", 200},
        {"POST /getdata HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n", "/getdata", 200},
        {"POST /getdata HTTP/1.1\r\nHost: h\r\nContent-Length: 1073741824\r\n\r\n", "/getdata",
         413},
        {"HEAD /getdata HTTP/1.1\r\nHost: h\r\n\r\n", "/getdata", 405},
        {"GET /status HTTP/1.1\r\nHost: h\r\n\r\n", "/status", 200},
        {"POST /metrics HTTP/1.1\r\nHost: h\r\n\r\n", "/metrics", 405},
        {"GET /admin HTTP/1.1\r\nHost: h\r\n\r\n", "other", 404},
        {"GET /getdata/../x HTTP/1.1\r\nHost: h\r\n\r\n", "other", 404},
        {"NONSENSE\r\n\r\n", "other", 400},
    };
    std::map<std::pair<std::string, int>, std::uint64_t> expected;
    for (const auto& c : cases) {
        test::RawConnection connection(server_.port());
        connection.send(c.request);
        ASSERT_EQ(statusOf(connection.readReply()), std::to_string(c.status)) << c.request;
        ++expected[{c.path, c.status}];
    }
    const auto after = statistics_.snapshot();
    for (const auto& [key, count] : expected) {
        EXPECT_EQ(countOf(after, key.first, key.second) - countOf(before, key.first, key.second),
                  count)
            << key.first << " " << key.second;
    }
    for (const auto& count : after.httpRequests) {
        EXPECT_TRUE(count.path == "/getdata" || count.path == "/status" ||
                    count.path == "/metrics" || count.path == "other")
            << count.path;
    }

    httplib::Client client("127.0.0.1", server_.port());
    const auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_NE(metrics->body.find("\nvesk_http_requests_total{path=\"other\",status=\"404\"} 2\n"),
              std::string::npos)
        << metrics->body;
}

// A server of its own, for the tests of how it stops.
class WeightHttpServerStop : public ::testing::Test {
  protected:
    test::FakeClock wall_;
    test::FakeMonotonicClock clock_;
    ReadingStore store_{wall_, clock_};
    ServiceStatistics statistics_{clock_, 0};
    WeightHttpServer server_{store_, statistics_};
};

// A stop request (the service's SIGTERM) may come before the serving loop has started.
TEST_F(WeightHttpServerStop, AStopBeforeListenEndsListen) {
    ASSERT_TRUE(server_.bind(0));
    server_.stop();
    auto listening = std::async(std::launch::async, [this] { server_.listen(); });
    const bool ended = listening.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!ended) {
        server_.stop();  // the loop runs by now; end it so the test can report
    }
    EXPECT_TRUE(ended);
}

// The service's stop must not wait for kept-alive connections to use up their idle time.
TEST_F(WeightHttpServerStop, StopEndsKeptAliveConnections) {
    ASSERT_TRUE(server_.bind(0));
    auto listening = std::async(std::launch::async, [this] { server_.listen(); });
    test::RawConnection connection(server_.port());
    std::string reply;
    for (int i = 0; i < 100 && reply.empty(); ++i) {
        connection.send("GET /getdata HTTP/1.1\r\nHost: h\r\n\r\n");
        reply = connection.readReply();
    }
    ASSERT_EQ(statusOf(reply), "200");
    server_.stop();
    // Well inside the five seconds and more a kept-alive connection may wait.
    EXPECT_EQ(listening.wait_for(3s), std::future_status::ready);
    EXPECT_TRUE(connection.closedWithoutMore());
}

}  // namespace
}  // namespace vesk
