/*
 * Windows Clock: each now() copies GetLocalTime's local wall-clock fields, down to milliseconds,
 * into a LocalTime.
 */
#include <windows.h>

#include "platform/Clock.h"

namespace vesk {
namespace {

class WindowsClock final : public Clock {
  public:
    LocalTime now() const override {
        SYSTEMTIME parts{};
        GetLocalTime(&parts);
        LocalTime t;
        t.year = parts.wYear;
        t.month = parts.wMonth;
        t.day = parts.wDay;
        t.hour = parts.wHour;
        t.minute = parts.wMinute;
        t.second = parts.wSecond;
        t.millisecond = parts.wMilliseconds;
        return t;
    }
};

}  // namespace

const Clock& systemClock() {
    // A function-local static, built once on the first call and shared by every caller.
    static const WindowsClock clock;
    return clock;
}

}  // namespace vesk
