#pragma once
// The AnswerStore over one SQLite database: WAL, with a busy time-out so that concurrent
// processes wait for each other; calls take turns on one connection. Its clock is this
// machine's, and its runs are this machine's processes (LocalRun.h).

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
                                     const QList<RequestLimit>& limits) override;
    void requestEnded(qint64 entry) override;
    void giveBack(qint64 entry) override;
    QDateTime nextAllowed(const QString& service, const QString& keyHash,
                          const QList<RequestLimit>& limits) override;
    NumberClaim claimNumber(const QString& service, const QString& number,
                            std::chrono::milliseconds youngerThan) override;
    void releaseClaim(const QString& service, const QString& number) override;
    void keepCredits(const QString& service, const QString& keyHash,
                     const CreditsLeft& left) override;
    StoreStats stats() override;
    qint64 forget(const QStringList& numbers) override;
    void clear(bool ledgerToo) override;
    void eachAnswer(const std::function<void(const KeptAnswer&)>& visit) override;
    QList<LedgerEntry> ledger() override;
    qint64 keepNewer(const QList<KeptAnswer>& answers) override;
    qint64 addToLedger(const QList<LedgerEntry>& entries) override;
    void holdForServer(const QString& server, const KeptAnswer& answer) override;
    QList<KeptAnswer> heldForServer(const QString& server) override;
    void releaseHeld(const QString& server, const QList<KeptAnswer>& answers) override;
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
