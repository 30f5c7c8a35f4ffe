#pragma once
// The answer store and request ledger of nifcheck-cli: one SQLite database (WAL, with a
// busy time-out so that concurrent processes wait for each other). It keeps the answer
// of each service address and number, and a ledger of the requests sent, per service
// address and SHA-256 of the access key (never the key). Every write is committed when
// the method returns. Thread-safe: the methods take turns. Throws StoreError.

#include "RequestLimit.h"
#include "StoreStats.h"
#include "StoredAnswer.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

class AnswerStore {
public:
    // Opens the database at `path`, creating it (mode 600) and its folder (mode 700) when
    // missing. A file that is not such a database is left untouched.
    explicit AnswerStore(const QString& path);
    // A store in memory only, for a run whose store file cannot be written.
    static std::unique_ptr<AnswerStore> inMemory();
    ~AnswerStore();
    AnswerStore(const AnswerStore&) = delete;
    AnswerStore& operator=(const AnswerStore&) = delete;

    std::optional<StoredAnswer> answer(const QString& service, const QString& number);
    // Keeps `answer` in place of any other for that number.
    void keep(const QString& service, const QString& number, const StoredAnswer& answer);

    // In one transaction: when one more request at `now` keeps every limit, writes it in
    // the ledger and returns nothing; else returns the earliest time that one would.
    std::optional<QDateTime> reserveRequest(const QString& service, const QString& keyHash,
                                            const QList<RequestLimit>& limits,
                                            const QDateTime& now);
    // The earliest time from `now` on at which a request would keep every limit.
    QDateTime nextAllowed(const QString& service, const QString& keyHash,
                          const QList<RequestLimit>& limits, const QDateTime& now);

    StoreStats stats(const QDateTime& now);
    // Removes every answer for these numbers; returns how many were removed.
    qint64 forget(const QStringList& numbers);
    // Removes every answer, and the ledger too when `ledgerToo`.
    void clear(bool ledgerToo);

    const QString& path() const { return path_; }

private:
    struct Database;
    AnswerStore(QString path, std::unique_ptr<Database> database);

    const QString path_;
    std::unique_ptr<Database> database_;
    std::mutex mutex_;
};
