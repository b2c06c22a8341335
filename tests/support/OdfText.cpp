#include "tests/support/OdfText.h"

namespace cw::test::odf {

std::string elementText(QXmlStreamReader& xml)
{
    QString text;
    int depth = 1;
    bool firstParagraph = true;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.namespaceUri() != kText) {
                xml.skipCurrentElement();
                --depth;
            } else if (xml.name() == QStringLiteral("p")) {
                if (!firstParagraph)
                    text += QLatin1Char('\n');
                firstParagraph = false;
            } else if (xml.name() == QStringLiteral("s")) {
                const int c = xml.attributes().value(kText, QStringLiteral("c")).toInt();
                text += QString(c > 0 ? c : 1, QLatin1Char(' '));
            } else if (xml.name() == QStringLiteral("tab")) {
                text += QLatin1Char('\t');
            } else if (xml.name() == QStringLiteral("line-break")) {
                text += QLatin1Char('\n');
            }
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::Characters) {
            text += xml.text();
        }
    }
    return text.toStdString();
}

} // namespace cw::test::odf
