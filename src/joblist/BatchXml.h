#pragma once

#include "joblist/TreeViewRecord.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <span>
#include <utility>
#include <vector>

// The XML form of a batch list: a root element holding one empty "Row" element per job, whose
// seventeen attributes carry the record's file name, status, Converted flag, error text and every
// field of its media information. A job with a relative folder has an eighteenth, RelativeFolder;
// it may be missing when read.

// Attributes of a row beyond the seventeen, by name and value, in order: a reader that does not
// know them passes them by.
using TRowAttributes = QList<std::pair<QString, QString>>;

// The Row element of one record on one line, followed by CR LF; the extra attributes follow the
// seventeen.
QString JobToXMLRow(const TTreeViewRecord& record, const TRowAttributes& extra = {});

// The whole file text: "<Data>", each row followed by an empty line, "</Data>"; lines end with
// CR LF and there is no XML declaration. extra[i], when given, goes to the row of records[i].
QString JobsToBatchXML(std::span<const TTreeViewRecord* const> records,
                       std::span<const TRowAttributes> extra = {});

// What a batch list text holds beside its records: the root element's name and every attribute of
// each row read, by name.
struct TBatchXmlExtras {
    QString RootName;
    std::vector<QHash<QString, QString>> RowAttributes;
};

// Reads the jobs of a batch list text. The root's name is not checked; its children named "row"
// (any letter case) are the jobs, other children are skipped. False, with no records, when the
// text is not well-formed, has no root, or a row lacks an attribute or holds a number or boolean
// that does not convert; `problem` (when given) then says what was wrong and on which line.
// `extras`, when given, receives the root's name and the rows' attributes.
bool ParseBatchXML(const QString& text, std::vector<std::unique_ptr<TTreeViewRecord>>& records,
                   QString* problem = nullptr, TBatchXmlExtras* extras = nullptr);

// Values as batch lists write and read them. FPS is written with a point in the shortest form of
// up to 15 significant digits and read with a point or a comma; booleans are written as -1 and 0
// and read as any integer (0 is false) or the words true and false in any letter case.
QString FpsToBatchText(double fps);
bool FpsFromBatchText(const QString& text, double& fps);
QString BoolToBatchText(bool value);
bool BoolFromBatchText(const QString& text, bool& value);
