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

// Error numbers the program relies on.
namespace ErrorNumber {
inline constexpr int InvalidArgument = 5;      // "Invalid procedure call or argument"
inline constexpr int Overflow = 6;
inline constexpr int SubscriptOutOfRange = 9;
inline constexpr int DivisionByZero = 11;
inline constexpr int TypeMismatch = 13;
inline constexpr int FileNotFound = 53;
inline constexpr int PermissionDenied = 70;
inline constexpr int PathNotFound = 76;
inline constexpr int ObjectNotSet = 91;        // "Object variable or With block variable not set"
inline constexpr int InvalidPropertyValue = 380;
inline constexpr int InvalidPicture = 481;
inline constexpr int CannotCreateObject = 429; // "ActiveX component can't create object"
inline constexpr int Automation = 440;         // an automation server's own failure
inline constexpr int FileNamesTooLong = 20476; // the file dialog's name buffer is too small
inline constexpr int IndexOutOfBounds = 35600;
// Not a failure: the file was stored, and the description says what it could not carry over
// (for example formulas kept as their values).
inline constexpr int StoredWithNotes = 31999;
} // namespace ErrorNumber

// The description of any exception, for the Application Error box.
QString describe(const std::exception& e);

} // namespace cw
