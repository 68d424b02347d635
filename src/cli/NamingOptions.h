#pragma once

// The options that name one PDF per picture as the window does, settle name
// clashes, and gather pictures from folders.

#include <QString>

namespace cli {

struct CliOptions;

enum class IfExists { Ask, Rename, Overwrite, Skip, Cancel };

// ask|rename|overwrite|skip|cancel; false for anything else.
bool IfExistsFromText(const QString& text, IfExists* policy);

// --prefix, --name, --suffix, --if-exists.
bool TakesNamingValue(const QString& option);
bool ParseNamingValue(const QString& option, const QString& value, CliOptions* o, QString* error);

// --same-folder, -r/--recursive, -q/--quiet; false when `option` is none of them.
bool ApplyNamingFlag(const QString& option, CliOptions* o);

// Checks the output options together and settles the defaults that depend
// on each other; false with a message on a usage error.
bool CheckOutputOptions(CliOptions* o, QString* error);

QString NamingUsageText();

} // namespace cli
