// SPDX-FileCopyrightText: 2026 The Velomira Usage Monitor authors
// SPDX-License-Identifier: MIT
#include "backends/page_addresses/browser_script_runner.h"
#include "tests/support/test_program.h"
#include "tracking/tracking_engine.h"

#include <QTest>

using platform::browsers::AddressSource;
using platform::browsers::BrowserScriptRunner;
using platform::browsers::Family;
using platform::browsers::FrontBrowser;

namespace {

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class FixedSource final : public AddressSource
{
public:
    [[nodiscard]] std::optional<QString> addressIn(const FrontBrowser& front) override
    {
        asked += front.windowTitle;
        family = front.family;
        return address;
    }

    [[nodiscard]] QString state() const override { return text("fixed"); }

    std::optional<QString> address;
    QStringList asked;
    Family family = Family::Chromium; // of the window that was asked for last
};

} // namespace

class TestBrowserScriptRunner final : public QObject
{
    Q_OBJECT
private Q_SLOTS:

    void init()
    {
        m_first.address.reset();
        m_second.address = text("https://second.example/");
        m_first.asked.clear();
        m_second.asked.clear();
        m_front = FrontBrowser{.windowTitle = text("A - Chromium")};
    }

    void theFirstSourceThatKnowsAnswers()
    {
        QCOMPARE(chrome(), text("https://second.example/"));
        QCOMPARE(m_first.asked, QStringList{text("A - Chromium")});
        m_first.address = text("https://first.example/");
        m_second.asked.clear();
        QCOMPARE(chrome(), text("https://first.example/"));
        QCOMPARE(m_second.asked, QStringList());
    }

    void noAddressHasANameOrPassword_data()
    {
        QTest::addColumn<QString>("told");
        QTest::addColumn<QString>("answered");
        const auto row = [](const char* told, const char* answered) {
            QTest::newRow(told) << text(told) << text(answered);
        };
        const auto same = [&row](const char* address) {
            row(address, address);
        };
        row("https://ada:secret@a.example/", "https://a.example/");
        row("https://ada@a.example/", "https://a.example/");
        row("https://:secret@a.example/", "https://a.example/");
        row("https://@a.example/", "https://a.example/");
        row("https://ada:s@cret@a.example", "https://a.example");
        row("https://ada:secret@a.example:8443?q=a@b#c@d", "https://a.example:8443?q=a@b#c@d");
        row("HTTP://ada:secret@[::1]:80/a@b", "HTTP://[::1]:80/a@b");
        row("https://%61:%40%3a@xn--bcher-kva.example/%7E/?q=%20#%C3%BC",
            "https://xn--bcher-kva.example/%7E/?q=%20#%C3%BC");
        row("view-source:https://ada:secret@a.example/", "view-source:https://a.example/");
        same("https://a.example/@ada/status/1");
        same("https://a.example?mail=ada@a.example");
        same("https://a.example#ada@a.example");
        same("https://a.example\\ada@b.example");
        same("https://a.example//ada:secret@b.example/");
        same("https://A.example:443/%7e/\xC3\xBC/?%zz");
        same("file:///home/ada/mail@home.txt");
        same("mailto:ada@a.example");
        same("about:reader?url=https://ada@a.example/");
        same("//ada@a.example/");
        same("ada:secret@a.example");
        same("");
    }

    void noAddressHasANameOrPassword()
    {
        QFETCH(QString, told);
        QFETCH(QString, answered);
        for (FixedSource* source : {&m_first, &m_second}) {
            m_first.address.reset();
            source->address = told;
            QCOMPARE(chrome(), answered);
        }
    }

    void nobodyKnowingIsNoFailure()
    {
        m_second.address.reset();
        const auto answer = m_runner.run(*tracking::addressScript(text("Chrome")));
        QVERIFY(answer);
        QCOMPARE(answer.value(), std::nullopt);
    }

    void eachTextAsksItsFamily()
    {
        QCOMPARE(safari(), text("https://second.example/"));
        QCOMPARE(m_second.family, Family::Other);
        QCOMPARE(chrome(), text("https://second.example/"));
        QCOMPARE(m_second.family, Family::Chromium);
    }

    void withoutABrowserInFrontNobodyIsAsked()
    {
        m_front.reset();
        QCOMPARE(chrome(), QString());
        QCOMPARE(safari(), QString());
        QCOMPARE(m_first.asked, QStringList());
    }

    void torBrowserIsNeverAskedWhateverItIsTakenFor_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("a page") << text("A \xE2\x80\x94 Tor Browser");
        QTest::newRow("a page, another dash") << text("A - Tor Browser");
        QTest::newRow("none") << text("Tor Browser");
    }

    void torBrowserIsNeverAskedWhateverItIsTakenFor()
    {
        QFETCH(QString, title);
        m_front = FrontBrowser{.windowTitle = title};
        QCOMPARE(safari(), QString());
        QCOMPARE(m_first.asked + m_second.asked, QStringList());
        m_front->windowTitle += text(" \xE2\x80\x94 Mozilla Firefox"); // a page about it
        QCOMPARE(safari(), text("https://second.example/"));
    }

    void otherTextsAreErrors()
    {
        const QString known = tracking::addressScript(text("Chrome"))->toString();
        for (const QString& other : {QString(), known + u' ', known.chopped(1), known.toUpper()})
            QVERIFY(!m_runner.run(other));
        QCOMPARE(m_first.asked, QStringList());
    }

private:
    [[nodiscard]] QString chrome() { return answerTo("Chrome"); }

    [[nodiscard]] QString safari() { return answerTo("Safari"); }

    /// By the text that the asking side really has; "error" for an error.
    [[nodiscard]] QString answerTo(const char* identifier)
    {
        const auto answer = m_runner.run(*tracking::addressScript(text(identifier)));
        return answer ? answer.value().value_or(QString()) : text("error");
    }

    FixedSource m_first;
    FixedSource m_second;
    std::optional<FrontBrowser> m_front;
    BrowserScriptRunner m_runner{[this](Family family) {
                                     if (m_front)
                                         m_front->family = family;
                                     return m_front;
                                 },
                                 {&m_first, &m_second}};
};

QUILLSTEP_TEST(TestBrowserScriptRunner)
#include "tst_browser_script_runner.moc"
