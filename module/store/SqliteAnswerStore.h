#pragma once
// The AnswerStore over one SQLite database: WAL, with a busy time-out so that concurrent
// processes wait for each other; calls take turns on one connection.

#include "lookup/api/AnswerStore.h"

#include <memory>
#include <mutex>

namespace nifcheck {

class SqliteAnswerStore : public AnswerStore {
public:
    // Opens the database at `path`, creating it (mode 600) and its folder (mode 700) when
    // missing; an existing folder, file, -wal and -shm with looser modes are made so. A file
    // made here is removed again when the store cannot be set up in it. A file that is not
    // such a database, a symbolic link or anything but a plain file at `path` or its
    // companions, or a symbolic link in the folder's place, is left untouched (StoreFiles.h,
    // StoreFolder.h). A store whose folder or files cannot be made private or written is
    // opened to be read only.
    explicit SqliteAnswerStore(const QString& path);
    ~SqliteAnswerStore() override;
    SqliteAnswerStore(const SqliteAnswerStore&) = delete;
    SqliteAnswerStore& operator=(const SqliteAnswerStore&) = delete;

    std::optional<StoredAnswer> answer(const QString& service, const QString& number) override;
    QHash<QString, StoredAnswer> answers(const QString& service, const QStringList& numbers,
                                         qsizetype largestBody) override;
    void keep(const QString& service, const QString& number, const StoredAnswer& answer) override;
    LedgerReservation reserveRequest(const QString& service, const QString& keyHash,
                                     const QList<RequestLimit>& limits,
                                     const QDateTime& now) override;
    void requestEnded(qint64 entry, const QDateTime& at) override;
    QDateTime nextAllowed(const QString& service, const QString& keyHash,
                          const QList<RequestLimit>& limits, const QDateTime& now) override;
    StoreStats stats(const QDateTime& now) override;
    qint64 forget(const QStringList& numbers) override;
    void clear(bool ledgerToo) override;
    void eachAnswer(const std::function<void(const KeptAnswer&)>& visit) override;
    QList<LedgerEntry> ledger() override;
    qint64 keepNewer(const QList<KeptAnswer>& answers) override;
    qint64 addToLedger(const QList<LedgerEntry>& entries) override;
    const QString& path() const override { return path_; }
    QString readOnlyReason() const override { return readOnlyReason_; }

private:
    struct Database;
    class Queries;

    const QString path_;
    QString readOnlyReason_; // empty when the store is written
    std::unique_ptr<Database> database_;
    std::mutex mutex_;
};

} // namespace nifcheck
