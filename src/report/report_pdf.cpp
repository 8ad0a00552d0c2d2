/*
 * Turns a CardReport into an A4 PDF. The text is built as one HTML string, laid out by a
 * QTextDocument and painted page by page; the curves are then painted as lines below the text of
 * the last page. Html and Render must test for curves in the same way, because the heading that
 * opens that page comes from one and the picture from the other. Both public functions go through
 * Render, one into memory and the other into a file by way of SaveWhole.
 */
#include "report/report_pdf.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

#include "files/save_whole.h"

namespace qn {

namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(ReportPdf)
};

// Device pixels per inch. Lengths written as kDpi * x below are x inches.
constexpr int kDpi = 300;

// Report text has to pass through here before it enters the HTML. A unit such as "V<120" would
// otherwise open a tag and swallow what follows.
QString E(const QString& s) {
    return s.toHtmlEscaped();
}

QString Time(const QDateTime& t) {
    return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("—");
}

// Takes milliseconds and shows seconds with one decimal: 1500 gives 1.5. No age means that the
// value never arrived in this run.
QString Age(const std::optional<qint64>& ms) {
    if (!ms) return Text::tr("本次未收到");
    return Text::tr("%1 秒").arg(QString::number(*ms / 1000.0, 'f', 1));
}

// Where a parameter's value comes from, as the report's column says it.
QString Origin(const ReportParameter& p) {
    // A verification time takes precedence over verifyFailed. The result is HTML already, with its
    // line break as a tag, so the file name is escaped here and the caller must not escape the
    // whole again.
    QStringList parts;
    if (p.verifiedAt.isValid())
        parts << Text::tr("写入后已校验 %1").arg(Time(p.verifiedAt));
    else if (p.verifyFailed)
        parts << Text::tr("写入后校验不一致");
    else
        parts << Text::tr("已读出");
    if (!p.fileName.isEmpty()) parts << E(Text::tr("来自文件 %1").arg(p.fileName));
    return parts.join(QStringLiteral("<br/>"));
}

// The legend and the lines both pick from this table by the curve's index, which keeps them in
// step. The index wraps, so a ninth curve has the first colour again.
const QColor kCurveColours[] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                QColor(0xe3, 0x77, 0xc2), QColor(0x7f, 0x7f, 0x7f)};

// A round step for an axis of `span` with about `ticks` marks.
double Step(double span, int ticks) {
    // The logarithm below needs a positive span.
    if (span <= 0) return 1;
    const double raw = span / ticks;
    // The power of ten at or below the raw step, to be multiplied by 1, 2, 5 or 10. A span of 1700
    // with 5 ticks gives raw 340 and p 100; 100 and 200 are too small, so the step is 500.
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * p) return m * p;
    return 10 * p;
}

// Collects the lowest and highest value of one axis, then widens them to round marks. Round comes
// after the last Take, and it leaves high above low, which the scaling in DrawCurves divides by.
struct Range {
    double low = 0, high = 0;
    bool any = false;
    void Take(double v) {
        if (!any) low = high = v;
        low = std::min(low, v);
        high = std::max(high, v);
        any = true;
    }
    void Round(int ticks) {
        // Zero stays in sight: a motor at a steady 1500 R/M is a flat line
        // near the top, not noise magnified across the whole height.
        low = std::min(low, 0.0);
        // Values that are all negative get zero as their upper end.
        high = std::max(high, 0.0);
        if (!any) high = 1;
        // Values that are all zero would leave no height to divide by; the axis then runs around
        // -1 to 1.
        if (high - low < 1e-9) low -= 1, high += 1;
        // A little room beyond the values, so that none runs along the frame.
        const double room = (high - low) * 0.05;
        // An end that lies at zero gets no room, so the axis starts exactly there.
        if (high > 0) high += room;
        if (low < 0) low -= room;
        // Both ends move outward to multiples of the step, which makes zero one of the marks. A
        // steady 1500 has become 0 to 1575 by now; the step is 500 and the axis ends at 2000.
        const double s = Step(high - low, ticks);
        low = std::floor(low / s) * s;
        high = std::ceil(high / s) * s;
    }
};

// The curves of speed (right-hand axis) and currents (left-hand), time
// running to the report's moment at the right edge.
// Drawn straight onto the page: lines, not a picture of them.
void DrawCurves(QPainter& p, const CardReport& r, const QRectF& area, const QFont& font) {
    // Undone at the end, so that the shift, the clipping, the font and the pens set here do not
    // reach the caller.
    p.save();
    p.translate(area.topLeft());
    const QSizeF size = area.size();
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font;
    // The letter size follows the picture's height, and the margins below are multiples of it, so
    // the labels shrink along with a smaller picture.
    f.setPixelSize(static_cast<int>(size.height() / 28));
    p.setFont(f);
    const double m = f.pixelSize();
    // Leaves six letter heights on each side for the numbers, two above for the units and three
    // below for the times and their title.
    const QRectF plot(m * 6, m * 2, size.width() - m * 12, size.height() - m * 5);

    Range left, right;
    for (const ReportCurve& c : r.curves)
        for (const auto& [t, v] : c.points)
            if (!std::isnan(v)) (c.speedAxis ? right : left).Take(v);
    left.Round(5);
    right.Round(5);
    // At least 1, as x() divides by it.
    const double seconds = std::max(1, r.curveSeconds);
    // Ages count leftward from the right edge. In a picture of 60 seconds, a point 15 seconds old
    // lies a quarter of the width from that edge.
    auto x = [&](double before) { return plot.right() - before / seconds * plot.width(); };
    // Page coordinates grow downward, so a higher value is subtracted from the bottom.
    auto y = [&](const Range& a, double v) {
        return plot.bottom() - (v - a.low) / (a.high - a.low) * plot.height();
    };

    p.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 1));
    // 60 seconds in about 6 parts gives a mark every 10 seconds.
    const double ts = Step(seconds, 6);
    // The small allowance keeps the last mark when repeated adding has drifted slightly past the
    // end.
    for (double t = 0; t <= seconds + 1e-9; t += ts) {
        p.drawLine(QPointF(x(t), plot.top()), QPointF(x(t), plot.bottom()));
        // The pen colours text as well as lines: black for the label, then back to grey for the
        // next grid line.
        p.setPen(Qt::black);
        p.drawText(QRectF(x(t) - m * 4, plot.bottom() + m * 0.3, m * 8, m * 1.3),
                   Qt::AlignHCenter | Qt::AlignTop,
                   t == 0 ? Text::tr("现在") : Text::tr("-%1 秒").arg(t));
        p.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 1));
    }
    const double ls = Step(left.high - left.low, 5);
    for (double v = left.low; v <= left.high + ls * 1e-6; v += ls) {
        p.setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 1));
        p.drawLine(QPointF(plot.left(), y(left, v)), QPointF(plot.right(), y(left, v)));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, y(left, v) - m, plot.left() - m * 0.4, m * 2),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v, 'g', 6));
    }
    // The right-hand axis gets numbers but no lines, since its marks need not meet the grid drawn
    // for the left one. The pen is still black from the loop before.
    const double rs = Step(right.high - right.low, 5);
    for (double v = right.low; v <= right.high + rs * 1e-6; v += rs) {
        p.drawText(QRectF(plot.right() + m * 0.4, y(right, v) - m, m * 6, m * 2),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::number(v, 'g', 6));
    }
    p.drawText(QRectF(0, 0, plot.left() + m * 3, m * 1.6), Qt::AlignCenter, QStringLiteral("A"));
    p.drawText(QRectF(plot.right() - m * 3, 0, m * 9, m * 1.6), Qt::AlignCenter,
               QStringLiteral("R/M"));
    p.drawText(QRectF(plot.left(), plot.bottom() + m * 1.6, plot.width(), m * 1.4),
               Qt::AlignHCenter | Qt::AlignTop, Text::tr("时间"));
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(plot);

    // Set only after the labels, which lie outside the plot. A point older than the picture's span
    // is cut off at the frame.
    p.setClipRect(plot);
    for (std::size_t i = 0; i < r.curves.size(); ++i) {
        const ReportCurve& c = r.curves[i];
        p.setPen(QPen(kCurveColours[i % std::size(kCurveColours)], std::max(2.0, m / 6)));
        QPainterPath path;
        // Tells whether there is a point to draw from. A NaN clears it, so the next point starts a
        // new stretch and no line crosses the break.
        bool open = false;
        for (const auto& [t, v] : c.points) {
            if (std::isnan(v)) {
                open = false;
                continue;
            }
            const QPointF pt(x(t), y(c.speedAxis ? right : left, v));
            if (open)
                path.lineTo(pt);
            else
                path.moveTo(pt);
            open = true;
        }
        p.drawPath(path);
    }
    p.restore();
}

QString Html(const CardReport& r) {
    QString h;
    h += QStringLiteral(
        "<style>td,th{padding:2px 4px;} th{background:#e8e8e8;text-align:left;}"
        " .out{color:#b00000;font-weight:bold;} h1{font-size:16pt;} h2{font-size:12pt;}</style>");
    h += QStringLiteral("<h1>%1</h1>").arg(E(Text::tr("卡%1 调试报告").arg(r.card)));

    // Escapes both texts itself, so callers pass them plain.
    auto row = [](const QString& k, const QString& v) {
        return QStringLiteral("<tr><th>%1</th><td>%2</td></tr>").arg(E(k), E(v));
    };
    h += QStringLiteral("<table border='1' cellspacing='0' width='100%'>");
    h += row(Text::tr("程序"), r.program);
    h += row(Text::tr("日期时间"), Time(r.made));
    h += row(Text::tr("连接"), r.link);
    h += row(Text::tr("卡"), Text::tr("卡%1").arg(r.card));
    h += row(Text::tr("卡编号（卡报告）"), r.cardNumber);
    h += row(Text::tr("版本（卡报告）"), r.cardVersion);
    h += row(Text::tr("操作人员"), r.operatorName);
    h += row(Text::tr("设备或现场"), r.site);
    // The notes cannot go through row(): its escaping would show the line breaks as text. They are
    // escaped first and given their tags after.
    h += QStringLiteral("<tr><th>%1</th><td>%2</td></tr>")
             .arg(E(Text::tr("备注")),
                  E(r.notes).replace(QLatin1Char('\n'), QLatin1String("<br/>")));
    h += QStringLiteral("</table>");

    h += QStringLiteral("<h2>%1</h2>").arg(E(Text::tr("参数（从卡读出）")));
    h += QStringLiteral("<table border='1' cellspacing='0' width='100%'><tr>");
    for (const QString& t : {Text::tr("参数"), Text::tr("值"), Text::tr("单位"),
                             Text::tr("建议范围"), Text::tr("读出时间"), Text::tr("来源")})
        h += QStringLiteral("<th>%1</th>").arg(E(t));
    h += QStringLiteral("</tr>");
    int outside = 0;
    for (const ReportParameter& p : r.parameters) {
        outside += p.outside ? 1 : 0;
        // Already HTML from here on, so it goes into the row below without another E().
        const QString value = p.outside ? QStringLiteral("<span class='out'>%1 %2</span>")
                                              .arg(E(p.value), E(Text::tr("（超出范围）")))
                                        : E(p.value);
        // One arg() call fills all six places together, so a percent sign with a digit in a
        // caption or value is left as it is.
        h += QStringLiteral(
                 "<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td><td>%5</td>"
                 "<td>%6</td></tr>")
                 .arg(E(p.caption), value, E(p.unit),
                      E(p.range.isEmpty() ? QStringLiteral("—") : p.range), E(Time(p.readAt)),
                      Origin(p));
    }
    h += QStringLiteral("</table>");
    // Each file once, with its hash, under the table.
    QStringList files;
    for (const ReportParameter& p : r.parameters) {
        if (p.fileName.isEmpty()) continue;
        // Repeats are found by the whole line, name and hash together. Two files of the same name
        // with different contents are both listed.
        const QString f = E(Text::tr("参数文件 %1 的 SHA-256：%2").arg(p.fileName, p.fileSha256));
        if (!files.contains(f)) files << f;
    }
    if (!files.isEmpty()) h += QStringLiteral("<p>%1</p>").arg(files.join(QStringLiteral("<br/>")));
    if (outside > 0)
        h += QStringLiteral("<p class='out'>%1</p>")
                 .arg(E(Text::tr("%1 个参数超出单位栏所写的建议范围").arg(outside)));

    h += QStringLiteral("<h2>%1</h2>").arg(E(Text::tr("实时数据")));
    h += QStringLiteral("<table border='1' cellspacing='0' width='100%'><tr>");
    for (const QString& t :
         {Text::tr("变量"), Text::tr("值"), Text::tr("单位"), Text::tr("数据时长")})
        h += QStringLiteral("<th>%1</th>").arg(E(t));
    h += QStringLiteral("</tr>");
    for (const ReportLive& l : r.live)
        h += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td>%4</td></tr>")
                 .arg(E(l.caption), E(l.value), E(l.unit), E(Age(l.ageMs)));
    h += QStringLiteral("</table>");

    // Appends to `h` directly, so the order of the calls is the order on the page. An empty list
    // gets a sentence instead of an empty table.
    auto events = [&](const QString& title, const std::vector<ReportEvent>& list,
                      const QString& none) {
        h += QStringLiteral("<h2>%1</h2>").arg(E(title));
        if (list.empty()) {
            h += QStringLiteral("<p>%1</p>").arg(E(none));
            return;
        }
        h += QStringLiteral("<table border='1' cellspacing='0' width='100%'>");
        for (const ReportEvent& e : list)
            h += QStringLiteral("<tr><td width='30%'>%1</td><td>%2</td></tr>")
                     .arg(E(Time(e.at)), E(e.what));
        h += QStringLiteral("</table>");
    };
    events(Text::tr("本次运行中的故障"), r.faults, Text::tr("本次运行中没有故障"));
    events(Text::tr("链路断开"), r.drops, Text::tr("本次运行中链路没有断开"));

    // The opposite of the test in Render. Returning here leaves out the page break, so a report
    // without curves ends with ordinary text.
    if (r.curveSeconds <= 0 || r.curves.empty()) {
        h += QStringLiteral("<h2>%1</h2>").arg(E(Text::tr("曲线")));
        h += QStringLiteral("<p>%1</p>").arg(E(Text::tr("本次运行没有曲线")));
        return h;
    }
    // The curves have the last page to themselves; Render draws them under
    // these lines.
    h += QStringLiteral("<h2 style='page-break-before:always'>%1</h2>").arg(E(Text::tr("曲线")));
    h += QStringLiteral("<p>%1</p>")
             .arg(E(Text::tr("最近 %1 秒；左轴电流 (A)，右轴转速 (R/M)").arg(r.curveSeconds)));
    h += QStringLiteral("<p>");
    for (std::size_t i = 0; i < r.curves.size(); ++i) {
        // Counts real samples only: three points with one break between them are 3, not 4.
        int n = 0;
        for (const auto& pt : r.curves[i].points) n += std::isnan(pt.second) ? 0 : 1;
        h += QStringLiteral("<span style='color:%1'>&#9632;</span> %2 (%3) %4&nbsp;&nbsp; ")
                 .arg(kCurveColours[i % std::size(kCurveColours)].name(), E(r.curves[i].title),
                      E(r.curves[i].unit), E(Text::tr("%1 个点").arg(n)));
    }
    h += QStringLiteral("</p>");
    return h;
}

bool Render(const CardReport& r, QIODevice& out) {
    QPdfWriter writer(&out);
    // Set before the sizes are read: writer.width() and writer.height() count in pixels of this
    // resolution, as the kDpi lengths do.
    writer.setResolution(kDpi);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(15, 15, 15, 12), QPageLayout::Millimeter));
    writer.setTitle(Text::tr("卡%1 调试报告").arg(r.card));
    writer.setCreator(r.program);

    QFont font(ReportFontFamily());
    font.setPointSizeF(8.5);

    QPainter painter;
    if (!painter.begin(&writer)) return false;
    const double width = writer.width();
    // 0.35 of an inch is 105 pixels, taken off each page's height before the text is laid out.
    const double footer = kDpi * 0.35;  // a line and some air, in device pixels
    const double body = writer.height() - footer;

    QTextDocument doc;
    // Makes the layout turn point sizes into pixels at the writer's resolution instead of the
    // screen's; the text would come out far too small otherwise.
    doc.documentLayout()->setPaintDevice(&writer);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    // The page height is the body without the footer, so that the text breaks before it reaches
    // the footer line.
    doc.setPageSize(QSizeF(width, body));
    doc.setHtml(Html(r));

    const int pages = doc.pageCount();
    QFont small = font;
    small.setPointSizeF(7.5);
    const QString when = Time(r.made);
    for (int i = 0; i < pages; ++i) {
        // begin() has already opened the first page, so a new one is needed only from the second
        // on.
        if (i > 0 && !writer.newPage()) return false;
        painter.save();
        // Moves the document up until page i begins at the top of the paper. With a body of 3000,
        // the third page is shifted by -6000, and the rectangle drawn is the same strip in
        // document coordinates. The shift is undone before the footer, which is placed by the
        // paper.
        painter.translate(0, -i * body);
        doc.drawContents(&painter, QRectF(0, i * body, width, body));
        painter.restore();
        painter.setFont(small);
        painter.setPen(Qt::black);
        painter.drawLine(QPointF(0, body + footer * 0.25), QPointF(width, body + footer * 0.25));
        const QRectF line(0, body + footer * 0.3, width, footer * 0.7);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         Text::tr("卡%1 · %2").arg(r.card).arg(when));
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                         Text::tr("第 %1 页，共 %2 页").arg(i + 1).arg(pages));
    }
    // The painter is still on the last page after the loop, the one that Html's page break
    // started.
    if (r.curveSeconds > 0 && !r.curves.empty()) {
        // Under the text of the last page, which begins with the curves' heading.
        const double used = doc.size().height() - (pages - 1) * body;
        const double top = used + kDpi * 0.1;
        // 55 percent of the width at most, and less when the legend leaves less room above the
        // footer.
        const double height = std::min(width * 0.55, body - top);
        if (height > 0) DrawCurves(painter, r, QRectF(0, top, width, height), font);
    }
    // Finishes the PDF; its failure counts as a failed render like the ones above.
    return painter.end();
}

}  // namespace

QString ReportFontFamily() {
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    // The font database names a family in the desktop's language where the
    // font has a name in it: a Chinese desktop lists 文泉驿微米黑.
    for (const char* f : {kReportFontFamily, "文泉驿微米黑", "文泉驛微米黑", "Noto Sans CJK SC",
                          "WenQuanYi Zen Hei", "文泉驿正黑"}) {
        // The first name in the list that is installed wins, so the order is the order of
        // preference.
        if (families.contains(QString::fromUtf8(f))) return QString::fromUtf8(f);
    }
    // Returned even when none is installed; Qt then substitutes a font of its own choice.
    return QString::fromLatin1(kReportFontFamily);
}

QByteArray RenderReportPdf(const CardReport& report) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // An empty array is the sign of failure; half-written bytes are not handed out.
    if (!Render(report, buffer)) return {};
    buffer.close();
    return bytes;
}

std::optional<QString> WriteReportPdf(const CardReport& report, const QString& path) {
    // A failed render reaches SaveWhole as false from the lambda. The text that comes back is the
    // reason shown to the user, and an empty optional means success.
    return SaveWhole(path, [&report](QIODevice& out) { return Render(report, out); });
}

}  // namespace qn
