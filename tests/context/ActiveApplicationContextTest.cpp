#include "context/ActiveApplicationContext.h"
#include "support/FakeAccessibilityAccess.h"
#include "support/FakeForegroundSource.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

namespace ostrel {
namespace {

std::optional<QString> text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

std::optional<QString> domainOf(const char *url)
{
    return ActiveApplicationContext::domain(text(url));
}

TEST(Normalize, whiteSpaceRuns_becomeOneSpace)
{
    EXPECT_EQ(ActiveApplicationContext::normalize(text(" \t a \u00a0\u3000b\r\n\u2028c\u0085")), text("a b c"));
}

TEST(Normalize, nothingLeft_isNone)
{
    EXPECT_EQ(ActiveApplicationContext::normalize(std::nullopt), std::nullopt);
    EXPECT_EQ(ActiveApplicationContext::normalize(text("")), std::nullopt);
    EXPECT_EQ(ActiveApplicationContext::normalize(text(" \u2029\n")), std::nullopt);
}

TEST(AppendLine, absentValue_addsNothing)
{
    QStringList lines;
    ActiveApplicationContext::appendLine(QStringLiteral("App"), std::nullopt, lines);
    EXPECT_TRUE(lines.isEmpty());
    ActiveApplicationContext::appendLine(QStringLiteral("App"), text("100% %1"), lines);
    EXPECT_EQ(lines, QStringList{QStringLiteral("- App: 100% %1")});
}

TEST(Domain, bareHostAndPath_yieldsTheHost)
{
    EXPECT_EQ(domainOf("example.com/a/b?c#d"), text("example.com"));
    EXPECT_EQ(domainOf("  example.com\n"), text("example.com"));
    EXPECT_EQ(domainOf("localhost:8080/x"), text("localhost"));
}

TEST(Domain, www_isStrippedOnlyAtTheVeryStart)
{
    EXPECT_EQ(domainOf("https://www.example.com/"), text("example.com"));
    EXPECT_EQ(domainOf("https://www.www.example.com/"), text("www.example.com"));
    EXPECT_EQ(domainOf("https://my.www.example.com/"), text("my.www.example.com"));
    EXPECT_EQ(domainOf("https://wwww.example.com/"), text("wwww.example.com"));
    EXPECT_EQ(domainOf("www.example.com"), text("example.com"));
}

TEST(Domain, www_isStrippedOnlyInLowerCase)
{
    EXPECT_EQ(domainOf("https://WWW.Example.com/"), text("WWW.Example.com"));
    EXPECT_EQ(domainOf("https://www.Example.com/"), text("Example.com"));
}

TEST(Domain, wwwAlone_isNone)
{
    EXPECT_EQ(domainOf("https://www./"), std::nullopt);
}

TEST(Domain, portAndUser_areLeftOut)
{
    EXPECT_EQ(domainOf("https://example.com:8443/a@b:c"), text("example.com"));
    EXPECT_EQ(domainOf("http://me:secret@www.example.com:80"), text("example.com"));
    EXPECT_EQ(domainOf("http://example.com?a@b"), text("example.com"));
    EXPECT_EQ(domainOf("http://example.com#a://b"), text("example.com"));
}

TEST(Domain, ipv6Host_keepsItsBrackets)
{
    EXPECT_EQ(domainOf("http://[::1]:8080/"), text("[::1]"));
    EXPECT_EQ(domainOf("http://me@[2001:DB8::1]/"), text("[2001:DB8::1]"));
    EXPECT_EQ(domainOf("http://127.0.0.1:8799/"), text("127.0.0.1"));
}

TEST(Domain, hostInAnyScript_isKeptAsWritten)
{
    EXPECT_EQ(domainOf("https://www.B\u00fccher.example/"), text("B\u00fccher.example"));
    EXPECT_EQ(domainOf("https://xn--bcher-kva.example/"), text("xn--bcher-kva.example"));
    EXPECT_EQ(domainOf("https://\u4f8b\u3048.jp"), text("\u4f8b\u3048.jp"));
    EXPECT_EQ(domainOf("https://ex%61mple.com/"), text("example.com"));
    EXPECT_EQ(domainOf("https://my_host.example/"), text("my_host.example"));
}

TEST(Domain, otherSchemes_yieldTheirHost)
{
    EXPECT_EQ(domainOf("chrome://settings/privacy"), text("settings"));
    EXPECT_EQ(domainOf("ftp://files.example.com"), text("files.example.com"));
}

TEST(Domain, spaceInThePath_isNoObstacle)
{
    EXPECT_EQ(domainOf("https://example.com/a b"), text("example.com"));
}

TEST(Domain, noHost_isNone)
{
    for (const char *url : {"", " ", "file:///home/me/a.txt", "about:blank", "data:text/html,a", "https://", "://",
                            "Untitled document", "https://exa mple.com/", "https://example.com:port/", "http://[::1",
                            "example.com/?next=http://a.b", "https://:80/"})
        EXPECT_EQ(domainOf(url), std::nullopt) << url;
    EXPECT_EQ(ActiveApplicationContext::domain(std::nullopt), std::nullopt);
}

ActiveApplicationContextDetails allDetails()
{
    return {.appName = text("Browser"),
            .website = text("example.com"),
            .pageTitle = text("Page"),
            .windowTitle = text("Window"),
            .focusedElement = text("text field"),
            .windowFrame = std::nullopt};
}

TEST(PromptText, everyFact_hasItsLine)
{
    EXPECT_EQ(ActiveApplicationContext::promptText(allDetails()),
              text("Active context:\n- App: Browser\n- Website: example.com\n- Page: Page\n- Window: Window\n"
                   "- Focus: text field"));
}

TEST(PromptText, noApplicationName_isNone)
{
    auto details = allDetails();
    details.appName = std::nullopt;
    EXPECT_EQ(ActiveApplicationContext::promptText(details), std::nullopt);
    details.appName = text(" \n");
    EXPECT_EQ(ActiveApplicationContext::promptText(details), std::nullopt);
}

TEST(PromptText, nameAlone_hasNoHeading)
{
    ActiveApplicationContextDetails details;
    details.appName = text("  Two \n words ");
    details.windowTitle = text(" \t");
    EXPECT_EQ(ActiveApplicationContext::promptText(details), text("Two words"));
}

TEST(PromptText, pageTitleEqualToWindowTitle_showsPageOnly)
{
    auto details = allDetails();
    details.windowTitle = text(" Page ");
    EXPECT_EQ(ActiveApplicationContext::promptText(details),
              text("Active context:\n- App: Browser\n- Website: example.com\n- Page: Page\n- Focus: text field"));
}

TEST(PromptText, titlesThatDifferInCase_showBoth)
{
    ActiveApplicationContextDetails details;
    details.appName = text("A");
    details.pageTitle = text("page");
    details.windowTitle = text("Page");
    EXPECT_EQ(ActiveApplicationContext::promptText(details),
              text("Active context:\n- App: A\n- Page: page\n- Window: Page"));
}

TEST(PromptText, windowTitleWithoutPage_isShown)
{
    ActiveApplicationContextDetails details;
    details.appName = text("A");
    details.windowTitle = text("W\nW");
    EXPECT_EQ(ActiveApplicationContext::promptText(details), text("Active context:\n- App: A\n- Window: W W"));
}

class RecordingContextTest : public testing::Test
{
protected:
    void setApplication()
    {
        m_foreground.onFrontmostApplication = [] {
            return ForegroundApplication{.localizedName = text("Chromium"),
                                         .bundleIdentifier = text("com.google.Chrome"),
                                         .processIdentifier = 42};
        };
    }
    void setMouse(std::optional<QPointF> location)
    {
        m_foreground.onMouseLocation = [location] { return location; };
    }
    void setTrusted(bool trusted)
    {
        m_access.onIsTrusted = [trusted] { return trusted; };
    }
    ActiveRecordingContext sample() { return m_context.currentRecordingContext(m_displays); }

    static ActiveDisplaySelection selected(const char *id, const char *reason)
    {
        return {.displayId = QString::fromUtf8(id),
                .displayLabel = QString::fromUtf8(id),
                .reason = QString::fromUtf8(reason)};
    }

    FakeForegroundSource m_foreground;
    FakeAccessibilityAccess m_access;
    ActiveApplicationContext m_context{m_foreground, m_access};
    QList<ActiveDisplayCandidate> m_displays = {
        {.displayId = QStringLiteral("1"), .displayLabel = QStringLiteral("1"), .bounds = {0, 0, 100, 100}},
        {.displayId = QStringLiteral("2"), .displayLabel = QStringLiteral("2"), .bounds = {100, 0, 100, 100}}};
};

TEST_F(RecordingContextTest, notTrusted_isTheNameAloneAndTheMouse)
{
    setApplication();
    setTrusted(false);
    setMouse(QPointF(50, 50));
    // No answer is set for the focused window: asking for it would fail this test.
    EXPECT_EQ(sample(),
              (ActiveRecordingContext{.appContextText = text("Chromium"), .activeDisplay = selected("1", "mouse")}));
}

TEST_F(RecordingContextTest, trusted_hasTitleAndWindowsDisplay)
{
    setApplication();
    setTrusted(true);
    setMouse(QPointF(50, 50));
    m_foreground.onFocusedWindow = [] {
        return FocusedWindow{.title = text(" A \t title "), .frame = QRectF(110, 10, 50, 50)};
    };
    EXPECT_EQ(sample(),
              (ActiveRecordingContext{.appContextText = text("Active context:\n- App: Chromium\n- Window: A title"),
                                      .activeDisplay = selected("2", "focusedWindow")}));
}

TEST_F(RecordingContextTest, trustedWithoutWindow_isTheNameAloneAndTheMouse)
{
    setApplication();
    setTrusted(true);
    setMouse(QPointF(150, 50));
    m_foreground.onFocusedWindow = []() -> std::optional<FocusedWindow> { return std::nullopt; };
    EXPECT_EQ(sample(),
              (ActiveRecordingContext{.appContextText = text("Chromium"), .activeDisplay = selected("2", "mouse")}));
}

TEST_F(RecordingContextTest, noApplication_hasNoTextAndStillADisplay)
{
    m_foreground.onFrontmostApplication = []() -> std::optional<ForegroundApplication> { return std::nullopt; };
    setMouse(QPointF(150, 50));
    EXPECT_EQ(sample(),
              (ActiveRecordingContext{.appContextText = std::nullopt, .activeDisplay = selected("2", "mouse")}));
}

TEST_F(RecordingContextTest, applicationWithoutName_hasNoTextAndStillADisplay)
{
    m_foreground.onFrontmostApplication = [] { return ForegroundApplication(); };
    setTrusted(true);
    setMouse(std::nullopt);
    m_foreground.onFocusedWindow = [] { return FocusedWindow{.title = text("A"), .frame = QRectF(0, 0, 10, 10)}; };
    EXPECT_EQ(sample(), (ActiveRecordingContext{.appContextText = std::nullopt,
                                                .activeDisplay = selected("1", "focusedWindow")}));
}

TEST_F(RecordingContextTest, noMouseAndNoWindow_hasNoDisplay)
{
    setApplication();
    setTrusted(false);
    setMouse(std::nullopt);
    EXPECT_EQ(sample().activeDisplay, std::nullopt);
}

} // namespace
} // namespace ostrel
