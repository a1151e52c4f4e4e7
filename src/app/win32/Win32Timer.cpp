#include "app/win32/Win32Timer.h"

namespace vesk {

Win32Timer::~Win32Timer() {
    if (on_ && owner_)
        KillTimer(owner_, id_);
}

void Win32Timer::attach(HWND owner, std::function<void()> onTick) {
    owner_ = owner;
    onTick_ = std::move(onTick);
}

void Win32Timer::fire() {
    // A tick synthesised just before the timer was stopped is not one.
    if (on_ && onTick_)
        onTick_();
}

void Win32Timer::setEnabled(bool on) {
    // Switching on a running timer must not push its next tick further away.
    if (on == on_)
        return;
    on_ = on;
    if (!owner_)
        return;
    if (on)
        SetTimer(owner_, id_, interval_, nullptr);
    else
        KillTimer(owner_, id_);
}

}  // namespace vesk
