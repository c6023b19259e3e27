#pragma once
#include <QChar>
#include <QString>

namespace Volga {

class TVolgaDataset;

// A table as delimited text. Texts, and numbers whose text would hold the
// delimiter, are put in double quotes (inner quotes doubled) when they
// hold the delimiter, a double quote, CR or LF. Dates and times go through
// the masks when given, else as their day numbers; lines end in CR LF, in
// the ANSI code page, replacing the file.
void ExportTableToCsv(TVolgaDataset& table, const QString& fileName, QChar delimiter, const QString& dateFormat,
                      const QString& timeFormat, bool withHeader);
// Appends one record per line (quoted values may hold the delimiter and
// line breaks). With a header, value i goes to the field the header names
// (a name that is no field raises the engine's error); without, to field i.
void ImportTableFromCsv(TVolgaDataset& table, const QString& fileName, QChar delimiter, const QString& dateFormat,
                        const QString& timeFormat, bool withHeader);

}  // namespace Volga
