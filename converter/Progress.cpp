/*
 * Draws a progress line on a descriptor, returning the cursor with carriage returns and redrawing
 * at most every Interval seconds of the monotonic clock. While a meter lives, its Erase is
 * registered as the eraser of the transient line. SetLineToEraseOnSignal is kept up to date with
 * the number of columns on screen, so that the line can be blanked when a signal stops the run.
 * The destructor unregisters the eraser before erasing.
 */
#include "converter/Progress.h"

#include <time.h>
#include <unistd.h>

#include "converter/Warnings.h"
#include "platform/NumberFormat.h"
#include "platform/SignalCleanup.h"

namespace ostrane {

bool ProgressMeter::Wanted() {
    return isatty(STDERR_FILENO) == 1;
}

ProgressMeter::ProgressMeter(int fd) : ProgressMeter(fd, NowSeconds()) {}

ProgressMeter::ProgressMeter(int fd, double startSeconds)
    : fd_(fd), start_(startSeconds), lastShown_(startSeconds) {
    // The lambda holds this; the destructor clears it before the object is gone.
    SetTransientLineEraser([this] { Erase(); });
}

ProgressMeter::~ProgressMeter() {
    SetTransientLineEraser({});
    Erase();
}

double ProgressMeter::NowSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::string ProgressMeter::Text(std::int64_t done, std::int64_t total, double elapsedSeconds) {
    std::string text;
    AppendInteger(text, done);
    text += " of ";
    AppendInteger(text, total);
    text += " records, ";
    // Multiplying before dividing keeps the percent exact; with done 250, total 1000 and 2 seconds
    // elapsed the text is "250 of 1000 records, 25%, 125 records/s". A total of 0 shows 100%.
    AppendInteger(text, total > 0 ? done * 100 / total : 100);
    text += "%, ";
    AppendInteger(text, elapsedSeconds > 0 ? std::int64_t(double(done) / elapsedSeconds) : 0);
    text += " records/s";
    return text;
}

void ProgressMeter::Show(std::int64_t position, std::int64_t total, double nowSeconds) {
    if (nowSeconds - lastShown_ < Interval) return;
    // The interval is checked here, so ShowText is told to draw without checking it again.
    ShowText(Text(position, total, nowSeconds - start_), nowSeconds, true);
}

void ProgressMeter::ShowText(const std::string& text, double nowSeconds, bool always) {
    if (!always && nowSeconds - lastShown_ < Interval) return;
    lastShown_ = nowSeconds;
    std::string line = "\r" + text;
    // Blanks over what a longer earlier line left behind.
    if (shownLength_ > text.size()) line.append(shownLength_ - text.size(), ' ');
    // The length is kept for the next drawing's blanks and for the signal clean-up; for example, a
    // 28-column text after a 30-column one gets two trailing blanks.
    shownLength_ = text.size();
    Write(line);
    SetLineToEraseOnSignal(fd_, shownLength_);
}

void ProgressMeter::Erase() {
    // Nothing on screen: nothing is written.
    if (shownLength_ == 0) return;
    SetLineToEraseOnSignal(fd_, 0);
    Write("\r" + std::string(shownLength_, ' ') + "\r");
    shownLength_ = 0;
}

void ProgressMeter::Write(const std::string& bytes) const {
    // The indicator is a courtesy: a failed write to the terminal is ignored.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return;
        // A partial write is resumed from where it stopped.
        done += std::size_t(n);
    }
}

} // namespace ostrane
