// SPDX-FileCopyrightText: 2026 The Velomira Usage Monitor authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace platform::browsers {

/// `address` without the name and password before its host ("https://user:password@host/"), which
/// belong into no record. Every other character stays as it is, and so does text that has none.
/// Any thread.
[[nodiscard]] QString withoutUserInformation(const QString& address);

} // namespace platform::browsers
