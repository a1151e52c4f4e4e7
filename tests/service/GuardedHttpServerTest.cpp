#include "GuardedHttpServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "RawConnection.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

const std::string kRequest = "GET /x HTTP/1.1\r\nHost: h\r\n\r\n";

std::string statusOf(const std::string& reply) {
    return reply.size() >= 12 ? reply.substr(9, 3) : "none: " + reply;
}

// A server with room for only a few connections, and request budgets long enough that no
// timing of a busy machine decides what a test sees.
class GuardedHttpServerTest : public ::testing::Test {
  protected:
    static constexpr int kCapacity = 4;

    void SetUp() override {
        GuardedHttpServer::Limits limits;
        limits.maxConnections = kCapacity;
        limits.firstRequestWait = 10s;
        limits.request.requestTime = 10s;
        server_ = std::make_unique<GuardedHttpServer>(limits);
        server_->Get("/x", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain");
        });
        server_->observeReplies([this](const httplib::Request&, int status) {
            refusalsObserved_ += status == 503 ? 1 : 0;
        });
        port_ = server_->bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        for (int i = 0; i < 500 && !server_->is_running(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
    }
    void TearDown() override {
        connections_.clear();
        server_->stop();
        thread_.join();
    }

    // A connection that has had one reply and now waits, kept alive.
    test::RawConnection& keptAlive() {
        auto& connection = open();
        connection.send(kRequest);
        EXPECT_EQ(statusOf(connection.readReply()), "200");
        return connection;
    }
    // A connection in the middle of its request.
    test::RawConnection& halfwayThroughARequest() {
        auto& connection = open();
        connection.send("GET /x HTTP/1.1\r\n");
        return connection;
    }
    test::RawConnection& open() {
        connections_.push_back(std::make_unique<test::RawConnection>(port_));
        return *connections_.back();
    }

    std::unique_ptr<GuardedHttpServer> server_;
    std::atomic<int> refusalsObserved_{0};
    int port_ = 0;
    std::thread thread_;
    std::vector<std::unique_ptr<test::RawConnection>> connections_;
};

// Kept-alive connections hold their slots for seconds; at the limit a new connection takes
// the slot of the one idle longest, so idle connections cannot lock the supervisor out.
TEST_F(GuardedHttpServerTest, ANewConnectionAtTheLimitTakesTheLongestIdleSlot) {
    std::vector<test::RawConnection*> idle;
    for (int i = 0; i < kCapacity; ++i) {
        idle.push_back(&keptAlive());
    }
    auto& newcomer = open();
    newcomer.send(kRequest);
    EXPECT_EQ(statusOf(newcomer.readReply()), "200");
    EXPECT_TRUE(idle.front()->closedWithoutMore());
    for (std::size_t i = 1; i < idle.size(); ++i) {
        idle[i]->send(kRequest);
        EXPECT_EQ(statusOf(idle[i]->readReply()), "200") << "connection " << i;
    }
}

// A connection in the middle of a request is never cut off to make room: with every slot
// busy, a new connection is told so at once, and each of the others is served in full.
TEST_F(GuardedHttpServerTest, RefusesANewConnectionWhileEverySlotServesARequest) {
    for (int i = 0; i < kCapacity; ++i) {
        halfwayThroughARequest();
    }
    // Slots are taken on the connections' own threads, in no fixed order; a probe that gets
    // one keeps it, so the slots fill up and the refusal shows.
    int refused = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (refused == 0 && std::chrono::steady_clock::now() < deadline) {
        refused += statusOf(halfwayThroughARequest().readReply(100ms)) == "503" ? 1 : 0;
    }
    EXPECT_EQ(refused, 1);
    int served = 0;
    for (auto& connection : connections_) {
        // A refused one is closed already; the rest of its request goes nowhere.
        connection->send("Host: h\r\n\r\n");
        const std::string status = statusOf(connection->readReply());
        served += status == "200" ? 1 : 0;
        refused += status == "503" ? 1 : 0;
    }
    EXPECT_EQ(served, kCapacity);
    EXPECT_EQ(served + refused, static_cast<int>(connections_.size()));
    // The refusal never reaches the library's request handling, and counts all the same.
    EXPECT_EQ(refusalsObserved_, refused);
}

}  // namespace
}  // namespace vesk
