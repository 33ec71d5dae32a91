// SPDX-FileCopyrightText: 2026 The Velomira Usage Monitor authors
// SPDX-License-Identifier: MIT
#include "service/command_line.h"

#include <algorithm>

namespace service {

namespace {

constexpr int kMostPort = 65535;
constexpr std::int64_t kMostMebibytes = 1'048'576;
constexpr qsizetype kLongestEmail = 254; // RFC 5321, section 4.5.3.1.3

bool hasControls(const QString& text)
{
    return std::ranges::any_of(text, [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool isEmail(const QString& text)
{
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    const bool spaced = std::ranges::any_of(text, [](QChar c) { return c.isSpace(); });
    return at > 0 && at + 1 < text.size() && text.size() <= kLongestEmail && !spaced &&
           !hasControls(text);
}

/// The arguments from the first to the last.
class Reader final
{
public:
    explicit Reader(const QStringList& arguments)
        : m_arguments(arguments)
    {
    }

    [[nodiscard]] Result<CommandLine> read()
    {
        while (m_problem.empty() && m_next < m_arguments.size())
            readOption(m_arguments.at(m_next++));
        if (m_problem.empty())
            check();
        if (!m_problem.empty())
            return Error{m_problem + "; see --help"};
        return m_line;
    }

private:
    using Action = CommandLine::Action;

    void readOption(const QString& argument)
    {
        // "--port=8787" as well as "--port 8787"
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        m_option = argument.left(equals).toStdString();
        m_attached = equals < 0 ? QString() : argument.mid(equals + 1);
        m_hasAttached = equals >= 0;
        if (m_option == "--help" || m_option == "-h")
            choose(Action::Help);
        else if (m_option == "--version" || m_option == "-v")
            choose(Action::Version);
        else if (m_option == "--summary")
            choose(Action::Summary);
        else if (m_option == "--trust-proxy")
            m_line.trustProxy = true;
        else if (m_option == "--public-url")
            readPublicUrl(value());
        else if (m_option == "--largest-upload")
            readLargestUpload(value());
        else if (m_option == "--database")
            m_line.database = value();
        else if (m_option == "--address")
            m_line.address = value().toStdString();
        else if (m_option == "--port")
            readPort(value());
        else if (m_option == "--add-user")
            readUser();
        else if (m_option == "--set-password")
            readEmail(Action::SetPassword);
        else if (m_option == "--revoke-tokens")
            readEmail(Action::RevokeTokens);
        else if (m_option == "--remove-user")
            readEmail(Action::RemoveUser);
        else
            m_problem = "unknown argument \"" + argument.toStdString() + '"';
        if (m_hasAttached && m_problem.empty())
            m_problem = m_option + " takes no value";
    }

    QString value()
    {
        if (m_hasAttached) {
            m_hasAttached = false;
            return m_attached;
        }
        if (m_next < m_arguments.size())
            return m_arguments.at(m_next++);
        m_problem = m_option + " lacks a value";
        return {};
    }

    void choose(Action action)
    {
        if (m_line.action != Action::Serve && m_line.action != action)
            m_problem = m_option + " cannot be combined with what stands before it";
        m_line.action = action;
    }

    void readPort(const QString& text)
    {
        bool valid = false;
        m_line.port = text.toInt(&valid);
        m_hasPort = true;
        if (m_problem.empty() && (!valid || m_line.port < 0 || m_line.port > kMostPort))
            m_problem = "\"" + text.toStdString() + "\" is not a port (0 to 65535)";
    }

    void readPublicUrl(const QString& text)
    {
        const bool isWeb =
            text.startsWith(QLatin1String("https://")) || text.startsWith(QLatin1String("http://"));
        const QString host = text.section(QStringLiteral("//"), 1).section(QLatin1Char('/'), 0, 0);
        const bool spaced = std::ranges::any_of(text, [](QChar c) { return c.isSpace(); });
        m_line.publicUrl = text.toStdString();
        if (m_problem.empty() && (!isWeb || host.isEmpty() || spaced || hasControls(text)))
            m_problem =
                "\"" + m_line.publicUrl + "\" is not an address such as https://usage.example.org";
    }

    void readLargestUpload(const QString& text)
    {
        bool valid = false;
        m_line.largestUpload = text.toLongLong(&valid);
        if (m_problem.empty() &&
            (!valid || m_line.largestUpload < 1 || m_line.largestUpload > kMostMebibytes))
            m_problem = "\"" + text.toStdString() + "\" is not a number of MiB (1 to 1048576)";
    }

    void readEmail(Action action)
    {
        choose(action);
        const QString email = value();
        if (m_problem.empty() && !isEmail(email))
            m_problem = "\"" + email.toStdString() + "\" is not an e-mail address";
        m_line.email = email.toStdString();
    }

    void readUser()
    {
        readEmail(Action::AddUser);
        if (!m_problem.empty())
            return;
        if (m_next == m_arguments.size()) {
            m_problem = "--add-user takes an e-mail address and a name";
            return;
        }
        const QString name = m_arguments.at(m_next++);
        if (name.trimmed().isEmpty() || hasControls(name))
            m_problem = "the name of the user is empty or has control characters";
        m_line.name = name.toStdString();
    }

    void check()
    {
        if (m_line.action == Action::Help || m_line.action == Action::Version)
            return;
        if (m_line.database.isEmpty())
            m_problem = "--database is missing";
        else if (m_line.action == Action::Serve && !m_hasPort)
            m_problem = "--port is missing";
    }

    const QStringList& m_arguments;
    qsizetype m_next = 0;
    CommandLine m_line;
    std::string m_option;
    QString m_attached;
    bool m_hasAttached = false;
    bool m_hasPort = false;
    std::string m_problem;
};

} // namespace

Result<CommandLine> CommandLine::parse(const QStringList& arguments)
{
    return Reader(arguments).read();
}

const char* CommandLine::help()
{
    return R"(Usage: velomira-service --port N --database DATABASE [--address IP] [--trust-proxy]
                        [--public-url URL] [--largest-upload MIB]
       velomira-service --database DATABASE --add-user EMAIL NAME
       velomira-service --database DATABASE --set-password EMAIL
       velomira-service --database DATABASE --revoke-tokens EMAIL
       velomira-service --database DATABASE --remove-user EMAIL
       velomira-service --database DATABASE --summary

Answers the sign-ins and uploads of Velomira Usage Monitor. It speaks plain HTTP: put a reverse
proxy with a certificate in front of it for clients on other machines.

  --port N                 port to listen on; 0 for any that is free
  --database DATABASE      an SQLite file, made if there is none, or postgresql://USER:PASSWORD@HOST/NAME
  --address IP             address to listen on (default 127.0.0.1)
  --trust-proxy            believe X-Forwarded-For; only behind a proxy that sets it
  --public-url URL         the address that users know, such as https://usage.example.org
  --largest-upload MIB     the longest upload to take (default 512); past 8 MiB it waits in a temporary file
  --add-user EMAIL NAME    add a user, whose password is asked for, or read from standard input, and end
  --set-password EMAIL     give a user a password in the same way, sign out all devices, and end
  --revoke-tokens EMAIL    sign a user out of all devices, and end
  --remove-user EMAIL      delete a user with everything uploaded, and end
  --summary                print what is stored in numbers, and end
  --help, --version

Ends on SIGTERM and SIGINT when the requests in hand are answered.
)";
}

} // namespace service
