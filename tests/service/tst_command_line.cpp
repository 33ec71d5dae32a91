// SPDX-FileCopyrightText: 2026 The Velomira Usage Monitor authors
// SPDX-License-Identifier: MIT
#include "service/command_line.h"
#include "service/database/database_address.h"
#include "tests/support/test_program.h"

#include <QTest>

using service::CommandLine;
using service::DatabaseAddress;
using service::parseDatabaseAddress;

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:

    void servingNeedsAPortAndADatabase()
    {
        const auto line = parse("--port 8787 --database /x/y.db");
        QVERIFY(line);
        QVERIFY(line.value().action == CommandLine::Action::Serve);
        QCOMPARE(line.value().port, 8787);
        QCOMPARE(line.value().database, QStringLiteral("/x/y.db"));
        QCOMPARE(line.value().address, std::string("127.0.0.1"));
        QVERIFY(!line.value().trustProxy);
    }

    void valuesMayBeAttached()
    {
        const auto line = parse("--trust-proxy --address=::1 --database=a=b --port=0");
        QVERIFY(line);
        QCOMPARE(line.value().port, 0);
        QCOMPARE(line.value().database, QStringLiteral("a=b"));
        QCOMPARE(line.value().address, std::string("::1"));
        QVERIFY(line.value().trustProxy);
    }

    void thePublicAddressAndTheLongestUploadAreSaid()
    {
        const auto plain = parse("--port 0 --database d");
        QVERIFY(plain);
        QCOMPARE(plain.value().largestUpload, 512);
        QVERIFY(plain.value().publicUrl.empty());
        const auto line = parse(
            "--port 0 --database d --public-url https://usage.example.org --largest-upload=2048");
        QVERIFY(line);
        QCOMPARE(line.value().largestUpload, 2048);
        QCOMPARE(line.value().publicUrl, std::string("https://usage.example.org"));
    }

    void aUserIsAddedWithAddressAndName()
    {
        const auto line = CommandLine::parse({QStringLiteral("--database"),
                                              QStringLiteral("d"),
                                              QStringLiteral("--add-user"),
                                              QStringLiteral("a@b"),
                                              QStringLiteral("--A Name--")});
        QVERIFY(line);
        QVERIFY(line.value().action == CommandLine::Action::AddUser);
        QCOMPARE(line.value().email, std::string("a@b"));
        QCOMPARE(line.value().name, std::string("--A Name--"));
    }

    void wrongArgumentsAreNamed_data()
    {
        QTest::addColumn<QByteArray>("arguments");
        QTest::addColumn<QByteArray>("named");
        QTest::newRow("none") << QByteArray() << QByteArray("--database is missing");
        QTest::newRow("no port") << QByteArray("--database d") << QByteArray("--port is missing");
        QTest::newRow("no value") << QByteArray("--port") << QByteArray("--port lacks a value");
        QTest::newRow("no address") << QByteArray("--port 0 --database d --public-url example.org")
                                    << QByteArray("\"example.org\" is not an address");
        QTest::newRow("an address without a host")
            << QByteArray("--port 0 --database d --public-url https:///x")
            << QByteArray("\"https:///x\" is not an address");
        QTest::newRow("no upload") << QByteArray("--port 0 --database d --largest-upload 0")
                                   << QByteArray("\"0\" is not a number of MiB");
        QTest::newRow("word") << QByteArray("--port x --database d") << QByteArray("\"x\"");
        QTest::newRow("too high") << QByteArray("--port 65536 --database d") << QByteArray("65536");
        QTest::newRow("negative") << QByteArray("--port=-1 --database d") << QByteArray("-1");
        QTest::newRow("unknown") << QByteArray("--nonsense") << QByteArray("--nonsense");
        QTest::newRow("stray") << QByteArray("--port 1 --database d e") << QByteArray("\"e\"");
        QTest::newRow("value of a flag") << QByteArray("--summary=1") << QByteArray("no value");
        QTest::newRow("not an address")
            << QByteArray("--database d --add-user a b") << QByteArray("\"a\" is not an e-mail");
        QTest::newRow("no name") << QByteArray("--database d --add-user a@b") << QByteArray("name");
        QTest::newRow("nobody") << QByteArray("--database d --remove-user")
                                << QByteArray("--remove-user lacks a value");
        QTest::newRow("no address of a password") << QByteArray("--database d --set-password ab")
                                                  << QByteArray("\"ab\" is not an e-mail");
        QTest::newRow("two things") << QByteArray("--database d --summary --revoke-tokens a@b")
                                    << QByteArray("cannot be combined");
    }

    void wrongArgumentsAreNamed()
    {
        QFETCH(QByteArray, arguments);
        QFETCH(QByteArray, named);
        const auto line = parse(arguments.constData());
        QVERIFY(!line);
        QVERIFY2(line.error().text.find(named.toStdString()) != std::string::npos,
                 line.error().text.c_str());
        QVERIFY(line.error().text.ends_with("; see --help"));
    }

    void everyOptionIsInTheHelp()
    {
        const QByteArray help = CommandLine::help();
        for (const char* option : {"--port",
                                   "--database",
                                   "--address",
                                   "--trust-proxy",
                                   "--add-user",
                                   "--set-password",
                                   "--revoke-tokens",
                                   "--remove-user",
                                   "--summary",
                                   "--help",
                                   "--version"})
            QVERIFY2(help.contains(option), option);
    }

    void aPathIsASqliteFile()
    {
        const auto address = parseDatabaseAddress(QStringLiteral("/tmp/a b%20?.db"));
        QVERIFY(address);
        QVERIFY(address.value().kind == DatabaseAddress::Kind::Sqlite);
        QCOMPARE(address.value().name, QStringLiteral("/tmp/a b%20?.db"));
    }

    void aPostgresAddressIsTakenApart()
    {
        const auto address = parseDatabaseAddress(QStringLiteral(
            "postgresql://us%40er:p%3Aa%2Fss@db.example.org:6543/na%20me?sslmode=require"));
        QVERIFY(address);
        const DatabaseAddress expected{.kind = DatabaseAddress::Kind::PostgreSql,
                                       .name = QStringLiteral("na me"),
                                       .host = QStringLiteral("db.example.org"),
                                       .port = 6543,
                                       .user = QStringLiteral("us@er"),
                                       .password = QStringLiteral("p:a/ss"),
                                       .options = QStringLiteral("sslmode=require")};
        QVERIFY(address.value() == expected);
    }

    void theSocketOfAPostgresServerIsAHost()
    {
        for (const char* text :
             {"postgresql://me@/db?host=/run/pg&port=5433", "postgresql:///db?user=x"}) {
            const auto address = parseDatabaseAddress(QString::fromLatin1(text));
            QCOMPARE(static_cast<bool>(address), QByteArray(text).contains("host"));
            if (!address)
                continue;
            QCOMPARE(address.value().host, QStringLiteral("/run/pg"));
            QCOMPARE(address.value().user, QStringLiteral("me"));
            QCOMPARE(address.value().port, 5433);
        }
    }

    void wrongDatabaseAddressesAreRefusedWithoutTheirPassword()
    {
        for (const char* text : {"",
                                 "mysql://user:secret@host/name",
                                 "postgresql://user:secret@host",
                                 "postgresql://user:secret@host/",
                                 "postgresql://user:secret@host:99999/name",
                                 "postgresql://user:secret@host/name?options=-c",
                                 "postgresql://user:secret@host/name?port=0",
                                 "postgresql://user:secret@host/name?sslmode=a;b=c"}) {
            const auto address = parseDatabaseAddress(QString::fromLatin1(text));
            QVERIFY2(!address, text);
            QVERIFY2(address.error().text.find("secret") == std::string::npos, text);
        }
    }

private:
    static service::Result<CommandLine> parse(const char* arguments)
    {
        return CommandLine::parse(
            QString::fromLatin1(arguments).split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
};

QUILLSTEP_TEST(TestCommandLine)
#include "tst_command_line.moc"
