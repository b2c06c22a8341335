// What the test readers of LibreOffice's documents share: reading the file, the namespaces they
// look for, the text of an element as a user reads it, and the walk through the cells of a row.
#pragma once

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

#include <functional>
#include <string>

namespace cw::test::odf {

inline const QString kTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
inline const QString kStyle = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
inline const QString kFo = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
inline const QString kNumber = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
inline const QString kOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
inline const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
inline const QString kXlink = QStringLiteral("http://www.w3.org/1999/xlink");
inline const QString kTableOoo = QStringLiteral("http://openoffice.org/2009/table");

// The bytes of a file. Throws std::runtime_error when it cannot be read.
QByteArray fileBytes(const QString& path);

// Throws std::runtime_error naming the file when xml stopped on an error.
void throwOnXmlError(const QXmlStreamReader& xml, const QString& path);

// The text inside the element xml stands on, read to its end: paragraphs joined with "\n",
// text:s spaces, text:tab, text:line-break and spans flattened; elements of other namespaces
// (notes, frames) left out.
std::string elementText(QXmlStreamReader& xml);

// Reads the table:table-row element xml stands on to its end tag. On each table:table-cell and
// table:covered-table-cell, calls cell(column, repeat, covered) with xml on the cell's start tag
// (column counts number-columns-repeated, repeat is at least 1); cell reads the cell to its end
// with forEachInCell. Other children of the row are skipped.
void forEachRowCell(QXmlStreamReader& xml, const std::function<void(int column, int repeat, bool covered)>& cell);

// Steps through what the cell xml stands on holds, up to the cell's end tag, calling child on each
// start tag; child may read its element to the end or leave xml there to step into it.
void forEachInCell(QXmlStreamReader& xml, const std::function<void()>& child);

} // namespace cw::test::odf
