/*
 * Parses the naming and clash options of the batch command and settles their defaults. The value
 * and flag parsers record choices in CliOptions one at a time, in whatever order they were typed.
 * CheckOutputOptions then has to run once after the last argument, because the conflicts and
 * defaults it handles depend on several options together.
 */
#include "cli/NamingOptions.h"

#include "cli/CliOptions.h"
#include "engine/OutputNaming.h"

namespace cli {

namespace {

// In the order of the window's suffix list.
const char* const kSuffixNames[] = {"none", "counter", "date", "year",   "month",
                                    "day",  "time",    "hour", "minute", "second"};

} // namespace

bool IfExistsFromText(const QString& text, IfExists* policy) {
    static const std::pair<const char*, IfExists> kNames[] = {{"ask", IfExists::Ask},
                                                              {"rename", IfExists::Rename},
                                                              {"overwrite", IfExists::Overwrite},
                                                              {"skip", IfExists::Skip},
                                                              {"cancel", IfExists::Cancel}};
    for (const auto& [name, value] : kNames) {
        if (text == QLatin1String(name)) {
            *policy = value;
            return true;
        }
    }
    return false;
}

bool TakesNamingValue(const QString& option) {
    return option == "--prefix" || option == "--name" || option == "--suffix" ||
           option == "--if-exists";
}

bool ParseNamingValue(const QString& option, const QString& value, CliOptions* o, QString* error) {
    if (option == "--prefix") {
        if (value != "original" && value != "text") {
            *error = "unknown prefix " + value + " (original or text)";
            return false;
        }
        // The index is stored only after the value is accepted, and prefixGiven records that it
        // was typed, so a later --name does not replace an explicit "original".
        o->preNameIdx = value == "text" ? engine::piText : engine::piOriginalName;
        o->prefixGiven = true;
    } else if (option == "--name") {
        o->name = value;
        o->nameGiven = true;
    } else if (option == "--suffix") {
        // Reset first so that an unknown name is caught even after an earlier valid --suffix. The
        // position in kSuffixNames is the stored value ("none" 0, "counter" 1), so the array order
        // must match the engine's suffix constants.
        o->sufNameIdx = -1;
        for (int i = 0; i < int(std::size(kSuffixNames)); ++i) {
            if (value == QLatin1String(kSuffixNames[i]))
                o->sufNameIdx = i;
        }
        if (o->sufNameIdx < 0) {
            *error = "unknown suffix " + value +
                     " (none, counter, date, year, month, day, time, hour, minute or second)";
            return false;
        }
    } else if (option == "--if-exists") {
        if (!IfExistsFromText(value, &o->ifExists)) {
            *error = "unknown answer " + value + " (ask, rename, overwrite, skip or cancel)";
            return false;
        }
    }
    // An option outside TakesNamingValue's list also ends here with nothing changed, so callers
    // should ask that function first.
    return true;
}

// False means the option is not one of these flags, not that it is an error; `o` is then
// unchanged.
bool ApplyNamingFlag(const QString& option, CliOptions* o) {
    if (option == "--same-folder")
        o->sameFolder = true;
    else if (option == "-r" || option == "--recursive")
        o->recursive = true;
    else if (option == "-q" || option == "--quiet")
        o->quiet = true;
    else
        return false;
    return true;
}

bool CheckOutputOptions(CliOptions* o, QString* error) {
    const bool oneDocument = !o->outputFile.isEmpty();
    // Equal sides mean that no destination was given, or that -o came with another one. -d
    // together with --same-folder gives false == true and passes, which is why the next test
    // exists.
    if (oneDocument == (!o->outputFolder.isEmpty() || o->sameFolder)) {
        *error = "give exactly one of -o FILE.pdf, -d FOLDER and --same-folder";
        return false;
    }
    if (!o->outputFolder.isEmpty() && o->sameFolder) {
        *error = "-d and --same-folder exclude each other";
        return false;
    }
    // The suffix is still -1 unless --suffix was typed, so even "--suffix none" is refused
    // together with -o. This works only before the defaults are filled in below.
    if (oneDocument && (o->prefixGiven || o->nameGiven || o->sufNameIdx >= 0)) {
        *error = "--prefix, --name and --suffix name one PDF per picture; -o names the document";
        return false;
    }
    // The text is checked even when --prefix original leaves it out of the names.
    if (o->nameGiven) {
        if (const QString problem = engine::NameTextProblem(o->name); !problem.isEmpty()) {
            *error = "--name " + o->name + ": " + problem;
            return false;
        }
    }
    // A typed name means the text prefix unless a prefix was chosen.
    if (o->nameGiven && !o->prefixGiven)
        o->preNameIdx = engine::piText;
    // The text is the same for every picture, so without a suffix all outputs in a folder would
    // share one name. An explicit "none" is therefore an error, while an untyped suffix becomes
    // the counter: "--name scan" alone gives scan_001, scan_002 and so on.
    if (o->preNameIdx == engine::piText) {
        if (o->sufNameIdx == engine::siNone) {
            *error = "with --prefix text every picture needs a suffix (counter, or a date or "
                     "time piece)";
            return false;
        }
        if (o->sufNameIdx < 0)
            o->sufNameIdx = engine::siCounter;
    } else if (o->sufNameIdx < 0) {
        // From here on the suffix is no longer -1, which the naming request in the batch run
        // relies on.
        o->sufNameIdx = engine::siNone;
    }
    if (o->pictures.isEmpty()) {
        *error = "no pictures given";
        return false;
    }
    return true;
}

QString NamingUsageText() {
    return "One PDF per picture is named from a prefix and a suffix, joined by \"_\":\n"
           "  --prefix original|text  the picture's own name (default) or the --name text\n"
           "  --name TEXT             the text prefix (implies --prefix text)\n"
           "  --suffix S              none (default), counter (001, 002, ...), date\n"
           "                          (yyyy.mm.dd), year, month, day, time (hh.mm.ss),\n"
           "                          hour, minute or second; with --prefix text the\n"
           "                          default is counter\n"
           "  --same-folder           write each PDF beside its picture (instead of -d)\n"
           "  --if-exists A           when a name is taken on disk or earlier in the batch:\n"
           "                          rename (default: name_001.pdf, ...), overwrite, skip,\n"
           "                          cancel, or ask (on the terminal, as the window does)\n"
           "  -r, --recursive         folders given as PICTURE are scanned with their\n"
           "                          sub-folders (files sorted by name)\n"
           "  -q, --quiet             no list of written files, no summary, no progress bar\n";
}

} // namespace cli
