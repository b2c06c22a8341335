/*
 * Shared reading steps for the ODF test readers, working on a QXmlStreamReader that the caller has
 * positioned. fileBytes and throwOnXmlError turn failures into std::runtime_error. elementText,
 * forEachRowCell and forEachInCell each consume the reader up to the end tag of the element it
 * stands on, so the caller carries on right after that element. forEachRowCell expects its
 * callback to read each cell to its end, typically with forEachInCell.
 */
#include "tests/support/OdfText.h"

#include <QFile>

#include <algorithm>
#include <stdexcept>

namespace cw::test::odf {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot open " + path.toStdString());
    return file.readAll();
}

void throwOnXmlError(const QXmlStreamReader& xml, const QString& path)
{
    if (xml.hasError())
        throw std::runtime_error("cannot parse " + path.toStdString() + ": " + xml.errorString().toStdString());
}

std::string elementText(QXmlStreamReader& xml)
{
    QString text;
    // Depth 1 is the element xml stands on, and 0 means its own end tag has been read. Counting
    // depth keeps nested elements from ending the walk early.
    int depth = 1;
    bool firstParagraph = true;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.namespaceUri() != kText) {
                // skipCurrentElement consumes the foreign element through its end tag, so that end
                // tag never reaches the depth count and the increment is undone here.
                xml.skipCurrentElement();
                --depth;
            } else if (xml.name() == QStringLiteral("p")) {
                // A newline goes before every paragraph except the first: paragraphs "a" and "b"
                // give "a\nb".
                if (!firstParagraph)
                    text += QLatin1Char('\n');
                firstParagraph = false;
            } else if (xml.name() == QStringLiteral("s")) {
                const int c = xml.attributes().value(kText, QStringLiteral("c")).toInt();
                // text:c is the number of spaces. A missing or non-positive count gives one space,
                // and c="3" gives three.
                text += QString(c > 0 ? c : 1, QLatin1Char(' '));
            } else if (xml.name() == QStringLiteral("tab")) {
                text += QLatin1Char('\t');
            } else if (xml.name() == QStringLiteral("line-break")) {
                text += QLatin1Char('\n');
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::Characters) {
            // The text of spans and other text elements also arrives here, so their formatting is
            // dropped and only the characters remain.
            text += xml.text();
        }
    }
    return text.toStdString();
}

void forEachRowCell(QXmlStreamReader& xml, const std::function<void(int column, int repeat, bool covered)>& cell)
{
    int column = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement && xml.name() == QStringLiteral("table-row"))
            return;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const bool covered = xml.name() == QStringLiteral("covered-table-cell");
        // Anything else in the row is skipped whole, so its contents are never taken for cells.
        if (!covered && xml.name() != QStringLiteral("table-cell")) {
            xml.skipCurrentElement();
            continue;
        }
        // A missing or zero repeat counts as 1. A cell repeated 3 times at column 0 puts the next
        // cell at column 3.
        const int repeat = std::max(1, xml.attributes().value(kTable, QStringLiteral("number-columns-repeated")).toInt());
        cell(column, repeat, covered);
        column += repeat;
    }
}

void forEachInCell(QXmlStreamReader& xml, const std::function<void()>& child)
{
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::EndElement
            && (xml.name() == QStringLiteral("table-cell") || xml.name() == QStringLiteral("covered-table-cell")))
            return;
        // If child leaves xml on its start tag, the next readNext steps into that element, so
        // child is also called for its descendants.
        if (token == QXmlStreamReader::StartElement)
            child();
    }
}

} // namespace cw::test::odf
