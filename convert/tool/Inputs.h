// What calderwick-convert is asked to convert: the files and folders of the command line and of
// --files-from lists, as absolute paths in order, folders walked as the window walks them.
#pragma once

#include "convert/tool/Options.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace cw::tool {

// One input to convert, with a hint printed when it fails ("" for none).
struct Input {
    QString path;
    QString hint;
};

// True for a name with one of the workbook extensions the program reads (any letter case).
bool isWorkbookName(const QString& name);

// The entries of a --files-from list: one path a line (a carriage return before the line feed is
// dropped) or NUL-separated; empty entries are skipped. Names are the file system's bytes.
QStringList splitFileList(const QByteArray& bytes, bool nulSeparated);

// Every input in order: the --files-from lists first, then the arguments. A folder with -r gives
// the workbooks below it; without -r it is taken as given (it fails to open, with a hint to use
// -r). Reading a list can fail: returns false with the reason in error.
bool collectInputs(const Options& options, std::vector<Input>& inputs, QString& error);

// The output file a run would give each input of paths, in order (the same numbered names for
// shared output names as the run): into outputFolder, or beside the input when it is "".
QStringList predictedOutputs(const QStringList& paths, const QString& outputFolder);

// True when output exists and was modified after input.
bool isUpToDate(const QString& input, const QString& output);

} // namespace cw::tool
