#pragma once

// The service's one way to cpp-httplib. Its HTTP server reaches into the library's internals
// (the virtual process_and_close_socket, the listening socket svr_sock_, detail:: helpers),
// which change between releases without notice: another release must be checked by hand
// before it is let in here.
#include <httplib.h>

#include <string_view>

static_assert(std::string_view(CPPHTTPLIB_VERSION).starts_with("0.11."),
              "the service's HTTP server is written against cpp-httplib 0.11 internals "
              "(GuardedHttpServer, ConnectionStream, ConnectionSlots, ConnectionThreads): "
              "check them against this version, then widen this check");
