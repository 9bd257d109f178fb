// The handler may only call async-signal-safe functions (unlink, write,
// sigaction, raise) and read what it finds in fixed storage: each slot holds
// a path in its own array, published by an atomic flag once written.
#include "platform/SignalCleanup.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace ostrane {
namespace {

constexpr int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t SlotCount = 64;
constexpr std::size_t PathRoom = 4096;

struct Slot {
    std::atomic<bool> used{false};  // owned by a registration
    std::atomic<bool> ready{false}; // path holds a complete name
    std::array<char, PathRoom> path{};
};

std::array<Slot, SlotCount> slots;
std::atomic<int> eraseFd{-1};
std::atomic<std::size_t> eraseLength{0};
std::atomic<bool> installed{false};

void EraseLine() {
    const int fd = eraseFd.load();
    std::size_t length = eraseLength.load();
    if (fd < 0 || length == 0) return;
    static constexpr char Blanks[] = "                                                        ";
    [[maybe_unused]] ssize_t ignored = ::write(fd, "\r", 1);
    while (length > 0) {
        const std::size_t n = std::min(length, sizeof Blanks - 1);
        if (::write(fd, Blanks, n) <= 0) break;
        length -= n;
    }
    ignored = ::write(fd, "\r", 1);
}

extern "C" void CleanUpAndRaise(int signal) {
    for (Slot& slot : slots) {
        if (slot.ready.load()) ::unlink(slot.path.data());
    }
    EraseLine();
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
}

sigset_t CleanupSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : CleanupSignals) sigaddset(&set, signal);
    return set;
}

} // namespace

void InstallSignalCleanup() {
    if (installed.exchange(true)) return;
    struct sigaction action {};
    action.sa_handler = CleanUpAndRaise;
    action.sa_mask = CleanupSignalSet(); // one cleanup at a time
    for (const int signal : CleanupSignals) {
        struct sigaction previous {};
        // A signal the caller ignores (nohup) stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signal, &action, nullptr);
    }
}

SignalsHeld::SignalsHeld() {
    const sigset_t set = CleanupSignalSet();
    held_ = pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

SignalsHeld::~SignalsHeld() {
    if (!held_) return;
    const sigset_t set = CleanupSignalSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

RemoveOnSignal::RemoveOnSignal(const std::string& path) : slot_(-1) {
    if (path.size() >= PathRoom) return;
    for (std::size_t i = 0; i < SlotCount; ++i) {
        if (slots[i].used.exchange(true)) continue;
        std::memcpy(slots[i].path.data(), path.c_str(), path.size() + 1);
        slots[i].ready.store(true);
        slot_ = int(i);
        return;
    }
}

RemoveOnSignal::~RemoveOnSignal() {
    if (slot_ < 0) return;
    slots[std::size_t(slot_)].ready.store(false);
    slots[std::size_t(slot_)].used.store(false);
}

void SetLineToEraseOnSignal(int fd, std::size_t length) {
    eraseLength.store(0);
    eraseFd.store(fd);
    eraseLength.store(length);
}

} // namespace ostrane
