#include "module/store/StoreAddressRules.h"

#include "lookup/address/StoreLocation.h"
#include "lookup/address/UserPart.h"

#include <libpq-fe.h>

#include <QStringList>

#include <cstring>
#include <initializer_list>
#include <memory>

namespace nifcheck {

namespace {

// The parameters of libpq that hold a secret.
constexpr const char* SecretParameters[] = {"password", "sslpassword"};

struct OptionsFree {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using ParsedOptions = std::unique_ptr<PQconninfoOption, OptionsFree>;

// libpq's reading of `location`; nothing when it cannot read it. Its message is not kept:
// it may quote the location, password and all.
ParsedOptions parsed(const QString& location)
{
    char* error = nullptr;
    ParsedOptions options(PQconninfoParse(location.toUtf8().constData(), &error));
    PQfreemem(error);
    return options;
}

// The parameters of libpq that take one of a few words, which libpq checks only when it
// connects.
struct WordParameter {
    const char* keyword;
    std::initializer_list<const char*> words;
};
const WordParameter WordParameters[] = {
    {"sslmode", {"disable", "allow", "prefer", "require", "verify-ca", "verify-full"}},
    {"gssencmode", {"disable", "prefer", "require"}},
    {"channel_binding", {"disable", "prefer", "require"}},
    {"target_session_attrs",
     {"any", "read-write", "read-only", "primary", "standby", "prefer-standby"}},
    {"load_balance_hosts", {"disable", "random"}},
};

// A parameter whose value is none of its words: "sslmode=requir (one of disable, ...)".
std::optional<QString> wrongWord(const PQconninfoOption* options)
{
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        for (const WordParameter& parameter : WordParameters) {
            if (!option->val || std::strcmp(option->keyword, parameter.keyword) != 0)
                continue;
            QStringList words;
            bool known = false;
            for (const char* word : parameter.words) {
                words.append(QString::fromLatin1(word));
                known = known || std::strcmp(option->val, word) == 0;
            }
            if (!known) {
                return QStringLiteral("%1=%2 (one of %3)")
                    .arg(QString::fromLatin1(parameter.keyword),
                         QString::fromUtf8(option->val).left(40), words.join(QStringLiteral(", ")));
            }
        }
    }
    return std::nullopt;
}

bool holdsSecret(const PQconninfoOption* options)
{
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        for (const char* secret : SecretParameters) {
            if (option->val && std::strcmp(option->keyword, secret) == 0)
                return true;
        }
    }
    return false;
}

} // namespace

std::optional<QString> storeAddressFault(const QString& location)
{
    if (location.isEmpty())
        return std::nullopt;
    const ParsedOptions options = parsed(location);
    // libpq keeps no empty password after "user:", but the ":" says one was meant.
    const std::optional<QStringView> userPart = userPartOf(location);
    if ((options && holdsSecret(options.get())) || (userPart && userPart->contains(u':'))) {
        return QStringLiteral(
            "the store's address holds a password, which nifcheck never keeps in its settings; "
            "put the password in PostgreSQL's password file ~/.pgpass (mode 0600), or let the "
            "server know you by a certificate or by peer authentication, and give the address "
            "without it");
    }
    if (!isServerStore(location)) {
        return QStringLiteral("the store must be a PostgreSQL address such as "
                              "postgresql://user@host/dbname, or empty for the local file");
    }
    if (!options) {
        return QStringLiteral("the store's address is not a PostgreSQL URI that libpq reads, such "
                              "as postgresql://user@host:port/dbname?sslmode=verify-full (the "
                              "scheme in lower case, a blank or % in a value percent-encoded)");
    }
    if (const std::optional<QString> wrong = wrongWord(options.get()))
        return QStringLiteral("the store's address gives libpq a value it does not know: %1")
            .arg(*wrong);
    return std::nullopt;
}

} // namespace nifcheck
