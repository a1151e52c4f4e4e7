// The indicator behind a serial device server: real loopback connections stand in for the
// server, and the real reader, feed and store serve what comes through them.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "IndicatorPort.h"
#include "LoopbackDeviceServer.h"
#include "SerialReader.h"
#include "TcpEndpoint.h"
#include "support/WaitFor.h"

namespace vesk {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::LoopbackDeviceServer;

// An STX frame of a whole, non-negative value.
std::string stxFrame(int value) {
    char body[16];
    // "+%06d0" gives a sign, six zero-padded digits and a trailing 0, e.g. 1000 becomes
    // "+0010000". The checksum is the XOR of those body characters, written as two uppercase hex
    // digits before ETX.
    std::snprintf(body, sizeof body, "+%06d0", value);
    unsigned checksum = 0;
    for (const char* c = body; *c != '\0'; ++c) {
        checksum ^= static_cast<unsigned char>(*c);
    }
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", checksum);
    return "\x02" + std::string(body) + hex + "\x03";
}

SerialSettings portNamed(const std::string& name) {
    SerialSettings settings;
    settings.portName = name;
    // Line settings no serial port here could take: a TCP port must not look at them.
    settings.baudRate = 123;
    return settings;
}

TEST(TcpEndpointTest, ReadsHostAndPortInEveryForm) {
    struct Case {
        const char* portName;
        const char* host;
        int port;
        const char* uri;
    };
    // The scheme is matched without regard to case, and uri() writes it in lowercase. Host comes
    // out without brackets, but uri() puts them back around IPv6 hosts, and a zone suffix such as
    // %eth0 is kept. Ports 1 and 65535 show that both ends of the range are accepted.
    const Case cases[] = {
        {"tcp://192.168.1.50:4001", "192.168.1.50", 4001, "tcp://192.168.1.50:4001"},
        {"TCP://scale-server.lan:23", "scale-server.lan", 23, "tcp://scale-server.lan:23"},
        {"tcp://[::1]:65535", "::1", 65535, "tcp://[::1]:65535"},
        {"tcp://[fe80::1%eth0]:1", "fe80::1%eth0", 1, "tcp://[fe80::1%eth0]:1"},
    };
    for (const auto& c : cases) {
        std::string problem;
        const auto endpoint = parseTcpEndpoint(c.portName, problem);
        ASSERT_TRUE(endpoint) << c.portName << ": " << problem;
        EXPECT_EQ(endpoint->host, c.host) << c.portName;
        EXPECT_EQ(endpoint->port, c.port) << c.portName;
        EXPECT_EQ(endpoint->uri(), c.uri) << c.portName;
    }
}

// What reaches the log and the code-1 reply names the setting and what is wrong with it.
TEST(TcpEndpointTest, ABadFormIsRefusedNamingTheProblem) {
    struct Case {
        const char* portName;
        const char* problem;
    };
    // Each error must contain both the port name and the problem phrase. The inputs include a
    // missing or empty port, 0 and 70000, a trailing slash, a missing host, an IPv6 host without
    // brackets or without its closing bracket, a port with no colon after the bracket, and a
    // blank, "@" or "/" in the host.
    const Case cases[] = {
        {"tcp://scale-server", "缺少端口号"},
        {"tcp://scale-server:", "端口号无效"},
        {"tcp://scale-server:0", "端口号0无效"},
        {"tcp://scale-server:70000", "端口号70000无效"},
        {"tcp://scale-server:4001/", "端口号4001/无效"},
        {"tcp://:4001", "缺少主机名"},
        {"tcp://[]:4001", "缺少主机名"},
        {"tcp://", "缺少端口号"},
        {"tcp://::1:4001", "方括号"},
        {"tcp://[::1:4001", "右方括号"},
        {"tcp://[::1]4001", "缺少端口号"},
        {"tcp://scale server:4001", "不允许的字符"},
        {"tcp://user@scale/x:4001", "不允许的字符"},
    };
    for (const auto& c : cases) {
        std::string error;
        // Parsing errors come out of openIndicatorPort itself, as a null port and a filled error.
        EXPECT_EQ(openIndicatorPort(portNamed(c.portName), error), nullptr) << c.portName;
        EXPECT_NE(error.find(c.portName), std::string::npos) << error;
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
}

// Connects to the literal, or to whichever of a name's addresses has the server.
TEST(TcpPortTest, ConnectsToAnIpv6LiteralAndToAName) {
    struct Case {
        const char* listenOn;
        const char* host;
    };
    // One case listens on IPv4 and connects by the name localhost. The other listens on IPv6 and
    // connects by the bracketed literal.
    for (const Case c : {Case{"127.0.0.1", "localhost"}, Case{"::1", "[::1]"}}) {
        LoopbackDeviceServer server(c.listenOn);
        // A host without this loopback address records the failure and moves on to the next case
        // instead of aborting.
        if (!server.listening()) {
            ADD_FAILURE() << "no loopback listener on " << c.listenOn;
            continue;
        }
        std::string error;
        const auto port = openIndicatorPort(
            portNamed("tcp://" + std::string(c.host) + ":" + std::to_string(server.port())), error);
        ASSERT_NE(port, nullptr) << error;
        // Accepting after opening works because the connect completes once the server's backlog
        // holds it.
        ASSERT_TRUE(server.acceptConnection());
        ASSERT_TRUE(server.send("abc"));
        char buffer[8] = {};
        SerialPort::ReadResult result;
        // One read may return empty before the bytes arrive, so reads of up to 200 ms are repeated
        // until there are bytes or a failure.
        ASSERT_TRUE(test::waitFor([&] {
            result = port->read(buffer, sizeof buffer, 200);
            return result.count > 0 || result.failed;
        }));
        EXPECT_EQ(std::string(buffer, result.count), "abc") << result.error;
    }
}

// A server whose queue of connections is full drops further attempts unanswered, as a
// black-holed address does; the attempt ends with the time limit, not the system's minutes.
TEST(TcpPortTest, AnUnansweredConnectGivesUpWithinTheTimeLimit) {
    LoopbackDeviceServer server;
    const std::string name = "tcp://127.0.0.1:" + std::to_string(server.port());
    std::vector<std::unique_ptr<SerialPort>> queued;
    std::string error;
    // The server never accepts, so once its backlog is full further connects go unanswered. The
    // loop stops at the first open that fails, which must then report the endpoint and the
    // three-second limit.
    for (int i = 0; i < 64 && error.empty(); ++i) {
        if (auto port = openIndicatorPort(portNamed(name), error)) {
            queued.push_back(std::move(port));
        }
    }
    EXPECT_NE(error.find("连接串口服务器" + name), std::string::npos) << error;
    EXPECT_NE(error.find("3秒内未能建立连接"), std::string::npos) << error;
}

// The reader, the feed and the store on a real clock, reading a loopback device server.
class TcpReaderTest : public ::testing::Test {
  protected:
    // Stopping here joins the thread before feed_, store_ and statistics_, which the reader uses,
    // are destroyed.
    ~TcpReaderTest() override { stopReader(); }

    void startReader(const std::string& portName) {
        // portName is captured by value because the caller's string may be gone before the thread
        // reads it.
        reader_ = std::thread([this, portName] {
            SerialReader(portNamed(portName), feed_, store_, statistics_, steadyClock(),
                         [this](const std::string& line) { addLogLine(line); })
                .run(stop_);
        });
    }
    void stopReader() {
        stop_ = true;
        if (reader_.joinable()) {
            reader_.join();
        }
    }
    json reply() const { return json::parse(store_.reply().body); }
    // A value counts as served only while the reply has code 0 and that exact comm.value.
    bool serves(int value) const {
        const auto now = reply();
        return now.value("code", -1) == 0 && now["comm"]["value"] == value;
    }
    // Log lines are written on the reader thread and read on the test thread, hence the mutex.
    // log() returns a copy, so the count is taken without holding the lock.
    void addLogLine(const std::string& line) {
        std::lock_guard lock(logMutex_);
        log_.push_back(line);
    }
    std::vector<std::string> log() {
        std::lock_guard lock(logMutex_);
        return log_;
    }
    int linesContaining(const std::string& text) {
        int count = 0;
        for (const auto& line : log()) {
            count += line.find(text) != std::string::npos ? 1 : 0;
        }
        return count;
    }

    std::mutex logMutex_;
    std::vector<std::string> log_;
    // store_ and statistics_ are declared before feed_, which takes them, so they are built first
    // and destroyed after it.
    ReadingStore store_{systemClock(), steadyClock()};
    ServiceStatistics statistics_{steadyClock(), 0};
    IndicatorFeed feed_{{Protocol::Auto, 1000, DecimalValue{}, {}},
                        store_,
                        statistics_,
                        steadyClock(),
                        [this](const std::string& line) { addLogLine(line); }};
    // stop_ is written by the test thread and read by the reader thread, so it is atomic.
    std::atomic<bool> stop_{false};
    std::thread reader_;
};

TEST_F(TcpReaderTest, ServesFramesSplitAtRandomPointsAndWritesNothing) {
    LoopbackDeviceServer server;
    startReader("tcp://127.0.0.1:" + std::to_string(server.port()));
    ASSERT_TRUE(server.acceptConnection());

    std::string stream;
    // Values run from 1000 to 1600 in steps of 20, giving 31 frames of 12 bytes each; since 1600
    // comes last, serving it means the whole stream was read.
    for (int value = 1000; value <= 1600; value += 20) {
        stream += stxFrame(value);
    }
    // A fixed seed makes the cut points the same on every run. Pieces of 1 to 17 bytes can split a
    // frame or hold one frame plus part of the next.
    std::mt19937 random(20240914);
    for (std::size_t at = 0; at < stream.size();) {
        const std::size_t piece = std::uniform_int_distribution<std::size_t>(1, 17)(random);
        ASSERT_TRUE(server.send(stream.substr(at, piece)));
        at += piece;
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 3));
    }
    EXPECT_TRUE(test::waitFor([&] { return serves(1600); })) << reply().dump();
    // A frame split across reads and taken for two bad pieces would be logged as a bad frame.
    EXPECT_EQ(linesContaining("错误的数据帧"), 0);
    EXPECT_EQ(linesContaining("识别到称重仪表协议：stx"), 1);
    stopReader();
    // The reader must have sent nothing back to the device server.
    EXPECT_TRUE(server.nothingReceived());
}

TEST_F(TcpReaderTest, ARefusedConnectionIsCode1NamingHostPortAndReasonLoggedOnce) {
    int port = 0;
    {
        // The server is destroyed at the end of this block, so nothing listens on its port any
        // more and connects there are refused.
        LoopbackDeviceServer gone;
        port = gone.port();
    }
    const std::string name = "tcp://127.0.0.1:" + std::to_string(port);
    startReader(name);
    // Two attempts, two seconds apart.
    ASSERT_TRUE(test::waitFor([&] { return linesContaining(name) == 1; }));
    // Sleeping past kReopenIntervalMs lets at least one more attempt fail. The later count of one
    // shows that a repeated failure is not logged again.
    std::this_thread::sleep_for(std::chrono::milliseconds(SerialReader::kReopenIntervalMs + 500));
    const auto refused = reply();
    EXPECT_EQ(refused.value("code", -1), 1);
    const std::string message = refused.value("message", "");
    EXPECT_NE(message.find("主机127.0.0.1，端口" + std::to_string(port) + ")失败："),
              std::string::npos)
        << message;
    // Text must follow the colon, so the system's reason is included.
    EXPECT_GT(message.size(), message.find("失败：") + std::string("失败：").size()) << message;
    EXPECT_EQ(linesContaining(name), 1);

    // A listener on the same port lets the reader's next retry succeed, and that success is logged
    // once.
    LoopbackDeviceServer back("127.0.0.1", port);
    ASSERT_TRUE(back.acceptConnection());
    EXPECT_TRUE(test::waitFor([&] { return linesContaining("已连接串口服务器" + name) == 1; }));
}

TEST_F(TcpReaderTest, ADroppedConnectionIsCode1AndIsConnectedAgain) {
    LoopbackDeviceServer server;
    const std::string name = "tcp://127.0.0.1:" + std::to_string(server.port());
    startReader(name);
    ASSERT_TRUE(server.acceptConnection());
    ASSERT_TRUE(server.send(stxFrame(12340) + stxFrame(12340)));
    ASSERT_TRUE(test::waitFor([&] { return serves(12340); })) << reply().dump();

    // Dropping the connection turns the reply to code 1, and the message names the endpoint and
    // says the server closed it.
    server.dropConnection();
    ASSERT_TRUE(test::waitFor([&] { return reply().value("code", -1) == 1; })) << reply().dump();
    EXPECT_NE(reply().value("message", "").find(name + "的连接已断开(串口服务器关闭了连接)"),
              std::string::npos)
        << reply().dump();

    // The same server accepts the reconnect. There must then be exactly one reconnected line and
    // one line announcing the periodic retry.
    ASSERT_TRUE(server.acceptConnection());
    ASSERT_TRUE(server.send(stxFrame(5000) + stxFrame(5000)));
    EXPECT_TRUE(test::waitFor([&] { return serves(5000); })) << reply().dump();
    EXPECT_EQ(linesContaining("已重新连接串口服务器" + name), 1);
    EXPECT_EQ(linesContaining("每2秒尝试重新连接"), 1);
}

}  // namespace
}  // namespace vesk
