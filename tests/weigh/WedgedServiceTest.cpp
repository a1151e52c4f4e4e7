/*
 * Drives the startup window's weight polling through the real HTTP client. The client is pointed
 * at a loopback peer that accepts connections and never answers. After ten failed reads, the test
 * expects the weight timer's Tag to count them, exactly one launch of the comm program, and a pane
 * message naming the ten failures.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/SupervisionFixture.h"
#include "weigh/LoopbackServers.h"

namespace vesk::test {
namespace {

// The real HTTP client, sent to the test's server instead of port 44444 and with short
// time-outs, so ten silent reads take a second rather than fifteen.
class RedirectedHttp final : public HttpPort {
  public:
    explicit RedirectedHttp(std::string url) : url_(std::move(url)) {}
    HttpResponse post(const HttpRequest& request) override {
        HttpRequest redirected = request;
        redirected.url = url_;
        // Every request goes to the test's server whatever url the window built, and these three
        // limits replace the defaults that makeWeightRequest sets.
        redirected.connectTimeoutMs = 100;
        redirected.readTimeoutMs = 100;
        redirected.totalTimeoutMs = 500;
        return client_->post(redirected);
    }

  private:
    std::string url_;
    std::unique_ptr<HttpPort> client_ = makeHttpClient();
};

using WedgedServiceTest = SupervisionFixture;

TEST_F(WedgedServiceTest, AServiceThatAcceptsAndNeverRepliesIsRestarted) {
    LoopbackRawServer silent([](TestSocket, const std::function<bool()>& stopping) {
        while (!stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    RedirectedHttp realClient(silent.url());
    TFrmVeskCommStartup window(FormPorts{view, minuteTimer, weightTimer, pump, processes,
                                         realClient, clock, station.path()});
    install("veskComm.exe");
    // The program is already running, so the single launch checked below can only come from the
    // failed reads.
    processes.run("veskComm.exe");

    for (int read = 0; read < 10; ++read)
        window.weightTimerTimer();

    EXPECT_EQ(weightTimer.Tag, 10);
    ASSERT_EQ(processes.launches.size(), 1u);
    EXPECT_EQ(processes.launches[0].path, exe("veskComm.exe"));
    EXPECT_TRUE(anyHolds(view.paneTexts(), "veskComm.exe运行中但连续10次无法连接"));
}

}  // namespace
}  // namespace vesk::test
