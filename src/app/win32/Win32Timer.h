#pragma once

#include <windows.h>

#include <functional>

#include "app/Timer.h"

namespace vesk {

// A window timer (SetTimer) whose ticks arrive as WM_TIMER on the owner window.
class Win32Timer final : public Timer {
  public:
    Win32Timer(UINT_PTR id, UINT intervalMs) : id_(id), interval_(intervalMs) {}
    ~Win32Timer() override;

    Win32Timer(const Win32Timer&) = delete;
    Win32Timer& operator=(const Win32Timer&) = delete;

    void attach(HWND owner, std::function<void()> onTick);
    UINT_PTR id() const { return id_; }
    UINT interval() const { return interval_; }

    // Called for WM_TIMER with this timer's id.
    void fire();

    void setEnabled(bool on) override;
    bool enabled() const override { return on_; }

  private:
    UINT_PTR id_;
    UINT interval_;
    HWND owner_ = nullptr;
    bool on_ = false;
    std::function<void()> onTick_;
};

}  // namespace vesk
