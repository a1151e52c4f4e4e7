// Runs the real veskComm.exe against a pseudo-terminal standing in for the indicator's port,
// and against a loopback TCP server standing in for a serial device server.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackDeviceServer.h"
#include "SampleFrames.h"
#include "support/TempDir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using vesk::test::kStx12340;
using vesk::test::kStx5000;
using vesk::test::kStxBadChecksum;

// A pseudo-terminal: the service opens the slave side by name, the test writes the master.
class Pty {
  public:
    Pty() {
        char name[256] = {};
        if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            throw std::runtime_error("openpty failed");
        }
        slaveName_ = name;
    }
    ~Pty() { close(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    const std::string& slaveName() const { return slaveName_; }
    // The speed the reader set the port to; a pseudo-terminal keeps it though it means nothing.
    speed_t speed() const {
        termios options{};
        return slave_ >= 0 && tcgetattr(slave_, &options) == 0 ? cfgetispeed(&options) : B0;
    }
    void write(const std::string& bytes) {
        if (master_ >= 0) {
            [[maybe_unused]] auto written = ::write(master_, bytes.data(), bytes.size());
        }
    }
    void close() {
        if (master_ >= 0) {
            ::close(master_);
            ::close(slave_);
            master_ = slave_ = -1;
        }
    }

  private:
    int master_ = -1;
    int slave_ = -1;
    std::string slaveName_;
};

// Writes the current frame into the pty ten times a second, like a streaming indicator. Set to
// a speed, it is heard as frames only while the port is at that speed and as noise otherwise,
// as a real line at the wrong speed is.
class Indicator {
  public:
    explicit Indicator(Pty* pty) : pty_(pty) {
        thread_ = std::thread([this] {
            while (running_) {
                {
                    std::lock_guard lock(mutex_);
                    if (pty_ != nullptr && !frame_.empty()) {
                        const bool heard = speed_ == B0 || pty_->speed() == speed_;
                        pty_->write(heard ? frame_ : "\x8f\x11\xfe\x02\x55\xe0");
                    }
                }
                std::this_thread::sleep_for(100ms);
            }
        });
    }
    ~Indicator() {
        running_ = false;
        thread_.join();
    }
    void send(const std::string& frame) {
        std::lock_guard lock(mutex_);
        frame_ = frame;
    }
    void attach(Pty* pty) {
        std::lock_guard lock(mutex_);
        pty_ = pty;
    }
    void speakOnlyAt(speed_t speed) {
        std::lock_guard lock(mutex_);
        speed_ = speed;
    }

  private:
    std::mutex mutex_;
    Pty* pty_;
    std::string frame_;
    speed_t speed_ = B0;
    std::atomic<bool> running_{true};
    std::thread thread_;
};

int freeLoopbackPort() {
    const int sock = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(sock);
    return ntohs(address.sin_port);
}

class ServiceProcess {
  public:
    explicit ServiceProcess(const std::string& configPath, std::string exe = VESK_COMM_EXE)
        : ServiceProcess(std::vector<std::string>{"--config", configPath}, "", std::move(exe)) {}

    // Started with these arguments; its standard output goes to `outputPath` when one is given.
    explicit ServiceProcess(std::vector<std::string> arguments, const std::string& outputPath = "",
                            std::string exe = VESK_COMM_EXE) {
        std::vector<char*> argv{exe.data()};
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (!outputPath.empty()) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~ServiceProcess() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    bool running() const { return pid_ > 0 && !exited_; }
    pid_t pid() const { return pid_; }

    // The exit status once the process has ended within `limit`, or -1.
    int waitForExit(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (running() && Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        return exited_ ? exitStatus_ : -1;
    }

    int stop() {
        kill(pid_, SIGTERM);
        return waitForExit(10s);
    }

  private:
    pid_t pid_ = -1;
    bool exited_ = false;
    int exitStatus_ = -1;
};

class ServiceProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        httpPort_ = freeLoopbackPort();
        linkPath_ = dir_.file("ttyScale");
        pointLinkAt(pty_->slaveName());
        configPath_ = dir_.file("veskComm.ini");
        writeConfig("Protocol=auto");
    }

    void writeConfig(const std::string& protocolLines) {
        vesk::test::writeFile(
            configPath_, "[Serial]\r\nPort=" + linkPath_ + "\r\nBaudRate=9600\r\n" + protocolLines +
                             "\r\n[Http]\r\nPort=" + std::to_string(httpPort_) + "\r\n");
    }

    void pointLinkAt(const std::string& target) {
        ::unlink(linkPath_.c_str());
        ASSERT_EQ(symlink(target.c_str(), linkPath_.c_str()), 0);
    }

    // Polls /getdata until `accept` holds or `limit` passes; returns the last reply.
    json waitForReply(const std::function<bool(const json&)>& accept,
                      std::chrono::milliseconds limit = 10s) {
        return waitForPage(
            [](httplib::Client& client) {
                return client.Post("/getdata", "", "application/x-www-form-urlencoded");
            },
            accept, limit);
    }

    // Polls /status until `accept` holds or `limit` passes; returns the last page.
    json waitForStatus(const std::function<bool(const json&)>& accept,
                       std::chrono::milliseconds limit = 10s) {
        return waitForPage([](httplib::Client& client) { return client.Get("/status"); }, accept,
                           limit);
    }

    // Asks for a JSON page with `ask` until `accept` holds or `limit` passes; returns the last.
    json waitForPage(const std::function<httplib::Result(httplib::Client&)>& ask,
                     const std::function<bool(const json&)>& accept,
                     std::chrono::milliseconds limit) {
        httplib::Client client("127.0.0.1", httpPort_);
        client.set_connection_timeout(1);
        client.set_read_timeout(2);
        json last;
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            const auto response = ask(client);
            if (response && response->status == 200) {
                EXPECT_EQ(response->get_header_value("Content-Type"),
                          "application/json; charset=utf-8");
                last = json::parse(response->body);
                if (accept(last)) {
                    return last;
                }
            }
            std::this_thread::sleep_for(50ms);
        }
        ADD_FAILURE() << "no accepted page in time; last: " << last.dump();
        return last;
    }

    // Unplugs the adapter and plugs it in again as a new device under the same name;
    // `whileUnplugged` changes the indicator before it is plugged in again.
    void replug(Indicator& indicator, const std::function<void()>& whileUnplugged = {}) {
        indicator.attach(nullptr);
        ::unlink(linkPath_.c_str());
        pty_->close();
        waitForReply(answeringCode(1));
        pty_ = std::make_unique<Pty>();
        pointLinkAt(pty_->slaveName());
        if (whileUnplugged) {
            whileUnplugged();
        }
        indicator.attach(pty_.get());
    }

    static std::function<bool(const json&)> servingValue(int value, bool stable) {
        return [value, stable](const json& reply) {
            return reply.value("code", -1) == 0 && reply["comm"]["value"] == value &&
                   reply["comm"]["stable"] == stable;
        };
    }
    // The code, and a message that says `saying` when that is given.
    static std::function<bool(const json&)> answeringCode(int code,
                                                          const std::string& saying = "") {
        return [code, saying](const json& reply) {
            return reply.value("code", -1) == code &&
                   reply.value("message", "").find(saying) != std::string::npos;
        };
    }

    vesk::test::TempDir dir_;
    std::unique_ptr<Pty> pty_ = std::make_unique<Pty>();
    int httpPort_ = 0;
    std::string linkPath_;
    std::string configPath_;
};

std::string nowText() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

TEST_F(ServiceProcessTest, ServesTheIndicatorsWeightAndSaysWhenItStops) {
    Indicator indicator(pty_.get());
    indicator.send(kStx12340);
    const std::string before = nowText();
    ServiceProcess service(configPath_);

    const json reading = waitForReply(servingValue(12340, true));
    const std::string time = reading["comm"]["time"];
    EXPECT_TRUE(std::regex_match(time, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << time;
    EXPECT_GE(time, before);
    EXPECT_LE(time, nowText());

    indicator.send("");
    const json silent = waitForReply(answeringCode(2));
    EXPECT_FALSE(silent.contains("_COMMON_CODE_"));
    EXPECT_FALSE(silent.value("message", "").empty());

    EXPECT_EQ(service.stop(), 0);
}

TEST_F(ServiceProcessTest, ReadsTheFramesOfAPatternWrittenInTheIniFile) {
    writeConfig(
        "Protocol=pattern\r\n"
        R"(Pattern=\x02(?<sign>[ -])(?<value>[ 0-9.]{7})(?:(?<stable>[GN])|(?<motion>M)|(?<overload>O))\x03)");
    Indicator indicator(pty_.get());
    indicator.send("\x02  12340 M\x03");
    ServiceProcess service(configPath_);
    waitForReply(servingValue(12340, false));
    indicator.send("\x02 9999999O\x03");
    waitForReply(answeringCode(4));
    EXPECT_EQ(service.stop(), 0);
}

TEST_F(ServiceProcessTest, APatternThatDoesNotCompileIsCodeOneWithTheReason) {
    writeConfig("Protocol=pattern\r\nPattern=\\x02(?<value>[0-9]+\\x03");
    Indicator indicator(pty_.get());
    indicator.send(kStx12340);
    ServiceProcess service(configPath_);
    const json reply = waitForReply(answeringCode(1));
    const std::string message = reply.value("message", "");
    EXPECT_NE(message.find("Pattern正则表达式无法编译"), std::string::npos) << message;
    EXPECT_NE(message.find("missing closing parenthesis"), std::string::npos) << message;
    std::this_thread::sleep_for(3500ms);
    EXPECT_EQ(waitForReply(answeringCode(1))["message"], message);
    EXPECT_EQ(service.stop(), 0);
}

TEST_F(ServiceProcessTest, RecoversWhenThePortGoesAwayAndComesBack) {
    Indicator indicator(pty_.get());
    indicator.send(kStx12340);
    ServiceProcess service(configPath_);
    waitForReply(servingValue(12340, true));

    // The adapter is unplugged: its device disappears and its line goes dead.
    indicator.attach(nullptr);
    ::unlink(linkPath_.c_str());
    pty_->close();
    const json lost = waitForReply(answeringCode(1));
    EXPECT_NE(lost.value("message", "").find(linkPath_), std::string::npos) << lost.dump();

    // Plugged in again, as a new device under the same name.
    pty_ = std::make_unique<Pty>();
    pointLinkAt(pty_->slaveName());
    indicator.send(kStx5000);
    indicator.attach(pty_.get());
    waitForReply(servingValue(5000, true), 15s);
    EXPECT_TRUE(service.running());
    EXPECT_EQ(service.stop(), 0);
}

TEST_F(ServiceProcessTest, ASecondCopyFindsThePortTakenAndExits) {
    Indicator indicator(pty_.get());
    indicator.send(kStx12340);
    ServiceProcess first(configPath_);
    waitForReply(servingValue(12340, true));

    ServiceProcess second(configPath_);
    const int status = second.waitForExit(10s);
    EXPECT_NE(status, -1) << "the second copy is still running";
    EXPECT_EQ(status, 2) << "the port-taken exit, not a crash or another failure";

    waitForReply(servingValue(12340, true), 2s);
    EXPECT_EQ(first.stop(), 0);
}

std::string hexOf(const std::string& bytes) {
    std::string hex;
    char pair[4];
    for (const char byte : bytes) {
        std::snprintf(pair, sizeof pair, "%s%02X", hex.empty() ? "" : " ",
                      static_cast<unsigned char>(byte));
        hex += pair;
    }
    return hex;
}

// The exit status of `promtool check metrics` given `text`.
int promtoolCheck(const std::string& text) {
    FILE* promtool = popen("promtool check metrics", "w");
    if (promtool == nullptr) {
        return -1;
    }
    std::fwrite(text.data(), 1, text.size(), promtool);
    const int status = pclose(promtool);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a support person and Prometheus see comes from the port itself: the bytes and frames the
// indicator sent, the protocol found in them, the reopen after an unplugged adapter.
TEST_F(ServiceProcessTest, StatusAndMetricsFollowTheIndicator) {
    Indicator indicator(pty_.get());
    indicator.send(kStx12340);
    ServiceProcess service(configPath_);
    waitForReply(servingValue(12340, true));
    indicator.send(kStx12340 + kStxBadChecksum);
    const std::string lastFrameHex = hexOf(kStxBadChecksum);
    const json page = waitForStatus([&lastFrameHex](const json& status) {
        const std::string last = status["lastBytes"];
        return status["frames"]["bad"] > 0 && last.size() > lastFrameHex.size() &&
               last.ends_with(lastFrameHex);
    });
    EXPECT_EQ(page["port"], linkPath_);
    EXPECT_EQ(page["baudRate"], 9600);
    EXPECT_EQ(page["protocol"], json::parse(R"({"set":"auto","detected":"stx"})"));
    EXPECT_EQ(page["code"], 0);
    EXPECT_GT(page["frames"]["good"], 1);
    EXPECT_GE(page["bytes"].get<int>(),
              11 * (page["frames"]["good"].get<int>() + page["frames"]["bad"].get<int>()));
    EXPECT_EQ(page["lastBytes"].get<std::string>().size(), 64u * 3 - 1);
    EXPECT_EQ(page["reopened"], 0);

    // Detection starts over on the new connection and needs frames in a row that read.
    indicator.send(kStx12340);
    replug(indicator);
    waitForStatus(
        [](const json& status) {
            return status["reopened"] == 1 && status["code"] == 0 &&
                   status["protocol"]["detected"] == "stx";
        },
        15s);

    httplib::Client client("127.0.0.1", httpPort_);
    const auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(promtoolCheck(metrics->body), 0) << metrics->body;
    for (const std::string line :
         {"\nvesk_indicator_code 0\n", "\nvesk_weight_kg 12340\n",
          "\nvesk_indicator_port_reopens_total 1\n",
          "\nvesk_http_requests_total{path=\"/status\",status=\"200\"} "}) {
        EXPECT_NE(metrics->body.find(line), std::string::npos) << line << metrics->body;
    }
    EXPECT_EQ(service.stop(), 0);
}

// veskComm.exe reading a serial device server on loopback, from a station folder of its own
// so that its log can be read.
class TcpServiceProcessTest : public ServiceProcessTest {
  protected:
    void SetUp() override {
        ServiceProcessTest::SetUp();
        ASSERT_TRUE(server_.listening());
        exe_ = dir_.file("veskComm.exe");
        std::filesystem::copy_file(VESK_COMM_EXE, exe_);
        portName_ = "tcp://127.0.0.1:" + std::to_string(server_.port());
        vesk::test::writeFile(configPath_, "[Serial]\r\nPort=" + portName_ +
                                               "\r\nProtocol=auto\r\n[Http]\r\nPort=" +
                                               std::to_string(httpPort_) + "\r\n");
    }

    std::string log() const {
        std::string content;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.file("Log"))) {
            if (entry.is_regular_file()) {
                content += vesk::test::readFile(entry.path().string());
            }
        }
        return content;
    }

    vesk::test::LoopbackDeviceServer server_;
    std::string exe_;
    std::string portName_;
};

TEST_F(TcpServiceProcessTest, AServerThatSendsNothingIsCode2AfterThreeSeconds) {
    ServiceProcess service(configPath_, exe_);
    ASSERT_TRUE(server_.acceptConnection());
    const json silent = waitForReply(answeringCode(2));
    EXPECT_FALSE(silent.value("message", "").empty());
    EXPECT_NE(log().find("已连接串口服务器" + portName_), std::string::npos) << log();
    EXPECT_TRUE(server_.nothingReceived());
    EXPECT_EQ(service.stop(), 0);
}

// A megabyte with no frame end at once, then binary noise: a clear code and log line, /getdata
// answering all along, and the frames that follow served once the reader has worked through
// what came before them (slow in a sanitizer build, hence the patience).
TEST_F(TcpServiceProcessTest, AnUnendedMegabyteLineAndNoiseAreCode3AndTheServiceKeepsAnswering) {
    ServiceProcess service(configPath_, exe_);
    ASSERT_TRUE(server_.acceptConnection());
    enum Phase { kNoise, kFrames, kDone };
    std::atomic<Phase> phase{kNoise};
    std::thread sender([&] {
        std::string line;
        for (int i = 0; line.size() < 1024 * 1024; ++i) {
            line += static_cast<char>('0' + i % 10);
        }
        server_.send(line);
        std::mt19937 random(7);
        std::string noise(256, '\0');
        while (phase != kDone) {
            for (auto& byte : noise) {
                byte = static_cast<char>(random());
            }
            server_.send(phase == kNoise ? noise : kStx12340);
            std::this_thread::sleep_for(phase == kNoise ? 20ms : 100ms);
        }
    });
    const json unread = waitForReply(answeringCode(3));
    EXPECT_FALSE(unread.value("message", "").empty());
    const std::string line = "收到数据但没有一种协议能够解读";
    const auto deadline = Clock::now() + 10s;
    while (log().find(line) == std::string::npos && Clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(log().find(line), std::string::npos) << log();

    phase = kFrames;
    waitForReply(
        [](const json& reply) {
            return reply.value("code", -1) == 0 && reply["comm"]["value"] == 12340;
        },
        60s);
    phase = kDone;
    sender.join();
    EXPECT_EQ(service.stop(), 0);
}

// A figure of the process from /proc/PID/status, e.g. "Threads" or "VmRSS" (in kB); -1 when
// the process is gone.
long processStatus(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

// Connections opened and closed at once, as fast as a few clients can.
void connectionStorm(int port, int cycles) {
    std::vector<std::thread> clients;
    std::atomic<int> left{cycles};
    const auto deadline = Clock::now() + 20s;
    for (int i = 0; i < 4; ++i) {
        clients.emplace_back([&] {
            while (left.fetch_sub(1) > 0 && Clock::now() < deadline) {
                const int sock = socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                address.sin_port = htons(static_cast<std::uint16_t>(port));
                connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
                ::close(sock);
            }
        });
    }
    for (auto& client : clients) {
        client.join();
    }
}

// Every connection's thread ends with it: a storm of connections leaves no threads (or their
// memory) behind once it is over.
TEST_F(ServiceProcessTest, ThreadsEndWithTheirConnections) {
    Indicator indicator(pty_.get());
    indicator.send(kStx12340);
    ServiceProcess service(configPath_);
    waitForReply(servingValue(12340, true));
    const long idleThreads = processStatus(service.pid(), "Threads");
    [[maybe_unused]] const long idleRss = processStatus(service.pid(), "VmRSS");
    ASSERT_GT(idleThreads, 0);

    connectionStorm(httpPort_, 20000);

    // Generous for a busy machine, and still well short of the seconds an idle thread waited
    // for more work.
    long threads = -1;
    const auto deadline = Clock::now() + 3s;
    do {
        std::this_thread::sleep_for(100ms);
        threads = processStatus(service.pid(), "Threads");
    } while (threads > idleThreads && Clock::now() < deadline);
    EXPECT_LE(threads, idleThreads);
#ifndef __SANITIZE_ADDRESS__
    // The sanitizer's allocator keeps freed memory on purpose; its figures say nothing here.
    EXPECT_LE(processStatus(service.pid(), "VmRSS"), idleRss + 4096) << "idle: " << idleRss;
#endif
    waitForReply(servingValue(12340, true), 2s);
    EXPECT_EQ(service.stop(), 0);
}

}  // namespace

namespace {

// What the service's log files beside the program say, every day's together.
std::string serviceLog() {
    const auto folder = std::filesystem::path(VESK_COMM_EXE).parent_path() / "Log";
    std::string text;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().rfind("veskCommService_", 0) == 0) {
            text += vesk::test::readFile(it->path().string());
        }
    }
    return text;
}

class ProbeTest : public ServiceProcessTest {
  protected:
    struct Run {
        int status;
        std::string output;
    };

    Run probe(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "--probe");
        const std::string outputPath = dir_.file("probe.txt");
        ServiceProcess probe(arguments, outputPath);
        return {probe.waitForExit(60s), vesk::test::readFile(outputPath)};
    }

    std::string originalIni() const { return vesk::test::readFile(configPath_); }
};

TEST_F(ProbeTest, FindsTheSpeedTheIndicatorSpeaksAtAndWritesItKeepingTheRest) {
    Indicator indicator(pty_.get());
    indicator.send(kStx12340);
    indicator.speakOnlyAt(B4800);
    const std::string before = originalIni();

    const Run run = probe({linkPath_, "--seconds", "1", "--write", "--config", configPath_});

    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("stx: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("text: .+01234001F..+01234001F."), std::string::npos) << run.output;
    const std::string section = "[Serial]\nPort=" + linkPath_ +
                                "\nBaudRate=4800\nDataBits=8\nParity=None\nStopBits=1\n"
                                "Protocol=stx\n";
    EXPECT_NE(run.output.find("结果 result: " + linkPath_ + " 4800 8N1 stx\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find(section), std::string::npos) << run.output;

    std::string expected = before;
    expected.replace(expected.find("BaudRate=9600"), 13, "BaudRate=4800");
    expected.replace(expected.find("Protocol=auto\r\n"), 15,
                     "Protocol=stx\r\nDataBits=8\r\nParity=None\r\nStopBits=1\r\n");
    EXPECT_EQ(originalIni(), expected);
}

// Noise at every speed, a port that does not exist: nothing found, and the ini file is left
// alone even with --write.
TEST_F(ProbeTest, FindingNothingExitsWith1AndWritesNothing) {
    Indicator indicator(pty_.get());
    indicator.send(kStx12340);
    indicator.speakOnlyAt(B38400);
    const std::string before = originalIni();
    for (const std::string& port : {linkPath_, dir_.file("ttyAbsent")}) {
        const Run run = probe({port, "--seconds", "1", "--write", "--config", configPath_});
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_NE(run.output.find("未找到 nothing found"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("[Serial]"), std::string::npos) << run.output;
        EXPECT_EQ(originalIni(), before);
    }
}

// '=' frames read alike reversed and forward; once the ini names the protocol, the probe
// tries only that one and settles.
TEST_F(ProbeTest, AStreamTwoProtocolsReadAlikeIsSettledByTheProtocolSet) {
    Indicator indicator(pty_.get());
    indicator.send("=04321000");
    indicator.speakOnlyAt(B4800);
    const std::vector<std::string> arguments{linkPath_, "--seconds", "1",
                                             "--write", "--config",  configPath_};
    const std::string before = originalIni();

    const Run undecided = probe(arguments);
    EXPECT_EQ(undecided.status, 1) << undecided.output;
    EXPECT_NE(undecided.output.find(linkPath_ + " 4800 8N1，协议未定 protocol undecided:\n"
                                                "  Protocol=equals 读数 reading 12340\n"
                                                "  Protocol=equals-forward 读数 reading 4321000\n"),
              std::string::npos)
        << undecided.output;
    EXPECT_EQ(originalIni(), before);

    vesk::test::writeFile(configPath_, "[Serial]\r\nProtocol=equals\r\n");
    const Run settled = probe(arguments);
    EXPECT_EQ(settled.status, 0) << settled.output;
    EXPECT_EQ(originalIni(), "[Serial]\r\nProtocol=equals\r\nPort=" + linkPath_ +
                                 "\r\nBaudRate=4800\r\nDataBits=8\r\nParity=None\r\n"
                                 "StopBits=1\r\n");
}

TEST_F(ProbeTest, UnusableArgumentsExitWith2) {
    const std::vector<std::vector<std::string>> cases{
        {"--seconds", "0"}, {"--seconds", "3s"}, {"--seconds"},
        {"COM1", "COM2"},   {"--bogus"},         {"--config"},
    };
    for (const auto& arguments : cases) {
        EXPECT_EQ(probe(arguments).status, 2) << arguments.front();
    }
}

void useAutoBaudRate(const std::string& configPath, const std::string& port, int httpPort) {
    vesk::test::writeFile(configPath, "[Serial]\r\nPort=" + port +
                                          "\r\nBaudRate=auto\r\nProtocol=auto\r\n[Http]\r\nPort=" +
                                          std::to_string(httpPort) + "\r\n");
}

// The indicator's speed is found at start and found again when the port comes back at
// another speed.
TEST_F(ServiceProcessTest, AutoBaudRateFindsTheSpeedAtEveryOpen) {
    useAutoBaudRate(configPath_, linkPath_, httpPort_);
    Indicator indicator(pty_.get());
    indicator.send(kStx12340);
    indicator.speakOnlyAt(B2400);
    ServiceProcess service(configPath_);
    waitForReply(servingValue(12340, true), 30s);
    EXPECT_NE(serviceLog().find("串口" + linkPath_ + "自动识别为2400 8N1 stx"), std::string::npos);
    waitForStatus([](const json& status) { return status["baudRate"] == 2400; });

    replug(indicator, [&indicator] {
        indicator.send(kStx5000);
        indicator.speakOnlyAt(B9600);
    });
    waitForReply(servingValue(5000, true), 40s);
    EXPECT_NE(serviceLog().find("串口" + linkPath_ + "自动识别为9600 8N1 stx"), std::string::npos);
    waitForStatus([](const json& status) { return status["baudRate"] == 9600; });
    EXPECT_EQ(service.stop(), 0);
}

// An indicator at none of the common speeds: the port counts as not open, and the search goes
// on until the indicator is set to one.
TEST_F(ServiceProcessTest, AutoBaudRateFindingNothingAnswersCode1AndSearchesAgain) {
    useAutoBaudRate(configPath_, linkPath_, httpPort_);
    Indicator indicator(pty_.get());
    indicator.send(kStx12340);
    indicator.speakOnlyAt(B38400);
    ServiceProcess service(configPath_);
    waitForReply(answeringCode(1, "正在自动识别串口" + linkPath_ + "的波特率"));
    waitForReply(answeringCode(1, "串口" + linkPath_ + "在常用波特率"), 40s);

    indicator.speakOnlyAt(B1200);
    waitForReply(servingValue(12340, true), 40s);
    EXPECT_EQ(service.stop(), 0);
}

}  // namespace
