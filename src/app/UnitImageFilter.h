#pragma once

// The open-pictures dialog's file types: the filter file's entries as one
// "description|patterns|" text, and that text in the form Qt's dialog takes.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Every qualifying child of the document element, in order, as
// description + "|" + patterns + "|". A child qualifies when it has a "Name"
// attribute and its first child node is an element named exactly
// "Extension" with a "Value" attribute. Empty when the XML is not
// well-formed.
std::optional<QString> BuildImageFilter(const QByteArray& xml);

// "desc|patterns|desc|patterns|" as Qt name filters, "desc (p1 p2)": a
// description that already ends in a parenthesised list has it replaced, and
// ";" between patterns becomes a blank. A trailing description without
// patterns is dropped.
QStringList ToQtNameFilters(const QString& filter);

// The dialog's own filter, used while no filter file has been read.
QString BuiltInImageFilter();
