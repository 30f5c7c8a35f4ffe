#pragma once
// The AnswerStore on a PostgreSQL server that the desks of an office share, reached by a
// connection URI. Its tables (nifcheck_answers, nifcheck_requests, nifcheck_claims and
// nifcheck_schema, with the schema's version, and nifcheck_credits, made when missing) are made
// on first use in the database's current schema, and an older schema's brought up to date. A
// reservation takes a transaction-scoped lock of its service and key, so that desks and
// processes reserve one after another and the quota holds across all of them. Every time is the
// server's clock. The connection is a run: it holds a session-level advisory lock that its
// entries under way and its claims name, so the server tells when its desk has gone. A
// connection that broke is opened anew by the next call. Calls take turns on one connection.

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
    // A server holds no answers for another: holdForServer throws, heldForServer has none.
    void holdForServer(const QString& server, const KeptAnswer& answer) override;
    QList<KeptAnswer> heldForServer(const QString& server) override;
    void releaseHeld(const QString& server, const QList<KeptAnswer>& answers) override;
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
