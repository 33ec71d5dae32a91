// SPDX-FileCopyrightText: 2026 The Velomira Usage Monitor authors
// SPDX-License-Identifier: MIT
#include "service/command_line.h"
#include "service/database/database_address.h"
#include "tests/support/test_program.h"

#include <QTemporaryDir>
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
        QTest::newRow("not a listener")
            << QByteArray("--port 0 --database d --metrics 9187") << QByteArray("\"9187\" is not");
        QTest::newRow("a listener that may be anything")
            << QByteArray("--port 0 --database d --metrics ::1:9187")
            << QByteArray("\"::1:9187\" is not an address and a port");
        QTest::newRow("a name to listen at")
            << QByteArray("--port 0 --database d --address localhost")
            << QByteArray("\"localhost\" is not an IP address");
        QTest::newRow("a name for a listener")
            << QByteArray("--port 0 --database d --metrics localhost:9187")
            << QByteArray("\"localhost:9187\" is not an address and a port");
        QTest::newRow("the same listener")
            << QByteArray("--port 1 --database d --metrics 127.0.0.1:1")
            << QByteArray("--metrics and --port are the same port");
        QTest::newRow("listeners in each other's way")
            << QByteArray("--port 1 --database d --address 192.0.2.1 --metrics [::]:1")
            << QByteArray("--metrics and --port are the same port");
        QTest::newRow("no days") << QByteArray("--port 0 --database d --keep-runs 0")
                                 << QByteArray("\"0\" is not a number of days (1 to 36525)");
        QTest::newRow("no quota") << QByteArray("--port 0 --database d --quota x")
                                  << QByteArray("\"x\" is not a number of MiB");
        QTest::newRow("no format") << QByteArray("--port 0 --database d --log xml")
                                   << QByteArray("\"xml\" is neither text nor json");
        QTest::newRow("no scope") << QByteArray("--database d --add-token a@b --scope all")
                                  << QByteArray("\"all\" is not a scope");
        QTest::newRow("a detail of another command")
            << QByteArray("--database d --summary --dry-run")
            << QByteArray("--dry-run belongs to --prune");
        QTest::newRow("nothing to prune")
            << QByteArray("--database d --prune") << QByteArray("--prune needs --keep-runs");
        QTest::newRow("no file") << QByteArray("--config /there/is/none --database d --port 1")
                                 << QByteArray("cannot read /there/is/none");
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

    void settingsOfOperatorsAreRead()
    {
        const auto line = parse("--port 0 --database d --report-database e --metrics [::1]:9187 "
                                "--quota 100 --keep-runs 90 --keep-days 900 --log json");
        QVERIFY(line);
        QCOMPARE(line.value().reportDatabase, QStringLiteral("e"));
        const CommandLine::Listener listener{.address = "::1", .port = 9187};
        QVERIFY(line.value().metrics == listener);
        QCOMPARE(line.value().quota, std::optional<std::int64_t>(100));
        QCOMPARE(line.value().retention.keepRunsDays, std::optional(90));
        QCOMPARE(line.value().retention.keepDaysDays, std::optional(900));
        QVERIFY(line.value().log == service::LogFormat::Json);
    }

    void listenersMayShareAPortWhereTheyAreNotInEachOthersWay()
    {
        for (const char* apart : {"--port 1 --database d --metrics 127.0.0.2:1",
                                  "--port 1 --database d --metrics [::1]:1 --address 0.0.0.0",
                                  "--port 0 --database d --metrics 127.0.0.1:0",
                                  "--port 1 --database d --address fe80::1%lo"})
            QVERIFY2(parse(apart), apart);
    }

    void commandsHaveTheirDetails()
    {
        const auto token = parse("--database d --add-token a@b --scope manage");
        QVERIFY(token);
        QVERIFY(token.value().action == CommandLine::Action::AddToken);
        QVERIFY(token.value().scope == service::Scope::Manage);
        QVERIFY(parse("--database d --add-token a@b").value().scope == service::Scope::Read);
        const auto pruning = parse("--database d --keep-runs 1 --prune --dry-run");
        QVERIFY(pruning);
        QVERIFY(pruning.value().dryRun);
    }

    void argumentsGoBeforeTheEnvironmentAndThatBeforeTheFile()
    {
        const QString path = fileWith("# ours\n"
                                      "port = 1\n"
                                      "address = 192.0.2.1\n"
                                      "database = postgresql://me:secret@h/n?a=b\n"
                                      "trust-proxy = yes\n");
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("VELOMIRA_SERVICE_PORT"), QStringLiteral("2"));
        environment.insert(QStringLiteral("VELOMIRA_SERVICE_ADDRESS"), QStringLiteral("192.0.2.2"));
        environment.insert(QStringLiteral("VELOMIRA_SERVICE_LOG"), QString());
        environment.insert(QStringLiteral("VELOMIRA_SERVICE_CONFIG"), path);
        environment.insert(QStringLiteral("VELOMIRA_SERVICE_PORT_8787_TCP"), QStringLiteral("x"));
        const auto line =
            CommandLine::parse({QStringLiteral("--port"), QStringLiteral("3")}, environment);
        QVERIFY2(line, line ? "" : line.error().text.c_str());
        QCOMPARE(line.value().port, 3);
        QCOMPARE(line.value().address, std::string("192.0.2.2"));
        QCOMPARE(line.value().database, QStringLiteral("postgresql://me:secret@h/n?a=b"));
        QVERIFY(line.value().trustProxy);
        std::string given;
        for (const CommandLine::Setting& setting : line.value().given)
            given += setting.name + '=' + setting.value + '|' + setting.source + '\n';
        const std::string file = path.toStdString();
        QCOMPARE(given,
                 "database=postgresql://...|" + file +
                     ":4\n"
                     "address=192.0.2.2|VELOMIRA_SERVICE_ADDRESS\n"
                     "port=3|command line\n"
                     "trust-proxy=yes|" +
                     file + ":5\n");
    }

    void anEmptyArgumentSaysNothing()
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("VELOMIRA_SERVICE_DATABASE"), QStringLiteral("d"));
        environment.insert(QStringLiteral("VELOMIRA_SERVICE_CONFIG"), fileWith("port = 4\n"));
        const auto line = CommandLine::parse({QStringLiteral("--database"),
                                              QString(),
                                              QStringLiteral("--address"),
                                              QString(),
                                              QStringLiteral("--port="),
                                              QStringLiteral("--config"),
                                              QString()},
                                             environment);
        QVERIFY2(line, line ? "" : line.error().text.c_str());
        QCOMPARE(line.value().database, QStringLiteral("d"));
        QCOMPARE(line.value().address, std::string("127.0.0.1"));
        QCOMPARE(line.value().port, 4);
        const auto nothing = CommandLine::parse({QStringLiteral("--database"), QString()});
        QVERIFY(!nothing);
        QVERIFY(nothing.error().text.starts_with("--database is missing"));
    }

    void wrongLinesOfTheFileAreNamed_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("named");
        QTest::newRow("unknown") << QByteArray("\nprot = 1\n")
                                 << QByteArray(":2: unknown key \"prot\"");
        QTest::newRow("a command")
            << QByteArray("summary = yes\n") << QByteArray(":1: unknown key \"summary\"");
        QTest::newRow("the file") << QByteArray("config = x\n")
                                  << QByteArray(":1: unknown key \"config\"");
        QTest::newRow("twice") << QByteArray("port = 1\nport = 2\n")
                               << QByteArray(":2: \"port\" stands there twice");
        QTest::newRow("no value") << QByteArray("port = 1\nport\n") << QByteArray(":2: ");
        QTest::newRow("section") << QByteArray("[a]\n") << QByteArray(":1: there are no sections");
        QTest::newRow("wrong") << QByteArray("#\n\nport = x\n")
                               << QByteArray(":3: \"x\" is not a port");
        QTest::newRow("neither") << QByteArray("port = 1\ntrust-proxy = maybe\n")
                                 << QByteArray(":2: \"maybe\" is neither yes nor no");
    }

    void wrongLinesOfTheFileAreNamed()
    {
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, named);
        const QString path = fileWith(content);
        const auto line = CommandLine::parse(
            {QStringLiteral("--database"), QStringLiteral("d"), QStringLiteral("--config"), path});
        QVERIFY(!line);
        QVERIFY2(line.error().text.find(path.toStdString() + named.toStdString()) !=
                     std::string::npos,
                 line.error().text.c_str());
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
                                   "--config",
                                   "--check-config",
                                   "--metrics",
                                   "--prune",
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

    void addressesInTheWrongPlaceAreNamedWithoutTheirPassword()
    {
        const QString address = QStringLiteral("postgresql://me:secret@host/name?sslmode=require");
        const QStringList database = {QStringLiteral("--database"), QStringLiteral("d")};
        const QString file = fileWith(address.toUtf8() + '\n');
        const QString twice = m_folder.filePath(QStringLiteral("twice.conf"));
        {
            QFile lines(twice);
            QVERIFY(lines.open(QIODevice::WriteOnly));
            QVERIFY(lines.write((address.toUtf8() + '\n').repeated(2)) > 0);
        }
        const QStringList wrong[] = {{address},
                                     {QStringLiteral("--") + address},
                                     {QStringLiteral("--port"), address},
                                     {QStringLiteral("--metrics"), address},
                                     {QStringLiteral("--quota"), address},
                                     {QStringLiteral("--log"), address},
                                     {QStringLiteral("--trust-proxy"), address},
                                     {QStringLiteral("--config"), address},
                                     {QStringLiteral("--config"), file},
                                     {QStringLiteral("--config"), twice},
                                     {QStringLiteral("--public-url"), address},
                                     {QStringLiteral("--remove-user"), address},
                                     {QStringLiteral("--add-token"),
                                      QStringLiteral("a@b"),
                                      QStringLiteral("--scope"),
                                      address}};
        for (const QStringList& more : wrong) {
            const auto line = CommandLine::parse(database + more);
            QVERIFY2(!line, qPrintable(more.join(QLatin1Char(' '))));
            QVERIFY2(line.error().text.find("secret") == std::string::npos,
                     line.error().text.c_str());
            QVERIFY2(line.error().text.find("postgresql://...") != std::string::npos,
                     line.error().text.c_str());
        }
        // One without a user is shown, since that is what is wrong with it.
        const auto line = parse("--port 0 --database d --public-url https:///x");
        QVERIFY(!line && line.error().text.find("https:///x") != std::string::npos);
    }

private:
    QTemporaryDir m_folder;

    [[nodiscard]] QString fileWith(const QByteArray& content) const
    {
        QFile file(m_folder.filePath(QStringLiteral("service.conf")));
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            return {};
        return file.fileName();
    }

    static service::Result<CommandLine> parse(const char* arguments)
    {
        return CommandLine::parse(
            QString::fromLatin1(arguments).split(QLatin1Char(' '), Qt::SkipEmptyParts));
    }
};

QUILLSTEP_TEST(TestCommandLine)
#include "tst_command_line.moc"
