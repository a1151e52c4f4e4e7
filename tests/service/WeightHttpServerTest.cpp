#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <thread>
#include <vector>

#include "FakeMonotonicClock.h"
#include "WeightHttpServer.h"
#include "support/FakeClock.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;

// A client that sends exactly the bytes a test gives it, as slowly or as wrongly as it likes.
class RawConnection {
  public:
    explicit RawConnection(int port) : sock_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(sock_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        timeval limit{3, 0};
        setsockopt(sock_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    }
    ~RawConnection() { close(sock_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const auto sent = ::send(sock_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                lastSendError_ = errno;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
    int lastSendError() const { return lastSendError_; }

    // One reply: its head and as much body as it announces; less when the time runs out.
    std::string readReply(std::chrono::milliseconds timeout = 3s) {
        std::string reply;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!complete(reply) && waitReadable(deadline)) {
            char buffer[4096];
            const auto count = recv(sock_, buffer, sizeof buffer, 0);
            if (count <= 0) {
                break;
            }
            reply.append(buffer, static_cast<std::size_t>(count));
        }
        return reply;
    }
    // True when the server ends the connection (an orderly close or a reset) within `timeout`.
    bool closedByServer(std::chrono::milliseconds timeout = 3s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (waitReadable(deadline)) {
            char buffer[4096];
            if (recv(sock_, buffer, sizeof buffer, 0) <= 0) {
                return true;
            }
        }
        return false;
    }

  private:
    static bool complete(const std::string& reply) {
        const auto headEnd = reply.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            return false;
        }
        const auto field = reply.find("Content-Length: ");
        const std::size_t length =
            field < headEnd ? std::stoul(reply.substr(field + 16)) : std::size_t{0};
        return reply.size() >= headEnd + 4 + length;
    }
    bool waitReadable(std::chrono::steady_clock::time_point deadline) const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{sock_, POLLIN, 0};
        return left.count() > 0 && poll(&wait, 1, static_cast<int>(left.count())) == 1;
    }

    int sock_;
    bool connected_ = false;
    int lastSendError_ = 0;
};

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
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server_.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = "POST /getdata HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    ASSERT_EQ(send(sock, request.data(), request.size(), 0), static_cast<ssize_t>(request.size()));
    std::string answer;
    pollfd wait{sock, POLLIN, 0};
    char buffer[1024];
    while (answer.find("}}") == std::string::npos && poll(&wait, 1, 3000) == 1) {
        const auto count = recv(sock, buffer, sizeof buffer, 0);
        if (count <= 0) {
            break;
        }
        answer.append(buffer, static_cast<std::size_t>(count));
    }
    close(sock);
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
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server_.port()));
    }
    std::atomic<bool> done{false};
    std::vector<std::thread> tricklers;
    for (int i = 0; i < 8; ++i) {
        tricklers.emplace_back([this, &done] {
            const std::string request = "GET /getdata HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            RawConnection connection(server_.port());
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
    };
    for (const auto& c : cases) {
        RawConnection connection(server_.port());
        ASSERT_TRUE(connection.connected());
        connection.send(c.request);
        const std::string reply = connection.readReply();
        EXPECT_EQ(statusOf(reply), c.status) << c.name;
        if (c.closes) {
            EXPECT_TRUE(connection.closedByServer()) << c.name;
        }
    }
}

// A client streaming an endless chunked body loses the connection once the request is over
// its budget; the service never reads (or keeps) more than that.
TEST_F(WeightHttpServerTest, StopsReadingAnEndlessChunkedBody) {
    RawConnection connection(server_.port());
    ASSERT_TRUE(
        connection.send("POST /getdata HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n"));
    const std::string piece = chunk(64 * 1024);
    std::size_t sent = 0;
    constexpr std::size_t kEndless = 256u * 1024 * 1024;
    while (sent < kEndless && connection.send(piece)) {
        sent += piece.size();
    }
    EXPECT_LT(sent, kEndless);
    EXPECT_NE(connection.lastSendError(), EAGAIN) << "the server neither read nor closed";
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
