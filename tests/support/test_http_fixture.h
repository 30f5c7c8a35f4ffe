#pragma once
// Lookups against the scripted loopback server, with short time-outs and the access
// key masked in everything a test prints.

#include "lookup/api/ERESTException.h"
#include "lookup/api/HttpSettings.h"
#include "module/http/TRESTClient.h"
#include "module/http/TRESTRequest.h"
#include "module/http/TRESTResponse.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace nifcheck {

class HttpFixture : public testing::Test {
protected:
    static inline const QString Key = QStringLiteral("0123456789abcdef0123456789abcdef");

    static HttpSettings shortTimeouts()
    {
        using namespace std::chrono_literals;
        return {.connectTimeout = 2s, .exchangeTimeout = 3s, .trustedRootsFile = {}};
    }

    // The text with the key replaced by "<key>".
    static std::string masked(QByteArray text)
    {
        return text.replace(Key.toUtf8(), "<key>").toStdString();
    }

    // Assigns the base address as the validate command does for the typed text.
    static void aim(TRESTClient& client, const QByteArray& serverURL,
                    const QString& typed = QStringLiteral("123456789"))
    {
        client.setBaseURL(QString::fromLatin1(serverURL) + QStringLiteral("/?json=1&q=") + typed);
    }

    // Runs one lookup; the failure's message, or nothing when it succeeded.
    std::optional<std::string> execute(TRESTClient& client, const QString& key = Key)
    {
        TRESTRequest request(client, response, key);
        try {
            request.Execute();
            return std::nullopt;
        } catch (const ERESTException& failure) {
            const QByteArray message(failure.what());
            if (!key.isEmpty()) {
                EXPECT_FALSE(message.contains(key.toUtf8())) << "the key is in a failure message";
            }
            return masked(message);
        }
    }

    // The raw requests the server received, the key masked.
    static std::vector<std::string> requests(const LoopbackServer& server)
    {
        std::vector<std::string> texts;
        for (const QByteArray& request : server.requests())
            texts.push_back(masked(request));
        return texts;
    }

    // The request line of each request the server received.
    static std::vector<std::string> requestLines(const LoopbackServer& server)
    {
        std::vector<std::string> lines;
        for (const std::string& request : requests(server))
            lines.push_back(request.substr(0, request.find("\r\n")));
        return lines;
    }

    TRESTResponse response;
};

inline std::string str(const QString& text)
{
    return text.toStdString();
}

} // namespace nifcheck
