/*
 * Keeps one line of lookup counts on the terminal by returning to its start and writing over it.
 * Both kinds of line pass the same time limit and go through draw(), which notes the width and the
 * moment. The width drives the rest: it says how much to blank, and zero means that no line is
 * shown.
 */
#include "cli/lookup/ProgressLine.h"

#include <unistd.h>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;

constexpr auto RedrawInterval = 100ms;

// "m:ss", or "h:mm:ss" from an hour on.
QString clockText(std::chrono::seconds duration)
{
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(duration);
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(duration - hours);
    const auto seconds = duration - hours - minutes;
    const QString minutesAndSeconds =
        QStringLiteral("%1:%2").arg(minutes.count()).arg(seconds.count(), 2, 10, QLatin1Char('0'));
    if (hours.count() == 0)
        return minutesAndSeconds;
    // 3725 s gives 1 hour, 2 minutes and 5 seconds: "2:05" is padded to "02:05" and the text
    // becomes "1:02:05".
    return QStringLiteral("%1:%2")
        .arg(hours.count())
        .arg(minutesAndSeconds.rightJustified(5, u'0'));
}

} // namespace

ProgressLine::ProgressLine() : enabled_(isatty(STDERR_FILENO) == 1) {}

void ProgressLine::show(qsizetype done, qsizetype failed, qsizetype total)
{
    const Clock::time_point now = Clock::now();
    // The interval counts only while a line is shown, so the first call after clear() draws at
    // once; counts that come too soon are dropped, not drawn later.
    if (!enabled_ || total < 2 || (isShown() && now - drawn_ < RedrawInterval))
        return;
    QString line = QStringLiteral("%1/%2 looked up, %3 failed").arg(done).arg(total).arg(failed);
    if (done > 0) {
        // The pace so far, whatever the number of jobs, holds for the lookups left.
        const auto left = (now - start_) * (total - done) / done;
        line += QStringLiteral(", about %1 left")
                    .arg(clockText(std::chrono::ceil<std::chrono::seconds>(left)));
    }
    draw(line, now);
}

void ProgressLine::showWait(qsizetype done, qsizetype failed, qsizetype total,
                            std::chrono::seconds left)
{
    const Clock::time_point now = Clock::now();
    // Unlike show(), this has no lower limit on the total, so a single lookup that waits is shown
    // too.
    if (!enabled_ || (isShown() && now - drawn_ < RedrawInterval))
        return;
    draw(QStringLiteral("%1/%2 looked up, %3 failed, waiting %4 s to ask again")
             .arg(done)
             .arg(total)
             .arg(failed)
             .arg(left.count()),
         now);
}

void ProgressLine::draw(const QString& line, Clock::time_point now)
{
    // Spaces cover what a longer line before left behind: 40 characters followed by 33 need 7.
    const QString padding(std::max<qsizetype>(width_ - line.size(), 0), u' ');
    write(u'\r' + line + padding);
    width_ = line.size();
    drawn_ = now;
}

void ProgressLine::clear()
{
    if (!isShown())
        return;
    // The second return puts the cursor back at the first column, where the next output begins.
    write(u'\r' + QString(width_, u' ') + u'\r');
    width_ = 0;
}

void ProgressLine::write(const QString& text)
{
    // A terminal that cannot be written to only loses the progress.
    const QByteArray bytes = text.toUtf8();
    [[maybe_unused]] const ssize_t written =
        ::write(STDERR_FILENO, bytes.constData(), bytes.size());
}

} // namespace nifcheck
