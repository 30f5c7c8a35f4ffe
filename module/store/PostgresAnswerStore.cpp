/*
 * Keeps answers and the ledger of requests in two PostgreSQL tables that several desks can share.
 * The store's calls lock its mutex, reopen a broken connection and run their statements through
 * Connection, which sends values as binary parameters and turns failures into StoreError. Calls
 * that need the ledger's rules or a newest-wins merge wrap the connection in Queries and hand it
 * to StoreRules: the rules choose the steps, Queries holds the SQL. The constructor checks the
 * address, connects and settles the schema before the first call can run.
 */
#include "module/store/PostgresAnswerStore.h"

#include "lookup/address/UserPart.h"
#include "lookup/api/StoreError.h"
#include "module/store/LedgerTimes.h"
#include "module/store/StoreAddressRules.h"
#include "module/store/StoreQueries.h"
#include "module/store/StoreRules.h"

#include <QHash>
#include <QtEndian>

#include <libpq-fe.h>

#include <chrono>
#include <optional>
#include <vector>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using namespace LedgerTimes;

// The schema this program writes; a database with a higher number is left alone.
constexpr qint64 SchemaVersion = 1;
// The connection's parameters unless the URI gives its own: a server that does not answer
// counts as unreachable after 10 s to connect, or 30 s without a reply on a TCP connection
// (its keep-alive probes find a dead peer as soon), never after the system's hours.
constexpr const char* ConnectionDefaults[][2] = {
    {"fallback_application_name", "nifcheck"},
    {"connect_timeout", "10"},
    {"tcp_user_timeout", "30000"},
    {"keepalives_idle", "10"},
    {"keepalives_interval", "5"},
    {"keepalives_count", "4"},
};
// After a failed attempt to reach the server again, the next waits this many times as
// long as that attempt took: a refused connection is tried again at once, one that timed
// out after 10 s not before another 50 s.
constexpr int RetryPause = 5;
// Rows fetched at a time when every answer is read.
constexpr int AnswersAtATime = 500;

// The type numbers of PostgreSQL's bytea, int8 and text.
constexpr Oid ByteaType = 17;
constexpr Oid Int8Type = 20;
constexpr Oid TextType = 25;
// The array type text[], for the list of numbers that `answers` matches with ANY.
constexpr Oid TextArrayType = 1009;

// The primary key (service, nif) is what the ON CONFLICT clauses of keep and keepIfNewer rest on.
// The ledger has no such key beyond its id, so requests equal in service, key and time stay
// separate rows and each counts.
constexpr const char* Schema = R"(
CREATE TABLE nifcheck_answers (
    service text NOT NULL,
    nif text NOT NULL,
    fetched bigint NOT NULL, -- milliseconds since 1970, UTC
    content_type text NOT NULL,
    body bytea NOT NULL,
    PRIMARY KEY (service, nif)
);
CREATE TABLE nifcheck_requests (
    id bigserial PRIMARY KEY,
    service text NOT NULL,
    key_sha256 text NOT NULL,
    sent bigint NOT NULL -- when the exchange ended (ahead while under way), ms since 1970, UTC
);
CREATE INDEX nifcheck_requests_by_key ON nifcheck_requests (service, key_sha256, sent);
CREATE TABLE nifcheck_schema (version integer NOT NULL);
)";

// PQfinish is due for a connection that failed to open as well; connect leaves such a one in the
// handle when it throws.
struct ConnectionClose {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
// Frees a result when its handle leaves scope, also when `checked` throws.
struct ResultClear {
    void operator()(PGresult* result) const { PQclear(result); }
};
using ConnectionHandle = std::unique_ptr<PGconn, ConnectionClose>;
using Result = std::unique_ptr<PGresult, ResultClear>;

// The parameters of a statement, each sent in binary form with its type: values are never
// part of the statement's text.
class Parameters {
public:
    // The order of the chained calls gives the numbers: the first value is $1, the second $2.
    Parameters& text(const QString& value) { return add(value.toUtf8(), TextType); }
    Parameters& bytes(const QByteArray& value) { return add(value, ByteaType); }
    // A text[] of one dimension, in the binary form of arrays: a header, then each element's
    // length and bytes.
    Parameters& texts(const QStringList& values)
    {
        // For the single value "AB" the array is 1, 0, 25, 1, 1, then the length 2 and the two
        // bytes: 26 bytes in all.
        QByteArray array;
        const auto append = [&array](qint32 value) {
            char bigEndian[sizeof value];
            // PostgreSQL's binary formats are big-endian, whatever the byte order of this machine.
            qToBigEndian(value, bigEndian);
            array.append(bigEndian, sizeof value);
        };
        append(1); // dimensions
        append(0); // no nulls
        append(qint32(TextType));
        append(qint32(values.size()));
        append(1); // the first index
        for (const QString& value : values) {
            const QByteArray text = value.toUtf8();
            // The length counts UTF-8 bytes, not characters: "ñ" counts as 2.
            append(qint32(text.size()));
            array.append(text);
        }
        return add(array, TextArrayType);
    }
    Parameters& integer(qint64 value)
    {
        // An int8 is exactly eight bytes, the same width that integerAt demands on the way back.
        QByteArray bigEndian(sizeof value, Qt::Uninitialized);
        qToBigEndian(value, bigEndian.data());
        return add(bigEndian, Int8Type);
    }

    int count() const { return int(values_.size()); }
    const Oid* types() const { return types_.data(); }
    // The pointers lead into values_, so they hold only while this object lives and nothing more
    // is added. An empty value still gives a pointer that is not null; libpq would send a null one
    // as NULL, which the tables' columns refuse.
    std::vector<const char*> values() const
    {
        std::vector<const char*> pointers;
        for (const QByteArray& value : values_)
            pointers.push_back(value.constData());
        return pointers;
    }
    // Binary values may hold zero bytes, so libpq cannot find their ends without these sizes.
    std::vector<int> lengths() const
    {
        std::vector<int> sizes;
        for (const QByteArray& value : values_)
            sizes.push_back(int(value.size()));
        return sizes;
    }
    // Format 1 is libpq's mark for binary; it applies to text as well, whose binary form is its
    // plain bytes.
    std::vector<int> formats() const { return std::vector<int>(values_.size(), 1); }

private:
    // Both lists grow together: index i in each describes parameter i + 1.
    Parameters& add(QByteArray value, Oid type)
    {
        values_.push_back(std::move(value));
        types_.push_back(type);
        return *this;
    }

    std::vector<QByteArray> values_;
    std::vector<Oid> types_;
};

// Columns of a result in binary form.
qint64 integerAt(const PGresult* result, int row, int column)
{
    // NULL and values of another width read as 0. A column or expression that is not int8
    // therefore needs a cast in its SQL, as the queries of prepareSchema have, or its value would
    // be lost without an error.
    if (PQgetisnull(result, row, column) || PQgetlength(result, row, column) != sizeof(qint64))
        return 0;
    return qFromBigEndian<qint64>(PQgetvalue(result, row, column));
}

QByteArray bytesAt(const PGresult* result, int row, int column)
{
    // The size comes from libpq rather than from a closing zero, so a body with zero bytes inside
    // comes back whole.
    return QByteArray(PQgetvalue(result, row, column), PQgetlength(result, row, column));
}

QString textAt(const PGresult* result, int row, int column)
{
    return QString::fromUtf8(bytesAt(result, row, column));
}

qint64 changedRows(PGresult* result)
{
    // libpq gives the count as text, "3" for three rows; the empty text of a statement that counts
    // no rows reads as 0.
    return QByteArray(PQcmdTuples(result)).toLongLong();
}

// libpq's message on one line.
QString messageOf(const char* message)
{
    return QString::fromUtf8(message).simplified();
}

QString ownDatabaseAdvice()
{
    return QStringLiteral("give nifcheck a database of its own");
}

} // namespace

// The connection to the server, opened anew when it broke.
class PostgresAnswerStore::Connection {
public:
    // Messages name the server by `shown`, the URI without a password.
    Connection(const QString& uri, const QString& shown) : shown_(shown), uriBytes_(uri.toUtf8())
    {
        connect();
    }

    // Opens the connection again when it broke; at the start of each call of the store,
    // never inside a transaction. A server that took long to fail is not tried again for a
    // while (RetryPause), so that a run's later calls do not each wait for it: they fail at
    // once with the last reason.
    void ensureOpen()
    {
        // This is the state libpq last noticed, without asking the server. A connection that broke
        // while idle can still pass here; the statement then fails in `checked`, and the next call
        // of the store opens it again.
        if (PQstatus(handle_.get()) == CONNECTION_OK)
            return;
        const auto start = std::chrono::steady_clock::now();
        // Inside the pause the stored failure is thrown without touching the network.
        if (lastFailure_ && start < retryAt_)
            throw *lastFailure_;
        prepared_.clear(); // they went with the old connection
        // PQreset connects again with the parameters libpq kept from `connect`, defaults included.
        PQreset(handle_.get());
        if (PQstatus(handle_.get()) != CONNECTION_OK) {
            lastFailure_ = unreachable(QStringLiteral("cannot reach the store server"));
            const auto now = std::chrono::steady_clock::now();
            // The pause runs from the end of the attempt: one that began at second 0 and failed at
            // second 2 sets the next to second 12.
            retryAt_ = now + RetryPause * (now - start);
            throw *lastFailure_;
        }
        lastFailure_.reset();
    }

    // Runs one statement; its result in binary form. `kind` says what a failure means. A
    // statement with parameters is prepared on its first run on this connection: its
    // later runs skip the parsing and planning.
    Result run(const char* sql, const Parameters& parameters = {},
               StoreError::Kind kind = StoreError::Kind::Unwritable)
    {
        const std::vector<const char*> values = parameters.values();
        const std::vector<int> lengths = parameters.lengths();
        const std::vector<int> formats = parameters.formats();
        // Without parameters there is nothing to prepare. PQexecParams still serves better than
        // PQexec here, because its last argument asks for binary results, which integerAt and its
        // siblings expect.
        if (parameters.count() == 0) {
            return checked(
                PQexecParams(handle_.get(), sql, 0, nullptr, nullptr, nullptr, nullptr, 1), kind);
        }
        // The statement's types are fixed when it is prepared, so one text must be run with the
        // same kinds of parameters in the same order each time.
        const QByteArray name = preparedName(sql, parameters, kind);
        return checked(PQexecPrepared(handle_.get(), name.constData(), parameters.count(),
                                      values.data(), lengths.data(), formats.data(), 1),
                       kind);
    }

    // Runs statements that take no parameters and return no rows.
    void runScript(const char* sql, StoreError::Kind kind)
    {
        // PQexec accepts several statements in one string, which the calls in `run` do not; Schema
        // needs that.
        checked(PQexec(handle_.get(), sql), kind);
    }

    // A transaction that is rolled back unless committed.
    class Transaction {
    public:
        explicit Transaction(Connection& connection) : connection_(connection)
        {
            // When BEGIN fails the constructor throws, the destructor does not run and no ROLLBACK
            // is sent.
            connection.run("BEGIN");
        }
        ~Transaction()
        {
            // Goes to libpq directly and drops the outcome: `run` throws on failure, and this
            // destructor often runs while another exception is already on its way.
            if (!committed_)
                PQclear(PQexec(connection_.handle_.get(), "ROLLBACK"));
        }
        // A copy would send a ROLLBACK of its own for the same transaction.
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

        void commit()
        {
            connection_.run("COMMIT");
            // Stays false when COMMIT throws, so the destructor then rolls back.
            committed_ = true;
        }

    private:
        Connection& connection_;
        bool committed_ = false;
    };

    // Makes the tables when the database has none of them; refuses a newer schema or tables
    // of these names made by someone else.
    void prepareSchema()
    {
        Transaction transaction(*this);
        // Desks that start at once make the tables one after another.
        run("SELECT pg_advisory_xact_lock(hashtextextended('nifcheck schema', 0))");
        // Looked up after the lock is held, so a desk that waited finds the tables the first one
        // made. to_regclass gives NULL for an unknown name, where naming the table directly would
        // fail and abort the transaction. The casts carry each boolean through int to the eight
        // bytes that integerAt reads.
        const Result found = run("SELECT (to_regclass('nifcheck_schema') IS NOT NULL)::int::int8, "
                                 "(to_regclass('nifcheck_answers') IS NOT NULL OR "
                                 "to_regclass('nifcheck_requests') IS NOT NULL)::int::int8",
                                 {}, StoreError::Kind::Unusable);
        const bool hasSchema = integerAt(found.get(), 0, 0) != 0;
        const bool hasTables = integerAt(found.get(), 0, 1) != 0;
        qint64 version = 0;
        if (hasSchema) {
            // An empty version table counts as version 0, which the checks below treat like tables
            // of someone else. The cast widens the integer column for integerAt.
            const Result read = run("SELECT coalesce(max(version), 0)::int8 FROM nifcheck_schema",
                                    {}, StoreError::Kind::Unusable);
            version = integerAt(read.get(), 0, 0);
        }
        // With SchemaVersion 1, a stored 2 is refused here and a stored 1 returns below. A version
        // of 0 is refused when any of the tables exists; only a database without them goes on to
        // the creation.
        if (version > SchemaVersion) {
            throw StoreError(StoreError::Kind::Unusable,
                             QStringLiteral("%1 was written by a newer version of nifcheck "
                                            "(store version %2); use that version, or %3")
                                 .arg(shown_)
                                 .arg(version)
                                 .arg(ownDatabaseAdvice()));
        }
        // Nothing was written, so the rollback on leaving merely releases the advisory lock.
        if (version == SchemaVersion)
            return;
        if (hasSchema || hasTables) {
            throw StoreError(StoreError::Kind::Unusable,
                             QStringLiteral("%1 holds tables named nifcheck_... that nifcheck "
                                            "did not make; they are left alone: %2")
                                 .arg(shown_, ownDatabaseAdvice()));
        }
        // PostgreSQL creates tables inside the transaction, so they and the version row appear
        // together or not at all. Tables without that row would be refused as foreign at the next
        // start.
        runScript(Schema, StoreError::Kind::Unusable);
        run("INSERT INTO nifcheck_schema (version) VALUES ($1::int8)",
            Parameters().integer(SchemaVersion), StoreError::Kind::Unusable);
        transaction.commit();
    }

private:
    void connect()
    {
        // The URI's own parameters come last and win over the defaults.
        std::vector<const char*> keywords;
        std::vector<const char*> values;
        for (const auto& [keyword, value] : ConnectionDefaults) {
            keywords.push_back(keyword);
            values.push_back(value);
        }
        // The last argument of PQconnectdbParams, 1, lets a "dbname" that holds a URI expand into
        // its single parameters. The null entries end both lists, which must stay equally long.
        keywords.insert(keywords.end(), {"dbname", nullptr});
        values.insert(values.end(), {uriBytes_.constData(), nullptr});
        handle_.reset(PQconnectdbParams(keywords.data(), values.data(), 1));
        // Null means that libpq could not even allocate the connection, so there is no message of
        // its own to quote.
        if (!handle_)
            throw StoreError(
                StoreError::Kind::Unreachable,
                QStringLiteral("cannot reach the store server %1: out of memory").arg(shown_));
        // A connection that failed is still an object and holds the reason, which `unreachable`
        // reads from it.
        if (PQstatus(handle_.get()) != CONNECTION_OK)
            throw unreachable(QStringLiteral("cannot reach the store server"));
    }

    // The name of `sql` prepared on this connection, preparing it first when needed.
    QByteArray preparedName(const char* sql, const Parameters& parameters, StoreError::Kind kind)
    {
        // Looked up by the text and not by the pointer, so two equal literals share one prepared
        // statement.
        const QByteArray text(sql);
        if (const auto found = prepared_.constFind(text); found != prepared_.constEnd())
            return *found;
        // Names run nifcheck_0, nifcheck_1 and so on. Entries leave prepared_ only all at once,
        // when the session they belong to is given up, so no name comes twice within a session.
        const QByteArray name = "nifcheck_" + QByteArray::number(prepared_.size());
        checked(
            PQprepare(handle_.get(), name.constData(), sql, parameters.count(), parameters.types()),
            kind);
        // Recorded only after the server accepted it; a statement that failed to prepare is
        // prepared anew on its next run.
        prepared_.insert(text, name);
        return name;
    }

    // Owns `outcome` from the first line, so the throwing paths free it too. libpq returns null
    // when it cannot send or has no memory; PQresultStatus reports that as a fatal error, and it
    // fails like any other.
    Result checked(PGresult* outcome, StoreError::Kind kind) const
    {
        Result result(outcome);
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
            return result;
        // Asked before `kind` is used: a lost connection is Unreachable whatever the statement was
        // for. Its reason stands in the connection, while that of a refused statement stands in
        // the result.
        if (PQstatus(handle_.get()) != CONNECTION_OK)
            throw unreachable(QStringLiteral("lost the store server"));
        throw StoreError(kind,
                         QStringLiteral("cannot %1 the store %2: %3")
                             .arg(kind == StoreError::Kind::Unwritable ? QStringLiteral("write")
                                                                       : QStringLiteral("read"),
                                  shown_, messageOf(PQresultErrorMessage(result.get()))));
    }

    StoreError unreachable(const QString& what) const
    {
        return StoreError(StoreError::Kind::Unreachable,
                          QStringLiteral("%1 %2: %3")
                              .arg(what, shown_, messageOf(PQerrorMessage(handle_.get()))));
    }

    const QString shown_;
    // Kept as a member so that the pointer `connect` passes to libpq leads to bytes that outlast
    // the call.
    const QByteArray uriBytes_;
    ConnectionHandle handle_;
    QHash<QByteArray, QByteArray> prepared_; // statement text -> its name on the connection
    std::optional<StoreError> lastFailure_;  // of the last attempt to open it again
    // Has a meaning only while lastFailure_ is set. The steady clock keeps the pause right when
    // the system's time is changed.
    std::chrono::steady_clock::time_point retryAt_;
};

// What the shared steps ask of the server.
class PostgresAnswerStore::Queries final : public StoreQueries {
public:
    explicit Queries(Connection& connection) : connection_(connection) {}

    void inTransaction(const std::function<void()>& steps) override
    {
        // When a step throws, `commit` is skipped and the destructor undoes all the steps before
        // the exception leaves this method.
        Connection::Transaction transaction(connection_);
        steps();
        transaction.commit();
    }

    // Every desk and process that writes to this ledger waits here for the one before it to
    // commit.
    void holdLedger(const QString& service, const QString& keyHash) override
    {
        // The lock lasts until the transaction ends, so this must be called within inTransaction;
        // outside it the lock would go as soon as the statement is done. The line break keeps
        // pairs apart: "a" with "bc" and "ab" with "c" would otherwise be one text. Two pairs with
        // the same hash merely wait for each other.
        connection_.run("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))",
                        Parameters().text(service + u'\n' + keyHash));
    }

    std::optional<qint64> nthLatestSent(const QString& service, const QString& keyHash,
                                        qint64 after, qint64 n) override
    {
        // OFFSET counts from zero and `after` itself is left out. With entries at 100, 200 and 300
        // and `after` 100, n = 0 gives 300, n = 1 gives 200 and n = 2 gives nothing.
        const Result latest =
            connection_.run("SELECT sent FROM nifcheck_requests WHERE service = $1 AND "
                            "key_sha256 = $2 AND sent > $3 ORDER BY sent DESC LIMIT 1 OFFSET $4",
                            Parameters().text(service).text(keyHash).integer(after).integer(n),
                            StoreError::Kind::Unusable);
        if (PQntuples(latest.get()) == 0)
            return std::nullopt;
        return integerAt(latest.get(), 0, 0);
    }

    void moveEntriesAfter(const QString& service, const QString& keyHash, qint64 after,
                          qint64 to) override
    {
        // Gives all later entries the same time but leaves them separate rows, so their number
        // stays what it was.
        connection_.run("UPDATE nifcheck_requests SET sent = $4 WHERE service = $1 AND "
                        "key_sha256 = $2 AND sent > $3",
                        Parameters().text(service).text(keyHash).integer(after).integer(to));
    }

    void dropEntriesBefore(const QString& service, const QString& keyHash, qint64 before) override
    {
        // An entry sent exactly at `before` stays.
        connection_.run("DELETE FROM nifcheck_requests WHERE service = $1 AND key_sha256 = $2 "
                        "AND sent < $3",
                        Parameters().text(service).text(keyHash).integer(before));
    }

    qint64 countEntriesAt(const QString& service, const QString& keyHash, qint64 sent) override
    {
        // Equal entries differ by their id alone, so the count may be above 1.
        const Result count = connection_.run(
            "SELECT count(*) FROM nifcheck_requests WHERE service = $1 AND "
            "key_sha256 = $2 AND sent = $3",
            Parameters().text(service).text(keyHash).integer(sent), StoreError::Kind::Unusable);
        return integerAt(count.get(), 0, 0);
    }

    qint64 writeEntry(const QString& service, const QString& keyHash, qint64 sent) override
    {
        // RETURNING brings back the id the server drew for the row; requestEnded finds a row by
        // that id.
        const Result written =
            connection_.run("INSERT INTO nifcheck_requests (service, key_sha256, sent) "
                            "VALUES ($1, $2, $3) RETURNING id",
                            Parameters().text(service).text(keyHash).integer(sent));
        return integerAt(written.get(), 0, 0);
    }

    bool keepIfNewer(const KeptAnswer& answer) override
    {
        // The times are compared inside the one statement, so no other desk can write between the
        // check and the change. Over a stored time of 1000, an answer of 2000 replaces it and
        // counts one row; one of 1000 or 900 changes none and gives false. A number not yet stored
        // is inserted and gives true.
        const Result written = connection_.run(
            "INSERT INTO nifcheck_answers (service, nif, fetched, content_type, body) "
            "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (service, nif) DO UPDATE SET "
            "fetched = excluded.fetched, content_type = excluded.content_type, "
            "body = excluded.body WHERE nifcheck_answers.fetched < excluded.fetched",
            Parameters()
                .text(answer.service)
                .text(answer.number)
                .integer(millisecondsOf(answer.answer.fetched))
                .text(answer.answer.contentType)
                .bytes(answer.answer.body));
        return changedRows(written.get()) > 0;
    }

private:
    Connection& connection_;
};

PostgresAnswerStore::PostgresAnswerStore(const QString& uri) : shown_(shownAddress(uri))
{
    // Comes before the connection is made, so an address that breaks the rules fails with its own
    // reason and without any network traffic.
    if (const std::optional<QString> fault = storeAddressFault(uri))
        throw StoreError(StoreError::Kind::Unusable, *fault);
    connection_ = std::make_unique<Connection>(uri, shown_);
    connection_->prepareSchema();
}

// Defined here, where Connection is a complete type, as deleting it through its smart pointer
// requires.
PostgresAnswerStore::~PostgresAnswerStore() = default;

std::optional<StoredAnswer> PostgresAnswerStore::answer(const QString& service,
                                                        const QString& number)
{
    const std::lock_guard lock(mutex_);
    connection_->ensureOpen();
    const Result read = connection_->run(
        "SELECT fetched, content_type, body FROM nifcheck_answers WHERE service = $1 AND nif = $2",
        Parameters().text(service).text(number), StoreError::Kind::Unusable);
    // At most one row can match, since service and nif are the primary key.
    if (PQntuples(read.get()) == 0)
        return std::nullopt;
    return StoredAnswer{timeOf(integerAt(read.get(), 0, 0)), textAt(read.get(), 0, 1),
                        bytesAt(read.get(), 0, 2)};
}

QHash<QString, StoredAnswer> PostgresAnswerStore::answers(const QString& service,
                                                          const QStringList& numbers,
                                                          qsizetype largestBody)
{
    QHash<QString, StoredAnswer> found;
    // Returns ahead of the lock and ensureOpen, so an empty list succeeds even while the server is
    // away.
    if (numbers.isEmpty())
        return found;
    const std::lock_guard lock(mutex_);
    connection_->ensureOpen();
    // The numbers travel as one array, so the text stays the same for any length of list and is
    // prepared once. A body above `largestBody` bytes is left out on the server, and its number is
    // then missing from the result just like an unknown one. A number listed twice still gives one
    // row.
    const Result rows = connection_->run(
        "SELECT nif, fetched, content_type, body FROM nifcheck_answers WHERE service = $1 "
        "AND nif = ANY($2) AND octet_length(body) <= $3",
        Parameters().text(service).texts(numbers).integer(largestBody), StoreError::Kind::Unusable);
    const int count = PQntuples(rows.get());
    for (int row = 0; row < count; ++row) {
        found.insert(textAt(rows.get(), row, 0),
                     StoredAnswer{timeOf(integerAt(rows.get(), row, 1)), textAt(rows.get(), row, 2),
                                  bytesAt(rows.get(), row, 3)});
    }
    return found;
}

void PostgresAnswerStore::keep(const QString& service, const QString& number,
                               const StoredAnswer& answer)
{
    const std::lock_guard lock(mutex_);
    connection_->ensureOpen();
    // Replaces whatever is stored without comparing times, unlike keepIfNewer: an older answer
    // overwrites a newer one.
    connection_->run("INSERT INTO nifcheck_answers (service, nif, fetched, content_type, body) "
                     "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (service, nif) DO UPDATE SET "
                     "fetched = excluded.fetched, content_type = excluded.content_type, "
                     "body = excluded.body",
                     Parameters()
                         .text(service)
                         .text(number)
                         .integer(millisecondsOf(answer.fetched))
                         .text(answer.contentType)
                         .bytes(answer.body));
}

LedgerReservation PostgresAnswerStore::reserveRequest(const QString& service,
                                                      const QString& keyHash,
                                                      const QList<RequestLimit>& limits,
                                                      const QDateTime& now)
{
    // Held until the rules are done: all threads share one session, and a statement of another
    // thread would otherwise fall into the transaction open here.
    const std::lock_guard lock(mutex_);
    connection_->ensureOpen();
    Queries queries(*connection_);
    return StoreRules(queries).reserveRequest(service, keyHash, limits, now);
}

void PostgresAnswerStore::requestEnded(qint64 entry, const QDateTime& at)
{
    const std::lock_guard lock(mutex_);
    connection_->ensureOpen();
    // Overwrites the time written ahead for a request under way. An id whose row is gone changes
    // nothing and is no failure.
    connection_->run("UPDATE nifcheck_requests SET sent = $1 WHERE id = $2",
                     Parameters().integer(millisecondsOf(at)).integer(entry));
}

QDateTime PostgresAnswerStore::nextAllowed(const QString& service, const QString& keyHash,
                                           const QList<RequestLimit>& limits, const QDateTime& now)
{
    const std::lock_guard lock(mutex_);
    connection_->ensureOpen();
    // Made after the lock and so destroyed before it is released; the same order holds wherever
    // Queries is used.
    Queries queries(*connection_);
    return StoreRules(queries).nextAllowed(service, keyHash, limits, now);
}

StoreStats PostgresAnswerStore::stats(const QDateTime& now)
{
    const std::lock_guard lock(mutex_);
    connection_->ensureOpen();
    StoreStats stats;
    const Result answers =
        connection_->run("SELECT count(*), min(fetched), max(fetched) FROM nifcheck_answers", {},
                         StoreError::Kind::Unusable);
    stats.answers = integerAt(answers.get(), 0, 0);
    // min and max over no rows are NULL, which integerAt reads as 0; without this check an empty
    // store would show 1970 as its dates.
    if (stats.answers > 0) {
        stats.oldest = timeOf(integerAt(answers.get(), 0, 1));
        stats.newest = timeOf(integerAt(answers.get(), 0, 2));
    }

    const qint64 at = millisecondsOf(now);
    // One pass fills four windows, each holding the narrower ones: an entry 30 minutes old counts
    // for the hour, the day and the 30 days, but not for the minute. One exactly a minute old has
    // left the first window, and one written ahead of `now` is in all four. A service with older
    // entries only is still listed, with zeros. COLLATE "C" sorts by bytes, alike under every
    // server locale.
    const Result requests = connection_->run(
        "SELECT service, count(*) FILTER (WHERE sent > $1), count(*) FILTER (WHERE sent > $2), "
        "count(*) FILTER (WHERE sent > $3), count(*) FILTER (WHERE sent > $4) "
        "FROM nifcheck_requests GROUP BY service ORDER BY service COLLATE \"C\"",
        Parameters()
            .integer(at - std::chrono::milliseconds(1min).count())
            .integer(at - std::chrono::milliseconds(1h).count())
            .integer(at - std::chrono::milliseconds(24h).count())
            .integer(at - std::chrono::milliseconds(30 * 24h).count()),
        StoreError::Kind::Unusable);
    for (int row = 0; row < PQntuples(requests.get()); ++row) {
        stats.services.append(
            ServiceRequests{textAt(requests.get(), row, 0), integerAt(requests.get(), row, 1),
                            integerAt(requests.get(), row, 2), integerAt(requests.get(), row, 3),
                            integerAt(requests.get(), row, 4)});
    }
    return stats;
}

qint64 PostgresAnswerStore::forget(const QStringList& numbers)
{
    const std::lock_guard lock(mutex_);
    connection_->ensureOpen();
    // One transaction for the whole list: when a deletion fails, the numbers before it stay as
    // well.
    Connection::Transaction transaction(*connection_);
    qint64 removed = 0;
    for (const QString& number : numbers) {
        // Removes the number under every service, so one number can add more than 1. Listed twice,
        // it adds nothing the second time.
        const Result deleted = connection_->run("DELETE FROM nifcheck_answers WHERE nif = $1",
                                                Parameters().text(number));
        removed += changedRows(deleted.get());
    }
    transaction.commit();
    return removed;
}

void PostgresAnswerStore::clear(bool ledgerToo)
{
    const std::lock_guard lock(mutex_);
    connection_->ensureOpen();
    // Empties both tables or neither. The version table is left, so the next start still
    // recognises the database.
    Connection::Transaction transaction(*connection_);
    connection_->run("DELETE FROM nifcheck_answers");
    if (ledgerToo)
        connection_->run("DELETE FROM nifcheck_requests");
    transaction.commit();
}

void PostgresAnswerStore::eachAnswer(const std::function<void(const KeptAnswer&)>& visit)
{
    const std::lock_guard lock(mutex_);
    connection_->ensureOpen();
    // The cursor exists only within its transaction. `visit` runs while that is open and the lock
    // is held, so it must not call this store. If it throws, the rollback closes the cursor.
    Connection::Transaction transaction(*connection_);
    connection_->run("DECLARE every_answer NO SCROLL CURSOR FOR SELECT service, nif, fetched, "
                     "content_type, body FROM nifcheck_answers",
                     {}, StoreError::Kind::Unusable);
    // The count is written into the text because FETCH takes no parameters.
    const QByteArray fetch = "FETCH " + QByteArray::number(AnswersAtATime) + " FROM every_answer";
    for (;;) {
        const Result rows = connection_->run(fetch.constData(), {}, StoreError::Kind::Unusable);
        const int count = PQntuples(rows.get());
        for (int row = 0; row < count; ++row) {
            visit(
                KeptAnswer{textAt(rows.get(), row, 0), textAt(rows.get(), row, 1),
                           StoredAnswer{timeOf(integerAt(rows.get(), row, 2)),
                                        textAt(rows.get(), row, 3), bytesAt(rows.get(), row, 4)}});
        }
        // A short batch is the last: 1200 answers come as 500, 500 and 200. Exactly 1000 need a
        // third fetch, which returns no rows and ends the loop.
        if (count < AnswersAtATime)
            break;
    }
    transaction.commit();
}

QList<LedgerEntry> PostgresAnswerStore::ledger()
{
    const std::lock_guard lock(mutex_);
    connection_->ensureOpen();
    // Loads the whole ledger at once and in no set order; requests under way appear with the time
    // written ahead for them.
    const Result rows = connection_->run("SELECT service, key_sha256, sent FROM nifcheck_requests",
                                         {}, StoreError::Kind::Unusable);
    QList<LedgerEntry> entries;
    for (int row = 0; row < PQntuples(rows.get()); ++row) {
        entries.append(LedgerEntry{textAt(rows.get(), row, 0), textAt(rows.get(), row, 1),
                                   timeOf(integerAt(rows.get(), row, 2))});
    }
    return entries;
}

qint64 PostgresAnswerStore::keepNewer(const QList<KeptAnswer>& answers)
{
    const std::lock_guard lock(mutex_);
    connection_->ensureOpen();
    Queries queries(*connection_);
    return StoreRules(queries).keepNewer(answers);
}

qint64 PostgresAnswerStore::addToLedger(const QList<LedgerEntry>& entries)
{
    const std::lock_guard lock(mutex_);
    connection_->ensureOpen();
    Queries queries(*connection_);
    return StoreRules(queries).addToLedger(entries);
}

} // namespace nifcheck
