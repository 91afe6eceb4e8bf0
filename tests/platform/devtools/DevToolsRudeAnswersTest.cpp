#include "RunnerFixture.h"

#include "support/Printers.h"

#include <QTimer>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

/// A browser with the tab that is asked for, which would be found if it behaved.
class DevToolsRudeAnswers : public RunnerFixture
{
protected:
    DevToolsRudeAnswers() { m_browser.pages = {{.id = text("A"), .title = text("Plan")}}; }

    void expectNothing(const char *what)
    {
        SCOPED_TRACE(what);
        EXPECT_EQ(ask(text("Plan - Chromium")), std::nullopt);
        EXPECT_LT(m_duration, 1s);
        m_now += 10s; // so that one that was too slow is asked again
    }
    void expectTheTab() { EXPECT_EQ(ask(text("Plan - Chromium")), text("https://example.org/A\nPlan")); }
    void answerTargetsWith(const QByteArray &frames)
    {
        m_browser.answers[text("Target.getTargets")] = [frames](QTcpSocket &socket, int) { socket.write(frames); };
    }
};

TEST_F(DevToolsRudeAnswers, redirection_isNotFollowed)
{
    HttpTestServer elsewhere(HttpTestServer::always(FakeBrowser::versionBody("ws://127.0.0.1/devtools/browser/x")));
    const QByteArray target = "Location: " + elsewhere.url(text("/json/version")).toEncoded() + "\r\n";
    for (const int status : {301, 302, 307}) {
        m_browser.version = HttpTestServer::always(HttpTestServer::response(status, {}, target));
        expectNothing("redirection");
    }
    EXPECT_EQ(elsewhere.connectionCount(), 0);
}

TEST_F(DevToolsRudeAnswers, versionThatIsNone_givesNothing)
{
    const QByteArray body = R"({"webSocketDebuggerUrl":"ws://127.0.0.1/devtools/browser/0123-abc"})";
    for (const QByteArray &answer :
         {HttpTestServer::response(404, {}), HttpTestServer::response(200, {}), HttpTestServer::response(200, "[]"),
          HttpTestServer::response(200, "{\"webSocketDebuggerUrl\": 7}"), HttpTestServer::response(200, "{"),
          FakeBrowser::versionBody("ws://127.0.0.1/elsewhere"), FakeBrowser::versionBody("%"),
          HttpTestServer::response(500, body), QByteArray("nonsense\r\n\r\n"),
          "HTTP/1.1 200 OK\r\n\r\n" + body, // no length
          QByteArray("HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n"),
          QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2000000\r\n\r\n") + QByteArray(2000000, ' '),
          "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 1\r\n\r\n" + body,
          "HTTP/1.1 200 OK\r\nX: " + QByteArray(100000, 'x') + "\r\n\r\n"}) {
        m_browser.version = HttpTestServer::always(answer);
        expectNothing(answer.first(std::min<qsizetype>(answer.size(), 80)).constData());
    }
    EXPECT_TRUE(m_browser.questions().isEmpty());
}

TEST_F(DevToolsRudeAnswers, versionThatNamesAnotherHost_isAskedWhereItWasFound)
{
    m_browser.version =
        HttpTestServer::always(FakeBrowser::versionBody("wss://user:secret@192.0.2.1:1/devtools/browser/0123-abc"));
    expectTheTab();
}

TEST_F(DevToolsRudeAnswers, connectionClosedAnywhere_givesNothing)
{
    const HttpTestServer::Handler close = [](const auto &, QTcpSocket &socket) { socket.close(); };
    m_browser.version = close;
    expectNothing("version");
    m_browser.version.reset();
    m_browser.upgrade = close;
    expectNothing("upgrade");
    m_browser.upgrade.reset();
    m_browser.answers[text("Target.getTargets")] = [](QTcpSocket &socket, int) { socket.close(); };
    expectNothing("question");
}

TEST_F(DevToolsRudeAnswers, upgradeThatIsNone_givesNothing)
{
    for (const QByteArray &answer : {HttpTestServer::response(200, "hello"), HttpTestServer::response(403, {}),
                                     QByteArray("HTTP/1.1 101 Switching\r\nSec-WebSocket-Accept: bm8=\r\n\r\n"),
                                     QByteArray("HTTP/1.1 101 Switching\r\n\r\n")}) {
        m_browser.upgrade = HttpTestServer::always(answer);
        expectNothing(answer.constData());
    }
    EXPECT_TRUE(m_browser.questions().isEmpty());
}

TEST_F(DevToolsRudeAnswers, framesThatNoBrowserSends_giveNothing)
{
    const QByteArray good = R"({"id":2,"result":{"targetInfos":[]}})";
    QByteArray masked = FakeBrowser::frame(good);
    masked[1] = char(masked[1] | 0x80);
    for (const QByteArray &frames :
         {FakeBrowser::frame(good, char(0x01)), FakeBrowser::frame(good, char(0x82)),
          FakeBrowser::frame(good, char(0x88)), FakeBrowser::frame(good, char(0xc1)), masked,
          QByteArray("\x81\x7f\xff\xff\xff\xff\xff\xff\xff\xff", 10), FakeBrowser::frame(QByteArray(2000000, ' '))}) {
        answerTargetsWith(frames);
        expectNothing(frames.first(2).toHex().constData());
    }
}

TEST_F(DevToolsRudeAnswers, messagesThatAreNoAnswers_giveNothing)
{
    for (const char *message :
         {"", "[]", "7", "{", R"({"id":2})", R"({"id":2,"result":[]})", R"({"id":2,"error":{"code":-32000}})",
          R"({"id":2,"result":{}})", R"({"id":2,"result":{"targetInfos":"none"}})", R"({"id":3,"result":{}})"}) {
        answerTargetsWith(FakeBrowser::frame(message));
        expectNothing(message);
    }
}

TEST_F(DevToolsRudeAnswers, eventsWithoutEnd_giveNothingInTime)
{
    answerTargetsWith(FakeBrowser::frame(R"({"method":"x"})").repeated(10000));
    expectNothing("events");
}

TEST_F(DevToolsRudeAnswers, answerInSmallPieces_isPutTogether)
{
    m_browser.version = [](const auto &, QTcpSocket &socket) {
        const QByteArray answer = FakeBrowser::versionBody("ws://127.0.0.1/devtools/browser/0123-abc");
        for (qsizetype i = 0; i < answer.size(); i += 7) {
            socket.write(answer.mid(i, 7));
            socket.flush();
        }
    };
    expectTheTab();
}

TEST_F(DevToolsRudeAnswers, answerThatNeverEnds_isCutAtTheDeadline)
{
    m_browser.version = [](const auto &, QTcpSocket &socket) {
        socket.write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
        auto *drip = new QTimer(&socket);
        QObject::connect(drip, &QTimer::timeout, &socket, [&socket] { socket.write(" "); });
        drip->start(1);
    };
    expectNothing("drip");
    EXPECT_GE(m_duration, 245ms);
}

TEST_F(DevToolsRudeAnswers, pagesThatRefuse_giveNothing)
{
    m_browser.pages.append({.id = text("B"), .title = text("Plan"), .state = text("visible true")});
    for (const char *method : {"Target.attachToTarget", "Page.createIsolatedWorld", "Runtime.evaluate"}) {
        m_browser.answers.clear();
        m_browser.answers[text(method)] = [](QTcpSocket &socket, int id) {
            socket.write(FakeBrowser::frame("{\"id\":" + QByteArray::number(id) + ",\"error\":{\"code\":-32601}}"));
        };
        expectNothing(method);
    }
    m_browser.answers.clear();
    EXPECT_EQ(ask(text("Plan - Chromium")), text("https://example.org/B\nPlan"));
}

} // namespace
} // namespace ostrel
