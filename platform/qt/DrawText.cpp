// DeviceContext::DrawText: line layout with the platform's rules, then painting.
#include "platform/qt/Drawing.h"

#include "platform/qt/QtText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelvara {

namespace {

// underlined holds UTF-16 indices into text after the prefixes have been removed.
struct TextLine {
    QString text;
    std::vector<qsizetype> underlined;  // characters marked by a mnemonic prefix
};

// Splits at CR, LF and CR LF. A break at the very end starts no further line, and an empty
// text is one empty line.
std::vector<QString> SplitAtLineBreaks(const QString& text, bool singleLine) {
    // Starting with one empty paragraph is what turns an empty text into one empty line.
    std::vector<QString> paragraphs(1);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n') {
            paragraphs.back().append(c);
            continue;
        }
        // In single-line mode breaks are dropped, not replaced, so "a\nb" becomes "ab".
        if (singleLine) continue;
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        // "a\n" gives the single paragraph "a", while "a\n\n" gives "a" and "".
        if (i + 1 < text.size()) paragraphs.emplace_back();
    }
    return paragraphs;
}

// "&&" is one ampersand; '&' before another character is dropped and marks that character;
// a '&' at the end is dropped.
TextLine StripPrefixes(const QString& paragraph) {
    TextLine line;
    for (qsizetype i = 0; i < paragraph.size(); ++i) {
        if (paragraph[i] != u'&') {
            line.text.append(paragraph[i]);
            continue;
        }
        if (++i == paragraph.size()) break;
        // The index is recorded before the append, so it points at the marked character. "&File"
        // gives "File" with {0}, and "A&&B" gives "A&B" with none.
        if (paragraph[i] != u'&') line.underlined.push_back(line.text.size());
        line.text.append(paragraph[i]);
    }
    return line;
}

int TextWidth(const QFontMetricsF& metrics, const QString& text) {
    // Rounding up keeps the reported width from falling short of the drawn advance.
    return static_cast<int>(std::ceil(metrics.horizontalAdvance(text)));
}

TextLine Part(const TextLine& line, qsizetype start, qsizetype end) {
    TextLine part{line.text.mid(start, end - start), {}};
    for (const qsizetype index : line.underlined) {
        // Indices are moved to be relative to the part; a marked blank dropped at a break loses
        // its underline.
        if (index >= start && index < end) part.underlined.push_back(index - start);
    }
    return part;
}

// Greedy breaking between words (at blanks, which are dropped at the break). A word wider
// than the line stands alone and is not split.
void AppendWrapped(const TextLine& line, const QFontMetricsF& metrics, int maxWidth, std::vector<TextLine>& lines) {
    const QString& text = line.text;
    const qsizetype length = text.size();
    if (length == 0) {
        lines.push_back(line);
        return;
    }
    qsizetype start = 0;
    while (start < length) {
        qsizetype end = length;
        if (TextWidth(metrics, text.mid(start)) > maxWidth) {
            qsizetype fit = -1;
            // Walks the blanks and keeps the last one whose preceding text still fits in maxWidth.
            for (qsizetype blank = text.indexOf(u' ', start + 1);
                 blank != -1 && TextWidth(metrics, text.mid(start, blank - start)) <= maxWidth;
                 blank = text.indexOf(u' ', blank + 1)) {
                fit = blank;
            }
            // When no blank fits, the line breaks after the first word, so a word that is too wide
            // stands alone; with no blank at all, the rest of the text becomes one line.
            if (fit == -1) fit = text.indexOf(u' ', start + 1);
            end = fit == -1 ? length : fit;
        }
        lines.push_back(Part(line, start, end));
        start = end;
        while (start < length && text[start] == u' ') ++start;
    }
}

std::vector<TextLine> LayOut(const QString& text, std::uint32_t format, const QFontMetricsF& metrics, int maxWidth) {
    const bool singleLine = (format & DT_SINGLELINE) != 0;
    // DT_SINGLELINE overrides DT_WORDBREAK.
    const bool wordBreak = (format & DT_WORDBREAK) != 0 && !singleLine;
    std::vector<TextLine> lines;
    for (const QString& paragraph : SplitAtLineBreaks(text, singleLine)) {
        TextLine line = (format & DT_NOPREFIX) != 0 ? TextLine{paragraph, {}} : StripPrefixes(paragraph);
        if (wordBreak) {
            AppendWrapped(line, metrics, maxWidth, lines);
        } else {
            lines.push_back(std::move(line));
        }
    }
    return lines;
}

}  // namespace

int DeviceContext::DrawText(std::string_view text, RECT& rect, std::uint32_t format) {
    const Font& currentFont = CurrentFont();
    const QFont font = currentFont.ToQFont();
    const QFontMetricsF preciseMetrics(font);
    const std::vector<TextLine> lines = LayOut(ToQString(text), format, preciseMetrics, rect.Width());

    const int lineHeight = currentFont.Height();
    std::vector<int> widths;
    for (const TextLine& line : lines) widths.push_back(TextWidth(preciseMetrics, line.text));
    // Every paragraph yields at least one line and there is always at least one paragraph, so
    // dereferencing here is valid.
    const int textWidth = *std::max_element(widths.begin(), widths.end());
    const int textHeight = lineHeight * static_cast<int>(lines.size());
    // Measure only: the rect takes the size of the text, nothing is drawn, and the text height is
    // returned.
    if ((format & DT_CALCRECT) != 0) {
        rect.right = rect.left + textWidth;
        rect.bottom = rect.top + textHeight;
        return textHeight;
    }

    int top = rect.top;
    if ((format & DT_SINGLELINE) != 0 && (format & DT_VCENTER) != 0) {
        // Vertical alignment applies only to single lines. A rect 30 high with text 16 high moves
        // top down by 7.
        top += (rect.Height() - textHeight) / 2;
    } else if ((format & DT_SINGLELINE) != 0 && (format & DT_BOTTOM) != 0) {
        top = rect.bottom - textHeight;
    }
    // The result includes the alignment offset, so the centred example above returns 23.
    const int drawnHeight = top - rect.top + textHeight;

    QImage& surface = Surface();
    // Without a surface, 0 is returned, unlike the empty-clip case below.
    if (surface.isNull()) return 0;
    const QRect clip = (format & DT_NOCLIP) != 0 ? DrawableDeviceArea() : VisibleDeviceRect(rect);
    if (clip.isEmpty()) return drawnHeight;

    QPainter painter(&surface);
    painter.setClipRect(clip);
    painter.setFont(font);
    const QColor textColor(ToQRgb(textColor_));
    painter.setPen(textColor);
    const qreal underlineThickness = std::max<qreal>(1.0, std::round(preciseMetrics.lineWidth()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int x = rect.left;
        if ((format & DT_CENTER) != 0) {
            x += (rect.Width() - widths[i]) / 2;
        } else if ((format & DT_RIGHT) != 0) {
            x = rect.right - widths[i];
        }
        // Subtracting origin_ turns logical coordinates into surface pixels.
        const QPoint origin(x - origin_.x, top + static_cast<int>(i) * lineHeight - origin_.y);
        // The opaque background covers only each line's own width, not the whole rect.
        if (bkMode_ == OPAQUE) painter.fillRect(QRect(origin, QSize(widths[i], lineHeight)), QColor(ToQRgb(bkColor_)));
        const QPointF baseline(origin.x(), origin.y() + currentFont.Ascent());
        painter.drawText(baseline, lines[i].text);
        for (const qsizetype index : lines[i].underlined) {
            // A marked character outside the BMP takes two UTF-16 units, so both are measured.
            const qsizetype length = lines[i].text.at(index).isHighSurrogate() ? 2 : 1;
            const qreal start = preciseMetrics.horizontalAdvance(lines[i].text.left(index));
            const qreal width = preciseMetrics.horizontalAdvance(lines[i].text.mid(index, length));
            painter.fillRect(QRectF(baseline.x() + start, baseline.y() + preciseMetrics.underlinePos(), width,
                                    underlineThickness),
                             textColor);
        }
    }
    return drawnHeight;
}

}  // namespace kelvara
