// The rule for the store's address, by libpq's own reading of it, and the form in which an
// address is shown: its user part cut to the user name, whatever that part holds.
#include "lookup/address/UserPart.h"
#include "module/store/StoreAddressRules.h"

#include <gtest/gtest.h>

namespace nifcheck {

namespace {

enum class Verdict { Usable, Password, NotPostgres, NotReadByLibpq, UnknownValue };

Verdict verdictOn(const QString& location)
{
    const std::optional<QString> fault = storeAddressFault(location);
    if (!fault)
        return Verdict::Usable;
    EXPECT_FALSE(fault->contains(u"s3cr3t")) << fault->toStdString();
    if (fault->contains(u"holds a password"))
        return Verdict::Password;
    if (fault->contains(u"must be a PostgreSQL address"))
        return Verdict::NotPostgres;
    if (fault->contains(u"a value it does not know"))
        return Verdict::UnknownValue;
    EXPECT_TRUE(fault->contains(u"not a PostgreSQL URI that libpq reads")) << fault->toStdString();
    return Verdict::NotReadByLibpq;
}

TEST(StoreAddress, APasswordIsFoundInEverySpellingLibpqReads)
{
    const struct {
        const char* location;
        Verdict verdict;
    } cases[] = {
        {"", Verdict::Usable},
        {"postgresql://desk@db.example:5432/nifcheck?sslmode=verify-full", Verdict::Usable},
        {"postgres:///nifcheck?host=/run/postgresql", Verdict::Usable},
        {"postgresql://db.example/nifcheck?user=me@office", Verdict::Usable},
        {"postgresql://desk:s3cr3t@db.example/nifcheck", Verdict::Password},
        {"postgresql://desk:s3?cr3t@db.example:5432/nifcheck", Verdict::Password},
        {"postgresql://desk:s3cr3t#x@db.example/nifcheck", Verdict::Password},
        {"postgresql://%64esk:%73%33cr3t@db.example/nifcheck", Verdict::Password},
        {"postgresql://desk:@db.example/nifcheck", Verdict::Password},
        {"postgresql:///nifcheck?password=s3cr3t", Verdict::Password},
        {"postgresql:///nifcheck?password=", Verdict::Password},
        {"postgresql:///nifcheck?%70assword=s3cr3t", Verdict::Password},
        {"postgresql:///nifcheck?sslpassword=s3cr3t", Verdict::Password},
        {"host=db.example password=s3cr3t", Verdict::Password},
        {"host=db.example password='s3 cr3t'", Verdict::Password},
        {"POSTGRESQL://desk:s3cr3t@db.example/nifcheck", Verdict::Password},
        {"postgresql://desk:s3cr3t@[::1", Verdict::Password},
        {"host=db.example dbname=nifcheck", Verdict::NotPostgres},
        {"/srv/share/lookups.sqlite3", Verdict::NotPostgres},
        {"postgresql:///nifcheck?sslmod=require", Verdict::NotReadByLibpq},
        {"postgresql://db.example/nifcheck?application_name=%zz", Verdict::NotReadByLibpq},
        {"POSTGRESQL://desk@db.example/nifcheck", Verdict::NotReadByLibpq},
        {"PostgreSQL://desk@db.example/nifcheck", Verdict::NotReadByLibpq},
        {"postgresql:///nifcheck?sslmode=requir", Verdict::UnknownValue},
        {"postgresql:///nifcheck?target_session_attrs=readwrite", Verdict::UnknownValue},
        {"postgresql:///nifcheck?sslmode=require&gssencmode=disable", Verdict::Usable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(verdictOn(QString::fromUtf8(c.location)), c.verdict);
    }
}

TEST(StoreAddress, IsShownWithItsUserPartCutToTheUserName)
{
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {
        {"postgresql://desk@db.example/nifcheck", "postgresql://desk@db.example/nifcheck"},
        {"postgresql://desk:s3?cr3t@db.example:5432/nifcheck",
         "postgresql://desk@db.example:5432/nifcheck"},
        {"postgresql://desk:s3@cr3t@db.example/nifcheck", "postgresql://desk@db.example/nifcheck"},
        {"postgresql://:s3cr3t@db.example/nifcheck", "postgresql://@db.example/nifcheck"},
        {"postgresql://db.example/nifcheck?user=me@office",
         "postgresql://db.example/nifcheck?user=me@office"},
        {"http://alice:s3cr3t@127.0.0.1:8080/v1", "http://alice@127.0.0.1:8080/v1"},
        {"/home/desk/.local/state/nifcheck/lookups.sqlite3",
         "/home/desk/.local/state/nifcheck/lookups.sqlite3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(shownAddress(QString::fromUtf8(c.address)).toStdString(), c.shown);
    }
}

} // namespace

} // namespace nifcheck
