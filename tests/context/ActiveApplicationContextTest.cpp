#include "context/ActiveApplicationContext.h"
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

TEST(Domain, hostLongerThanDnsKnows_isNone)
{
    const QString label = QString(60, u'a') + u'.';
    EXPECT_EQ(ActiveApplicationContext::domain(label.repeated(4)), label.repeated(4));
    EXPECT_EQ(ActiveApplicationContext::domain(label.repeated(5)), std::nullopt);
}

TEST(Domain, hugeAddress_stillYieldsItsHost)
{
    EXPECT_EQ(ActiveApplicationContext::domain(QStringLiteral("https://example.com/") + QString(100'000, u'a')),
              text("example.com"));
    EXPECT_EQ(ActiveApplicationContext::domain(QStringLiteral("data:text/html,") + QString(100'000, u'a')),
              std::nullopt);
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

TEST(PromptText, controlCharacters_becomeBlanks)
{
    ActiveApplicationContextDetails details;
    details.appName = QStringLiteral("A\u0000B");
    details.windowTitle = text("\u001b[31mred\u007f\u0007\u0085\u009bend");
    EXPECT_EQ(ActiveApplicationContext::promptText(details),
              text("Active context:\n- App: A B\n- Window: [31mred end"));
    details.windowTitle = text("\u0001 \u001b");
    EXPECT_EQ(ActiveApplicationContext::promptText(details), text("A B"));
}

TEST(PromptText, joinedEmojiAndRightToLeftText_areKept)
{
    ActiveApplicationContextDetails details;
    details.appName = text("A");
    details.windowTitle = text("\U0001F468\u200D\U0001F469\u200D\U0001F467 \u2068\u05e9\u05dc\u05d5\u05dd\u2069");
    EXPECT_EQ(ActiveApplicationContext::promptText(details),
              QStringLiteral("Active context:\n- App: A\n- Window: ") + *details.windowTitle);
}

std::optional<QString> shownTitle(const QString &title)
{
    ActiveApplicationContextDetails details;
    details.appName = text("A");
    details.windowTitle = title;
    const auto shown = ActiveApplicationContext::promptText(details);
    const QString before = QStringLiteral("Active context:\n- App: A\n- Window: ");
    return shown && shown->startsWith(before) ? std::optional(shown->mid(before.size())) : std::nullopt;
}

TEST(PromptText, titleOfAThousandUnits_isWhole)
{
    EXPECT_EQ(shownTitle(QString(1000, u'a')), QString(1000, u'a'));
}

TEST(PromptText, longerTitle_isCutWithAMark)
{
    EXPECT_EQ(shownTitle(QString(1001, u'a')), QString(999, u'a') + u'\u2026');
    EXPECT_EQ(shownTitle(QString(998, u'a') + QStringLiteral(" bbb")), QString(998, u'a') + u'\u2026');
    EXPECT_EQ(shownTitle(QString(100'000, u'a')), QString(999, u'a') + u'\u2026');
}

TEST(PromptText, cutTitle_endsWithAWholeCharacter)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // 8 units, one character
    EXPECT_EQ(shownTitle(QString(995, u'a') + family), QString(995, u'a') + u'\u2026');
    const QString stroke = QStringLiteral("\U00020000"); // 2 units
    EXPECT_EQ(shownTitle(stroke.repeated(600)), stroke.repeated(499) + u'\u2026');
}

TEST(PromptText, endlessCharacter_isCutWithinIt)
{
    const auto shown = shownTitle(QString(QStringLiteral("a")) + QString(5000, QChar(0x301)));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->size(), 1000);
    const auto pairs = shownTitle(QStringLiteral("a") + QStringLiteral("\U000E0100").repeated(5000));
    ASSERT_TRUE(pairs);
    EXPECT_FALSE((*pairs)[pairs->size() - 2].isHighSurrogate());
}

TEST(PromptText, titlesThatDifferOnlyBeyondTheCut_showPageOnly)
{
    auto details = allDetails();
    details.pageTitle = QString(2000, u'a');
    details.windowTitle = QString(2000, u'a') + u'b';
    EXPECT_FALSE(ActiveApplicationContext::promptText(details)->contains(QStringLiteral("- Window: ")));
}

} // namespace
} // namespace ostrel
