// LibreOffice opens the drawing layer the writer wrote: small workbooks made here (one per shape
// family, pictures, groups, each kind of anchor) and corpus workbooks are written as .ods,
// re-saved by LibreOffice as flat .fods in one batch, and the objects it saw are compared with
// the model (kind, shape type, anchor cell, position and size within 1 mm) and, for the corpus,
// with LibreOffice's own reading of the workbook. A few corpus workbooks are also printed, ours
// and LibreOffice's own conversion, and their pages compared as images.
#include "convert/ods/OdsWriter.h"
#include "convert/read/WorkbookReader.h"
#include "tests/ods/LibreOfficeBatch.h"
#include "tests/ods/OdsTestSupport.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/PageImages.h"
#include "tests/support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace cw {
namespace {

using test::BookBuilder;

// One object as LibreOffice saved it.
struct SeenObject {
    std::string sheet, name, kind, shapeType; // kind: image, chart, custom-shape, line, g
    int row = -1, col = -1;                   // the cell holding it; -1 in table:shapes
    double x = 0, y = 0, width = 0, height = 0; // mm
    std::string endCell;
};

double toMm(const QStringView text)
{
    static const std::pair<const char*, double> kUnits[] = {{"in", 25.4}, {"cm", 10}, {"mm", 1}, {"pt", 25.4 / 72}};
    for (const auto& [unit, factor] : kUnits) {
        if (text.endsWith(QLatin1String(unit)))
            return text.left(text.size() - 2).toDouble() * factor;
    }
    return text.toDouble();
}

std::vector<SeenObject> readObjects(const QString& fods)
{
    std::vector<SeenObject> out;
    QFile file(fods);
    if (!file.open(QIODevice::ReadOnly))
        return out;
    QXmlStreamReader xml(&file);
    std::string sheet;
    int row = -1, col = -1, rowRepeat = 1, colRepeat = 1, groupDepth = 0;
    bool inCell = false;
    // An embedded chart holds a table of its own: the sheet's state waits while it is read.
    struct Outer {
        std::string sheet;
        int row, col, rowRepeat, colRepeat;
        bool inCell;
    };
    std::vector<Outer> outer;
    while (!xml.atEnd()) {
        xml.readNext();
        const QStringView n = xml.qualifiedName();
        const auto a = [&](const char* name) { return xml.attributes().value(QLatin1String(name)); };
        if (xml.isStartElement()) {
            if (n == u"table:table") {
                outer.push_back({sheet, row, col, rowRepeat, colRepeat, inCell});
                sheet = a("table:name").toString().toStdString();
                row = -1;
                rowRepeat = 1;
                inCell = false;
            } else if (n == u"table:table-row") {
                row += rowRepeat;
                rowRepeat = a("table:number-rows-repeated").isEmpty() ? 1 : a("table:number-rows-repeated").toInt();
                col = -1;
                colRepeat = 1;
            } else if (n == u"table:table-cell" || n == u"table:covered-table-cell") {
                col += colRepeat;
                colRepeat = a("table:number-columns-repeated").isEmpty() ? 1 : a("table:number-columns-repeated").toInt();
                inCell = true;
            } else if (groupDepth == 0 && (n == u"draw:frame" || n == u"draw:custom-shape" || n == u"draw:line" || n == u"draw:g")) {
                SeenObject o;
                o.sheet = sheet;
                o.name = a("draw:name").toString().toStdString();
                o.kind = n.mid(5).toString().toStdString();
                o.row = inCell ? row : -1;
                o.col = inCell ? col : -1;
                o.x = toMm(a("svg:x"));
                o.y = toMm(a("svg:y"));
                o.width = toMm(a("svg:width"));
                o.height = toMm(a("svg:height"));
                if (n == u"draw:line") {
                    o.x = std::min(toMm(a("svg:x1")), toMm(a("svg:x2")));
                    o.y = std::min(toMm(a("svg:y1")), toMm(a("svg:y2")));
                    o.width = std::abs(toMm(a("svg:x2")) - toMm(a("svg:x1")));
                    o.height = std::abs(toMm(a("svg:y2")) - toMm(a("svg:y1")));
                }
                o.endCell = a("table:end-cell-address").toString().toStdString();
                out.push_back(o);
                if (n == u"draw:g")
                    ++groupDepth;
            } else if (n == u"draw:g") {
                ++groupDepth;
            } else if (!out.empty() && groupDepth == 0 && n == u"draw:image" && out.back().kind == "frame") {
                out.back().kind = "image";
            } else if (!out.empty() && groupDepth == 0 && n == u"draw:object" && out.back().kind == "frame") {
                out.back().kind = "chart";
            } else if (!out.empty() && groupDepth == 0 && n == u"draw:enhanced-geometry") {
                out.back().shapeType = a("draw:type").toString().toStdString();
            }
        } else if (xml.isEndElement()) {
            if (n == u"table:table" && !outer.empty()) {
                const Outer o = outer.back();
                outer.pop_back();
                sheet = o.sheet;
                row = o.row;
                col = o.col;
                rowRepeat = o.rowRepeat;
                colRepeat = o.colRepeat;
                inCell = o.inCell;
            } else if (n == u"table:table-cell" || n == u"table:covered-table-cell")
                inCell = false;
            else if (n == u"draw:g")
                --groupDepth;
        }
    }
    return out;
}

const SeenObject* find(const std::vector<SeenObject>& objects, const std::string& sheet, const std::string& name)
{
    for (const SeenObject& o : objects) {
        if (o.sheet == sheet && o.name == name)
            return &o;
    }
    return nullptr;
}

// A 1 x 1 red PNG.
const unsigned char kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44,
                              0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90,
                              0x77, 0x53, 0xDE, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0xF8,
                              0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0x18, 0xDD, 0x8D, 0xB0, 0x00, 0x00, 0x00,
                              0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

DrawingAnchor twoCell(uint32_t r1, uint32_t c1, int64_t dx, int64_t dy, uint32_t r2, uint32_t c2)
{
    DrawingAnchor a;
    a.from = {r1, c1, dy, dx};
    a.to = {r2, c2, 0, 0};
    return a;
}

// One sheet with one object of each shape family, a picture per anchor kind and a group. The
// sheet's columns are 48 pt and rows 15 pt wide, so positions are easy to state.
OdsDocument shapesDocument()
{
    BookBuilder b;
    b.number(0, 0, 1);
    Workbook& book = *b.book;
    book.media.push_back({"png", std::vector<unsigned char>(std::begin(kPng), std::end(kPng))});
    auto& drawings = b.sheet().drawings;
    const char* presets[] = {"rect", "roundRect", "ellipse", "rightArrow", "flowChartDecision", "star5", "wedgeRectCallout",
                             "triangle"};
    uint32_t row = 1;
    for (const char* preset : presets) {
        DrawingObject o;
        o.kind = DrawingObject::Kind::Shape;
        o.name = std::string("Shape ") + preset;
        o.geometry = preset;
        o.fill = {ShapeFill::Kind::Solid, Color::fromRgb(0x4F81BD)};
        o.line.color = Color::fromRgb(0x000000);
        o.text.push_back({TextAlign::Center, {{"text", "", 12, true, false, false, Color::fromRgb(0xFFFFFF)}}});
        o.anchor = twoCell(row, 1, 12700 * 6, 12700 * 3, row + 3, 3);
        drawings.push_back(o);
        row += 4;
    }
    DrawingObject line;
    line.name = "Line";
    line.connector = true;
    line.geometry = "straightConnector1";
    line.line.color = Color::fromRgb(0xFF0000);
    line.anchor = twoCell(1, 5, 0, 0, 4, 7);
    drawings.push_back(line);

    DrawingObject picture;
    picture.kind = DrawingObject::Kind::Picture;
    picture.name = "Picture moving";
    picture.anchor = twoCell(2, 8, 12700 * 10, 0, 6, 10);
    picture.anchor.resizeWithCells = false;
    drawings.push_back(picture);
    picture.name = "Picture one cell";
    picture.anchor = DrawingAnchor{AnchorKind::OneCell, {8, 8, 0, 0}, {}, 0, 0, 914400, 457200};
    drawings.push_back(picture);
    picture.name = "Picture absolute";
    picture.anchor = DrawingAnchor{AnchorKind::Absolute, {}, {}, 914400 * 2, 914400, 914400, 914400};
    drawings.push_back(picture);

    DrawingObject group;
    group.kind = DrawingObject::Kind::Group;
    group.name = "Group";
    group.anchor = twoCell(20, 6, 0, 0, 26, 9);
    group.childSpace = {0, 0, 1000, 1000};
    for (int i = 0; i < 2; ++i) {
        DrawingObject member;
        member.name = "Member";
        member.geometry = "ellipse";
        member.fill = {ShapeFill::Kind::Solid, Color::fromRgb(0x00AA00)};
        member.frame = {i * 500, 0, 500, 1000};
        group.children.push_back(member);
    }
    drawings.push_back(group);
    return b.document("Shapes");
}

class DrawingLibreOffice : public test::LibreOfficeBatch<DrawingLibreOffice> {
protected:
    static void SetUpTestSuite()
    {
        s_dir = test::newTestFolder(); // CW_KEEP_TEST_FILES=1 keeps the files for a look
        if (!test::libreOfficeAvailable())
            return;
        QStringList ours;
        const QString made = s_dir->filePath(QStringLiteral("shapes.ods"));
        writeOds(shapesDocument(), made.toStdString());
        ours << made;
        QStringList originals, printed;
        for (const QString& input : renderInputs()) {
            if (!QFile::exists(input))
                continue;
            const QString out = s_dir->filePath(QFileInfo(input).completeBaseName() + QStringLiteral(".ours.ods"));
            writeOds(corpusDocument(input), out.toStdString());
            printed << out << input;
        }
        QStringList inputs;
        for (const QString& name : corpusNames())
            inputs << test::corpusFile(name);
        inputs << legacyInputs();
        for (const QString& input : inputs) {
            if (!QFile::exists(input))
                continue;
            const QString name = QFileInfo(input).fileName();
            const OdsDocument doc = corpusDocument(input);
            const Workbook* book = doc.sheets.front().book.get();
            const QString out = s_dir->filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".ods"));
            writeOds(doc, out.toStdString());
            for (const Sheet& sheet : book->sheets) {
                for (const DrawingObject& o : sheet.drawings) {
                    if (o.anchor.kind != AnchorKind::Absolute && o.anchor.moveWithCells)
                        s_cells[QFileInfo(name).completeBaseName().toStdString() + "/" + o.name] = {int(o.anchor.from.row), int(o.anchor.from.col)};
                }
            }
            ours << out;
            originals << input;
        }
        s_converted = test::libreOfficeConvert(ours, s_dir->filePath(QStringLiteral("ours")), QStringLiteral("fods"), 600)
                      && test::libreOfficeConvert(originals, s_dir->filePath(QStringLiteral("lo")), QStringLiteral("fods"), 600)
                      && (printed.isEmpty() || !test::pageRendererAvailable()
                          || test::libreOfficeConvert(printed, s_dir->filePath(QStringLiteral("pdf")), QStringLiteral("pdf"), 600));
    }

    static OdsDocument corpusDocument(const QString& input)
    {
        std::shared_ptr<Workbook> book = readWorkbook(input.toStdString());
        OdsDocument doc;
        for (uint32_t i = 0; i < book->sheets.size(); ++i)
            doc.sheets.push_back({book->sheets[i].name, book, i});
        doc.activeSheet = book->activeSheet >= 0 ? static_cast<uint32_t>(book->activeSheet) : 0;
        return doc;
    }

    // Small workbooks of one object each and corpus workbooks with several (legacy ones too: the
    // one made here with LibreOffice, one with pictures, one with shapes), printed from our file
    // and from LibreOffice's own reading of the workbook.
    static QStringList renderInputs()
    {
        QStringList inputs;
        for (const char* name : {"xlsxwriter__image01.xlsx", "xlsxwriter__textbox01.xlsx", "xlsxwriter__chart_pie01.xlsx",
                                 "xlsxwriter__chart_column01.xlsx", "oxsdk__Complex01.xlsx",
                                 "phpss__32readwriteComboChart1.xlsx", "poi__SimpleWithImages.xls", "gnumeric__objs.xls"})
            inputs << test::corpusFile(QString::fromLatin1(name));
        inputs << test::testDataFile(QStringLiteral("xlsdraw/drawing.xls"));
        return inputs;
    }

    // Workbooks of the corpus whose grid LibreOffice lays out as we do, so that their objects
    // must land at the same places.
    static QStringList corpusNames()
    {
        return {QStringLiteral("xlsxwriter__image01.xlsx"), QStringLiteral("xlsxwriter__textbox01.xlsx"),
                QStringLiteral("oxsdk__Complex01.xlsx"), QStringLiteral("xlsxwriter__image_anchor01.xlsx"),
                QStringLiteral("xlsxwriter__object_position01.xlsx")};
    }
    // Legacy workbooks: one made here with LibreOffice, and corpus workbooks with pictures and
    // shapes whose default column width LibreOffice reads as we do.
    static QStringList legacyInputs()
    {
        return {test::testDataFile(QStringLiteral("xlsdraw/drawing.xls")), test::corpusFile(QStringLiteral("poi__SimpleWithImages.xls")),
                test::corpusFile(QStringLiteral("poi__DrawingAndComments.xls")),
                test::corpusFile(QStringLiteral("gnumeric__objs.xls"))};
    }
    static std::vector<SeenObject> seen(const QString& folder, const QString& stem)
    {
        return readObjects(s_dir->filePath(folder + QStringLiteral("/") + stem + QStringLiteral(".fods")));
    }

    static std::map<std::string, std::pair<int, int>> s_cells; // workbook/object: the anchor cell the workbook gives
};

std::map<std::string, std::pair<int, int>> DrawingLibreOffice::s_cells;

constexpr double kMm = 1.0;
constexpr double kPt = 25.4 / 72;

TEST_F(DrawingLibreOffice, ShapesArriveWithTheirTypeCellPositionAndSize)
{
    const std::vector<SeenObject> objects = seen(QStringLiteral("ours"), QStringLiteral("shapes"));
    struct Expected {
        std::string name, kind, shapeType;
        int row, col;            // -1: in table:shapes
        double x, y, w, h;       // mm
        std::string endCell;
    };
    std::vector<Expected> expected;
    const char* types[] = {"rectangle", "round-rectangle", "ellipse", "right-arrow", "flowchart-decision", "star5",
                           "rectangular-callout", "isosceles-triangle"};
    const char* presets[] = {"rect", "roundRect", "ellipse", "rightArrow", "flowChartDecision", "star5", "wedgeRectCallout",
                             "triangle"};
    for (int i = 0; i < 8; ++i) {
        const int row = 1 + 4 * i;
        expected.push_back({std::string("Shape ") + presets[i], "custom-shape", types[i], row, 1, 6 * kPt, 3 * kPt,
                            (96 - 6) * kPt, (45 - 3) * kPt, "Shapes.D" + std::to_string(row + 4)});
    }
    // LibreOffice moves a line's far corner on a cell's edge into the cell before: no end cell to compare.
    expected.push_back({"Line", "line", "", 1, 5, 0, 0, 96 * kPt, 45 * kPt, ""});
    expected.push_back({"Picture moving", "image", "", 2, 8, 10 * kPt, 0, (96 - 10) * kPt, 60 * kPt, ""});
    expected.push_back({"Picture one cell", "image", "", 8, 8, 0, 0, 25.4, 12.7, ""});
    expected.push_back({"Picture absolute", "image", "", -1, -1, 50.8, 25.4, 25.4, 25.4, ""});
    expected.push_back({"Group", "g", "", 20, 6, 0, 0, 144 * kPt, 90 * kPt, "Shapes.J27"});
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const SeenObject* o = find(objects, "Shapes", e.name);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->kind, e.kind);
        if (!e.shapeType.empty()) {
            EXPECT_EQ(o->shapeType, e.shapeType);
        }
        EXPECT_EQ(o->row, e.row);
        EXPECT_EQ(o->col, e.col);
        if (e.kind != "g") { // a group's place is its members'
            EXPECT_NEAR(o->x, e.x, kMm);
            EXPECT_NEAR(o->y, e.y, kMm);
            EXPECT_NEAR(o->width, e.w, kMm);
            EXPECT_NEAR(o->height, e.h, kMm);
        }
        if (!e.endCell.empty()) {
            EXPECT_EQ(o->endCell.substr(o->endCell.find('.') + 1), e.endCell.substr(e.endCell.find('.') + 1));
        }
    }
}

TEST_F(DrawingLibreOffice, CorpusObjectsLandWhereLibreOfficePutsThem)
{
    CW_REQUIRE_CORPUS();
    int compared = 0;
    for (const QString& name : corpusNames()) {
        const QString stem = QFileInfo(name).completeBaseName();
        const std::vector<SeenObject> ours = seen(QStringLiteral("ours"), stem);
        const std::vector<SeenObject> theirs = seen(QStringLiteral("lo"), stem);
        for (const SeenObject& t : theirs) {
            if (t.kind == "g" || t.kind == "chart" || t.name.empty())
                continue; // diagrams drawn as groups; charts come with the chart writer
            SCOPED_TRACE(stem.toStdString() + ": " + t.name);
            const SeenObject* o = find(ours, t.sheet, t.name);
            if (t.sheet == "Sheet1" && stem == QStringLiteral("oxsdk__Complex01"))
                continue; // its first sheet's rows are fitted to fonts LibreOffice measures differently
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->kind, t.kind);
            // LibreOffice's own reading puts some pictures in another cell than the workbook
            // names: the cell is checked against the workbook, the size against LibreOffice.
            const auto cell = s_cells.find(stem.toStdString() + "/" + t.name);
            if (cell != s_cells.end()) {
                EXPECT_EQ(o->row, cell->second.first);
                EXPECT_EQ(o->col, cell->second.second);
            } else {
                EXPECT_EQ(o->row, -1);
                EXPECT_NEAR(o->x, t.x, kMm);
                EXPECT_NEAR(o->y, t.y, kMm);
            }
            EXPECT_NEAR(o->width, t.width, kMm);
            EXPECT_NEAR(o->height, t.height, kMm);
            ++compared;
        }
    }
    EXPECT_GE(compared, 5);
}

// LibreOffice finds the objects of legacy workbooks where its own reading of them puts them: the
// same kind in the same cell. The grid's column widths differ slightly between the two readings,
// so sizes are compared within a tenth.
TEST_F(DrawingLibreOffice, LegacyWorkbookObjectsLandInTheirCells)
{
    int compared = 0;
    for (const QString& input : legacyInputs()) {
        if (!QFile::exists(input))
            continue;
        const QString stem = QFileInfo(input).completeBaseName();
        const std::vector<SeenObject> ours = seen(QStringLiteral("ours"), stem);
        const std::vector<SeenObject> theirs = seen(QStringLiteral("lo"), stem);
        ASSERT_FALSE(theirs.empty()) << stem.toStdString();
        for (const SeenObject& t : theirs) {
            if (t.kind == "chart" || t.name.empty())
                continue; // the chart suite checks charts
            SCOPED_TRACE(stem.toStdString() + ": " + t.name);
            const SeenObject* o = find(ours, t.sheet, t.name);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(o->kind, t.kind);
            EXPECT_EQ(o->row, t.row);
            EXPECT_EQ(o->col, t.col);
            if (t.kind != "g") {
                EXPECT_NEAR(o->width, t.width, kMm + t.width / 10);
                EXPECT_NEAR(o->height, t.height, kMm + t.height / 10);
            }
            ++compared;
        }
    }
    EXPECT_GE(compared, 6);
}

// Our file and LibreOffice's own reading of the same workbook, printed by LibreOffice, page by
// page. Page breaks, fonts and the look of text boxes and charts differ a little between the
// two, so single pages may differ; a missing chart, picture or shape shows as a document with
// much less ink than LibreOffice's, and fails.
TEST_F(DrawingLibreOffice, PrintsLikeLibreOfficesOwnConversion)
{
    CW_REQUIRE_CORPUS();
    if (!test::pageRendererAvailable())
        GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
    int pagesCompared = 0;
    for (const QString& input : renderInputs()) {
        const QString stem = QFileInfo(input).completeBaseName();
        const QString ourPdf = s_dir->filePath(QStringLiteral("pdf/") + stem + QStringLiteral(".ours.pdf"));
        const QString theirPdf = s_dir->filePath(QStringLiteral("pdf/") + stem + QStringLiteral(".pdf"));
        if (!QFile::exists(theirPdf))
            continue;
        ASSERT_TRUE(QFile::exists(ourPdf)) << stem.toStdString() << ": LibreOffice did not print our file";
        const QStringList ours = test::renderPages(ourPdf, s_dir->filePath(stem + QStringLiteral("-ours")));
        const QStringList theirs = test::renderPages(theirPdf, s_dir->filePath(stem + QStringLiteral("-theirs")));
        std::printf("%-36s %lld pages, LibreOffice's own conversion %lld\n", qPrintable(stem),
                    static_cast<long long>(ours.size()), static_cast<long long>(theirs.size()));
        double ourInk = 0, theirInk = 0;
        for (qsizetype p = 0; p < std::max(ours.size(), theirs.size()); ++p) {
            const test::Image mine = p < ours.size() ? test::readPgm(ours[p]) : test::Image{};
            const test::Image other = p < theirs.size() ? test::readPgm(theirs[p]) : test::Image{};
            ourInk += static_cast<double>(test::inkPixels(mine));
            theirInk += static_cast<double>(test::inkPixels(other));
            if (mine.width == 0 || other.width == 0)
                continue;
            const test::PageComparison c = test::comparePages(mine, other);
            std::printf("%-36s page %lld: lines differing %.3f, ink ratio %.2f\n", qPrintable(stem),
                        static_cast<long long>(p + 1), c.lines, c.inkRatio);
            ++pagesCompared;
        }
        const double ratio = ourInk / std::max(1.0, theirInk);
        std::printf("%-36s ink of the whole document: %.2f of LibreOffice's\n", qPrintable(stem), ratio);
        EXPECT_GT(ratio, 0.5) << stem.toStdString() << ": much less drawn than LibreOffice's own conversion";
    }
    std::printf("%d pages compared\n", pagesCompared);
    EXPECT_GE(pagesCompared, 4);
}

} // namespace
} // namespace cw
