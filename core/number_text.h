#pragma once

#include <QLocale>
#include <QString>

// Conversions between the texts of the boxes and numbers. `label` names the box in the error message. Each throws
// CommandError for a text that is not a finite number (the empty text included).

double textToDouble(const QString& label, const QString& text, const QLocale& locale = QLocale());

// Rounds half to even; a value outside the signed 32-bit range fails.
qint32 textToInt32(const QString& label, const QString& text, const QLocale& locale = QLocale());

// Up to 15 significant digits, no decimal point for a whole number, no group separators (the text becomes part of
// a file name).
QString doubleToText(double value, const QLocale& locale = QLocale());
