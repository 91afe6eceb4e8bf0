#include "update/HttpClient.h"
#include "FileServer.h"
#include "PromptClock.h"
#include "base/Fault.h"
#include "support/ManualClock.h"
#include "support/Printers.h"
#include "support/RunTask.h"
#include "update/UpdateFault.h"

#include <gmock/gmock.h>

using namespace ostrel;
using namespace std::chrono_literals;

namespace {

struct Fetched {
    int status = 0;
    QByteArray body;
};

Task<Result<Fetched>> fetch(HttpClient *client, QUrl address, std::stop_token stop)
{
    auto answer = co_await client->get(address, {}, stop);
    if (!answer)
        co_return std::unexpected(answer.error());
    Fetched fetched{.status = answer->status(), .body = {}};
    while (fetched.status == 200) {
        const auto piece = co_await answer->piece(stop);
        if (!piece)
            co_return std::unexpected(piece.error());
        if (piece->bytes.isEmpty())
            co_return fetched;
        fetched.body += piece->bytes;
    }
    co_return fetched;
}

class HttpClientTest : public testing::Test
{
protected:
    Result<Fetched> get(const QUrl &address)
    {
        const auto outcome =
            runTask<Result<Fetched>>([&](std::stop_token stop) { return fetch(&m_client, address, stop); });
        return outcome.value();
    }
    Result<Fetched> getRedirectedTo(const QByteArray &location)
    {
        HttpTestServer server([&](const auto &request, QTcpSocket &socket) {
            socket.write(request.line.startsWith("GET /end ")
                             ? HttpTestServer::response(200, "the end")
                             : HttpTestServer::response(302, "elsewhere", "Location: " + location + "\r\n"));
        });
        return get(server.url(QStringLiteral("/start")));
    }
    void expectFault(const Result<Fetched> &outcome, UpdateFault fault)
    {
        ASSERT_FALSE(outcome.has_value());
        EXPECT_TRUE(isUpdateFault(outcome.error(), fault)) << outcome.error().localizedDescription.toStdString();
    }

    PromptClock m_clock;
    HttpClient m_client{m_clock};
    FileServer m_server;
};

TEST_F(HttpClientTest, addresses_areThoseOfHttpsAndOfThisMachine)
{
    for (const char *right : {"https://example.com/feed", "https://10.0.0.1/", "http://127.0.0.1:80/", "http://[::1]/"})
        EXPECT_TRUE(isUpdateAddress(QUrl(QString::fromLatin1(right)))) << right;
    for (const char *wrong :
         {"http://example.com/feed", "http://localhost/", "http://127.0.0.1.example.com/", "ftp://a/b",
          "file:///etc/passwd", "https:///feed", "https://user:word@example.com/", "feed", ""})
        EXPECT_FALSE(isUpdateAddress(QUrl(QString::fromLatin1(wrong)))) << wrong;
}

TEST_F(HttpClientTest, plainHttpFromElsewhere_isRefusedBeforeAnythingIsSent)
{
    expectFault(get(QUrl(QStringLiteral("http://example.com/feed"))), UpdateFault::AddressRefused);
}

TEST_F(HttpClientTest, longBody_comesWhole)
{
    const QByteArray body(3'000'000, 'x');
    m_server.files[QStringLiteral("/file")] = {.content = body};
    const auto fetched = get(m_server.url(QStringLiteral("/file")));
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(fetched->status, 200);
    EXPECT_TRUE(fetched->body == body);
}

TEST_F(HttpClientTest, errorStatus_isAnAnswer)
{
    const auto fetched = get(m_server.url(QStringLiteral("/nothing")));
    ASSERT_TRUE(fetched.has_value());
    EXPECT_EQ(fetched->status, 404);
}

TEST_F(HttpClientTest, redirectWithinTheScheme_isFollowed)
{
    const auto fetched = getRedirectedTo("/end");
    ASSERT_TRUE(fetched.has_value()) << fetched.error().localizedDescription.toStdString();
    EXPECT_EQ(fetched->body, QByteArray("the end"));
}

TEST_F(HttpClientTest, redirectToAnotherScheme_isRefused)
{
    for (const char *location : {"https://127.0.0.1:1/end", "file:///etc/passwd", "ftp://127.0.0.1/end"})
        expectFault(getRedirectedTo(location), UpdateFault::RedirectRefused);
}

TEST_F(HttpClientTest, redirectToPlainHttpElsewhere_isRefused)
{
    expectFault(getRedirectedTo("http://example.com/end"), UpdateFault::RedirectRefused);
}

TEST_F(HttpClientTest, redirectToWhatATerminalWouldObey_isToldHarmlessly)
{
    // U+009B begins an order to a terminal, as ESC [ does; U+202E turns the text around.
    const auto outcome = getRedirectedTo("http://example.com/%C2%9B31m%E2%80%AE");
    ASSERT_FALSE(outcome.has_value());
    const QString &words = outcome.error().localizedDescription;
    EXPECT_TRUE(words.contains(QStringLiteral("http://example.com/"))) << words.toStdString();
    EXPECT_TRUE(std::ranges::all_of(words, [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; }))
        << words.toStdString();
}

TEST_F(HttpClientTest, redirectsWithoutEnd_areGivenUp)
{
    expectFault(getRedirectedTo("/again"), UpdateFault::TooManyRedirects);
}

TEST_F(HttpClientTest, redirectToNowhere_isGivenUp)
{
    EXPECT_FALSE(getRedirectedTo("").has_value());
}

TEST_F(HttpClientTest, connectionCutInTheBody_isAnErrorNotAnEnd)
{
    m_server.files[QStringLiteral("/file")] = {.content = QByteArray(1000, 'x'), .cutAfter = 500};
    const auto fetched = get(m_server.url(QStringLiteral("/file")));
    ASSERT_FALSE(fetched.has_value());
    EXPECT_TRUE(isFault(fetched.error(), Fault::ConnectionClosed))
        << fetched.error().localizedDescription.toStdString();
}

TEST_F(HttpClientTest, serverThatIsNotThere_isAnError)
{
    QUrl address;
    {
        const HttpTestServer gone(HttpTestServer::always({}));
        address = gone.url();
    }
    const auto fetched = get(address);
    ASSERT_FALSE(fetched.has_value());
    EXPECT_TRUE(isFault(fetched.error(), Fault::ConnectionRefused));
}

TEST_F(HttpClientTest, request_tellsNothingAboutTheUser)
{
    m_server.files[QStringLiteral("/file")] = {.content = "x"};
    ASSERT_TRUE(get(m_server.url(QStringLiteral("/file"))).has_value());
    QList<QByteArray> names;
    for (const auto &[name, value] : m_server.requests().first().headers)
        names.append(name);
    EXPECT_THAT(names, testing::UnorderedElementsAre("host", "user-agent", "accept-encoding", "accept-language",
                                                     "cache-control", "pragma", "connection"));
    EXPECT_EQ(m_server.requests().first().header("accept-language"), QList<QByteArray>{"*"});
    EXPECT_EQ(m_server.requests().first().header("user-agent"), QList<QByteArray>{"ostrel"});
}

TEST(HttpClientSilence, serverThatSaysNothing_hasFailedAfterThirtySeconds)
{
    ManualClock clock([] { settleEvents(); });
    HttpClient client(clock);
    HttpTestServer server([](const auto &, QTcpSocket &socket) { socket.write("HTTP/1.1 200 OK\r\nContent-Le"); });
    std::optional<Result<Fetched>> outcome;
    TaskSlot slot;
    slot.start([&](std::stop_token stop) -> Task<> { outcome = co_await fetch(&client, server.url(), stop); });
    ASSERT_TRUE(pumpUntil([&] { return server.requests().size() == 1; }));
    clock.advance(29s);
    EXPECT_FALSE(outcome.has_value());
    clock.advance(1s);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(isFault(outcome->error(), Fault::TimedOut));
}

} // namespace
