#pragma once
// The AnswerStore on a PostgreSQL server that the desks of an office share, reached by a
// connection URI. Its tables (nifcheck_answers, nifcheck_requests and nifcheck_schema, with
// the schema's version) are made on first use in the database's current schema. A
// reservation takes a transaction-scoped lock of its service and key, so that desks and
// processes reserve one after another and the quota holds across all of them. A connection
// that broke is opened anew by the next call. Calls take turns on one connection.

#include "lookup/api/AnswerStore.h"

#include <memory>
#include <mutex>

namespace nifcheck {

class PostgresAnswerStore : public AnswerStore {
public:
    // Connects to the server at `uri` (libpq reads the password from ~/.pgpass as usual) and
    // makes the tables when the database has none of them. Throws StoreError: Unusable for a
    // URI that holds a password or is malformed (StoreAddressRules.h), a database of a newer
    // schema, or tables of these names that this program did not make (all left untouched);
    // Unreachable when the server cannot be reached or refuses the connection. Its messages
    // name the server by the URI as shown (shownAddress).
    explicit PostgresAnswerStore(const QString& uri);
    ~PostgresAnswerStore() override;
    PostgresAnswerStore(const PostgresAnswerStore&) = delete;
    PostgresAnswerStore& operator=(const PostgresAnswerStore&) = delete;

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
    // The URI as shown: its user part cut to the user name.
    const QString& path() const override { return shown_; }
    QString readOnlyReason() const override { return {}; }

private:
    class Connection;
    class Queries;

    const QString shown_;
    std::unique_ptr<Connection> connection_;
    std::mutex mutex_;
};

} // namespace nifcheck
