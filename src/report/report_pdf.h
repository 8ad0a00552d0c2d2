#pragma once
// The report's pages: A4, drawn with the toolkit's own PDF writer, the text
// in a font with Chinese glyphs (embedded, so the file reads the same on a
// machine without it), the card, the date and the page number in every
// footer, and the curves as a picture with a time axis.

#include <QByteArray>
#include <QString>
#include <optional>

#include "report/report.h"

namespace qn {

// The family the report's text is set in: it has the Chinese glyphs, and
// each glyph maps back to one character, so the PDF's text can be searched
// and copied (in the larger CJK families one glyph serves an ideograph and
// its radical, and readers give back the radical). Another family with
// Chinese glyphs stands in where it is missing.
inline constexpr const char* kReportFontFamily = "WenQuanYi Micro Hei";
QString ReportFontFamily();

// The PDF's bytes; empty when the pages could not be drawn.
QByteArray RenderReportPdf(const CardReport& report);

// Writes the report whole or not at all (the whole-file writer): nothing
// when `path` now holds it, otherwise why not, in the operator's words.
std::optional<QString> WriteReportPdf(const CardReport& report, const QString& path);

}  // namespace qn
