#include "module/store/LocalRun.h"

#include <QFile>

#include <unistd.h>

#include <optional>

namespace nifcheck {

namespace {

// The start time of process `pid` from /proc/PID/stat: the 22nd field, counted from the
// state that follows the command's name in parentheses (which may hold spaces).
std::optional<qint64> startTimeOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    constexpr qsizetype StartTimeAfterState = 22 - 3;
    if (fields.size() <= StartTimeAfterState)
        return std::nullopt;
    bool ok = false;
    const qint64 start = fields[StartTimeAfterState].toLongLong(&ok);
    return ok ? std::optional(start) : std::nullopt;
}

} // namespace

QString thisProcessRun()
{
    const qint64 pid = getpid();
    return QStringLiteral("%1/%2").arg(pid).arg(startTimeOf(pid).value_or(0));
}

bool processRunIsGone(const QString& run)
{
    const qsizetype slash = run.indexOf(u'/');
    bool pidOk = false;
    bool startOk = false;
    const qint64 pid = run.left(slash).toLongLong(&pidOk);
    const qint64 start = run.mid(slash + 1).toLongLong(&startOk);
    if (slash < 0 || !pidOk || !startOk || pid <= 0)
        return true;
    return startTimeOf(pid) != start;
}

} // namespace nifcheck
