// The XML parts the .xlsx and .xlsb packages share: the theme, threaded comments with their
// persons, and the legacy drawings that place notes.
#pragma once

#include "convert/model/Workbook.h"
#include "convert/read/base/Salvage.h"
#include "convert/read/excel/Colors.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cw {
class OpcPackage;
struct Relationship;
}

namespace cw::excel {

// The colour scheme of a theme part (a:theme/a:themeElements/a:clrScheme); slots it does not
// give keep Office's defaults.
ThemeColors readTheme(OpcPackage& package, const std::string& part);

// The authors of threaded comments by person id.
std::unordered_map<std::string, std::string> readPersons(OpcPackage& package, const std::string& part);
// Threaded comments replace the text of the notes Excel writes beside them.
void readThreadedComments(OpcPackage& package, const std::string& part,
                          const std::unordered_map<std::string, std::string>& persons, Sheet& sheet);
// Ends a note's text as the model keeps it: Excel ends lines with CR LF in some notes, the
// model's lines end with LF alone. The runs lose their CRs too; runs left empty are dropped.
void finishNoteText(Comment& comment);
// Which notes are shown (from the legacy drawing that places them).
void readNoteVisibility(OpcPackage& package, const std::string& part, Sheet& sheet);

// A sheet as the workbook's list names it (.xlsx and .xlsb alike): its name, whether it is shown,
// and the relationship to its part.
struct SheetEntry {
    std::string name;
    SheetVisibility visibility = SheetVisibility::Visible;
    std::string relId;
};

// What a workbook part says of the whole workbook, .xlsx and .xlsb alike.
struct WorkbookSettings {
    std::vector<SheetEntry> sheets; // every sheet listed, of every kind
    bool date1904 = false;
    WorkbookProtection protection;
    uint32_t activeTab = 0;
};

// Gives book the workbook's date system and structure protection; a salted password hash, which
// the copy cannot keep, is noted.
void applyWorkbookSettings(const WorkbookSettings& settings, Workbook& book);

// The package part a relationship points at; empty when there is none or it points outside.
std::string internalPart(const Relationship* relationship);

// Runs read() on a part the workbook does without (theme, styles, shared strings, comments...):
// when salvaging, a part that cannot be read at all is left out with a note.
template <class Read>
void readOptionalPart(const std::string& part, Read&& read)
{
    salvage::tolerate(read, "the part " + part + " could not be read and was left out");
}

// Adds a sheet of the workbook's list to book, empty, when it is a worksheet: its relationship
// (the part holding it, when there is one) says which kind it is. Excel 4 macro sheets are
// worksheets to Excel (their cells hold macro formulas); chart and dialog sheets are not, and give
// false.
bool addListedSheet(const std::string& name, SheetVisibility visibility, const Relationship* relationship,
                    Workbook& book);

// The sheet shown first: the workbook's active tab counts sheets of every kind, and a sheet the
// copy does not carry (a dialog sheet) hands over to the next one. sheetIndex maps the workbook's
// list to the copy's sheets (-1 for the others); -1 when none follows.
inline int32_t activeWorksheet(uint32_t activeTab, const std::vector<int32_t>& sheetIndex)
{
    for (size_t i = activeTab; i < sheetIndex.size(); ++i) {
        if (sheetIndex[i] >= 0)
            return sheetIndex[i];
    }
    return -1;
}

} // namespace cw::excel
