/*
 * Keeps answers, the ledger of requests, claims on numbers, credits and answers held for a server
 * in one SQLite file that several processes may use at once. Setting up runs in a fixed order:
 * lock the folder, ready the files, open the connection, bring the schema up to date, add the
 * later tables, prepare the statements. After that a call takes the mutex before it touches the
 * database, because threads share the connection and its prepared statements. Plain reads and
 * writes run their statement directly, while reservations, claims and merges go through
 * StoreRules, which calls back into Queries for its database steps.
 */
#include "module/store/SqliteAnswerStore.h"

#include "lookup/api/StoreError.h"
#include "module/store/LedgerTimes.h"
#include "module/store/LocalRun.h"
#include "module/store/StoreFiles.h"
#include "module/store/StoreFolder.h"
#include "module/store/StoreQueries.h"
#include "module/store/StoreRules.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <sqlite3.h>

namespace nifcheck {

namespace {

using namespace std::chrono_literals;
using namespace LedgerTimes;

// The schema this program writes; a store with a higher number is left alone.
constexpr int SchemaVersion = 2;
// How long a write waits for another process's transaction to end.
constexpr int BusyTimeoutMs = 10'000;

// The steps from each schema to the next: Schema[n] makes version n + 1 of version n, so an
// older store is brought up to date in place.
constexpr const char* Schema[SchemaVersion] = {
    R"(
CREATE TABLE IF NOT EXISTS answers (
    service TEXT NOT NULL,
    nif TEXT NOT NULL,
    fetched INTEGER NOT NULL, -- milliseconds since 1970, UTC
    content_type TEXT NOT NULL,
    body BLOB NOT NULL,
    PRIMARY KEY (service, nif)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS requests (
    service TEXT NOT NULL,
    key_sha256 TEXT NOT NULL,
    sent INTEGER NOT NULL -- when the exchange ended (ahead while under way), ms since 1970, UTC
);
CREATE INDEX IF NOT EXISTS requests_by_key ON requests (service, key_sha256, sent);
)",
    R"(
-- While under way: when it was reserved, and the process that sends it.
ALTER TABLE requests ADD COLUMN began INTEGER;
ALTER TABLE requests ADD COLUMN run TEXT;
CREATE TABLE claims (
    service TEXT NOT NULL,
    nif TEXT NOT NULL,
    run TEXT NOT NULL, -- the process that asks for the number
    claimed INTEGER NOT NULL,
    PRIMARY KEY (service, nif)
) WITHOUT ROWID;
)",
};

// Times are compared as whole milliseconds since 1970 in UTC, so a change of time zone or summer
// time moves no age and no quota window. A clock that is set back can still make a kept answer
// look younger than it is.
qint64 nowOnThisMachine()
{
    return millisecondsOf(QDateTime::currentDateTimeUtc());
}

// Made when missing, in a store of any version from 1 on.
constexpr const char* AddedTables = R"(
CREATE TABLE IF NOT EXISTS credits (
    service TEXT NOT NULL,
    key_sha256 TEXT NOT NULL,
    minute INTEGER, hour INTEGER, day INTEGER, month INTEGER, paid INTEGER, -- NULL: not said
    said INTEGER NOT NULL, -- ms since 1970, UTC
    PRIMARY KEY (service, key_sha256)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS held_for_server (
    server TEXT NOT NULL, -- the store server's address as shown
    service TEXT NOT NULL,
    nif TEXT NOT NULL,
    fetched INTEGER NOT NULL, -- of the answer held
    PRIMARY KEY (server, service, nif)
) WITHOUT ROWID;
)";

// How SQLite opens the store at `path`: to be read and written, or to be read only. One
// only read is opened immutable when its write-ahead log is missing or empty, as SQLite may
// not be able to make the log's index where it may not write; else it reads the log too.
QByteArray locationOf(const QString& path, bool readOnly)
{
    // A store that is written is opened without SQLITE_OPEN_URI in the flags, so its name goes in
    // as a plain path. The read-only forms below need that flag for their query part.
    if (!readOnly)
        return QFile::encodeName(path);
    // QFileInfo gives size 0 for a missing file, so one test covers both a log that is absent and
    // one that is empty.
    const bool withLog = QFileInfo(path + QStringLiteral("-wal")).size() > 0;
    // The URL encoding turns a '?' or '#' in a folder or file name into a percent code, so that
    // SQLite does not take the rest of the path for the query. Immutable also means that SQLite
    // takes no locks and looks for no changes by others.
    return QUrl::fromLocalFile(path).toEncoded() + (withLog ? "?mode=ro" : "?immutable=1");
}

} // namespace

// The connection and the statements it keeps prepared.
struct SqliteAnswerStore::Database {
    // A prepared statement, reset after each use.
    class Statement {
    public:
        // Preparing fails when a table or column the SQL names does not exist, so a statement can
        // be built only after the schema steps it relies on. It keeps a reference to the Database,
        // which must outlive it.
        Statement(Database& database, const char* sql) : database_(database)
        {
            if (sqlite3_prepare_v3(database.handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_,
                                   nullptr) != SQLITE_OK)
                database.fail(StoreError::Kind::Unusable, "cannot read");
        }
        ~Statement() { sqlite3_finalize(statement_); }
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;

        Statement& bind(int index, const QString& text)
        {
            // The UTF-8 bytes live only until this function returns, while SQLite reads them at
            // the next step. SQLITE_TRANSIENT makes SQLite take its own copy at once; without it
            // the statement would read freed memory.
            const QByteArray bytes = text.toUtf8();
            sqlite3_bind_text(statement_, index, bytes.constData(), int(bytes.size()),
                              SQLITE_TRANSIENT);
            return *this;
        }
        Statement& bind(int index, const QByteArray& bytes)
        {
            sqlite3_bind_blob(statement_, index, bytes.constData(), int(bytes.size()),
                              SQLITE_TRANSIENT);
            return *this;
        }
        Statement& bind(int index, qint64 number)
        {
            sqlite3_bind_int64(statement_, index, number);
            return *this;
        }
        // An empty optional is stored as NULL, which optionalInteger turns back into an empty
        // optional. This keeps "not said" apart from a real 0 on the way through the table.
        Statement& bind(int index, std::optional<qint64> number)
        {
            if (number)
                return bind(index, *number);
            sqlite3_bind_null(statement_, index);
            return *this;
        }

        // The next row: true while there is one. `kind` says what a failure means.
        bool step(StoreError::Kind kind)
        {
            // On a row the statement stays open, so its columns can be read and the next call goes
            // on from there. At the end or on a failure it is reset at once, so a loop that runs
            // until false leaves it ready to be bound again. A caller that stops at an earlier row
            // has to call reset itself.
            const int result = sqlite3_step(statement_);
            if (result == SQLITE_ROW)
                return true;
            // The reset comes before the throw so that a failed statement can be used again. It
            // reports the same error as the failed step, so fail still finds the right code and
            // message on the connection.
            sqlite3_reset(statement_);
            if (result != SQLITE_DONE)
                database_.fail(kind, kind == StoreError::Kind::Unwritable ? "cannot write"
                                                                          : "cannot read");
            return false;
        }
        // Runs a statement that returns no rows.
        void run() { step(StoreError::Kind::Unwritable); }
        // Ends a read before its last row.
        void reset() { sqlite3_reset(statement_); }

        qint64 integer(int column) const { return sqlite3_column_int64(statement_, column); }
        std::optional<qint64> optionalInteger(int column) const
        {
            if (sqlite3_column_type(statement_, column) == SQLITE_NULL)
                return std::nullopt;
            return integer(column);
        }
        QString text(int column) const
        {
            return QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(statement_, column)),
                sqlite3_column_bytes(statement_, column));
        }
        // The pointer from SQLite is valid only until the next step, reset or finalize. The
        // QByteArray made from pointer and size is a deep copy, so the result may outlive the row.
        QByteArray blob(int column) const
        {
            return QByteArray(static_cast<const char*>(sqlite3_column_blob(statement_, column)),
                              sqlite3_column_bytes(statement_, column));
        }

    private:
        Database& database_;
        sqlite3_stmt* statement_ = nullptr;
    };

    // A transaction that is rolled back unless committed.
    class Transaction {
    public:
        // BEGIN IMMEDIATE takes the write lock at the start, not at the first write. What the
        // steps read therefore cannot be changed by another process before they write, as when a
        // quota is counted and then used. While another process writes, this waits up to
        // BusyTimeoutMs and then throws. SQLite does not nest transactions, so one must end before
        // the next begins on this connection.
        explicit Transaction(Database& database) : database_(database)
        {
            database.execute("BEGIN IMMEDIATE");
        }
        ~Transaction()
        {
            // This calls sqlite3_exec directly, as execute throws and a destructor may run while
            // another exception is on its way. The result is ignored because SQLite has already
            // rolled back by itself after some errors, and then ROLLBACK merely reports that no
            // transaction is open.
            if (!committed_)
                sqlite3_exec(database_.handle, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;

        void commit()
        {
            // The flag is set only after COMMIT succeeds. If COMMIT throws, the destructor still
            // rolls back and lets go of the write lock.
            database_.execute("COMMIT");
            committed_ = true;
        }

    private:
        Database& database_;
        bool committed_ = false;
    };

    // Opens the store at `path`, only to read it when `readOnlyReason` says why.
    Database(const QString& path, const QString& readOnlyReason)
        : path(path), readOnlyReason(readOnlyReason)
    {
        const bool readOnly = !readOnlyReason.isEmpty();
        const int flags = readOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                                   : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        // SQLite sets the handle even when opening fails, which lets fail read the message from
        // it. Opening does not read the file's content yet, so a file that is no database passes
        // here and is found out in prepareSchema.
        if (sqlite3_open_v2(locationOf(path, readOnly).constData(), &handle, flags, nullptr) !=
            SQLITE_OK)
            fail(StoreError::Kind::Unusable, "cannot open");
        sqlite3_busy_timeout(handle, BusyTimeoutMs);
        // The write-ahead log is folded into the file when it grows, not at every exit,
        // which would wait for the disk twice per run.
        sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    // This body runs before the Statement members are destroyed, so statements are still prepared
    // on the handle at this point. sqlite3_close_v2 allows that and frees the connection with the
    // last of them; sqlite3_close would refuse and leave it open.
    ~Database() { sqlite3_close_v2(handle); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Reads the schema version and makes the tables when they are missing.
    void prepareSchema()
    {
        // A bare statement is used here instead of Statement because a failure has to be sorted
        // first: a file that is not a database, or a damaged one, is Unusable, while another
        // error, such as a lock held too long, is Unwritable.
        sqlite3_stmt* version = nullptr;
        int result = sqlite3_prepare_v2(handle, "PRAGMA user_version", -1, &version, nullptr);
        if (result == SQLITE_OK)
            result = sqlite3_step(version);
        // A new, empty file has user_version 0, so it takes the same path as an old store and
        // simply runs all the steps.
        const int found = result == SQLITE_ROW ? sqlite3_column_int(version, 0) : 0;
        sqlite3_finalize(version);
        if (result != SQLITE_ROW) {
            const int error = sqlite3_errcode(handle);
            if (error != SQLITE_NOTADB && error != SQLITE_CORRUPT)
                fail(StoreError::Kind::Unwritable, "cannot read");
            throw StoreError(
                StoreError::Kind::Unusable,
                QStringLiteral("%1 is not an answer store (%2); %3")
                    .arg(path, QString::fromUtf8(sqlite3_errmsg(handle)), moveAsideAdvice(path)));
        }
        if (found > SchemaVersion) {
            throw StoreError(StoreError::Kind::Unusable,
                             QStringLiteral("%1 was written by a newer version of nifcheck-cli "
                                            "(store version %2); use that version, or %3")
                                 .arg(path)
                                 .arg(found)
                                 .arg(moveAsideAdvice(path)));
        }
        // The tables of AddedTables do not raise the version, so a store that returns here may
        // still lack them; prepareAddedTables sees to that.
        if (found == SchemaVersion)
            return;
        if (!readOnlyReason.isEmpty()) {
            // An older store only read gives its answers; its ledger is not written anyway.
            outdated = true;
            return;
        }
        execute("PRAGMA synchronous=NORMAL"); // a new file costs no more waits than needed
        // A kept answer (about 2 KB) fits a 16 KiB page whole; on the default 4 KiB pages it
        // spills into a page of its own, mostly empty and read with one more call. Only a new
        // file takes it.
        execute("PRAGMA page_size=16384");
        // The order matters: SQLite does not change the page size of a database in WAL mode, so
        // page_size comes first, and it does not change the journal mode inside a transaction, so
        // both come before the transaction begins.
        execute("PRAGMA journal_mode=WAL");
        // The loop starts at the version found. With 0 it runs Schema[0] and Schema[1]; with 1 it
        // runs only Schema[1], which adds the columns and the claims table. ADD COLUMN would fail
        // if it ran twice, so steps already taken must be skipped.
        Transaction transaction(*this);
        for (int step = found; step < SchemaVersion; ++step)
            execute(Schema[step]);
        execute(QByteArray("PRAGMA user_version=" + QByteArray::number(SchemaVersion)).constData());
        transaction.commit();
    }

    // Makes the tables added since version 1 when the store is written; tells whether the
    // store has them.
    void prepareAddedTables()
    {
        if (readOnlyReason.isEmpty())
            execute(AddedTables);
        // One name stands for both tables, as both are made by the same script. A store that is
        // only read may have been written before they existed, so their presence is looked up, and
        // addedTables guards the calls that can do without them.
        Statement found(*this, "SELECT count(*) FROM sqlite_master WHERE name = 'credits'");
        found.step(StoreError::Kind::Unusable);
        addedTables = found.integer(0) > 0;
        found.reset();
    }

    void execute(const char* sql)
    {
        if (sqlite3_exec(handle, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(StoreError::Kind::Unwritable, "cannot write");
    }

    // Moves what the write-ahead log holds into the file and empties the log, so that no
    // earlier copy of a removed answer stays in it. Waits for other runs' reads to end.
    void foldInLog()
    {
        // The checkpoint must come after the commit, as SQLite refuses one while this connection
        // has a write transaction open. If it fails, the removal itself stands, which is why the
        // message begins with "removed".
        if (sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr,
                                      nullptr) != SQLITE_OK) {
            throw StoreError(StoreError::Kind::Unwritable,
                             QStringLiteral("removed, but earlier copies stay in %1-wal while "
                                            "another run uses the store (%2); run this again "
                                            "once it has ended")
                                 .arg(path, QString::fromUtf8(sqlite3_errmsg(handle))));
        }
    }

    // Throws the failure of the last call; a write refused by a store only read fails for
    // the reason it is only read.
    [[noreturn]] void fail(StoreError::Kind kind, const char* what) const
    {
        // The connection holds the error of its latest call, so fail has to be called before
        // anything else uses the handle and replaces it.
        const QString reason =
            sqlite3_errcode(handle) == SQLITE_READONLY && !readOnlyReason.isEmpty()
                ? readOnlyReason
                : QString::fromUtf8(sqlite3_errmsg(handle));
        throw StoreError(kind,
                         QStringLiteral("%1 %2: %3").arg(QLatin1StringView(what), path, reason));
    }

    // A statement of the ledger or the claims, prepared on its first use. An older store
    // that is only read has none: they fail as every write to it does.
    Statement& ledgerStatement(std::unique_ptr<Statement>& statement, const char* sql)
    {
        // The check comes before preparing because an outdated store has no claims table and no
        // began or run column. Without it the user would read SQLite's complaint about a missing
        // column instead of the reason the store is only read.
        if (outdated)
            throw StoreError(StoreError::Kind::Unwritable,
                             QStringLiteral("cannot write %1: %2").arg(path, readOnlyReason));
        if (!statement)
            statement = std::make_unique<Statement>(*this, sql);
        return *statement;
    }

    // The kept answer of `number`, with its age by this machine's clock.
    std::optional<StoredAnswer> answer(const QString& service, const QString& number)
    {
        // This takes no lock, so that it can serve both the public answer and Queries::readAnswer,
        // whose callers hold the mutex already. The mutex is not recursive, and locking it a
        // second time here would hang.
        Statement& read = *readAnswer;
        read.bind(1, service).bind(2, number);
        if (!read.step(StoreError::Kind::Unusable))
            return std::nullopt;
        // An answer fetched at 1,000 and read when the clock shows 61,000 has an age of 60,000 ms,
        // one minute. If the clock was set back in between, the age comes out negative.
        const qint64 fetched = read.integer(0);
        StoredAnswer answer{timeOf(fetched), read.text(1), read.blob(2),
                            std::chrono::milliseconds(nowOnThisMachine() - fetched)};
        // The read stops at its only row, so it has to be ended by hand. An open statement cannot
        // be bound again, and its read transaction would keep the write-ahead log from being
        // emptied.
        read.reset();
        return answer;
    }

    const QString path;
    const QString readOnlyReason; // empty when the store is written
    // Written with each request under way and each claim, and compared later to tell this
    // process's claims from those of others and to find the entries of processes that have ended.
    const QString run = thisProcessRun();
    bool outdated = false; // of an older schema, only read
    sqlite3* handle = nullptr;
    bool addedTables = false; // the service's accounts and the answers held for a server
    std::unique_ptr<Statement> readAnswer;
    std::unique_ptr<Statement> readAnswers;
    std::unique_ptr<Statement> writeAnswer;
    std::unique_ptr<Statement> releaseClaim;
    std::unique_ptr<Statement> nthLatestEntry;
    std::unique_ptr<Statement> writeEntry;
    std::unique_ptr<Statement> endRequest;
    std::unique_ptr<Statement> giveBack;
    std::unique_ptr<Statement> runsUnderWay;
    std::unique_ptr<Statement> endEntriesOfRun;
    std::unique_ptr<Statement> dropEntriesBefore;
    std::unique_ptr<Statement> claimHolder;
    std::unique_ptr<Statement> writeClaim;

    // Sets up the connection and its statements for a store of this schema.
    void prepareForUse()
    {
        // In WAL mode a commit is safe from a killed process without waiting for the disk.
        execute("PRAGMA synchronous=NORMAL");
        // What is deleted is overwritten, so that forgotten records leave no trace in the file.
        execute("PRAGMA secure_delete=ON");
        // These three statements use only columns of schema version 1, so they can be prepared on
        // an outdated store too. Preparing the INSERT on a store that is only read is allowed; it
        // fails when it is run.
        readAnswer = std::make_unique<Statement>(
            *this, "SELECT fetched, content_type, body FROM answers WHERE service = ? AND nif = ?");
        // The numbers come as a JSON array of texts.
        readAnswers = std::make_unique<Statement>(
            *this, "SELECT nif, fetched, content_type, body FROM answers WHERE service = ?1 "
                   "AND nif IN (SELECT value FROM json_each(?2)) AND length(body) <= ?3");
        writeAnswer = std::make_unique<Statement>(
            *this, "INSERT OR REPLACE INTO answers (service, nif, fetched, content_type, body) "
                   "VALUES (?, ?, ?, ?, ?)");
    }
};

// What the shared steps ask of the database. The statements that only a copy uses are
// prepared on its first call.
class SqliteAnswerStore::Queries final : public StoreQueries {
public:
    explicit Queries(Database& database) : database_(database) {}

    // If a step throws, the commit is skipped and the Transaction's destructor undoes what the
    // earlier steps wrote, so the steps take effect together or not at all.
    void inTransaction(const std::function<void()>& steps) override
    {
        Database::Transaction transaction(database_);
        steps();
        transaction.commit();
    }

    // A writing transaction (BEGIN IMMEDIATE) holds the whole file already.
    void holdLedger(const QString&, const QString&) override {}
    void holdNumber(const QString&, const QString&) override {}

    qint64 now() override { return nowOnThisMachine(); }

    // `n` counts from 0 at the latest entry, and `after` itself is outside the window. With
    // entries sent at 100, 200 and 300 and `after` 100, n = 0 gives 300, n = 1 gives 200 and n = 2
    // gives nothing. Entries under way count too, with the time ahead they were written with.
    std::optional<qint64> nthLatestSent(const QString& service, const QString& keyHash,
                                        qint64 after, qint64 n) override
    {
        Database::Statement& latest = database_.ledgerStatement(
            database_.nthLatestEntry, "SELECT sent FROM requests WHERE service = ?1 AND "
                                      "key_sha256 = ?2 AND sent > ?3 ORDER BY sent DESC "
                                      "LIMIT 1 OFFSET ?4");
        latest.bind(1, service).bind(2, keyHash).bind(3, after).bind(4, n);
        if (!latest.step(StoreError::Kind::Unusable))
            return std::nullopt;
        const qint64 sent = latest.integer(0);
        latest.reset();
        return sent;
    }

    // A process that ended without reporting leaves entries whose sent time lies ahead and would
    // hold up the quota. They are set back to when they were reserved: one that began at 1,000 and
    // was written with sent 61,000 becomes 1,000 with no run. min keeps a sent time that is
    // already earlier, and coalesce covers an entry without a began time.
    void endEntriesOfRunsGone(const QString& service, const QString& keyHash) override
    {
        Database::Statement& runs = database_.ledgerStatement(
            database_.runsUnderWay, "SELECT DISTINCT run FROM requests WHERE service = ? AND "
                                    "key_sha256 = ? AND run IS NOT NULL");
        runs.bind(1, service).bind(2, keyHash);
        // The runs are gathered first and their entries changed afterwards, because updating the
        // rows that an open SELECT is walking through can change what it still returns.
        QStringList gone;
        while (runs.step(StoreError::Kind::Unusable)) {
            if (processRunIsGone(runs.text(0)))
                gone.append(runs.text(0));
        }
        // The condition names only the run, so the entries of a process that is gone are ended for
        // its other services and keys as well, not just for the pair asked about.
        Database::Statement& end = database_.ledgerStatement(
            database_.endEntriesOfRun, "UPDATE requests SET sent = min(sent, coalesce(began, "
                                       "sent)), run = NULL WHERE run = ?");
        for (const QString& run : gone)
            end.bind(1, run).run();
    }

    // Entries under way are spared by "run IS NULL", whatever their time, since requestEnded or
    // giveBack may still look for them by rowid.
    void dropEntriesBefore(const QString& service, const QString& keyHash, qint64 before) override
    {
        database_
            .ledgerStatement(database_.dropEntriesBefore,
                             "DELETE FROM requests WHERE service = ? AND key_sha256 = ? AND "
                             "sent < ? AND run IS NULL")
            .bind(1, service)
            .bind(2, keyHash)
            .bind(3, before)
            .run();
    }

    qint64 countEntriesAt(const QString& service, const QString& keyHash, qint64 sent) override
    {
        if (!countAt_) {
            countAt_.emplace(database_, "SELECT count(*) FROM requests WHERE service = ? "
                                        "AND key_sha256 = ? AND sent = ?");
        }
        // count(*) gives one row even when nothing matches, so the result of step needs no test.
        // The statement must still be reset, as it is left standing on that row.
        countAt_->bind(1, service).bind(2, keyHash).bind(3, sent);
        countAt_->step(StoreError::Kind::Unusable);
        const qint64 count = countAt_->integer(0);
        countAt_->reset();
        return count;
    }

    void writeEntry(const QString& service, const QString& keyHash, qint64 sent) override
    {
        if (!writeEntry_) {
            writeEntry_.emplace(
                database_, "INSERT INTO requests (service, key_sha256, sent) VALUES (?, ?, ?)");
        }
        // The began and run columns stay NULL, which marks the entry as finished:
        // endEntriesOfRunsGone passes over it and dropEntriesBefore may delete it.
        writeEntry_->bind(1, service).bind(2, keyHash).bind(3, sent).run();
    }

    // `until` goes into the sent column, so the entry weighs on the quota from the moment it is
    // reserved. requestEnded later replaces it with the true end.
    qint64 writeEntryUnderWay(const QString& service, const QString& keyHash, qint64 began,
                              qint64 until) override
    {
        database_
            .ledgerStatement(database_.writeEntry, "INSERT INTO requests (service, key_sha256, "
                                                   "sent, began, run) VALUES (?, ?, ?, ?, ?)")
            .bind(1, service)
            .bind(2, keyHash)
            .bind(3, until)
            .bind(4, began)
            .bind(5, database_.run)
            .run();
        // The rowid is the handle by which requestEnded and giveBack find the entry again. SQLite
        // keeps the last one per connection, so it must be read before another insert; the
        // caller's lock sees to that between threads.
        return sqlite3_last_insert_rowid(database_.handle);
    }

    std::optional<CreditsLeft> creditsLeft(const QString& service, const QString& keyHash) override
    {
        if (!database_.addedTables)
            return std::nullopt;
        if (!creditsLeft_) {
            creditsLeft_.emplace(database_, "SELECT minute, hour, day, month, paid, said FROM "
                                            "credits WHERE service = ? AND key_sha256 = ?");
        }
        creditsLeft_->bind(1, service).bind(2, keyHash);
        if (!creditsLeft_->step(StoreError::Kind::Unusable))
            return std::nullopt;
        const CreditsLeft left = creditsAt(*creditsLeft_, 0);
        creditsLeft_->reset();
        return left;
    }

    // The columns minute, hour, day, month, paid and said from `first` on.
    static CreditsLeft creditsAt(const Database::Statement& row, int first)
    {
        return CreditsLeft{row.optionalInteger(first),     row.optionalInteger(first + 1),
                           row.optionalInteger(first + 2), row.optionalInteger(first + 3),
                           row.optionalInteger(first + 4), timeOf(row.integer(first + 5))};
    }

    // An answer that is not yet kept is inserted; a kept one is replaced only by a strictly later
    // one. With 500 kept, 500 changes nothing and 501 replaces it. SQLite counts no changed row
    // when the WHERE turns the update down, so the result tells whether the answer was taken.
    bool keepIfNewer(const KeptAnswer& answer) override
    {
        if (!keepIfNewer_) {
            keepIfNewer_.emplace(
                database_, "INSERT INTO answers (service, nif, fetched, content_type, body) "
                           "VALUES (?, ?, ?, ?, ?) ON CONFLICT (service, nif) DO UPDATE SET "
                           "fetched = excluded.fetched, content_type = excluded.content_type, "
                           "body = excluded.body WHERE excluded.fetched > answers.fetched");
        }
        keepIfNewer_->bind(1, answer.service)
            .bind(2, answer.number)
            .bind(3, millisecondsOf(answer.answer.fetched))
            .bind(4, answer.answer.contentType)
            .bind(5, answer.answer.body)
            .run();
        return sqlite3_changes(database_.handle) > 0;
    }

    std::optional<StoredAnswer> readAnswer(const QString& service, const QString& number) override
    {
        return database_.answer(service, number);
    }

    std::optional<ClaimHolder> claimHolder(const QString& service, const QString& number) override
    {
        Database::Statement& read = database_.ledgerStatement(
            database_.claimHolder, "SELECT run, claimed FROM claims WHERE service = ? AND nif = ?");
        read.bind(1, service).bind(2, number);
        if (!read.step(StoreError::Kind::Unusable))
            return std::nullopt;
        const QString run = read.text(0);
        const qint64 claimed = read.integer(1);
        read.reset();
        // This process is plainly still running, so the look-up of a run that is gone is made only
        // for the claims of others.
        const bool thisRun = run == database_.run;
        return ClaimHolder{thisRun, !thisRun && processRunIsGone(run), claimed};
    }

    // This replaces a claim whoever holds it, so whether the number may be taken has to be settled
    // beforehand with claimHolder, in the same transaction.
    void writeClaim(const QString& service, const QString& number, qint64 at) override
    {
        database_
            .ledgerStatement(database_.writeClaim, "INSERT OR REPLACE INTO claims (service, nif, "
                                                   "run, claimed) VALUES (?, ?, ?, ?)")
            .bind(1, service)
            .bind(2, number)
            .bind(3, database_.run)
            .bind(4, at)
            .run();
    }

private:
    Database& database_;
    // These statements live as long as the Queries object, which each store call makes anew. A
    // merge of many entries prepares each of them once, and a call that does not need them pays
    // nothing.
    std::optional<Database::Statement> countAt_;
    std::optional<Database::Statement> writeEntry_;
    std::optional<Database::Statement> keepIfNewer_;
    std::optional<Database::Statement> creditsLeft_;
};

SqliteAnswerStore::SqliteAnswerStore(const QString& path) : path_(path)
{
    StoreFolder folder(QFileInfo(path).absolutePath());
    // Runs that start at once take turns: one makes the schema while the others wait, and a
    // file that one failed to set up and removes is not opened meanwhile by another.
    folder.lockForSetUp(std::chrono::milliseconds(BusyTimeoutMs));
    const QString filesReadOnly = makeStoreFilesPrivate(path);
    // Either reason makes the store read only, and the folder's comes first. A file that exists is
    // then still opened for reading; only a missing one is an error, as it could not be made.
    readOnlyReason_ = folder.readOnlyReason().isEmpty() ? filesReadOnly : folder.readOnlyReason();
    if (!readOnlyReason_.isEmpty() && !QFileInfo::exists(path)) {
        throw StoreError(StoreError::Kind::Unwritable,
                         QStringLiteral("cannot create %1: %2").arg(path, readOnlyReason_));
    }
    const bool made = readOnlyReason_.isEmpty() && createStoreFile(path);
    try {
        database_ = std::make_unique<Database>(path, readOnlyReason_);
        // Each step relies on the one before: prepareSchema sets `outdated` and makes the main
        // tables, and prepareForUse prepares statements that need them.
        database_->prepareSchema();
        database_->prepareAddedTables();
        database_->prepareForUse();
    } catch (const StoreError& error) {
        // Only a file made by this very call is removed again. One that was there before may hold
        // answers, so its error goes on unchanged and the file stays as it is.
        if (!made)
            throw;
        // A store that could not be set up (a full disk) leaves no empty file behind.
        database_.reset();
        removeStoreFiles(path);
        // The connection is closed before the files are removed. The kind becomes Unwritable
        // because a file just made cannot be a foreign or newer store; what failed was writing it.
        throw StoreError(StoreError::Kind::Unwritable, QString::fromUtf8(error.what()));
    }
}

SqliteAnswerStore::~SqliteAnswerStore() = default;

std::optional<StoredAnswer> SqliteAnswerStore::answer(const QString& service, const QString& number)
{
    const std::lock_guard lock(mutex_);
    return database_->answer(service, number);
}

// A number is absent from the result when it is not kept or when its body is longer than
// `largestBody` bytes; the caller cannot tell which. A number listed twice is still read once, and
// an empty list returns without taking the lock.
QHash<QString, StoredAnswer> SqliteAnswerStore::answers(const QString& service,
                                                        const QStringList& numbers,
                                                        qsizetype largestBody)
{
    QHash<QString, StoredAnswer> found;
    if (numbers.isEmpty())
        return found;
    // The whole list travels as one bound text, such as ["A","B"], so a single prepared statement
    // serves lists of different lengths and SQLite's limit on bound values does not matter.
    const QByteArray list =
        QJsonDocument(QJsonArray::fromStringList(numbers)).toJson(QJsonDocument::Compact);
    const std::lock_guard lock(mutex_);
    Database::Statement& read = *database_->readAnswers;
    read.bind(1, service).bind(2, QString::fromUtf8(list)).bind(3, qint64(largestBody));
    const qint64 now = nowOnThisMachine();
    while (read.step(StoreError::Kind::Unusable)) {
        found.insert(read.text(0), StoredAnswer{timeOf(read.integer(1)), read.text(2), read.blob(3),
                                                std::chrono::milliseconds(now - read.integer(1))});
    }
    return found;
}

void SqliteAnswerStore::keep(const QString& service, const QString& number,
                             const StoredAnswer& answer)
{
    const std::lock_guard lock(mutex_);
    // The answer is stamped with the present time, not with its own `fetched`, and replaces a kept
    // one without comparing. keepNewer and holdForServer keep the answer's own time instead.
    database_->writeAnswer->bind(1, service)
        .bind(2, number)
        .bind(3, nowOnThisMachine())
        .bind(4, answer.contentType)
        .bind(5, answer.body)
        .run();
}

LedgerReservation SqliteAnswerStore::reserveRequest(const QString& service, const QString& keyHash,
                                                    const QList<RequestLimit>& limits)
{
    const std::lock_guard lock(mutex_);
    Queries queries(*database_);
    return StoreRules(queries).reserveRequest(service, keyHash, limits);
}

// The sent time moves from the reserved time ahead to the real end, and clearing the run makes the
// entry an ordinary one that may be dropped once it is old. An entry that no longer exists changes
// nothing and raises no error.
void SqliteAnswerStore::requestEnded(qint64 entry)
{
    const std::lock_guard lock(mutex_);
    database_
        ->ledgerStatement(database_->endRequest,
                          "UPDATE requests SET sent = ?, run = NULL WHERE rowid = ?")
        .bind(1, nowOnThisMachine())
        .bind(2, entry)
        .run();
}

// The entry is deleted, not ended, so the request no longer counts against a limit.
void SqliteAnswerStore::giveBack(qint64 entry)
{
    const std::lock_guard lock(mutex_);
    database_->ledgerStatement(database_->giveBack, "DELETE FROM requests WHERE rowid = ?")
        .bind(1, entry)
        .run();
}

QDateTime SqliteAnswerStore::nextAllowed(const QString& service, const QString& keyHash,
                                         const QList<RequestLimit>& limits)
{
    const std::lock_guard lock(mutex_);
    Queries queries(*database_);
    return StoreRules(queries).nextAllowed(service, keyHash, limits);
}

NumberClaim SqliteAnswerStore::claimNumber(const QString& service, const QString& number,
                                           std::chrono::milliseconds youngerThan)
{
    const std::lock_guard lock(mutex_);
    Queries queries(*database_);
    return StoreRules(queries).claimNumber(service, number, youngerThan);
}

void SqliteAnswerStore::releaseClaim(const QString& service, const QString& number)
{
    const std::lock_guard lock(mutex_);
    // The condition on the run keeps this from releasing a number that another process has claimed
    // in the meantime.
    database_
        ->ledgerStatement(database_->releaseClaim,
                          "DELETE FROM claims WHERE service = ? AND nif = ? AND run = ?")
        .bind(1, service)
        .bind(2, number)
        .bind(3, database_->run)
        .run();
}

// The whole row is replaced, so a figure missing from `left` becomes NULL even if an earlier call
// had stored one. The time is taken from this machine's clock and not from `left`.
void SqliteAnswerStore::keepCredits(const QString& service, const QString& keyHash,
                                    const CreditsLeft& left)
{
    const std::lock_guard lock(mutex_);
    Database::Statement write(*database_,
                              "INSERT OR REPLACE INTO credits (service, key_sha256, minute, hour, "
                              "day, month, paid, said) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    write.bind(1, service)
        .bind(2, keyHash)
        .bind(3, left.minute)
        .bind(4, left.hour)
        .bind(5, left.day)
        .bind(6, left.month)
        .bind(7, left.paid)
        .bind(8, millisecondsOf(QDateTime::currentDateTimeUtc()))
        .run();
}

StoreStats SqliteAnswerStore::stats()
{
    const std::lock_guard lock(mutex_);
    StoreStats stats;
    Database::Statement answers(*database_,
                                "SELECT count(*), min(fetched), max(fetched) FROM answers");
    answers.step(StoreError::Kind::Unusable);
    stats.answers = answers.integer(0);
    // Over an empty table min and max are NULL, which would read as 0 and show as 1970, so the
    // times are left unset.
    if (stats.answers > 0) {
        stats.oldest = timeOf(answers.integer(1));
        stats.newest = timeOf(answers.integer(2));
    }
    answers.reset();

    const qint64 at = nowOnThisMachine();
    // Each comparison gives 1 or 0, so a sum counts the entries inside its window. Entries 30
    // seconds and 2 hours old give 1, 1, 2 and 2 for the minute, hour, day and 30 days. Those with
    // a time ahead count in all four windows.
    Database::Statement requests(*database_,
                                 "SELECT service, sum(sent > ?1), sum(sent > ?2), sum(sent > ?3), "
                                 "sum(sent > ?4) FROM requests GROUP BY service ORDER BY service");
    requests.bind(1, at - std::chrono::milliseconds(1min).count())
        .bind(2, at - std::chrono::milliseconds(1h).count())
        .bind(3, at - std::chrono::milliseconds(24h).count())
        .bind(4, at - std::chrono::milliseconds(30 * 24h).count());
    while (requests.step(StoreError::Kind::Unusable)) {
        stats.services.append(ServiceRequests{requests.text(0), requests.integer(1),
                                              requests.integer(2), requests.integer(3),
                                              requests.integer(4)});
    }
    if (database_->addedTables) {
        Database::Statement credits(*database_,
                                    "SELECT service, key_sha256, minute, hour, day, month, paid, "
                                    "said FROM credits ORDER BY service, key_sha256");
        while (credits.step(StoreError::Kind::Unusable)) {
            stats.credits.append(
                ServiceCredits{credits.text(0), credits.text(1), Queries::creditsAt(credits, 2)});
        }
    }
    return stats;
}

// A number is removed for all services, so one number can add more than 1 to the count. An unknown
// number, or the second mention of the same one, adds 0. If folding in the log fails, this throws
// although the removal is already committed.
qint64 SqliteAnswerStore::forget(const QStringList& numbers)
{
    const std::lock_guard lock(mutex_);
    Database::Transaction transaction(*database_);
    Database::Statement remove(*database_, "DELETE FROM answers WHERE nif = ?");
    qint64 removed = 0;
    for (const QString& number : numbers) {
        remove.bind(1, number).run();
        removed += sqlite3_changes(database_->handle);
    }
    transaction.commit();
    database_->foldInLog();
    return removed;
}

void SqliteAnswerStore::clear(bool ledgerToo)
{
    const std::lock_guard lock(mutex_);
    Database::Transaction transaction(*database_);
    database_->execute("DELETE FROM answers");
    // The held list only points to rows of answers, so it is emptied along with them even when the
    // ledger is kept.
    if (database_->addedTables)
        database_->execute("DELETE FROM held_for_server");
    if (ledgerToo && !database_->outdated) {
        database_->execute("DELETE FROM requests; DELETE FROM claims");
        if (database_->addedTables)
            database_->execute("DELETE FROM credits");
    }
    transaction.commit();
    database_->foldInLog();
}

// The mutex is held and the read stays open while `visit` runs, so `visit` must not call this
// store: the lock is not recursive and the call would hang. Rows are handed over one at a time,
// which avoids holding all bodies in memory.
void SqliteAnswerStore::eachAnswer(const std::function<void(const KeptAnswer&)>& visit)
{
    const std::lock_guard lock(mutex_);
    Database::Statement read(*database_,
                             "SELECT service, nif, fetched, content_type, body FROM answers");
    while (read.step(StoreError::Kind::Unusable)) {
        visit(KeptAnswer{read.text(0), read.text(1),
                         StoredAnswer{timeOf(read.integer(2)), read.text(3), read.blob(4)}});
    }
}

QList<LedgerEntry> SqliteAnswerStore::ledger()
{
    const std::lock_guard lock(mutex_);
    // Only columns of schema version 1 are read, without ledgerStatement, so the ledger can also
    // be read from an outdated store.
    Database::Statement read(*database_, "SELECT service, key_sha256, sent FROM requests");
    QList<LedgerEntry> entries;
    while (read.step(StoreError::Kind::Unusable))
        entries.append(LedgerEntry{read.text(0), read.text(1), timeOf(read.integer(2))});
    return entries;
}

qint64 SqliteAnswerStore::keepNewer(const QList<KeptAnswer>& answers)
{
    const std::lock_guard lock(mutex_);
    Queries queries(*database_);
    return StoreRules(queries).keepNewer(answers);
}

qint64 SqliteAnswerStore::addToLedger(const QList<LedgerEntry>& entries)
{
    const std::lock_guard lock(mutex_);
    Queries queries(*database_);
    return StoreRules(queries).addToLedger(entries);
}

// The answer and its mark are written in one transaction, so a failure cannot leave a mark without
// its answer. The same `fetched` goes into both, and releaseHeld later compares against the one in
// the mark.
void SqliteAnswerStore::holdForServer(const QString& server, const KeptAnswer& answer)
{
    const std::lock_guard lock(mutex_);
    Database::Transaction transaction(*database_);
    const qint64 fetched = millisecondsOf(answer.answer.fetched);
    database_->writeAnswer->bind(1, answer.service)
        .bind(2, answer.number)
        .bind(3, fetched)
        .bind(4, answer.answer.contentType)
        .bind(5, answer.answer.body)
        .run();
    Database::Statement hold(*database_, "INSERT OR REPLACE INTO held_for_server (server, "
                                         "service, nif, fetched) VALUES (?, ?, ?, ?)");
    hold.bind(1, server).bind(2, answer.service).bind(3, answer.number).bind(4, fetched).run();
    transaction.commit();
}

QList<KeptAnswer> SqliteAnswerStore::heldForServer(const QString& server)
{
    const std::lock_guard lock(mutex_);
    QList<KeptAnswer> held;
    if (!database_->addedTables)
        return held;
    // The join takes the bodies from answers, so a mark whose answer has been forgotten yields
    // nothing.
    Database::Statement read(
        *database_, "SELECT a.service, a.nif, a.fetched, a.content_type, a.body FROM "
                    "held_for_server h JOIN answers a ON a.service = h.service AND a.nif = h.nif "
                    "WHERE h.server = ?");
    read.bind(1, server);
    while (read.step(StoreError::Kind::Unusable)) {
        held.append(KeptAnswer{read.text(0), read.text(1),
                               StoredAnswer{timeOf(read.integer(2)), read.text(3), read.blob(4)}});
    }
    return held;
}

void SqliteAnswerStore::releaseHeld(const QString& server, const QList<KeptAnswer>& answers)
{
    const std::lock_guard lock(mutex_);
    if (!database_->addedTables)
        return;
    Database::Transaction transaction(*database_);
    // The time check protects an answer held again while the earlier one was being handed over. If
    // 500 was read and 700 has been held since, releasing 500 leaves the mark, as 700 <= 500 is
    // false. Only marks are deleted; the answers themselves stay kept.
    Database::Statement release(*database_, "DELETE FROM held_for_server WHERE server = ? AND "
                                            "service = ? AND nif = ? AND fetched <= ?");
    for (const KeptAnswer& answer : answers) {
        release.bind(1, server)
            .bind(2, answer.service)
            .bind(3, answer.number)
            .bind(4, millisecondsOf(answer.answer.fetched))
            .run();
    }
    transaction.commit();
}

} // namespace nifcheck
