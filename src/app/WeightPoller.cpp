#include "app/WeightPoller.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/ActivityPane.h"
#include "app/ManualServiceControl.h"
#include "app/ServiceLauncher.h"
#include "autorun/UnitAutoRunConfig.h"
#include "log/DailyLog.h"
#include "platform/FileSystem.h"
#include "proc/ProcessUtils.h"
#include "weigh/ServiceCandidates.h"
#include "weigh/WeightClient.h"
#include "weigh/WeightFormat.h"
#include "weigh/WeightReading.h"

namespace vesk {
namespace {

constexpr const char* kCommExeName = "veskComm.exe";
constexpr const char* kFailedReadPrompt = "读取地磅数值失败，请稍等5秒 或 重启地磅服务【旧电脑】";
// Reads in a row that must all have missed the service before a running one counts as wedged.
constexpr int kWedgedAfterReads = 10;
// A service needs time to come up: one that was started this recently is left alone.
constexpr std::int64_t kWedgedRestartGapSeconds = 5 * 60;

void logTimer(const std::string& text) {
    WriteLogEx(text, kWeightTimerLogCategory, true);
}

void logWeight(const std::string& text) {
    WriteLogEx(text, kWeightLogCategory, true);
}

bool anyNonZero(const TAutoRunConfig& config) {
    return weightTextToNumber(config.weightNow) != 0.0 ||
           weightTextToNumber(config.weightPrev) != 0.0 ||
           weightTextToNumber(config.weightPrev2) != 0.0;
}

// What the helper thread of one weight read works on.
struct WeightExchange {
    HttpRequest request;
    HttpResponse response;
};

HttpResponse postCaught(HttpPort& http, const HttpRequest& request) {
    try {
        return http.post(request);
    } catch (const std::exception& e) {
        return {-1, {}, e.what()};
    }
}

}  // namespace

WeightPoller::WeightPoller(const FormPorts& ports, const bool& exiting, ActivityPane& pane,
                           ServiceLauncher& launcher, ManualServiceControl& control,
                           SupervisorFigures& figures)
    : ports_(ports),
      exiting_(exiting),
      pane_(pane),
      launcher_(launcher),
      control_(control),
      figures_(figures) {}

void WeightPoller::GetWeightJson(const std::string& url, WeightReplyHandler onReply) {
    if (isBlankWeightUrl(url)) {
        onReply(blankUrlReply());
        return;
    }
    // Shared with the helper thread, which may outlive this window when Exit comes first.
    const auto exchange = std::make_shared<WeightExchange>();
    exchange->request = makeWeightRequest(url);
    ports_.pump.processMessages();
    HttpPort& http = ports_.http;
    ports_.pump.runInBackground(
        [exchange, &http] { exchange->response = postCaught(http, exchange->request); },
        [this, exchange, onReply = std::move(onReply)] {
            if (exiting_)
                return onReply(std::nullopt);
            if (exchangeSucceeded(exchange->response))
                ports_.pump.processMessages();
            const WeightClientReply result = weightClientReply(exchange->response);
            if (result.failed)
                ports_.pump.processMessages();
            onReply(result.text);
        });
}

void WeightPoller::tick() {
    if (!pollingAllowed())
        return;
    if (readInProgress_ && !takeBusyTick())
        return;
    readWeight();
}

bool WeightPoller::pollingAllowed() const {
    return !exitedDuringRead() && AutoRunConfig->commTimer && ports_.minuteTimer.enabled() &&
           !AutoRunConfig->commHost.empty();
}

// Exit frees the configuration while a read may be waiting for its reply; the read then must
// not touch it again.
bool WeightPoller::exitedDuringRead() const {
    return exiting_ || !AutoRunConfig;
}

// A tick that found a read under way. Returns true when the read has hung long enough that
// this tick forces a read of its own.
bool WeightPoller::takeBusyTick() {
    TAutoRunConfig& config = *AutoRunConfig;
    const int tick = ++busyTickCount_;
    if (tick <= 8) {
        logTimer("重量定时器-小过程" + std::to_string(tick) + ": " + config.weightNow);
        if (tick > 3) {
            config.weightPrev2 = "0";
            config.weightPrev = "0";
            ports_.view.setWeightColour(clRed);
        }
        return false;
    }
    logTimer("重量定时器-大过程" + std::to_string(tick) + ": " + config.weightNow);
    logWeight("强制读取当前重量: " + config.weightNow);
    return true;
}

void WeightPoller::readWeight() {
    {
        TAutoRunConfig& config = *AutoRunConfig;
        config.weightPrev2 = config.weightPrev;
        config.weightPrev = config.weightNow;
    }
    try {
        ports_.pump.processMessages();
        if (exitedDuringRead())
            return endRead();
        readInProgress_ = true;
        ports_.weightTimer.setEnabled(false);
        logTimer("重量定时器-开始: " + AutoRunConfig->weightNow);
        GetWeightJson(weightUrl(AutoRunConfig->commHost),
                      [this](const std::optional<std::string>& reply) { finishRead(reply); });
    } catch (const std::exception& e) {
        // The exchange never started (no helper thread, say): the read ends here.
        closeRead(std::string(e.what()));
    }
}

void WeightPoller::finishRead(const std::optional<std::string>& replyText) {
    if (!replyText || exitedDuringRead())
        return endRead();
    std::optional<std::string> error;
    try {
        const WeightReply reply = readWeightReply(*replyText);
        if (reply.kind != WeightReply::Kind::Failure)
            unreachableReads_ = 0;  // the service answered, whatever it said
        if (reply.kind == WeightReply::Kind::Reading)
            showReading(reply.reading);
        else if (reply.kind == WeightReply::Kind::Failure)
            countFailedRead(reply.failure);
        else
            error = reply.error;
    } catch (const std::exception& e) {
        error = e.what();
    }
    closeRead(error);
}

void WeightPoller::closeRead(const std::optional<std::string>& error) {
    if (exitedDuringRead())
        return endRead();
    endRead();
    if (error) {
        figures_.countWeightRead(false, ports_.clock.unixTimeNow());
        logWeight("读取当前重量: 失败异常" + std::to_string(ports_.weightTimer.Tag) + *error);
    }
    logTimer("重量定时器-结束: " + AutoRunConfig->weightNow);
}

void WeightPoller::showReading(const WeightReading& reading) {
    figures_.countWeightRead(true, ports_.clock.unixTimeNow());
    TAutoRunConfig& config = *AutoRunConfig;
    config.weightNow = formatWeight(reading.value);
    ports_.view.setWeightCaption(config.weightNow + " Kg");
    ports_.view.setWeightColour(readingColour(isStableText(reading.stable), config.weightNow,
                                              config.weightPrev, config.weightPrev2));
    if (anyNonZero(config))
        logWeight("读取当前重量: " + config.weightNow + "-" + reading.time);
    if (ports_.weightTimer.Tag > 0) {
        ports_.weightTimer.Tag = 0;
        pane_.ShowMsg("重新读取地磅数值成功！" + config.weightNow);
        logWeight("重新读取地磅数值成功！" + config.weightNow + "-" + reading.time);
    }
}

void WeightPoller::countFailedRead(const WeightFailure& failure) {
    figures_.countWeightRead(false, ports_.clock.unixTimeNow());
    TAutoRunConfig& config = *AutoRunConfig;
    config.weightNow = "0.001";
    ports_.view.setWeightCaption("0.001 Kg");
    ports_.view.setWeightColour(clRed);
    const int failures = ++ports_.weightTimer.Tag;
    // "-1" is the client's own: no reply came; any other code is the service's own answer.
    unreachableReads_ = failure.commonCode == "-1" ? unreachableReads_ + 1 : 0;
    logWeight("读取当前重量: 失败" + std::to_string(failures) + failure.message);
    if (failures % 10 == 0 && failure.commonCode == "-1")
        pane_.ShowMsg(kFailedReadPrompt);
    if (failures >= 10 && isLocalCommHost(config.commHost))
        restartCommAfterFailedReads();
}

// Only the copy beside this program is restarted here; the watchdog knows the installation's
// other candidates.
void WeightPoller::restartCommAfterFailedReads() {
    const std::string path = joinPath(ports_.exeFolder, kCommExeName);
    if (!fileExists(path))
        return;
    if (IsProcessRunning(kCommExeName, ports_.processes)) {
        logWeight("veskComm服务 正常运行中!失败检测");
        if (wedgedCommRestartDue())
            restartWedgedComm(path);
        return;
    }
    const LaunchResult launched =
        launcher_.launch({kCommExeName, path, true}, RestartCause::FailedReads);
    logWeight(launched.started ? std::string("veskComm服务 意外关闭，重新启动")
                               : "veskComm服务 意外关闭，重新启动失败：" +
                                     describeLaunchRefusal(launched.refusal));
}

// A service whose process runs but that has not been reached for many reads in a row will not
// come back by itself; one that answers with its own error (no indicator, bad frames) is
// working and is left alone.
bool WeightPoller::wedgedCommRestartDue() const {
    if (unreachableReads_ < kWedgedAfterReads)
        return false;
    const std::optional<LocalTime>& lastStart = launcher_.lastCommStart();
    if (!lastStart)
        return true;
    const std::int64_t elapsed =
        localSecondNumber(ports_.clock.now()) - localSecondNumber(*lastStart);
    // A clock set back makes the last start look to lie ahead: it tells nothing then.
    return elapsed >= kWedgedRestartGapSeconds || elapsed < 0;
}

void WeightPoller::restartWedgedComm(const std::string& path) {
    pane_.ShowMsg(std::string(kCommExeName) + "运行中但连续" + std::to_string(unreachableReads_) +
                  "次无法连接，自动重启地磅服务");
    control_.restartService({kCommExeName, path, true}, RestartCause::FailedReads);
}

void WeightPoller::endRead() {
    readInProgress_ = false;
    busyTickCount_ = 0;
    if (!exitedDuringRead() && !ports_.weightTimer.enabled() && AutoRunConfig->commTimer)
        ports_.weightTimer.setEnabled(true);
}

}  // namespace vesk
