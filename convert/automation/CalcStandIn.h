// Settings of the built-in spreadsheet sink that tests change.
#pragma once

namespace cw::CalcStandIn {

// The number of sheets ("Sheet1", "Sheet2", ...) a new spreadsheet document has; 1 by default.
void setNewDocumentSheetCount(int count);
int newDocumentSheetCount();

} // namespace cw::CalcStandIn
