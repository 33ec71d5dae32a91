// SPDX-FileCopyrightText: 2026 The Velomira Usage Monitor authors
// SPDX-License-Identifier: MIT
// What has been acknowledged stays, whatever happens to the processes.
#include "service/database/database_address.h"
#include "service/database/database_session.h"
#include "tests/service/service_requests.h"
#include "tests/support/postgres_server.h"
#include "tests/support/required_programs.h"
#include "tests/support/service_process.h"
#include "tests/support/test_program.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <thread>
#include <tuple>
#include <vector>

using requests::rows;
using requests::statusOf;
using requests::uploadBody;
using support::RawHttpClient;

class TestDurability : public QObject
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
        m_database = m_service->folder() + QStringLiteral("/service.db");
        if (postgres) {
            REQUIRE_POSTGRES();
            if (!m_postgres) {
                m_postgres = std::make_unique<support::PostgresServer>();
                const auto started = m_postgres->start();
                QVERIFY2(started, started ? "" : qPrintable(started.error().text));
            }
            const auto made = m_postgres->newDatabase();
            QVERIFY(made);
            m_database = made.value();
        }
        m_service->setDatabase(m_database);
        QVERIFY(m_service->addUser(QString::fromUtf8(requests::kEmail),
                                   QStringLiteral("Someone"),
                                   QString::fromUtf8(requests::kPassword)));
        QVERIFY(m_service->start(m_database));
        m_token = requests::newToken(m_service->port());
        QVERIFY(!m_token.isEmpty());
    }

    void cleanup()
    {
        if (m_service->process().isRunning())
            QCOMPARE(m_service->stop(), std::optional(0));
        m_service.reset();
    }

    void whatWasAcknowledgedSurvivesAKill()
    {
        std::atomic<int> acknowledged = 0;
        {
            const int port = m_service->port();
            std::vector<std::jthread> clients;
            for (int i = 0; i < 8; ++i)
                clients.emplace_back([&, i](const std::stop_token& stop) {
                    for (int n = 0; !stop.stop_requested(); ++n) {
                        const QByteArray name = QByteArray::number(i) + '.' + QByteArray::number(n);
                        const auto answer =
                            requests::upload(port, m_token, uploadBody(rows(name, 1, 20)));
                        if (statusOf(answer) != 201)
                            return;
                        ++acknowledged;
                    }
                });
            QTRY_VERIFY_WITH_TIMEOUT(acknowledged > 40, 30000);
            m_service->kill();
        }
        QVERIFY(m_service->start(m_database));
        const QString stored = m_service->summary();
        const int count = stored.section(QLatin1Char(' '), 2, 2).toInt();
        QVERIFY2(count >= 20 * acknowledged, qPrintable(stored));
        // Those in hand may have been stored without an answer, but only as a whole.
        QCOMPARE(count % 20, 0);
        QVERIFY(count <= 20 * (acknowledged + 8));
        QCOMPARE(statusOf(requests::upload(m_service->port(), m_token, uploadBody({}))), 201);
    }

    void aRequestInHandIsFinishedWhenAskedToEnd()
    {
        const QByteArray body = uploadBody(rows("app", 1, 1000));
        RawHttpClient idle(m_service->port());
        QVERIFY(idle.send("GET / HTTP/1.1\r\n\r\n") && idle.answer());
        RawHttpClient client(m_service->port());
        QVERIFY(client.send("POST /api/activity-log HTTP/1.1\r\n" + requests::bearer(m_token) +
                            "\r\nExpect: 100-continue\r\nContent-Length: " +
                            QByteArray::number(body.size()) + "\r\n\r\n"));
        QCOMPARE(statusOf(client.answer()), 100); // so it is in hand
        std::jthread sender([&] {
            // The idle connection is closed, which shows that the end has begun.
            static_cast<void>(idle.waitForEnd());
            static_cast<void>(client.send(body));
        });
        QCOMPARE(m_service->stop(SIGINT), std::optional(0));
        sender.join();
        QCOMPARE(statusOf(client.answer()), 201);
        QCOMPARE(m_service->summary(),
                 QStringLiteral("user 1: 1000 rows, 1000 seconds, 1 devices, 1 tokens\n"));
    }

    void aClientThatDoesNotGoOnDoesNotHoldUpTheEnd()
    {
        RawHttpClient client(m_service->port());
        QVERIFY(client.send("POST /api/activity-log HTTP/1.1\r\n" + requests::bearer(m_token) +
                            "\r\nExpect: 100-continue\r\nContent-Length: 100\r\n\r\n"));
        QCOMPARE(statusOf(client.answer()), 100);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(m_service->stop(), std::optional(0));
        QVERIFY(timer.elapsed() < 20000);
    }

    void longUploadsLeaveRoomForOthers()
    {
        QFETCH_GLOBAL(bool, postgres);
        if (!postgres)
            return; // where a user's rows cannot be locked without those of others
        constexpr int kUploads = 40;
        constexpr int kInHand = 16;
        const QByteArray other = "other@example.org";
        QVERIFY(m_service->addUser(
            QString::fromUtf8(other), QStringLiteral("Other"), QStringLiteral("other password")));
        const auto signedIn = requests::signIn(m_service->port(), other, "other password");
        QVERIFY(signedIn);
        const QByteArray token =
            requests::json(*signedIn)[QStringLiteral("token")].toString().toUtf8();
        const auto address = service::parseDatabaseAddress(m_database);
        QVERIFY(address);
        const auto opened = service::DatabaseSession::open(address.value());
        QVERIFY(opened);
        service::DatabaseSession& session = *opened.value();
        QVERIFY(session.run(QStringLiteral("begin")));
        QVERIFY(session.run(QStringLiteral("select id from users where id = 1 for update")));
        std::atomic<int> stored = 0;
        std::atomic<int> refused = 0;
        {
            const QByteArray body = uploadBody(rows("app", 1, 3000));
            std::vector<std::jthread> clients;
            const auto goOn =
                qScopeGuard([&] { std::ignore = session.run(QStringLiteral("rollback")); });
            for (int i = 0; i < kUploads; ++i)
                clients.emplace_back([&] {
                    const int status = statusOf(requests::upload(m_service->port(), m_token, body));
                    stored += status == 201;
                    refused += status == 503;
                });
            QTRY_COMPARE(refused, kUploads - kInHand);
            QCOMPARE(
                statusOf(requests::upload(m_service->port(), token, uploadBody(rows("a", 1, 9)))),
                201);
            QCOMPARE(stored, 0);
            QVERIFY(session.run(QStringLiteral("rollback")));
        }
        QCOMPARE(stored, kInHand);
        QCOMPARE(refused, kUploads - kInHand);
    }

    void theEndDoesNotWaitForAJob()
    {
        QFETCH_GLOBAL(bool, postgres);
        if (!postgres)
            return; // where no statement of a job takes so long
        const auto address = service::parseDatabaseAddress(m_database);
        QVERIFY(address);
        const auto opened = service::DatabaseSession::open(address.value());
        QVERIFY(opened);
        service::DatabaseSession& session = *opened.value();
        for (const char* statement :
             {"create function hang() returns trigger language plpgsql as $$ begin perform "
              "pg_sleep(600); return null; end $$",
              "create trigger hang before delete on sessions for each statement execute function "
              "hang()"})
            QVERIFY(session.run(QString::fromLatin1(statement)));
        const auto isInHand = [&] {
            std::ignore = session.run(QStringLiteral(
                "update jobs set due = 0 where name = 'sessions' and taken_until = 0"));
            auto found = session.run(QStringLiteral("select count(*) from pg_stat_activity where "
                                                    "wait_event = 'PgSleep'"));
            return found && found.value().next() && found.value().value(0).toInt() == 1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(isInHand(), 30'000);
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(m_service->stop(), std::optional(0));
        QVERIFY(timer.elapsed() < 15'000);
    }

    void twoServicesShareADatabase()
    {
        support::ServiceProcess other;
        QVERIFY(other.start(m_database));
        QCOMPARE(statusOf(requests::upload(other.port(), m_token, uploadBody(rows("a", 1, 9)))),
                 201);
        std::vector<std::jthread> clients;
        std::atomic<int> stored = 0;
        for (int i = 0; i < 8; ++i)
            clients.emplace_back([&, i] {
                const int port = i % 2 == 0 ? other.port() : m_service->port();
                for (int n = 0; n < 10; ++n)
                    stored +=
                        statusOf(requests::upload(port, m_token, uploadBody(rows("a", 1, 100)))) ==
                        201;
            });
        clients.clear();
        QCOMPARE(stored, 80);
        QCOMPARE(m_service->summary(),
                 QStringLiteral("user 1: 100 rows, 100 seconds, 1 devices, 1 tokens\n"));
    }

    void aNewDatabaseMayBeMadeByManyAtOnce()
    {
        QString fresh = m_service->folder() + QStringLiteral("/fresh.db");
        QFETCH_GLOBAL(bool, postgres);
        if (postgres) {
            const auto made = m_postgres->newDatabase();
            QVERIFY(made);
            fresh = made.value();
        }
        std::vector<support::ChildProcess> makers(6);
        for (support::ChildProcess& maker : makers)
            QVERIFY(maker.start(m_service->process().process().program(),
                                {QStringLiteral("--database"), fresh, QStringLiteral("--summary")},
                                QProcessEnvironment::systemEnvironment()));
        for (support::ChildProcess& maker : makers) {
            QVERIFY(maker.process().waitForFinished());
            QCOMPARE(maker.process().exitCode(), 0);
        }
    }

    void aDatabaseThatCannotBeOpenedIsNamed()
    {
        for (const QString& database :
             {QStringLiteral("/nowhere/at/all.db"),
              m_service->folder(),
              QStringLiteral("postgresql://nobody:hidden@127.0.0.1:1/none")}) {
            const auto run = m_service->run({QStringLiteral("--port"),
                                             QStringLiteral("0"),
                                             QStringLiteral("--database"),
                                             database});
            QCOMPARE(run.code, std::optional(1));
            QVERIFY2(run.complaint.startsWith(QStringLiteral("velomira-service: cannot ")),
                     qPrintable(run.complaint));
            QVERIFY(!run.complaint.contains(QStringLiteral("hidden")));
        }
        const QString noise = m_service->folder() + QStringLiteral("/noise.db");
        QFile file(noise);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(9000, 'x')) == 9000);
        file.close();
        QCOMPARE(
            m_service->run({QStringLiteral("--summary"), QStringLiteral("--database"), noise}).code,
            std::optional(1));
    }

    void aPortThatIsTakenIsNamed()
    {
        const auto run = m_service->run({QStringLiteral("--port"),
                                         QString::number(m_service->port()),
                                         QStringLiteral("--database"),
                                         m_database});
        QCOMPARE(run.code, std::optional(1));
        QVERIFY(run.complaint.contains(QStringLiteral("cannot listen on 127.0.0.1 port")));
    }

private:
    std::unique_ptr<support::PostgresServer> m_postgres;
    std::unique_ptr<support::ServiceProcess> m_service;
    QString m_database;
    QByteArray m_token;
};

QUILLSTEP_TEST(TestDurability)
#include "tst_durability.moc"
