#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>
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
    WeightHttpServer server_{store_};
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

    for (const char* path : {"/", "/getdata/x", "/GETDATA", "/status"}) {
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
    WeightHttpServer second(store_);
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

// Past the limit of connections at once a new one is told so at once rather than left waiting,
// and service resumes as soon as the silent ones have used up their time.
TEST_F(WeightHttpServerTest, RefusesConnectionsBeyondTheLimitUntilSilentOnesExpire) {
    using Clock = std::chrono::steady_clock;
    const auto opening = Clock::now();
    std::vector<std::unique_ptr<test::RawConnection>> idle;
    for (int i = 0; i < GuardedHttpServer::Limits{}.maxConnections; ++i) {
        idle.push_back(std::make_unique<test::RawConnection>(server_.port()));
    }
    // Silent connections are dropped 500 ms after they open, so a machine too busy to open them
    // all well within that time never holds the limit full and cannot show the refusal.
    const auto openingTook = Clock::now() - opening;
    if (openingTook > 250ms)
        GTEST_SKIP() << "opening the connections took "
                     << std::chrono::duration_cast<std::chrono::milliseconds>(openingTook).count()
                     << " ms";
    // The server counts a connection once its thread starts, which for so many can take a
    // moment: probe until the limit shows, within the time the silent ones are given.
    std::string status;
    do {
        test::RawConnection extra(server_.port());
        extra.send("GET /getdata HTTP/1.1\r\nHost: h\r\n\r\n");
        status = statusOf(extra.readReply());
    } while (status != "503" && Clock::now() - opening < 450ms);
    EXPECT_EQ(status, "503");
    EXPECT_TRUE(idle.back()->closedByServer());
    test::RawConnection later(server_.port());
    later.send("GET /getdata HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(statusOf(later.readReply()), "200");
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
    };
    for (const auto& c : cases) {
        test::RawConnection connection(server_.port());
        ASSERT_TRUE(connection.connected());
        connection.send(c.request);
        const std::string reply = connection.readReply();
        EXPECT_EQ(statusOf(reply), c.status) << c.name;
        if (c.closes) {
            EXPECT_TRUE(connection.closedWithoutMore()) << c.name;
        }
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

// A stop request (the service's SIGTERM) may come before the serving loop has started.
TEST(WeightHttpServerStop, AStopBeforeListenEndsListen) {
    test::FakeClock wall;
    test::FakeMonotonicClock clock;
    ReadingStore store(wall, clock);
    WeightHttpServer server(store);
    ASSERT_TRUE(server.bind(0));
    server.stop();
    auto listening = std::async(std::launch::async, [&server] { server.listen(); });
    const bool ended = listening.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!ended) {
        server.stop();  // the loop runs by now; end it so the test can report
    }
    EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace vesk
