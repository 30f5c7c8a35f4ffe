// The office's store on a PostgreSQL server against the local SQLite file, in one run:
//   server_store_bench [path of nifcheck-cli]
// Starts a throwaway cluster on a Unix socket, fills both stores with the same 20,000
// typical answers, and runs `nifcheck-cli lookup --jobs 4` over those numbers with each
// store in force (best of three; a host that cannot be reached, so every number comes from
// the store). Then reserves 2,000 requests in each ledger, one after another, as a lookup
// does before sending, and gives the median and 95th percentile of a reservation's round
// trip.
#include "bench/TypicalAnswer.h"
#include "lookup/address/LookupAddress.h"
#include "module/store/PostgresAnswerStore.h"
#include "module/store/SqliteAnswerStore.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PostgresCluster.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;

constexpr int StoredCount = 20'000;
constexpr int Reservations = 2'000;

// Valid numbers, `count` of them, all different.
QStringList validNumbers(int count)
{
    QStringList numbers;
    for (int prefix = 10'000'000; numbers.size() < count; ++prefix) {
        const QString number = QString::number(prefix);
        int sum = 0;
        for (int i = 0; i < 8; ++i)
            sum += (9 - i) * number[i].digitValue();
        const int check = 11 - sum % 11;
        numbers.append(number + QString::number(check >= 10 ? 0 : check));
    }
    return numbers;
}

void fill(AnswerStore& store, const QString& service, const QStringList& numbers)
{
    const StoredAnswer answer{QDateTime::currentDateTimeUtc(),
                              QStringLiteral("application/json; charset=utf-8"),
                              twoKilobytesOfRecords()};
    QList<KeptAnswer> batch;
    for (const QString& number : numbers) {
        batch.append(KeptAnswer{service, number, answer});
        if (batch.size() == 500) {
            store.keepNewer(batch);
            batch.clear();
        }
    }
    store.keepNewer(batch);
}

// Seconds that `lookup --jobs 4` takes over the numbers in `list`, best of three.
double lookupSeconds(const QString& program, const QString& list)
{
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        QProcess lookup;
        lookup.setStandardInputFile(list);
        lookup.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        lookup.start(program,
                     {QStringLiteral("lookup"), QStringLiteral("--jobs"), QStringLiteral("4")});
        if (!lookup.waitForFinished(600'000) || lookup.exitCode() != 0) {
            std::fprintf(stderr, "lookup failed: %s\n", lookup.readAllStandardError().constData());
            std::exit(1);
        }
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

struct RoundTrips {
    double medianMs;
    double p95Ms;
};

// Reserves requests one after another, each marked as ended at once.
RoundTrips reservationRoundTrips(AnswerStore& store, const QString& service)
{
    const QList<RequestLimit> quota = {{10'000, 1min}, {100'000, 24h}};
    const QString keyHash = QStringLiteral("5").repeated(64);
    std::vector<double> times;
    for (int i = 0; i < Reservations; ++i) {
        QElapsedTimer timer;
        timer.start();
        const LedgerReservation reservation =
            store.reserveRequest(service, keyHash, quota, QDateTime::currentDateTimeUtc());
        times.push_back(timer.nsecsElapsed() / 1e6);
        if (!reservation.entry) {
            std::fprintf(stderr, "reservation refused\n");
            std::exit(1);
        }
        store.requestEnded(*reservation.entry, QDateTime::currentDateTimeUtc());
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 95 / 100]};
}

} // namespace

} // namespace nifcheck

using namespace nifcheck;

int main(int argc, char* argv[])
{
    const QString program =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(NIFCHECK_CLI);
    QTemporaryDir scratch;
    qputenv("XDG_STATE_HOME", QFile::encodeName(scratch.filePath("state")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath("config")));
    qputenv("NIFCHECK_ACCESS_KEY", "0123456789abcdef0123456789abcdef");
    const QByteArray unreachable = "127.0.0.1:" + QByteArray::number(LoopbackServer::closedPort());
    qputenv("NIFCHECK_LOOKUP_HOST", unreachable);
    const QString service = ServiceAddress(QString::fromLatin1(unreachable));

    std::printf("starting a PostgreSQL cluster and filling both stores with %d answers...\n",
                StoredCount);
    const PostgresCluster cluster;
    const QStringList numbers = validNumbers(StoredCount);
    const QString localFile = scratch.filePath("state/nifcheck/lookups.sqlite3");
    {
        SqliteAnswerStore local(localFile);
        fill(local, service, numbers);
        PostgresAnswerStore server(cluster.uri());
        fill(server, service, numbers);
    }
    const QString list = scratch.filePath("numbers.txt");
    {
        QFile file(list);
        file.open(QIODevice::WriteOnly);
        file.write(numbers.join(u'\n').toLatin1() + '\n');
    }

    const double localSeconds = lookupSeconds(program, list);
    QSettings(scratch.filePath("config/nifcheck/nifcheck.conf"), QSettings::IniFormat)
        .setValue("Store", cluster.uri());
    const double serverSeconds = lookupSeconds(program, list);
    std::printf("lookup --jobs 4, %d numbers from the store:\n"
                "  local file             %8.0f numbers/s (%.3f s)\n"
                "  server, Unix socket    %8.0f numbers/s (%.3f s), %.2fx the local file's\n",
                StoredCount, StoredCount / localSeconds, localSeconds, StoredCount / serverSeconds,
                serverSeconds, localSeconds / serverSeconds);

    SqliteAnswerStore local(localFile);
    const RoundTrips localTrips = reservationRoundTrips(local, service);
    PostgresAnswerStore server(cluster.uri());
    const RoundTrips serverTrips = reservationRoundTrips(server, service);
    std::printf("reserving a request, %d one after another:\n"
                "  local ledger           median %.3f ms, 95%% %.3f ms\n"
                "  server ledger          median %.3f ms, 95%% %.3f ms\n",
                Reservations, localTrips.medianMs, localTrips.p95Ms, serverTrips.medianMs,
                serverTrips.p95Ms);
    return 0;
}
