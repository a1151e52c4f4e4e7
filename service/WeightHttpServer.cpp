#include "WeightHttpServer.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

#include "ExclusiveListen.h"
#include "GuardedHttpServer.h"
#include "Httplib.h"
#include "MetricsPage.h"

namespace vesk {
namespace {

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kMetricsText = "text/plain; version=0.0.4; charset=utf-8";

bool hasBody(const httplib::Request& request) {
    return request.has_header("Transfer-Encoding") ||
           (request.has_header("Content-Length") &&
            request.get_header_value("Content-Length") != "0");
}

// 413 for a declared length over the limit, 400 for one that is no number; 0 otherwise.
int refusedLength(const httplib::Request& request) {
    if (!request.has_header("Content-Length")) {
        return 0;
    }
    const std::string text = request.get_header_value("Content-Length");
    std::uint64_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (error == std::errc::result_out_of_range) {
        return 413;
    }
    if (error != std::errc() || end != text.data() + text.size()) {
        return 400;
    }
    return length > WeightHttpServer::kMaxRequestBody ? 413 : 0;
}

// Answers without reading the body; the connection ends with the reply.
void refuseBody(httplib::Response& response, int status) {
    response.status = status;
    response.set_header("Connection", "close");
    GuardedHttpServer::closeAfterReply();
}

// Reads the body whatever its encoding (a length, chunks, parts) and stops at the limit, so
// memory stays bounded whatever a client sends. 0 when the body is fine, otherwise the status
// to refuse it with.
int readBoundedBody(const httplib::Request& request, const httplib::ContentReader& read) {
    std::size_t received = 0;
    const auto count = [&received](const char*, std::size_t length) {
        received += length;
        return received <= WeightHttpServer::kMaxRequestBody;
    };
    const bool complete = request.is_multipart_form_data()
                              ? read([](const httplib::MultipartFormData&) { return true; }, count)
                              : read(count);
    if (complete) {
        return 0;
    }
    return received > WeightHttpServer::kMaxRequestBody ? 413 : 400;
}

// The service's pages. Only "/getdata" takes a POST (the supervisor's); the others are read.
struct Page {
    std::string_view path;
    bool acceptsPost;
    Handler answer;
};

const Page* findPage(const std::vector<Page>& pages, const std::string& path) {
    for (const auto& page : pages) {
        if (page.path == path) {
            return &page;
        }
    }
    return nullptr;
}

httplib::Server::HandlerResponse route(const httplib::Request& request, httplib::Response& response,
                                       const std::vector<Page>& pages) {
    using Outcome = httplib::Server::HandlerResponse;
    const Page* page = findPage(pages, request.path);
    const bool allowed = request.method == "GET" ||
                         (request.method == "POST" && page != nullptr && page->acceptsPost);
    if (page == nullptr || !allowed) {
        response.status = page != nullptr ? 405 : 404;
        if (page != nullptr) {
            response.set_header("Allow", page->acceptsPost ? "GET, POST" : "GET");
        }
        if (hasBody(request)) {
            refuseBody(response, response.status);
        }
        return Outcome::Handled;
    }
    if (request.method == "GET") {
        // A GET's body is never read; left on the connection it would pass for a request. The
        // reply says the connection ends, so a client that sent more behind it sends it again.
        if (hasBody(request)) {
            GuardedHttpServer::closeAfterReply();
        }
        page->answer(request, response);
        return Outcome::Handled;
    }
    if (const int refusal = refusedLength(request)) {
        refuseBody(response, refusal);
        return Outcome::Handled;
    }
    // A POST with neither a length nor chunks has an empty body, but the library would wait
    // for the client to close the connection.
    if (!hasBody(request)) {
        page->answer(request, response);
        return Outcome::Handled;
    }
    return Outcome::Unhandled;
}

}  // namespace

WeightHttpServer::WeightHttpServer(const ReadingStore& store, ServiceStatistics& statistics,
                                   ServiceFacts facts)
    : server_(std::make_unique<GuardedHttpServer>(GuardedHttpServer::Limits{})) {
    useExclusiveListenSocket(*server_);
    server_->set_payload_max_length(kMaxRequestBody);
    server_->observeReplies([&statistics](const httplib::Request& request, int status) {
        statistics.httpAnswered(request.path, status);
    });
    const auto answer = [&store](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_content(store.reply().body, kJson);
    };
    std::vector<Page> pages{
        {"/getdata", true, answer},
        {"/status", false,
         [&store, &statistics, facts = std::move(facts)](const httplib::Request&,
                                                         httplib::Response& response) {
             response.status = 200;
             response.set_content(renderStatusPage(facts, store.reply(), statistics.snapshot()),
                                  kJson);
         }},
        {"/metrics", false,
         [&store, &statistics](const httplib::Request&, httplib::Response& response) {
             response.status = 200;
             response.set_content(renderMetricsPage(store.reply(), statistics.snapshot()),
                                  kMetricsText);
         }},
    };
    server_->Post("/getdata", [answer](const httplib::Request& request, httplib::Response& response,
                                       const httplib::ContentReader& read) {
        if (const int refusal = readBoundedBody(request, read)) {
            refuseBody(response, refusal);
        } else {
            answer(request, response);
        }
    });
    // Decided before any body is read, so that nobody waits for a body that is never sent
    // and no unread body is taken for the next request. Whatever needs no body is answered
    // here, without the library's pattern matching.
    server_->set_pre_routing_handler(
        [pages = std::move(pages)](const httplib::Request& request, httplib::Response& response) {
            return route(request, response, pages);
        });
}

WeightHttpServer::~WeightHttpServer() = default;

bool WeightHttpServer::bind(int port) {
    if (port == 0) {
        port_ = server_->bind_to_any_port(kHost);
        server_->widenListenBacklog();
        return port_ > 0;
    }
    if (!server_->bind_to_port(kHost, port)) {
        return false;
    }
    port_ = port;
    server_->widenListenBacklog();
    return true;
}

void WeightHttpServer::listen() {
    listenEntered_ = true;
    if (port_ > 0 && !stopRequested_) {
        server_->listen_after_bind();
    }
    listenEnded_ = true;
}

void WeightHttpServer::stop() {
    stopRequested_ = true;
    // The library ignores a stop that comes before its loop runs; a stop request arriving
    // while listen() starts up would be lost and the service would never end. Either listen()
    // sees the request, or this waits until there is a running loop to end.
    while (listenEntered_ && !listenEnded_ && !server_->is_running()) {
        std::this_thread::yield();
    }
    server_->stop();
}

}  // namespace vesk
