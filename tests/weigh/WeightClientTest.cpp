/*
 * Tests the weight client end to end against real loopback servers. makeWeightRequest builds the
 * request, makeHttpClient sends it, and weightClientReply turns the response into the text the
 * poller reads. Each failure must become a JSON reply with code -1, a _COMMON_CODE_ and a message,
 * and that reply is written to the weight log. Failures covered include error statuses, bad
 * bodies, and refused, silent, dripping or flooding peers. The fixture points the daily log at a
 * fresh station folder run by a fake clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "log/DailyLog.h"
#include "platform/Text.h"
#include "support/FakeClock.h"
#include "support/LogLines.h"
#include "support/TempDir.h"
#include "weigh/JsonText.h"
#include "weigh/LoopbackServers.h"
#include "weigh/WeightClient.h"

namespace vesk {
namespace {

using test::LoopbackHttpServer;
using test::LoopbackRawServer;

class WeightClientTest : public ::testing::Test {
  protected:
    // Directs the weight log into station, where logged() reads it back.
    void SetUp() override { InitLogPaths(station.path(), clock); }

    // Uses a fresh real client for each exchange. Only the total time-out can be changed, which
    // the drip rows shorten to 800 ms.
    WeightClientReply exchange(const std::string& url, int totalTimeoutMs = 10000) {
        HttpRequest request = makeWeightRequest(url);
        request.totalTimeoutMs = totalTimeoutMs;
        return weightClientReply(makeHttpClient()->post(request));
    }
    std::vector<std::string> logged() const {
        return test::logTexts(station.path(), kWeightLogCategory);
    }

    test::TempDir station;
    test::FakeClock clock;
};

// Records a test failure for text that is not JSON and returns an empty JsonValue, so the checks
// that follow still run.
JsonValue parsed(const std::string& reply) {
    auto value = parseJsonText(reply);
    EXPECT_TRUE(value.has_value()) << reply;
    return value.value_or(JsonValue());
}

// The lambda captures body and type by copy, so the handler outlives this call.
httplib::Server::Handler answer(int status, std::string body,
                                std::string type = "application/json") {
    return [=](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, type.c_str());
    };
}

TEST_F(WeightClientTest, PostsAnEmptyFormWithTheServiceHeaders) {
    httplib::Request seen;
    LoopbackHttpServer server([&](const httplib::Request& req, httplib::Response& res) {
        seen = req;
        res.set_content(R"({"code":0})", "application/json");
    });
    const HttpRequest request = makeWeightRequest(server.url());
    const HttpResponse response = makeHttpClient()->post(request);

    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.error, "");
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.path, "/getdata");
    EXPECT_EQ(seen.body, "");
    EXPECT_EQ(seen.get_header_value("Content-Type"),
              "application/x-www-form-urlencoded; charset=UTF-8");
    EXPECT_EQ(seen.get_header_value("User-Agent"),
              "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/68.0.3440.106 Safari/537.36");
    EXPECT_EQ(seen.get_header_value("Accept"), "application/json, text/html, */*");
    EXPECT_EQ(seen.get_header_value("Connection"), "close");
    // These are the defaults: 1500 ms to connect and per read, 10000 ms in all, and a 1048576-byte
    // body limit. The later tests rely on these limits.
    EXPECT_EQ(request.connectTimeoutMs, 1500);
    EXPECT_EQ(request.readTimeoutMs, 1500);
    EXPECT_EQ(request.totalTimeoutMs, 10000);
    EXPECT_EQ(request.maxBodyBytes, 1024u * 1024u);
}

TEST_F(WeightClientTest, AnErrorStatusIsNoFailureOfThePort) {
    LoopbackHttpServer server(answer(404, "nope", "text/plain"));
    const HttpResponse response = makeHttpClient()->post(makeWeightRequest(server.url()));
    // An error status arrives as an ordinary response with an empty error; weightClientReply is
    // what turns it into a failure.
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "nope");
    EXPECT_EQ(response.error, "");
}

struct FailedReadRow {
    const char* name;
    int status;
    std::string body;
    std::string commonCode;
    std::string message;  // exact when fixed, else a part the client's own text must hold
    bool exactMessage;
};

TEST_F(WeightClientTest, ServiceErrorsEndInALoggedFailureReply) {
    // 404 and 500 get fixed messages. Other statuses, and a 200 whose body is empty, not UTF-8,
    // not JSON or nested too deep, get the client's own text. In every row the status becomes
    // _COMMON_CODE_.
    const FailedReadRow rows[] = {
        {"404", 404, "x", "404", "未能连接打印服务,查看网络连接！或轮询com口 ", true},
        {"500", 500, "x", "500", "打印服务错误！请稍等后，再测试！", true},
        {"503", 503, "x", "503", "503", false},
        {"empty body", 200, "", "200", "empty", false},
        {"invalid UTF-8", 200, "{\"code\":0,\"message\":\"\xC3\x28\"}", "200", "UTF-8", false},
        {"not JSON", 200, "weight=12340", "200", "not JSON", false},
        {"nested too deep", 200,
         "{\"code\":1,\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}", "200",
         "nested deeper", false},
    };
    for (const FailedReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        // A new folder per row means each log holds only that row's line. InitLogPaths is pointed
        // at the new folder in place of the fixture's.
        test::TempDir rowStation;
        InitLogPaths(rowStation.path(), clock);
        LoopbackHttpServer server(answer(row.status, row.body));

        const WeightClientReply reply = exchange(server.url());

        EXPECT_TRUE(reply.failed);
        const JsonValue json = parsed(reply.text);
        EXPECT_EQ(json["code"], -1);
        EXPECT_EQ(json["_COMMON_CODE_"], row.commonCode);
        const std::string message = json.value("message", "");
        if (row.exactMessage)
            EXPECT_EQ(message, row.message);
        else
            EXPECT_NE(message.find(row.message), std::string::npos) << message;
        // The failure reply is logged exactly once and unchanged; logTexts has already removed the
        // stamp.
        EXPECT_EQ(test::logTexts(rowStation.path(), kWeightLogCategory),
                  std::vector<std::string>{reply.text});
    }
}

// Whatever the body, the client's reply is one the poller can read: valid UTF-8 JSON with
// "code" -1. The parser's own message quotes the bytes it stopped at, which may be half a
// character.
TEST_F(WeightClientTest, HostileBodiesStillGiveAReadableFailureReply) {
    const std::string bom = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        std::string body;
    } rows[] = {
        {"a lone two-byte character", "\xC3\xA9"},
        {"a lone three-byte character", "\xE4\xB8\xAD"},
        {"a four-byte character in an array", "[\xF0\x9F\x9A\x9A]"},
        {"a character after a member name", "{\"code\"\xC3\xA9}"},
        {"control bytes and NUL", std::string("\x01{\0}", 4)},
        {"a byte order mark alone", bom},
        {"Latin-1", "caf\xE9"},
        {"brackets a megabyte deep behind a byte order mark",
         bom + std::string(500000, '[') + std::string(500000, ']')},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackHttpServer server(answer(200, row.body));

        const WeightClientReply reply = exchange(server.url());

        EXPECT_TRUE(reply.failed);
        EXPECT_TRUE(isValidUtf8(reply.text)) << reply.text;
        const JsonValue json = parsed(reply.text);
        EXPECT_EQ(json["code"], -1);
        // A 200 with an unusable body keeps "200" as its common code, whatever the bytes were.
        EXPECT_EQ(json["_COMMON_CODE_"], "200");
    }
}

struct PassedOnRow {
    const char* name;
    std::string body;
    std::string reply;
    bool logged;
};

TEST_F(WeightClientTest, TheServiceReplyIsPassedOnAndLoggedOnlyWithoutAReading) {
    // With code 0 or no code, the reply is a reading and is not logged; any other code is logged.
    // The text passed on is the first value rewritten compactly, so trailing text and layout are
    // dropped and '/' becomes \/.
    const PassedOnRow rows[] = {
        {"code 0", R"({"code":0,"comm":{"value":12340,"stable":true,"time":"08:05:03"}})",
         R"({"code":0,"comm":{"value":12340,"stable":true,"time":"08:05:03"}})", false},
        {"no code", R"({"comm":{"value":"1.5"}})", R"({"comm":{"value":"1.5"}})", false},
        {"code 3", R"({"code":3,"message":"scale busy"})", R"({"code":3,"message":"scale busy"})",
         true},
        {"text after the object", R"({"code":0} trailing {"code":1})", R"({"code":0})", false},
        {"Chinese message", R"({"code":2,"message":"称重仪表未连接"})",
         R"({"code":2,"message":"称重仪表未连接"})", true},
        {"slash and line break", R"({"code":4,"message":"port a/b\nclosed"})",
         R"({"code":4,"message":"port a\/b\nclosed"})", true},
        {"pretty-printed", "{\n  \"code\": 5,\n  \"message\": \"x\"\n}",
         R"({"code":5,"message":"x"})", true},
    };
    for (const PassedOnRow& row : rows) {
        SCOPED_TRACE(row.name);
        test::TempDir rowStation;
        InitLogPaths(rowStation.path(), clock);
        LoopbackHttpServer server(answer(200, row.body));

        const WeightClientReply reply = exchange(server.url());

        EXPECT_FALSE(reply.failed);
        EXPECT_EQ(reply.text, row.reply);
        const auto expectedLog =
            row.logged ? std::vector<std::string>{row.reply} : std::vector<std::string>{};
        EXPECT_EQ(test::logTexts(rowStation.path(), kWeightLogCategory), expectedLog);
    }
}

TEST_F(WeightClientTest, NothingListeningGivesCommonCodeMinusOne) {
    // refusedUrl names a port that was just released, so the connection is refused. No status
    // exists in that case, and the common code is "-1".
    const WeightClientReply reply = exchange(test::refusedUrl());
    const JsonValue json = parsed(reply.text);
    EXPECT_EQ(json["code"], -1);
    EXPECT_EQ(json["_COMMON_CODE_"], "-1");
    EXPECT_FALSE(json.value("message", "").empty());
    // Here the log is read from the fixture's own station folder.
    EXPECT_EQ(logged(), std::vector<std::string>{reply.text});
}

TEST_F(WeightClientTest, ASilentServiceCountsAsNotAnsweringAfterTheReadTimeout) {
    LoopbackRawServer server([](test::TestSocket, const std::function<bool()>& stopping) {
        while (!stopping())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    const auto start = std::chrono::steady_clock::now();
    const WeightClientReply reply = exchange(server.url());
    const auto waited = std::chrono::steady_clock::now() - start;

    // A read time-out cannot fire early; how late it fires is the machine's business.
    EXPECT_GE(waited, std::chrono::milliseconds(1400));
    const JsonValue json = parsed(reply.text);
    EXPECT_EQ(json["_COMMON_CODE_"], "-1");
    // A peer that never answers also gives common code "-1", with a message that mentions silence.
    EXPECT_NE(json.value("message", "").find("silent"), std::string::npos);
}

// Sends its text a byte at a time, faster than the read time-out, for as long as anyone reads.
LoopbackRawServer::Script drip(std::string head, std::string trickle) {
    return [=](test::TestSocket socket, const std::function<bool()>& stopping) {
        if (!LoopbackRawServer::send(socket, head))
            return;
        // i cycles through trickle one byte every 100 ms, which is under the 1500 ms read
        // time-out, so only the total time ends the exchange. A failed send means the client hung
        // up.
        for (std::size_t i = 0; !stopping(); i = (i + 1) % trickle.size()) {
            if (!LoopbackRawServer::send(socket, trickle.substr(i, 1)))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    };
}

TEST_F(WeightClientTest, AServiceThatDripsIsCutOffAtTheTotalTime) {
    struct Row {
        const char* name;
        LoopbackRawServer::Script script;
    };
    const Row rows[] = {
        {"in the headers", drip("HTTP/1.1 200 OK\r\nX-Slow: ", "a")},
        {"in the body", drip("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n{\"code\":0,", "x")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackRawServer server(row.script);
        // One row never finishes its header line; the other never sends the 100000 bytes it
        // announced. The 800 ms total cuts off both.
        const WeightClientReply reply = exchange(server.url(), 800);

        EXPECT_TRUE(reply.failed);
        const JsonValue json = parsed(reply.text);
        // Both rows report "200", whether the cut came in the headers or in the body.
        EXPECT_EQ(json["_COMMON_CODE_"], "200");
        EXPECT_NE(json.value("message", "").find("longer than 800 ms"), std::string::npos)
            << json.value("message", "");
    }
}

TEST_F(WeightClientTest, AHugeReplyIsAbandonedPastTheBodyLimit) {
    // 2 MiB is twice the body limit. It is sent once with a Content-Length and once in chunks with
    // no length.
    const std::string huge(2 * 1024 * 1024, ' ');
    struct Row {
        const char* name;
        httplib::Server::Handler handler;
    };
    const Row rows[] = {
        {"announced length", answer(200, "{\"code\":0}" + huge)},
        {"chunked",
         [&](const httplib::Request&, httplib::Response& res) {
             res.set_chunked_content_provider("application/json",
                                              [&](size_t offset, httplib::DataSink& sink) {
                                                  // Writes 64 KiB at a time until offset reaches the
                                                  // size. 2 MiB is exactly 32 chunks, so no write
                                                  // reads past the buffer.
                                                  if (offset >= huge.size())
                                                      sink.done();
                                                  else
                                                      sink.write(huge.data() + offset, 64 * 1024);
                                                  return true;
                                              });
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoopbackHttpServer server(row.handler);
        const WeightClientReply reply = exchange(server.url());

        EXPECT_TRUE(reply.failed);
        const JsonValue json = parsed(reply.text);
        EXPECT_EQ(json["_COMMON_CODE_"], "200");
        EXPECT_NE(json.value("message", "").find("larger than 1048576 bytes"), std::string::npos);
        // The abandoned body is not copied into the reply.
        EXPECT_LT(reply.text.size(), 1000u);
    }
}

// Where the system cannot count a connection's bytes, the total time still ends the flood.
TEST_F(WeightClientTest, AFloodOfHeaderLinesIsAbandonedPastTheSameLimit) {
    // When the system counts received bytes, the flood trips the 1048576-byte limit; otherwise the
    // 10000 ms default total ends it.
    const std::string expected = test::systemCountsReceivedBytes() ? "larger than 1048576 bytes"
                                                                   : "took longer than 10000 ms";
    std::string lines;
    // Each line is 12 bytes, so every send is 49152 bytes. Sending repeats until the client stops
    // reading or the server shuts down.
    for (int i = 0; i < 4096; ++i)
        lines += "X-Flood: a\r\n";
    LoopbackRawServer server([&](test::TestSocket socket, const std::function<bool()>& stopping) {
        if (!LoopbackRawServer::send(socket, "HTTP/1.1 200 OK\r\n"))
            return;
        while (!stopping() && LoopbackRawServer::send(socket, lines)) {
        }
    });
    const WeightClientReply reply = exchange(server.url());

    EXPECT_TRUE(reply.failed);
    const JsonValue json = parsed(reply.text);
    EXPECT_EQ(json["_COMMON_CODE_"], "200");
    EXPECT_NE(json.value("message", "").find(expected), std::string::npos)
        << json.value("message", "");
}

TEST(WeightClientRules, ABlankAddressNeedsNoRequest) {
    for (const char* url : {"", "   ", "\t\r\n"})
        EXPECT_TRUE(isBlankWeightUrl(url)) << url;
    // Only whitespace counts as blank, so a real address with a leading space is not blank.
    EXPECT_FALSE(isBlankWeightUrl(" http://127.0.0.1:44444/getdata"));
    // The reply for a blank address is fixed text with common code "200".
    EXPECT_EQ(blankUrlReply(),
              R"({"code":-1,"_COMMON_CODE_":"200","message":"post请求地址 url不能为空"})");
}

}  // namespace
}  // namespace vesk
