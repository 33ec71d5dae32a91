// SPDX-FileCopyrightText: 2026 The Velomira Usage Monitor authors
// SPDX-License-Identifier: MIT
// Every command of the real executable, on both databases.
#include "tests/service/service_requests.h"
#include "tests/support/postgres_server.h"
#include "tests/support/required_programs.h"
#include "tests/support/service_process.h"
#include "tests/support/test_program.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using requests::row;
using requests::rows;
using requests::statusOf;
using requests::uploadBody;

namespace {

QStringList words(const char* text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

bool matches(const QString& text, const char* pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern)))
        .match(text)
        .hasMatch();
}

} // namespace

class TestCommands : public QObject
{
    Q_OBJECT

private Q_SLOTS:

    void initTestCase_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("SQLite") << false;
        QTest::newRow("PostgreSQL") << true;
    }

    void init()
    {
        QFETCH_GLOBAL(bool, postgres);
        m_service = std::make_unique<support::ServiceProcess>();
        QString database = m_service->folder() + QStringLiteral("/service.db");
        if (postgres) {
            REQUIRE_POSTGRES();
            if (m_postgres == nullptr) {
                m_postgres = std::make_unique<support::PostgresServer>();
                const auto started = m_postgres->start();
                QVERIFY2(started, started ? "" : qPrintable(started.error().text));
            }
            const auto made = m_postgres->newDatabase();
            QVERIFY2(made, made ? "" : qPrintable(made.error().text));
            database = made.value();
        }
        const auto started = m_service->start(database);
        QVERIFY2(started, started ? "" : qPrintable(started.error().text));
        QVERIFY(m_service->addUser(QString::fromUtf8(requests::kEmail),
                                   QStringLiteral("Some One"),
                                   QString::fromUtf8(requests::kPassword)));
    }

    void cleanup() { m_service.reset(); }

    void cleanupTestCase() { m_postgres.reset(); }

    void usersAreListed()
    {
        QVERIFY(m_service->addUser(QStringLiteral("second@example.org"),
                                   QStringLiteral("Second"),
                                   QStringLiteral("long enough")));
        const auto listed = run("--list-users");
        QCOMPARE(listed.code, 0);
        QVERIFY2(matches(listed.output,
                         "1\tsomeone@example.org\tSome One\t\\d{4}-\\d\\d-\\d\\dT[\\d:]+Z\tuser\n"
                         "2\tsecond@example.org\tSecond\t\\S+\tuser\n"),
                 qPrintable(listed.output));
    }

    void devicesAreListed()
    {
        QCOMPARE(run("--list-devices someone@example.org").output, QString());
        storeRows(1);
        const auto listed = run("--list-devices someone@example.org");
        QVERIFY2(matches(listed.output,
                         "1\tDesktop\t\\S+Z\t\\S+Z\tevery 5 min\tclock -?\\d+ s\treporting\n"),
                 qPrintable(listed.output));
        refuses("--list-devices nobody@example.org", "there is no user nobody@example.org");
    }

    void aTokenIsGoodForWhatItWasMade()
    {
        const QByteArray uploading = newToken("--scope upload");
        QCOMPARE(statusOf(requests::upload(port(), uploading, uploadBody(rows("a", 1, 2)))), 201);
        const QByteArray reading = newToken("");
        QVERIFY(reading != uploading);
        QCOMPARE(statusOf(requests::upload(port(), reading, uploadBody(rows("a", 1, 2)))), 403);
        refuses("--add-token nobody@example.org", "there is no user nobody@example.org");
    }

    void everyRowIsExported()
    {
        QCOMPARE(run("--export-user someone@example.org").output, QString());
        storeRows(2500); // more than is read at a time
        const auto exported = run("--export-user someone@example.org");
        QCOMPARE(exported.code, 0);
        const QStringList lines = exported.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2500);
        QSet<QString> apps;
        for (const QString& line : lines) {
            const QJsonObject run = QJsonDocument::fromJson(line.toUtf8()).object();
            QCOMPARE(run[QStringLiteral("start")].toString(),
                     QStringLiteral("2026-11-21T09:30:00Z"));
            QCOMPARE(run[QStringLiteral("device_name")].toString(), QStringLiteral("Desktop"));
            QCOMPARE(run[QStringLiteral("title")].toString(), QStringLiteral("a title"));
            QVERIFY(run[QStringLiteral("url")].isNull());
            apps.insert(run[QStringLiteral("app")].toString());
        }
        QCOMPARE(apps.size(), 2500);
        refuses("--export-user nobody@example.org", "there is no user nobody@example.org");
    }

    void whatIsTooOldIsCountedAndThenDeleted()
    {
        const QByteArray token = requests::newToken(port());
        const QByteArray old = "{\"app_name\":\"old\",\"duration_seconds\":60,\"start_time\":"
                               "\"2020-01-02T09:30:00Z\"}";
        QCOMPARE(statusOf(requests::upload(port(), token, uploadBody({old}))), 201);
        const auto counted = run("--prune --dry-run --keep-days 100");
        QCOMPARE(counted.code, 0);
        QVERIFY2(matches(counted.output, "would delete \\d+ rows, 1 days and \\d months\n"),
                 qPrintable(counted.output));
        QVERIFY(m_service->summary().startsWith(QStringLiteral("user 1: 1 rows, 60 seconds")));
        const auto pruned = run("--prune --keep-days 100");
        QVERIFY2(matches(pruned.output, "deleted \\d+ rows, 1 days and \\d months\n"),
                 qPrintable(pruned.output));
        QVERIFY(m_service->summary().startsWith(QStringLiteral("user 1: 0 rows, 0 seconds")));
        QCOMPARE(run("--export-user someone@example.org").output, QString());
    }

    void removingTellsHowFarItIs()
    {
        storeRows(12'000);
        const auto removed = run("--remove-user someone@example.org");
        QCOMPARE(removed.code, 0);
        QCOMPARE(removed.output, QStringLiteral("removed the user and 12000 rows\n"));
        QVERIFY2(matches(removed.complaint, "(\\d+ rows so far\n)+"),
                 qPrintable(removed.complaint));
        QCOMPARE(run("--list-users").output, QString());
    }

    void whoHasUsedUpTheQuotaUploadsNoMore()
    {
        const QString database = m_service->database();
        QCOMPARE(m_service->stop(), std::optional(0));
        const auto started =
            m_service->start(database, {QStringLiteral("--quota"), QStringLiteral("1")});
        QVERIFY2(started, started ? "" : qPrintable(started.error().text));
        const QByteArray token = requests::newToken(port());
        // Each character has three bytes.
        const QByteArray title = ",\"window_title\":\"" + QByteArray("\u20AC").repeated(5000) + '"';
        QByteArrayList many;
        for (int i = 0; i < 60; ++i) // 0.9 MB
            many.append(row("thing " + QByteArray::number(i), 1, title));
        QCOMPARE(statusOf(requests::upload(port(), token, uploadBody(many))), 201);
        // It comes again: more was sent by now than there may be, but nothing was stored anew.
        QCOMPARE(statusOf(requests::upload(port(), token, uploadBody(many))), 201);
        QCOMPARE(statusOf(requests::upload(port(), token, uploadBody(many.mid(0, 1)))), 201);
        for (QByteArray& each : many)
            each.replace("thing", "other");
        QCOMPARE(statusOf(requests::upload(port(), token, uploadBody(many))), 201);
        const auto refused = requests::upload(port(), token, uploadBody(rows("a", 1, 1)));
        QCOMPARE(statusOf(refused), 507);
        QCOMPARE(refused->body,
                 QByteArray("{\"message\":\"There is no room for more rows of this account\"}"));
        QVERIFY(m_service->summary().startsWith(QStringLiteral("user 1: 120 rows")));
        // Who is known to have no room need not send the body.
        support::RawHttpClient client(port());
        QVERIFY(client.send("POST /api/activity-log HTTP/1.1\r\n" + requests::bearer(token) +
                            "\r\nExpect: 100-continue\r\nContent-Length: 100\r\n\r\n"));
        QCOMPARE(statusOf(client.answer()), 507);
    }

    void theQuotaDoesNotNeedTheReportDatabase()
    {
        const QString database = m_service->database();
        QCOMPARE(m_service->stop(), std::optional(0));
        QVERIFY(m_service->start(database,
                                 {QStringLiteral("--quota"),
                                  QStringLiteral("1"),
                                  QStringLiteral("--report-database"),
                                  QStringLiteral("postgresql://127.0.0.1:1/none")}));
        storeRows(10);
        QVERIFY(m_service->summary().startsWith(QStringLiteral("user 1: 10 rows")));
    }

    void theSettingsAreCheckedWithoutSecrets()
    {
        const auto checked =
            m_service->run(words("--check-config --port 1 "
                                 "--database postgresql://me:secret@localhost/name --log json"));
        QCOMPARE(checked.code, 0);
        QCOMPARE(checked.output,
                 QStringLiteral("database = postgresql://... (command line)\n"
                                "port = 1 (command line)\n"
                                "log = json (command line)\n"));
        const auto wrong =
            m_service->run(words("--check-config --port 1 --database postgresql://me:secret@h"));
        QCOMPARE(wrong.code, 1);
        QVERIFY(!wrong.complaint.isEmpty() && !wrong.complaint.contains(QLatin1String("secret")));
    }

    void settingsThatCannotBeServedDoNotPassTheCheck()
    {
        const QByteArray before = qgetenv("TMPDIR");
        const auto restore = qScopeGuard([&] {
            if (before.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", before);
        });
        qputenv("TMPDIR", "/there/is/none");
        for (const char* arguments : {"--check-config --port 0", "--port 0"}) {
            const auto checked = run(arguments);
            QCOMPARE(checked.code, 1);
            QVERIFY2(checked.complaint.contains(
                         QLatin1String("cannot keep long uploads in /there/is/none: ")),
                     qPrintable(checked.complaint));
        }
    }

private:
    [[nodiscard]] int port() const { return m_service->port(); }

    [[nodiscard]] support::ServiceProcess::Run run(const char* arguments) const
    {
        return m_service->run(QStringList{QStringLiteral("--database"), m_service->database()} +
                              words(arguments));
    }

    void refuses(const char* arguments, const char* reason) const
    {
        const auto refused = run(arguments);
        QCOMPARE(refused.code, 1);
        QCOMPARE(refused.output, QString());
        QVERIFY2(refused.complaint.contains(QLatin1String(reason)), qPrintable(refused.complaint));
    }

    [[nodiscard]] QByteArray newToken(const char* scope) const
    {
        return run(("--add-token someone@example.org " + QByteArray(scope)).constData())
            .output.trimmed()
            .toLatin1();
    }

    void storeRows(int count) const
    {
        const auto answer =
            requests::upload(port(), requests::newToken(port()), uploadBody(rows("app", 1, count)));
        QCOMPARE(statusOf(answer), 201);
    }

    std::unique_ptr<support::PostgresServer> m_postgres;
    std::unique_ptr<support::ServiceProcess> m_service;
};

QUILLSTEP_TEST(TestCommands)
#include "tst_commands.moc"
