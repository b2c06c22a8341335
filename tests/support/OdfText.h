// What the test readers of LibreOffice's documents share: the namespaces they look for and the
// text of an element as a user reads it.
#pragma once

#include <QString>
#include <QXmlStreamReader>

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

// The text inside the element xml stands on, read to its end: paragraphs joined with "\n",
// text:s spaces, text:tab, text:line-break and spans flattened; elements of other namespaces
// (notes, frames) left out.
std::string elementText(QXmlStreamReader& xml);

} // namespace cw::test::odf
