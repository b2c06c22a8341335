// A failure as the program reports it: a number (the runtime's error numbers where one exists)
// and a description shown to the user.
#pragma once

#include <QString>

#include <stdexcept>

namespace cw {

class Error : public std::runtime_error {
public:
    Error(int number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number), m_description(description)
    {
    }
    int number() const { return m_number; }
    const QString& description() const { return m_description; }

private:
    int m_number;
    QString m_description;
};

// Error numbers the program relies on: the runtime's numbers and their texts where one exists.
namespace ErrorNumber {
inline constexpr int InvalidArgument = 5;         // "Invalid procedure call or argument"
inline constexpr int Overflow = 6;                // "Overflow"
inline constexpr int OutOfMemory = 7;             // "Out of memory"
inline constexpr int SubscriptOutOfRange = 9;     // "Subscript out of range"
inline constexpr int DivisionByZero = 11;         // "Division by zero"
inline constexpr int TypeMismatch = 13;           // "Type mismatch"
inline constexpr int FileNotFound = 53;           // "File not found"
inline constexpr int PermissionDenied = 70;       // "Permission denied"
inline constexpr int PathFileAccess = 75;         // "Path/File access error"
inline constexpr int PathNotFound = 76;           // "Path not found"
inline constexpr int ObjectNotSet = 91;           // "Object variable or With block variable not set"
inline constexpr int InvalidPropertyValue = 380;  // "Invalid property value"
inline constexpr int CannotCreateObject = 429;    // "ActiveX component can't create object"
inline constexpr int Automation = 440;            // "Automation error": an automation server's own failure
inline constexpr int ServerUnavailable = 462;     // "The remote server machine does not exist or is
                                                  // unavailable": a call on an application that has quit
inline constexpr int InvalidPicture = 481;        // "Invalid picture"
inline constexpr int ApplicationDefined = 1004;   // "Application-defined or object-defined error": the
                                                  // workbook source's own failure, such as a workbook it
                                                  // cannot open
inline constexpr int FileNamesTooLong = 20476;    // the file dialog's name buffer is too small
inline constexpr int StoredWithNotes = 31999;     // not a failure: the file was stored, and the description
                                                  // says what it could not carry over (for example
                                                  // formulas kept as their values)
inline constexpr int IndexOutOfBounds = 35600;    // "Index out of bounds" (a list control's entry)
} // namespace ErrorNumber

// The description of any exception, for the Application Error box.
QString describe(const std::exception& e);

} // namespace cw
