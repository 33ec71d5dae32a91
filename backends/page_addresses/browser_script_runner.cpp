// SPDX-FileCopyrightText: 2026 The Velomira Usage Monitor authors
// SPDX-License-Identifier: MIT
#include "backends/page_addresses/browser_script_runner.h"

#include "backends/xdg/known_browsers.h"

#include <QLatin1StringView>

#include <algorithm>
#include <utility>

namespace platform::browsers {

namespace {

constexpr QStringView kChromeScript =
    u"tell application \"Google Chrome\" to return URL of active tab of front window";
constexpr QStringView kSafariScript =
    u"tell application \"Safari\" to return URL of front document";

std::optional<Family> askedBy(QStringView source)
{
    if (source == kChromeScript)
        return Family::Chromium;
    if (source == kSafariScript)
        return Family::Other;
    return std::nullopt;
}

/// Also of more than one scheme, as in "view-source:https:".
bool isOfSchemes(QChar c)
{
    return (c.unicode() < 0x80 && c.isLetterOrNumber()) || c == u'+' || c == u'-' || c == u'.' ||
           c == u':';
}

/// As browsers cut an address: a backslash ends the host, too.
bool endsHost(QChar c)
{
    return c == u'/' || c == u'\\' || c == u'?' || c == u'#';
}

/// `address` without the name and password before its host ("https://user:password@host/"), which
/// belong into no record. Every other character stays as it is, and so does text that has none.
QString withoutUserInformation(const QString& address)
{
    constexpr QLatin1StringView kBeforeHost("//");
    const qsizetype schemes = address.indexOf(kBeforeHost);
    if (schemes <= 0 || address[schemes - 1] != u':' ||
        !std::all_of(address.cbegin(), address.cbegin() + schemes, isOfSchemes))
        return address;
    const qsizetype begin = schemes + kBeforeHost.size();
    const auto* const end = std::find_if(address.cbegin() + begin, address.cend(), endsHost);
    const qsizetype at = QStringView(address.cbegin(), end).lastIndexOf(u'@');
    return at < begin ? address : address.first(begin) + address.sliced(at + 1);
}

} // namespace

BrowserScriptRunner::BrowserScriptRunner(FrontWindow front, std::vector<AddressSource*> sources)
    : m_front(std::move(front))
    , m_sources(std::move(sources))
{
}

Result<std::optional<QString>> BrowserScriptRunner::run(QStringView source)
{
    const auto family = askedBy(source);
    if (!family)
        return Error{QStringLiteral("the script is not understood")};
    const auto front = m_front(*family);
    if (!front || isWindowOfTorBrowser(front->windowTitle))
        return std::optional<QString>();
    for (AddressSource* candidate : m_sources) {
        if (const auto address = candidate->addressIn(*front))
            return std::optional(withoutUserInformation(*address));
    }
    return std::optional<QString>();
}

} // namespace platform::browsers
