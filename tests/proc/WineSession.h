#pragma once

#include <optional>
#include <string>

namespace vesk::test {

// The Windows stand-in (named veskAutoWeight.exe), as built for the tests.
std::string windowsStandIn();

// The Windows path under which Wine shows a Linux path (its Z: drive).
std::string asWineSees(const std::string& linuxPath);

// Lets the programs a test starts run under Wine in a prefix of the build tree (the first
// start there creates it, which takes a while), quietly. On the way out every process of that
// prefix is ended and the environment is restored.
class WineSession {
  public:
    WineSession();
    ~WineSession();
    WineSession(const WineSession&) = delete;
    WineSession& operator=(const WineSession&) = delete;

  private:
    std::optional<std::string> savedPrefix_;
    std::optional<std::string> savedDebug_;
};

}  // namespace vesk::test
