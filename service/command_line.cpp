// SPDX-FileCopyrightText: 2026 The Velomira Usage Monitor authors
// SPDX-License-Identifier: MIT
#include "service/command_line.h"

#include "service/settings_file.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <map>

namespace service {

namespace {

using Action = CommandLine::Action;

constexpr int kMostPort = 65535;
constexpr int kMostDays = 36'525;
constexpr std::int64_t kMostMebibytes = 1'048'576;
constexpr qsizetype kLongestEmail = 254; // RFC 5321, section 4.5.3.1.3

/// A setting may also stand in the environment and in the file.
constexpr struct
{
    const char* name;
    bool takesValue;
} kSettings[] = {
    {.name = "database", .takesValue = true},
    {.name = "report-database", .takesValue = true},
    {.name = "address", .takesValue = true},
    {.name = "port", .takesValue = true},
    {.name = "metrics", .takesValue = true},
    {.name = "trust-proxy", .takesValue = false},
    {.name = "public-url", .takesValue = true},
    {.name = "largest-upload", .takesValue = true},
    {.name = "quota", .takesValue = true},
    {.name = "keep-runs", .takesValue = true},
    {.name = "keep-days", .takesValue = true},
    {.name = "log", .takesValue = true},
};

constexpr struct
{
    const char* name;
    Action action;
    bool takesEmail;
} kCommands[] = {
    {.name = "check-config", .action = Action::CheckConfig, .takesEmail = false},
    {.name = "add-user", .action = Action::AddUser, .takesEmail = true},
    {.name = "set-password", .action = Action::SetPassword, .takesEmail = true},
    {.name = "revoke-tokens", .action = Action::RevokeTokens, .takesEmail = true},
    {.name = "remove-user", .action = Action::RemoveUser, .takesEmail = true},
    {.name = "list-users", .action = Action::ListUsers, .takesEmail = false},
    {.name = "list-devices", .action = Action::ListDevices, .takesEmail = true},
    {.name = "add-token", .action = Action::AddToken, .takesEmail = true},
    {.name = "export-user", .action = Action::ExportUser, .takesEmail = true},
    {.name = "prune", .action = Action::Prune, .takesEmail = false},
    {.name = "summary", .action = Action::Summary, .takesEmail = false},
};

/// Says more of one command.
constexpr struct
{
    const char* name;
    bool takesValue;
    Action action;
} kDetails[] = {
    {.name = "scope", .takesValue = true, .action = Action::AddToken},
    {.name = "dry-run", .takesValue = false, .action = Action::Prune},
};

bool hasControls(const QString& text)
{
    return std::ranges::any_of(text, [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool isEmail(const QString& text)
{
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    const bool spaced = std::ranges::any_of(text, [](QChar c) { return c.isSpace(); });
    return at > 0 && at + 1 < text.size() && text.size() <= kLongestEmail && !spaced &&
           !hasControls(text) && !text.contains(QLatin1String("://"));
}

/// The bytes of an IP address; none when it is not one.
std::vector<unsigned char> bytesOf(const std::string& address)
{
    std::array<unsigned char, sizeof(in6_addr)> bytes = {};
    if (::inet_pton(AF_INET, address.c_str(), bytes.data()) == 1)
        return {bytes.begin(), bytes.begin() + sizeof(in_addr)};
    // An address of the link has the name of its interface behind it.
    if (::inet_pton(AF_INET6, address.substr(0, address.find('%')).c_str(), bytes.data()) == 1)
        return {bytes.begin(), bytes.end()};
    return {};
}

/// Whether who listens at both, on the same port, is in the own way.
bool overlap(const std::string& one, const std::string& other)
{
    const std::vector<unsigned char> first = bytesOf(one);
    const std::vector<unsigned char> second = bytesOf(other);
    const auto isAny = [](const std::vector<unsigned char>& bytes) {
        return std::ranges::all_of(bytes, [](unsigned char byte) { return byte == 0; });
    };
    // Any address of IPv6 is any of IPv4, too.
    const auto holds = [&](const auto& more, const auto& less) {
        return isAny(more) && more.size() >= less.size();
    };
    return first == second || holds(first, second) || holds(second, first);
}

QString variableOf(const char* setting)
{
    return QStringLiteral("VELOMIRA_SERVICE_") +
           QString::fromLatin1(setting).toUpper().replace(QLatin1Char('-'), QLatin1Char('_'));
}

std::string quoted(const QString& text)
{
    return '"' + withoutPassword(text) + '"';
}

class Reader final
{
public:
    [[nodiscard]] Result<CommandLine> read(const QStringList& arguments,
                                           const QProcessEnvironment& environment)
    {
        readArguments(arguments);
        const bool informs = m_line.action == Action::Help || m_line.action == Action::Version;
        if (m_problem.empty() && !informs) {
            readFile(environment);
            readEnvironment(environment);
            readSettings();
            check();
        }
        if (!m_problem.empty())
            return Error{m_problem + "; see --help"};
        return m_line;
    }

private:
    struct Given
    {
        QString value;
        std::string source;
    };

    void fail(const std::string& problem)
    {
        if (m_problem.empty())
            m_problem = problem;
    }

    void readArguments(const QStringList& arguments)
    {
        addOptions();
        QStringList all = arguments;
        takeName(all);
        if (!m_parser.parse(QStringList(QString()) + all)) {
            fail(faultOfParser());
            return;
        }
        if (m_parser.isSet(QStringLiteral("help")))
            m_line.action = Action::Help;
        else if (m_parser.isSet(QStringLiteral("version")))
            m_line.action = Action::Version;
        else
            readCommand();
        if (!m_parser.positionalArguments().isEmpty())
            fail("unknown argument " + quoted(m_parser.positionalArguments().first()));
    }

    void addOptions()
    {
        const auto add = [this](const QStringList& names, bool takesValue) {
            m_parser.addOption(QCommandLineOption(
                names, QString(), takesValue ? QStringLiteral("value") : QString()));
            if (takesValue)
                m_withValue += QStringLiteral("--") + names.last();
        };
        add({QStringLiteral("h"), QStringLiteral("help")}, false);
        add({QStringLiteral("v"), QStringLiteral("version")}, false);
        add({QStringLiteral("config")}, true);
        for (const auto& setting : kSettings)
            add({QString::fromLatin1(setting.name)}, setting.takesValue);
        for (const auto& command : kCommands)
            add({QString::fromLatin1(command.name)}, command.takesEmail);
        for (const auto& detail : kDetails)
            add({QString::fromLatin1(detail.name)}, detail.takesValue);
    }

    /// Takes the second value of --add-user out, which may look like an option.
    void takeName(QStringList& arguments)
    {
        const QString option = QStringLiteral("--add-user");
        for (qsizetype i = 0; i < arguments.size(); ++i) {
            const bool isAttached = arguments.at(i).startsWith(option + QLatin1Char('='));
            const bool takesNext = m_withValue.contains(arguments.at(i));
            const qsizetype name = i + (isAttached ? 1 : 2);
            if ((isAttached || arguments.at(i) == option) && name < arguments.size()) {
                m_name = arguments.takeAt(name);
                return;
            }
            i += takesNext ? 1 : 0;
        }
    }

    /// In our own words; the parser's own are these two.
    [[nodiscard]] std::string faultOfParser() const
    {
        const QStringList unknown = m_parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return "unknown argument \"" + std::string(unknown.first().size() > 1 ? "--" : "-") +
                   withoutPassword(unknown.first()) + '"';
        const QString text = m_parser.errorText();
        const std::string option = text.section(QLatin1Char('\''), 1, 1).toStdString();
        return text.startsWith(QLatin1String("Missing"))
                   ? option + " lacks a value"
                   : (option.starts_with('-') ? "" : "--") + option + " takes no value";
    }

    void readCommand()
    {
        QString chosen;
        for (const auto& command : kCommands) {
            const QString name = QString::fromLatin1(command.name);
            if (!m_parser.isSet(name))
                continue;
            if (!chosen.isEmpty())
                fail("--" + chosen.toStdString() + " cannot be combined with --" + command.name);
            chosen = name;
            m_line.action = command.action;
            if (command.takesEmail)
                readEmail(m_parser.value(name));
        }
        for (const auto& detail : kDetails) {
            if (m_parser.isSet(QString::fromLatin1(detail.name)) && m_line.action != detail.action)
                fail(std::string("--") + detail.name + " belongs to --" + nameOf(detail.action));
        }
        m_line.dryRun = m_parser.isSet(QStringLiteral("dry-run"));
        if (m_parser.isSet(QStringLiteral("scope")))
            readScope(m_parser.value(QStringLiteral("scope")));
        if (m_line.action == Action::AddUser)
            readName();
    }

    static std::string nameOf(Action action)
    {
        const auto* const found = std::ranges::find_if(
            kCommands, [&](const auto& command) { return command.action == action; });
        return found->name;
    }

    void readEmail(const QString& email)
    {
        if (!isEmail(email))
            fail(quoted(email) + " is not an e-mail address");
        m_line.email = email.toStdString();
    }

    void readName()
    {
        if (!m_name)
            fail("--add-user takes an e-mail address and a name");
        else if (m_name->trimmed().isEmpty() || hasControls(*m_name))
            fail("the name of the user is empty or has control characters");
        m_line.name = m_name.value_or(QString()).toStdString();
    }

    void readScope(const QString& text)
    {
        if (text == QLatin1String("read"))
            m_line.scope = Scope::Read;
        else if (text == QLatin1String("upload"))
            m_line.scope = Scope::Upload;
        else if (text == QLatin1String("manage"))
            m_line.scope = Scope::Manage;
        else
            fail(quoted(text) + " is not a scope (read, upload, manage)");
    }

    void readFile(const QProcessEnvironment& environment)
    {
        QString path = m_parser.value(QStringLiteral("config"));
        if (path.isEmpty())
            path = environment.value(variableOf("config"));
        if (path.isEmpty())
            return;
        const auto read = readSettingsFile(path);
        if (!read) {
            fail(read.error().text);
            return;
        }
        for (const auto& [key, setting] : read.value()) {
            const bool known = std::ranges::any_of(
                kSettings, [&](const auto& row) { return key == QLatin1String(row.name); });
            const std::string place = withoutPassword(path) + ':' + std::to_string(setting.line);
            if (!known)
                fail(place + ": unknown key " + quoted(key));
            m_given[key] = {.value = setting.value, .source = place};
        }
    }

    /// Other variables with our prefix are no mistake: some who run containers make ones of a
    /// service's name.
    void readEnvironment(const QProcessEnvironment& environment)
    {
        for (const auto& setting : kSettings) {
            const QString variable = variableOf(setting.name);
            if (!environment.value(variable).isEmpty())
                m_given[QString::fromLatin1(setting.name)] = {.value = environment.value(variable),
                                                              .source = variable.toStdString()};
        }
    }

    void readSettings()
    {
        for (const auto& setting : kSettings) {
            const QString name = QString::fromLatin1(setting.name);
            // An empty value says nothing: units and containers pass variables on that are not set.
            const bool isSaid =
                m_parser.isSet(name) && !(setting.takesValue && m_parser.value(name).isEmpty());
            if (isSaid)
                m_given[name] = {.value = setting.takesValue ? m_parser.value(name)
                                                             : QStringLiteral("yes"),
                                 .source = {}};
            const auto found = m_given.find(name);
            if (found == m_given.end())
                continue;
            const auto& [value, source] = found->second;
            if (const std::string problem = readSetting(name, value); !problem.empty())
                fail((source.empty() ? std::string() : source + ": ").append(problem));
            m_line.given.push_back({.name = setting.name,
                                    .value = withoutPassword(value),
                                    .source = source.empty() ? "command line" : source});
        }
    }

    /// What is wrong with it; empty when nothing is.
    std::string readSetting(const QString& name, const QString& value)
    {
        if (name == QLatin1String("database"))
            m_line.database = value;
        else if (name == QLatin1String("report-database"))
            m_line.reportDatabase = value;
        else if (name == QLatin1String("address"))
            return readAddress(value);
        else if (name == QLatin1String("port"))
            return readPort(value);
        else if (name == QLatin1String("metrics"))
            return readMetrics(value);
        else if (name == QLatin1String("trust-proxy"))
            return readFlag(value, m_line.trustProxy);
        else if (name == QLatin1String("public-url"))
            return readPublicUrl(value);
        else if (name == QLatin1String("largest-upload"))
            return readNumber(value, kMostMebibytes, "MiB", m_line.largestUpload);
        else if (name == QLatin1String("quota"))
            return readNumber(value, kMostMebibytes, "MiB", m_line.quota.emplace());
        else if (name == QLatin1String("keep-runs"))
            return readDays(value, m_line.retention.keepRunsDays);
        else if (name == QLatin1String("keep-days"))
            return readDays(value, m_line.retention.keepDaysDays);
        else
            return readLog(value);
        return {};
    }

    std::string readAddress(const QString& text)
    {
        m_line.address = text.toStdString();
        return bytesOf(m_line.address).empty() ? quoted(text) + " is not an IP address"
                                               : std::string();
    }

    std::string readPort(const QString& text)
    {
        bool valid = false;
        m_line.port = text.toInt(&valid);
        m_hasPort = true;
        return valid && m_line.port >= 0 && m_line.port <= kMostPort
                   ? std::string()
                   : quoted(text) + " is not a port (0 to 65535)";
    }

    /// "127.0.0.1:9187" or "[::1]:9187"
    std::string readMetrics(const QString& text)
    {
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        QString address = text.left(colon);
        if (address.startsWith(QLatin1Char('[')) && address.endsWith(QLatin1Char(']')))
            address = address.mid(1, address.size() - 2);
        else if (address.contains(QLatin1Char(':')))
            address.clear();
        bool valid = false;
        const int port = text.mid(colon + 1).toInt(&valid);
        m_line.metrics = {.address = address.toStdString(), .port = port};
        return colon > 0 && !bytesOf(m_line.metrics->address).empty() && valid && port >= 0 &&
                       port <= kMostPort
                   ? std::string()
                   : quoted(text) + " is not an address and a port such as 127.0.0.1:9187";
    }

    static std::string readFlag(const QString& text, bool& flag)
    {
        static const QStringList on = {QStringLiteral("yes"),
                                       QStringLiteral("true"),
                                       QStringLiteral("on"),
                                       QStringLiteral("1")};
        static const QStringList off = {QStringLiteral("no"),
                                        QStringLiteral("false"),
                                        QStringLiteral("off"),
                                        QStringLiteral("0")};
        flag = on.contains(text);
        return flag || off.contains(text) ? std::string() : quoted(text) + " is neither yes nor no";
    }

    std::string readPublicUrl(const QString& text)
    {
        const bool isWeb =
            text.startsWith(QLatin1String("https://")) || text.startsWith(QLatin1String("http://"));
        const QString host = text.section(QStringLiteral("//"), 1).section(QLatin1Char('/'), 0, 0);
        const bool spaced = std::ranges::any_of(text, [](QChar c) { return c.isSpace(); });
        m_line.publicUrl = text.toStdString();
        return isWeb && !host.isEmpty() && !spaced && !hasControls(text)
                   ? std::string()
                   : quoted(text) + " is not an address such as https://usage.example.org";
    }

    static std::string
    readNumber(const QString& text, std::int64_t most, const char* unit, std::int64_t& number)
    {
        bool valid = false;
        number = text.toLongLong(&valid);
        return valid && number >= 1 && number <= most
                   ? std::string()
                   : quoted(text) + " is not a number of " + unit + " (1 to " +
                         std::to_string(most) + ')';
    }

    static std::string readDays(const QString& text, std::optional<int>& days)
    {
        std::int64_t number = 0;
        std::string problem = readNumber(text, kMostDays, "days", number);
        if (problem.empty())
            days = static_cast<int>(number);
        return problem;
    }

    std::string readLog(const QString& text)
    {
        m_line.log = text == QLatin1String("json") ? LogFormat::Json : LogFormat::Text;
        return text == QLatin1String("json") || text == QLatin1String("text")
                   ? std::string()
                   : quoted(text) + " is neither text nor json";
    }

    void check()
    {
        const bool serves = m_line.action == Action::Serve || m_line.action == Action::CheckConfig;
        const Retention& kept = m_line.retention;
        if (m_line.database.isEmpty())
            fail("--database is missing");
        if (serves && !m_hasPort)
            fail("--port is missing");
        if (serves && m_line.metrics && m_line.port != 0 && m_line.metrics->port == m_line.port &&
            overlap(m_line.metrics->address, m_line.address))
            fail("--metrics and --port are the same port");
        if (m_line.action == Action::Prune && !kept.keepRunsDays && !kept.keepDaysDays)
            fail("--prune needs --keep-runs or --keep-days");
    }

    QCommandLineParser m_parser;
    QStringList m_withValue;
    std::optional<QString> m_name;
    std::map<QString, Given> m_given;
    CommandLine m_line;
    bool m_hasPort = false;
    std::string m_problem;
};

} // namespace

Result<CommandLine> CommandLine::parse(const QStringList& arguments,
                                       const QProcessEnvironment& environment)
{
    return Reader().read(arguments, environment);
}

const char* CommandLine::help()
{
    return R"(Usage: velomira-service --port N --database DATABASE [SETTING...]
       velomira-service --database DATABASE COMMAND

Answers the sign-ins and uploads of Velomira Usage Monitor. It speaks plain HTTP: put a reverse
proxy with a certificate in front of it for clients on other machines.

Settings; each may also be a variable such as VELOMIRA_SERVICE_PUBLIC_URL, or a line such as
"public-url = https://usage.example.org" of the file. What stands further up here counts:
arguments, variables, file.
  --config FILE            the file; it names only settings
  --port N                 port to listen on; 0 for any that is free
  --database DATABASE      an SQLite file, made if there is none, or postgresql://USER:PASSWORD@HOST/NAME
  --report-database DB     another one to read reports and figures from, such as a replica
  --address IP             address to listen on (default 127.0.0.1)
  --metrics IP:PORT        listen there, too, and give figures to Prometheus
  --trust-proxy            believe X-Forwarded-For; only behind a proxy that sets it
  --public-url URL         the address that users know, such as https://usage.example.org
  --largest-upload MIB     the longest upload to take (default 512); past 8 MiB it waits in a temporary file
  --quota MIB              of each user's rows so much is stored; further uploads are answered with 507
  --keep-runs DAYS         delete rows that are older; the sums of their days stay
  --keep-days DAYS         delete days that are older, with their rows
  --log FORMAT             text (default) or json

Commands; each does its work and ends.
  --check-config           say what is set and where, and whether it could serve so; opens no database
  --list-users             all of them: number, e-mail address, name
  --add-user EMAIL NAME    add a user, whose password is asked for, or read from standard input
  --set-password EMAIL     give a user a password in the same way, and sign out all devices
  --revoke-tokens EMAIL    sign a user out of all devices
  --remove-user EMAIL      delete a user with everything uploaded
  --add-token EMAIL [--scope read|upload|manage]
                           print a new token (default: read); it is shown this once
  --list-devices EMAIL     devices of a user, and when they were last seen
  --export-user EMAIL      write all rows of a user to standard output, as NDJSON
  --prune [--dry-run]      delete now what --keep-runs and --keep-days say, or only count it
  --summary                what is stored, in numbers
  --help, --version

Ends on SIGTERM and SIGINT when the requests in hand are answered.
)";
}

} // namespace service
