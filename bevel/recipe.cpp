/*
 * Reads a frame's recipe from text into a list of layers, writes such a list back as text, and
 * holds the tables that describe each word a recipe may use. readRecipe walks the text with a
 * Scanner; for each layer layerOf takes the name and hands the rest, as LayerWords, to that
 * layer's own reader, which peeks with next() and consumes with take(). A fault is thrown as a
 * Refusal that knows its column, and readRecipe adds the line and checks the rules between
 * neighbouring layers. recipeText goes the other way through layerText and writes each value by
 * the first of its names. The messages take each layer's form from the same table that layerWords
 * gives out.
 */
#include "bevel/recipe.h"

#include "bevel/caption_text.h"
#include "core/colour_text.h"
#include "core/errors.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <climits>
#include <cmath>

namespace bevel {

namespace {

    constexpr int MostLayers = 64;
    // A double holds this limit exactly, and it is also the largest qint32, so a pixel length that
    // passed length() fits the integer size of a bevel.
    constexpr double MostPixels = INT32_MAX;
    // Percent of the picture's shorter side: a bevel covers at most half of it, a width or a radius ten times it.
    constexpr double MostBevelShare = 50, MostShare = 1000;
    constexpr double MostLight = 255;
    // Both ends are accepted: 0 and 360 are read as given, not folded into one.
    constexpr double MostAngle = 360, DefaultAngle = 135;
    // How many times one side of a shape may be the other: beyond, the canvas would outgrow any picture.
    constexpr double MostElongation = 1000;
    constexpr double MostDotsPerInch = 10000;
    constexpr QRgb MarginColour = qRgb(0xC0, 0xC0, 0xC0);
    constexpr QRgb White = qRgb(0xFF, 0xFF, 0xFF), Black = qRgb(0, 0, 0);
    // The second member is `percent`: a line is 2 pixels wide by default, while the softness below
    // it is 2% of the shorter side.
    constexpr Length LineWidth { 2, false };
    constexpr Length DefaultSoftness { 2, true };

    // A print's unit: how many make an inch, and the longest side a print may have in it (1000 inches). The first
    // writes a print where two write it as short.
    struct Unit {
        const char* name;
        double perInch;
        double most;
    };
    // Each `most` is 1000 inches in its unit: 1000 x 2.54 = 2540 cm. PrintRange takes entries 0
    // and 1 as inches and centimetres by position, so the order matters to the messages as well as
    // to printText.
    constexpr Unit Units[] = { { "in", 1, 1000 }, { "cm", 2.54, 2540 }, { "mm", 25.4, 25400 } };

    constexpr double MostFontShare = 50, MostFontPixels = 10000;
    constexpr int MostFamily = 200;
    constexpr QRgb CaptionColour = qRgb(0x33, 0x33, 0x33);
    // A logo starts from the same side, as logoLayer uses it too.
    constexpr Gravity CaptionGravity = Gravity::South;
    constexpr int MostFileName = 4096;

    // The ranges as both the messages and the words' table (layerWords) say them.
    const QString Lengths
        = QStringLiteral("0 to %1 whole pixels (12 or 12px), or 0% to %2% of the picture's shorter side.")
              .arg(MostPixels, 0, 'f', 0);
    const QString LightRange = QStringLiteral("0 to %1").arg(MostLight);
    const QString AngleRange = QStringLiteral("0 to %1").arg(MostAngle);
    const QString Elongation = QStringLiteral("more than %1 times the other").arg(MostElongation);
    const QString PrintRange = QStringLiteral("each side above 0 and up to %1 in (%2 cm), at 1 to %3 dots per inch")
                                   .arg(Units[0].most)
                                   .arg(Units[1].most)
                                   .arg(MostDotsPerInch);
    const QString OpacityRange = QStringLiteral("0% to 100%");
    const QString FontSizes
        = QStringLiteral("1 to %1 whole pixels (12 or 12px), or above 0% to %2% of the picture's shorter side")
              .arg(MostFontPixels)
              .arg(MostFontShare);
    const QString FamilyRange = QStringLiteral("a name of up to %1 characters").arg(MostFamily);
    const QString FileRange
        = QStringLiteral("a path of up to %1 characters, quoted where it holds blanks or ;").arg(MostFileName);
    const QString ShareRange = QStringLiteral("above 0% to 100% of the band");

    // One word of a layer, with the column where it starts, counted from 1. For a quoted text that
    // is the column of its opening quote.
    struct Word {
        QString text;
        int column = 0;
        // Written in double quotes: `text` is what they hold, its escapes read.
        bool quoted = false;
    };

    // A fault at a column of the line being read.
    class Refusal : public Error {
    public:
        // Needs no line: no word runs over a line break, so when readRecipe catches this the
        // scanner still stands on the line at fault.
        Refusal(int column, const QString& message)
            : Error(message)
            , m_column(column)
        {
        }
        int column() const { return m_column; }

    private:
        int m_column;
    };

    // A word as messages quote it: long ones cut.
    QString quoted(const QString& word)
    {
        // A word of 50 characters is shown as its first 40 and three dots; one of exactly 40 is
        // shown whole.
        return QStringLiteral("\"%1\"").arg(word.size() > 40 ? word.left(40) + QStringLiteral("...") : word);
    }

    // Columns are ints while positions in a text are qsizetype: far out on a huge line the column
    // stays at INT_MAX instead of wrapping below 0.
    int clamped(qsizetype number) { return int(std::min<qsizetype>(number, INT_MAX)); }

    // A line break ends a layer, so it must not be skipped as a blank. A carriage return does
    // count as one, which lets lines that end in \r\n read like those that end in \n.
    bool isBlank(QChar c) { return c.isSpace() && c != '\n'; }

    // A recipe's words one at a time, each layer's to its `;` or its line's end, comments left out.
    class Scanner {
    public:
        explicit Scanner(const QString& text)
            : m_text(text)
        {
            // A comment is looked for only at a line's start. The first line has no line break
            // before it for nextLayer to step over, so its comment is skipped here.
            skipComment();
        }

        int line() const { return m_line; }

        // Moves to the first word of the next layer; false at the text's end.
        bool nextLayer()
        {
            // Expects the layer before to have been read to its end, as every layer's reader does
            // by going on until next() gives none. A word still peeked would come back as the next
            // layer's name. Empty layers, as in `;;`, and empty lines are passed over.
            while (true) {
                skipBlanks();
                if (m_at == m_text.size())
                    return false;
                // No comment is looked for after a `;`: in `mat 4%; # wide` the # is taken as a
                // layer's name and refused.
                if (m_text[m_at] == ';') {
                    ++m_at;
                } else if (m_text[m_at] == '\n') {
                    ++m_at;
                    // The count stops at INT_MAX rather than overflow. The line's start is noted
                    // just below, before the comment is skipped, so columns are counted from the
                    // character after the break.
                    if (m_line < INT_MAX)
                        ++m_line;
                    m_lineStart = m_at;
                    skipComment();
                } else {
                    // The position stays on the word's first character, so the next() that follows
                    // is sure to find a word, unless it is a faulty quoted text, which throws.
                    return true;
                }
            }
        }

        // The layer's next word, none at its end.
        const Word* next()
        {
            // A word is read once and then kept: calls repeat the same one until take(). The
            // pointer leads to m_word, which the next word read overwrites, so a caller that needs
            // a word beyond that must hold a copy, such as the one take() returns.
            if (!m_peeked) {
                skipBlanks();
                // The `;` or line break is left in place for nextLayer, which needs to count the
                // line, and so that further calls here find the same end again.
                if (m_at == m_text.size() || m_text[m_at] == ';' || m_text[m_at] == '\n')
                    return nullptr;
                // A quote opens a text only as a word's first character; further on in a word it
                // is a character like the others.
                if (m_text[m_at] == '"') {
                    m_word = quotedWord();
                    m_peeked = true;
                    return &m_word;
                }
                // Blanks inside parentheses belong to the word: rgb(1, 2, 3).
                const qsizetype start = m_at;
                // How many parentheses are open. In `rgb(1, 2, 3) top` it is 1 from the ( to the
                // ), so the blanks between the numbers stay in the word, and the blank after the )
                // ends it.
                qsizetype depth = 0;
                for (; m_at < m_text.size(); ++m_at) {
                    const QChar c = m_text[m_at];
                    if (c == ';' || c == '\n' || (depth == 0 && isBlank(c)))
                        break;
                    // A ) with none open leaves the depth at 0, so it cannot make later blanks
                    // count as nested. A ( never closed draws the rest of the layer into the word,
                    // but a `;` or a line break still ends it.
                    depth += c == '(' ? 1 : c == ')' && depth > 0 ? -1 : 0;
                }
                // In `mat 2%` the width starts 4 characters after the line's start, which makes it
                // column 5.
                m_word = { m_text.mid(start, m_at - start), clamped(start - m_lineStart + 1) };
                m_peeked = true;
            }
            return &m_word;
        }

        Word take()
        {
            // Reads a word if none is peeked yet. At a layer's end next() leaves m_word alone and
            // this would return the last word once more, so callers first make sure that next()
            // gives one.
            next();
            m_peeked = false;
            return m_word;
        }

    private:
        // A text in double quotes, on one line; \", \\ and \n stand for a quote, a backslash and a line break.
        Word quotedWord()
        {
            // Taken before the loop moves on, as both the word and the message about a missing
            // closing quote point at the opening one.
            const int column = clamped(m_at - m_lineStart + 1);
            QString text;
            for (++m_at; m_at < m_text.size() && m_text[m_at] != '\n'; ++m_at) {
                const QChar c = m_text[m_at];
                if (c == '"') {
                    // Past the closing quote, so that what follows it can be tested: `"a" red` is
                    // two words, while `"a"red` and `"a""b"` are refused at the character after
                    // the quote. A `;` between the quotes has no meaning of its own and is part of
                    // the text.
                    ++m_at;
                    if (m_at < m_text.size() && !isBlank(m_text[m_at]) && m_text[m_at] != ';' && m_text[m_at] != '\n')
                        throw Refusal(clamped(m_at - m_lineStart + 1),
                            QStringLiteral("a blank or ; must follow a text's closing quote."));
                    return { text, column, true };
                }
                if (c == '\\') {
                    // A backslash that is the text's last character is paired with a null
                    // character, which is none of the three allowed, so it is refused without
                    // reading past the end. The column given is the backslash's.
                    const QChar escaped = m_at + 1 < m_text.size() ? m_text[m_at + 1] : QChar();
                    if (escaped != '"' && escaped != '\\' && escaped != 'n')
                        throw Refusal(clamped(m_at - m_lineStart + 1),
                            QStringLiteral(
                                "a backslash in a text escapes only \", \\ and n (a line break): write \\\\ for one."));
                    // Steps onto the escaped character, and the loop's own step then passes it.
                    // Without this the quote in `\"` would be seen again and close the text.
                    ++m_at;
                    text += escaped == 'n' ? QChar('\n') : escaped;
                    continue;
                }
                text += m_text[m_at];
            }
            // Reached at a line break or at the end of the text: a text cannot hold a real line
            // break, only the written `\n`.
            throw Refusal(column, QStringLiteral("the text that starts here has no closing quote on its line."));
        }

        void skipBlanks()
        {
            while (m_at < m_text.size() && isBlank(m_text[m_at]))
                ++m_at;
        }

        // A line whose first non-blank is # and a blank, or # alone.
        void skipComment()
        {
            skipBlanks();
            // The test is isSpace, not isBlank, so that the line break right after a # alone on
            // its line counts too. A line that starts with `#fff` is no comment.
            if (m_at < m_text.size() && m_text[m_at] == '#'
                && (m_at + 1 == m_text.size() || m_text[m_at + 1].isSpace())) {
                // Stops on the line break, not after it, so that nextLayer passes it and counts
                // the line.
                const qsizetype end = m_text.indexOf('\n', m_at);
                m_at = end < 0 ? m_text.size() : end;
            }
        }

        // Only a reference: the text must outlive the scanner, as readRecipe's argument does.
        const QString& m_text;
        qsizetype m_at = 0, m_lineStart = 0;
        int m_line = 1;
        Word m_word;
        // Whether m_word holds a word that was read but not yet taken; m_at then already stands
        // behind that word.
        bool m_peeked = false;
    };

    // The words of one layer after its name, and what it takes.
    class LayerWords {
    public:
        LayerWords(Scanner& scanner, const Word& name, const QString& form, bool takesTexts = false)
            : m_scanner(scanner)
            , m_name(name)
            , m_form(form)
            , m_takesTexts(takesTexts)
        {
        }

        const Word& name() const { return m_name; }
        const QString& form() const { return m_form; }
        // Only a caption takes quoted texts.
        const Word* next()
        {
            // Refused as soon as it is peeked, so the readers of layers that take no texts need
            // not look for quotes: in `mat 4% "red"` the colour reader never sees the text.
            // layerOf allows texts for captions and logos.
            const Word* word = m_scanner.next();
            if (word && word->quoted && !m_takesTexts)
                leftOver(*word);
            return word;
        }
        Word take() { return m_scanner.take(); }

        [[noreturn]] void leftOver(const Word& word) const
        {
            // Both markers are filled in one call of arg, so that a `%2` inside the quoted word
            // stays as it was written instead of being replaced by the form.
            throw Refusal(
                word.column, QStringLiteral("%1 is left over: the form is %2.").arg(quoted(word.text), m_form));
        }
        // Refuses any word after what the layer took.
        void end()
        {
            if (const Word* word = next())
                leftOver(*word);
        }

    private:
        Scanner& m_scanner;
        // A copy, as the scanner's own word is overwritten by the next one while messages may
        // still need the name's column.
        Word m_name;
        QString m_form;
        bool m_takesTexts;
    };

    // Digits with at most one point, no sign and no exponent, as a finite double.
    std::optional<double> decimal(const QString& text)
    {
        static const QRegularExpression form(QStringLiteral("^(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
        if (!form.match(text).hasMatch())
            return std::nullopt;
        // Read in the C locale, so that the point is the decimal sign whatever the user's
        // language.
        bool ok = false;
        const double value = QLocale::c().toDouble(text, &ok);
        // Several hundred digits fit the pattern but not a double, and such a number counts as
        // none. A value that gets through has no sign, so callers need no check for one below 0.
        if (!ok || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

    // A number, or meant as one: what a length, a width or a level starts with, and no colour does.
    bool numberLike(const Word& word)
    {
        // A quoted text is never a number, which lets a caption tell a font family that starts
        // with a digit from a size. Signs count as the start of one, so that `mat -3` is refused
        // as a bad width and not as a bad colour.
        if (word.quoted || word.text.isEmpty())
            return false;
        const QChar first = word.text[0];
        return first.isDigit() || first == '.' || first == '-' || first == '+';
    }

    // Whole pixels (12, 12px), or a share of the picture's shorter side (4%) up to `mostShare` percent.
    std::optional<Length> length(const QString& text, double mostShare)
    {
        // Lower case first, so that `12PX` reads like `12px`. The unit is then cut off, and what
        // is left must be a plain decimal.
        const QString lower = text.toLower();
        const bool percent = lower.endsWith('%');
        const std::optional<double> value = decimal(percent ? lower.chopped(1)
                : lower.endsWith(QStringLiteral("px"))      ? lower.chopped(2)
                                                            : lower);
        // `mostShare` limits percentages alone; pixels have MostPixels instead and must be whole.
        // With a share of 50, `50%` and `12.0px` pass while `50.5%` and `12.5px` do not, and
        // `12.5%` does as a share need not be whole.
        if (!value || (percent ? *value > mostShare : *value > MostPixels || *value != std::floor(*value)))
            return std::nullopt;
        return Length { *value, percent };
    }

    // Lengths still has its second marker open: each message that uses it fills in the largest
    // share its own value may have, here 1000%.
    Length width(const Word& word)
    {
        const std::optional<Length> width = length(word.text, MostShare);
        if (!width)
            throw Refusal(
                word.column, QStringLiteral("%1 is not a width: ").arg(quoted(word.text)) + Lengths.arg(MostShare));
        return *width;
    }

    // Names go through `named`, which readRecipe's caller supplies. In a mat, line, pad, shadow or
    // caption that has no colour yet, a word nothing else claims ends up here, so a misspelt
    // `nroth` after a pad's shape is reported as no colour.
    QRgb colour(const Word& word, const NamedColour& named)
    {
        const std::optional<QRgb> colour = colourFromText(word.text, named);
        if (!colour)
            throw Refusal(word.column, QStringLiteral("%1 is not a colour.").arg(quoted(word.text)));
        return *colour;
    }

    // Expects the key in lower case, as does profileOf; gravityOf lowers its own.
    std::optional<Style> styleOf(const QString& key)
    {
        if (key == QStringLiteral("out") || key == QStringLiteral("raised"))
            return Style::Out;
        if (key == QStringLiteral("in") || key == QStringLiteral("sunken"))
            return Style::In;
        return std::nullopt;
    }

    // The profiles by name, as recipes write them.
    const QList<std::pair<QString, Profile>>& profileNames()
    {
        static const QList<std::pair<QString, Profile>> names { { "flat", Profile::Flat },
            { "linear", Profile::Linear }, { "smooth", Profile::Smooth } };
        return names;
    }

    std::optional<Profile> profileOf(const QString& key)
    {
        for (const auto& [name, profile] : profileNames())
            if (name == key)
                return profile;
        return std::nullopt;
    }

    bool bevelKeyword(const Word& word)
    {
        // Tells the words that go on with a bevel from the colour that may follow `outside`. It
        // has to know each keyword bevelLayer takes: one left out here would be read as the
        // margin's colour when it stands right after `outside`.
        const QString key = word.text.toLower();
        return styleOf(key) || profileOf(key) || key == QStringLiteral("light") || key == QStringLiteral("angle")
            || key == QStringLiteral("outside");
    }

    // The number after a keyword, 0 to `most`: `missing` when none follows, `refused` after the word when it is none.
    double numberAfter(LayerWords& words, double most, const QString& missing, const QString& refused)
    {
        // Expects the keyword to be the word just peeked. With no number after it the fault is put
        // at the keyword, as there is no other word to point at; a bad number is put at its own
        // column. `light 300` is refused at the 300.
        const Word keyword = words.take();
        if (!words.next())
            throw Refusal(keyword.column, missing);
        const Word word = words.take();
        const std::optional<double> value = decimal(word.text);
        if (!value || *value > most)
            throw Refusal(word.column, quoted(word.text) + ' ' + refused);
        return *value;
    }

    Layer bevelLayer(LayerWords& words, const NamedColour& named)
    {
        Layer layer;
        layer.colour = MarginColour;
        // The options come in any order, each at most once. One given again fails its branch's
        // flag and falls through to leftOver: in `bevel in out` the second style is left over.
        bool sized = false, styled = false, lit = false, profiled = false, angled = false;
        while (const Word* next = words.next()) {
            const QString key = next->text.toLower();
            if (!sized && numberLike(*next)) {
                const Word word = words.take();
                const std::optional<Length> size = length(word.text, MostBevelShare);
                if (!size)
                    throw Refusal(word.column,
                        QStringLiteral("%1 is not a bevel size: ").arg(quoted(word.text))
                            + Lengths.arg(MostBevelShare));
                // A share sets sizePercent and leaves size at its default, pixels do the reverse;
                // layerText looks at sizePercent first. The cast below cannot overflow, as
                // length() lets through only whole pixels up to the largest qint32.
                if (size->percent)
                    layer.bevel.sizePercent = size->value;
                else
                    layer.bevel.size = qint32(size->value);
                sized = true;
            } else if (!styled && styleOf(key)) {
                layer.bevel.style = *styleOf(key);
                words.take();
                styled = true;
            } else if (!lit && key == QStringLiteral("light")) {
                layer.bevel.light
                    = numberAfter(words, MostLight, QStringLiteral("light takes a level, %1.").arg(LightRange),
                        QStringLiteral("is not a light level: %1.").arg(LightRange));
                lit = true;
            } else if (!profiled && profileOf(key)) {
                layer.bevel.profile = *profileOf(key);
                words.take();
                profiled = true;
            } else if (!angled && key == QStringLiteral("angle")) {
                layer.bevel.angle
                    = numberAfter(words, MostAngle, QStringLiteral("angle takes degrees, %1.").arg(AngleRange),
                        QStringLiteral("is not an angle: %1 degrees counterclockwise from the right, %2 the top left.")
                            .arg(AngleRange)
                            .arg(DefaultAngle));
                angled = true;
            } else if (!layer.outside && key == QStringLiteral("outside")) {
                words.take();
                layer.outside = true;
                // The colour is optional, so the word after `outside` is taken as one only if it
                // cannot be another option: in `bevel outside 3%` the share is the size, in `bevel
                // outside red in` red is the margin and `in` the style.
                if (const Word* margin = words.next(); margin && !bevelKeyword(*margin) && !numberLike(*margin)) {
                    const Word word = words.take();
                    layer.colour = colour(word, named);
                    if (qAlpha(layer.colour) != 255)
                        throw Refusal(word.column,
                            QStringLiteral("%1 is not opaque: an outside bevel's margin takes an opaque colour.")
                                .arg(quoted(word.text)));
                }
            } else {
                words.leftOver(*next);
            }
        }
        return layer;
    }

    // A fill taken from the picture: average [edge], blur [RADIUS] or edge.
    bool fillWord(const Word& word)
    {
        // Looks at the first word alone; the second word of `average edge` and the radius of `blur
        // 4%` are for fillOf to find.
        const QString key = word.text.toLower();
        return key == QStringLiteral("average") || key == QStringLiteral("blur") || key == QStringLiteral("edge");
    }

    Fill fillOf(LayerWords& words)
    {
        // Call it only when fillWord holds for the next word: whatever is neither `edge` nor
        // `average` is taken to be a blur.
        const QString key = words.take().text.toLower();
        Fill fill;
        if (key == QStringLiteral("edge")) {
            fill.kind = Fill::Kind::Edge;
        } else if (key == QStringLiteral("average")) {
            fill.kind = Fill::Kind::Average;
            // An `edge` straight after `average` belongs to it: `mat 4% average edge` is one fill,
            // not a fill with a word too many.
            if (words.next() && words.next()->text.toLower() == QStringLiteral("edge")) {
                words.take();
                fill.kind = Fill::Kind::AverageEdge;
            }
        } else {
            fill.kind = Fill::Kind::Blur;
            // The radius may be left out, and the one Fill starts with then stays. Only a word
            // that starts like a number is taken, so in `pad 1:1 blur top` the gravity is left for
            // padLayer.
            if (words.next() && numberLike(*words.next())) {
                const Word word = words.take();
                const std::optional<Length> radius = length(word.text, MostShare);
                if (!radius)
                    throw Refusal(word.column,
                        QStringLiteral("%1 is not a blur radius: ").arg(quoted(word.text)) + Lengths.arg(MostShare));
                fill.radius = *radius;
            }
        }
        return fill;
    }

    // A mat or a line: one to four widths as in CSS, and a colour or, for a mat, a fill.
    Layer bandLayer(Layer::Kind kind, LayerWords& words, const NamedColour& named)
    {
        Layer layer;
        layer.kind = kind;
        const QString most = kind == Layer::Kind::Mat ? QStringLiteral("mat takes one to four widths.")
                                                      : QStringLiteral("line takes up to four widths.");
        QList<Length> widths;
        while (words.next() && numberLike(*words.next())) {
            const Word word = words.take();
            // A fifth number is refused where it stands, before it is read as a width.
            if (widths.size() == 4)
                throw Refusal(word.column, most);
            widths.append(width(word));
        }
        // `mat red` is refused at red, where a width was due, and a bare `mat` at its own name. A
        // line may do without widths and gets LineWidth on all sides.
        if (widths.isEmpty() && kind == Layer::Kind::Mat)
            throw Refusal(words.next() ? words.next()->column : words.name().column, most);
        if (widths.isEmpty())
            widths.append(LineWidth);
        // Top, right, bottom, left: what is not given is the width across from it, and the top's.
        const qsizetype given = widths.size();
        // `1 2` gives top 1, right 2, bottom 1 and left 2. `1 2 3` gives top 1, right 2, bottom 3,
        // and left takes the right's 2. Right must be settled before left, which may copy it.
        const Length top = widths[0], right = given > 1 ? widths[1] : top, bottom = given > 2 ? widths[2] : top,
                     left = given > 3 ? widths[3] : right;
        layer.widths[0] = top;
        layer.widths[1] = right;
        layer.widths[2] = bottom;
        layer.widths[3] = left;
        layer.colour = kind == Layer::Kind::Mat ? White : Black;
        // Only a mat takes a fill; after a line the same word goes to the colour reader. After
        // either one nothing may follow, which end() sees to.
        if (words.next() && kind == Layer::Kind::Mat && fillWord(*words.next()))
            layer.fill = fillOf(words);
        else if (words.next())
            layer.colour = colour(words.take(), named);
        words.end();
        return layer;
    }

    // The gravities by every name they take; the first of each is how recipes are written.
    const QList<std::pair<QString, Gravity>>& gravityNames()
    {
        // The order counts: nameOf stops at the first match, so `centre`, `north` and the other
        // names that recipes are written with must stand before `center`, `top` and the like.
        // gravitiesText relies on it as well.
        static const QList<std::pair<QString, Gravity>> names { { "centre", Gravity::Centre },
            { "north", Gravity::North }, { "south", Gravity::South }, { "west", Gravity::West },
            { "east", Gravity::East }, { "northwest", Gravity::NorthWest }, { "northeast", Gravity::NorthEast },
            { "southwest", Gravity::SouthWest }, { "southeast", Gravity::SouthEast }, { "center", Gravity::Centre },
            { "top", Gravity::North }, { "bottom", Gravity::South }, { "left", Gravity::West },
            { "right", Gravity::East }, { "top-left", Gravity::NorthWest }, { "top-right", Gravity::NorthEast },
            { "bottom-left", Gravity::SouthWest }, { "bottom-right", Gravity::SouthEast } };
        return names;
    }

    std::optional<Gravity> gravityOf(const QString& text)
    {
        const QString key = text.toLower();
        for (const auto& [name, gravity] : gravityNames())
            if (name == key)
                return gravity;
        return std::nullopt;
    }

    // Reading a print and writing it share this one division. sideText compares its results bit
    // for bit with what readShape stored, so both must go on calculating it the same way.
    double inches(double value, const Unit& unit) { return value / unit.perInch; }

    // W:H, or a print WxH(cm|mm|in)@DPI.
    void readShape(const Word& word, Layer& layer)
    {
        // A colon anywhere makes the word a ratio; only a word without one is tried as a print.
        const QString text = word.text.toLower();
        if (text.contains(':')) {
            const QStringList sides = text.split(':');
            // `1:2:3` splits into three sides and is refused by this count, and `4:` has two, of
            // which the second is empty and no decimal. The count is also what keeps the index
            // within the list.
            const std::optional<double> width = sides.size() == 2 ? decimal(sides[0]) : std::nullopt;
            const std::optional<double> height = sides.size() == 2 ? decimal(sides[1]) : std::nullopt;
            if (!width || !height || !(*width > 0) || !(*height > 0))
                throw Refusal(
                    word.column, QStringLiteral("%1 is no shape: W:H with both above 0.").arg(quoted(word.text)));
            // The larger of the two quotients is tested, so it does not matter which side is the
            // long one: `1:1000` passes, `1:1001` and `1001:1` do not. A quotient too large for a
            // double is infinite and refused with them.
            if (!(std::max(*width / *height, *height / *width) <= MostElongation))
                throw Refusal(word.column,
                    QStringLiteral("%1 is no shape: neither side may be %2.").arg(quoted(word.text), Elongation));
            // The sides are kept as given, not reduced. dotsPerInch is left alone on purpose:
            // layerText takes a value above 0 there as the sign of a print.
            layer.aspectWidth = *width;
            layer.aspectHeight = *height;
            return;
        }
        // A word with an x or an @ was meant as a print and gets the message with the print's
        // limits below; anything else is told of both forms.
        if (!text.contains('x') && !text.contains('@'))
            throw Refusal(word.column,
                QStringLiteral("%1 is no shape: W:H (such as 4:5) or a print WxH(cm|mm|in)@DPI (such as 10x15cm@300).")
                    .arg(quoted(word.text)));
        // `10x15cm@300` gives 10, 15, cm and 300. The pattern only splits the word; whether its
        // parts are numbers is left to decimal(), so that `axbcm@300` gets the same message as a
        // number out of range.
        static const QRegularExpression print(QStringLiteral("^([^x@]*)x([^x@]*?)(cm|mm|in)@(.*)$"));
        const QRegularExpressionMatch match = print.match(text);
        const QString printRange = QStringLiteral("%1 is no print: WxH(cm|mm|in)@DPI, %2, such as 10x15cm@300.")
                                       .arg(quoted(word.text), PrintRange);
        if (!match.hasMatch())
            throw Refusal(word.column, printRange);
        // The pattern's units are just those in Units, so the search always finds one. A unit
        // added to the pattern but not to the table would dereference the end.
        const Unit& unit = *std::find_if(
            std::begin(Units), std::end(Units), [&](const Unit& u) { return match.captured(3) == u.name; });
        const std::optional<double> width = decimal(match.captured(1)), height = decimal(match.captured(2)),
                                    dots = decimal(match.captured(4));
        // Each side is held to the limit in its own unit, so `2540x10cm@300` passes and
        // `2541x10cm@300` does not.
        if (!width || !height || !dots || !(*width > 0 && *width <= unit.most) || !(*height > 0 && *height <= unit.most)
            || !(*dots >= 1 && *dots <= MostDotsPerInch))
            throw Refusal(word.column, printRange);
        // Inches from here on, and the unit is not kept: 10 cm becomes 10 / 2.54, about 3.937.
        // printText has to find a fitting unit again.
        layer.aspectWidth = inches(*width, unit);
        layer.aspectHeight = inches(*height, unit);
        layer.dotsPerInch = *dots;
    }

    Layer padLayer(LayerWords& words, const NamedColour& named)
    {
        Layer layer;
        layer.kind = Layer::Kind::Pad;
        if (!words.next())
            throw Refusal(words.name().column,
                QStringLiteral("pad takes a shape: W:H (such as 4:5) or a print WxH(cm|mm|in)@DPI (such as "
                               "10x15cm@300)."));
        readShape(words.take(), layer);
        bool coloured = false, placed = false;
        while (const Word* next = words.next()) {
            // Gravities are looked for before colours. A second one is left over and never tried
            // as a colour: in `pad 1:1 top left` it is `left` that is refused, since a corner is
            // one word, `top-left`.
            const std::optional<Gravity> gravity = gravityOf(next->text);
            if (gravity && !placed) {
                layer.gravity = *gravity;
                placed = true;
                words.take();
            } else if (!gravity && !coloured && fillWord(*next)) {
                // A fill and a colour share one flag, so a pad takes one or the other and not
                // both.
                layer.fill = fillOf(words);
                coloured = true;
            } else if (!gravity && !coloured) {
                layer.colour = colour(words.take(), named);
                coloured = true;
            } else {
                words.leftOver(*next);
            }
        }
        return layer;
    }

    Layer roundLayer(LayerWords& words)
    {
        Layer layer;
        layer.kind = Layer::Kind::Round;
        if (!words.next())
            throw Refusal(words.name().column, QStringLiteral("round takes a radius: ") + Lengths.arg(MostShare));
        const Word word = words.take();
        const std::optional<Length> radius = length(word.text, MostShare);
        if (!radius)
            throw Refusal(
                word.column, QStringLiteral("%1 is not a radius: ").arg(quoted(word.text)) + Lengths.arg(MostShare));
        layer.radius = *radius;
        words.end();
        return layer;
    }

    // A shadow: its offsets, which may be below 0, then a softness and an opacity, then a colour.
    Layer shadowLayer(LayerWords& words, const NamedColour& named)
    {
        Layer layer;
        layer.kind = Layer::Kind::Shadow;
        layer.colour = Black;
        layer.shadow.softness = DefaultSoftness;
        const QString offsets = QStringLiteral("shadow takes its offset right and down: ") + Lengths.arg(MostShare)
            + QStringLiteral(" Either may be below 0.");
        // Both offsets are required and come first, right before down. A missing one is put at the
        // layer's name, and a word that is no number at that word.
        for (Length* offset : { &layer.shadow.x, &layer.shadow.y }) {
            const Word* next = words.next();
            if (!next || !numberLike(*next))
                throw Refusal(next ? next->column : words.name().column, offsets);
            const Word word = words.take();
            // length() knows no sign, so a minus is cut off here and put back on the value: `-1%`
            // becomes 1% and then -1 percent. A plus is not cut off, so `+1%` is refused.
            const bool negative = word.text.startsWith('-');
            const std::optional<Length> value = length(negative ? word.text.mid(1) : word.text, MostShare);
            if (!value)
                throw Refusal(word.column,
                    QStringLiteral("%1 is not an offset: ").arg(quoted(word.text)) + Lengths.arg(MostShare)
                        + QStringLiteral(" Either may be below 0."));
            *offset = { negative ? -value->value : value->value, value->percent };
        }
        // Position alone tells the numbers apart: the third is the softness, and the fourth the
        // opacity. In `shadow 1% 1% 60%` the 60% is a softness; an opacity needs a softness before
        // it.
        if (words.next() && numberLike(*words.next())) {
            const Word word = words.take();
            const std::optional<Length> softness = length(word.text, MostShare);
            if (!softness)
                throw Refusal(word.column,
                    QStringLiteral("%1 is not a softness: ").arg(quoted(word.text)) + Lengths.arg(MostShare));
            layer.shadow.softness = *softness;
            if (words.next() && numberLike(*words.next())) {
                const Word word = words.take();
                // An opacity is no length: it must carry its %, so `60` is refused while `60%` and
                // `0%` pass.
                const std::optional<double> opacity
                    = word.text.endsWith('%') ? decimal(word.text.chopped(1)) : std::nullopt;
                if (!opacity || *opacity > 100)
                    throw Refusal(
                        word.column, QStringLiteral("%1 is not an opacity: %2.").arg(quoted(word.text), OpacityRange));
                layer.shadow.opacity = *opacity;
            }
        }
        if (words.next())
            layer.colour = colour(words.take(), named);
        words.end();
        return layer;
    }

    // Where a caption or a logo goes on its band: a side or a corner, never the centre, which is what is inside.
    Gravity bandSide(const Word& word, Gravity gravity, const QString& what)
    {
        // The word is passed along only for its column; callers have already looked its gravity
        // up. `what` is the layer's name for the message.
        if (gravity == Gravity::Centre)
            throw Refusal(word.column,
                QStringLiteral("a %1 goes to a side of what is inside: north, south, east, west or a corner.")
                    .arg(what));
        return gravity;
    }

    Layer captionLayer(LayerWords& words, const NamedColour& named)
    {
        Layer layer;
        layer.kind = Layer::Kind::Caption;
        layer.gravity = CaptionGravity;
        layer.colour = CaptionColour;
        // The text must come first and in quotes, as a later quoted text is read as the font
        // family.
        const Word* first = words.next();
        if (!first || !first->quoted)
            throw Refusal(first ? first->column : words.name().column,
                QStringLiteral("caption takes its text first, in double quotes: %1.").arg(words.form()));
        const Word text = words.take();
        // The template is checked while the recipe is read, so that a bad one is refused with a
        // place. The column is that of the text's opening quote, not of the fault inside it.
        if (const QString fault = captionTemplateFault(text.text); !fault.isEmpty())
            throw Refusal(text.column, QStringLiteral("the caption's text is no template: ") + fault);
        layer.caption.text = text.text;
        bool placed = false, sized = false, named_ = false, coloured = false;
        while (const Word* next = words.next()) {
            // A quoted word is never a gravity, so a font family called \"Top\" stays a family.
            const std::optional<Gravity> gravity = next->quoted ? std::nullopt : gravityOf(next->text);
            if (!placed && gravity) {
                layer.gravity = bandSide(words.take(), *gravity, QStringLiteral("caption"));
                placed = true;
            } else if (!sized && numberLike(*next)) {
                const Word word = words.take();
                const std::optional<Length> size = length(word.text, MostFontShare);
                // Tighter than length() by itself, which takes 0 and pixels into the billions: a
                // font needs a size above 0 and at most 10000 pixels. The 50% limit was already
                // applied by length().
                if (!size || size->value <= 0 || (!size->percent && size->value > MostFontPixels))
                    throw Refusal(
                        word.column, QStringLiteral("%1 is not a font size: %2.").arg(quoted(word.text), FontSizes));
                layer.caption.size = *size;
                sized = true;
            } else if (!named_ && next->quoted) {
                const Word word = words.take();
                // Refuses a family of blanks alone, one over 200 characters, and control
                // characters. A line break can get into the word through its `\n` escape, so it
                // has to be tested for here.
                if (word.text.trimmed().isEmpty() || word.text.size() > MostFamily
                    || std::any_of(word.text.cbegin(), word.text.cend(), [](QChar c) { return c.unicode() < 0x20; }))
                    throw Refusal(
                        word.column, QStringLiteral("%1 is no font family: %2.").arg(quoted(word.text), FamilyRange));
                layer.caption.family = word.text;
                named_ = true;
            } else if (!coloured && !gravity && !next->quoted) {
                layer.colour = colour(words.take(), named);
                coloured = true;
            } else {
                words.leftOver(*next);
            }
        }
        return layer;
    }

    Layer logoLayer(LayerWords& words)
    {
        Layer layer;
        layer.kind = Layer::Kind::Logo;
        layer.gravity = CaptionGravity;
        const Word* first = words.next();
        if (!first)
            throw Refusal(words.name().column, QStringLiteral("logo takes its file first: %1.").arg(words.form()));
        const Word file = words.take();
        // Only `\"\"` can be empty, as an unquoted word has at least one character. The name is
        // checked for its length and for control characters, and the file itself is not looked at
        // here.
        if (file.text.isEmpty() || file.text.size() > MostFileName
            || std::any_of(file.text.cbegin(), file.text.cend(), [](QChar c) { return c.unicode() < 0x20; }))
            throw Refusal(file.column, QStringLiteral("%1 is no file: %2.").arg(quoted(file.text), FileRange));
        layer.logo.file = file.text;
        bool placed = false, sized = false;
        while (const Word* next = words.next()) {
            const std::optional<Gravity> gravity = next->quoted ? std::nullopt : gravityOf(next->text);
            if (!placed && gravity) {
                layer.gravity = bandSide(words.take(), *gravity, QStringLiteral("logo"));
                placed = true;
            } else if (!sized && numberLike(*next)) {
                const Word word = words.take();
                // The share needs its % and must be above 0, so `60` and `0%` are both refused. A
                // logo takes no colour: a word that is neither a side nor a number is left over.
                const std::optional<double> share
                    = word.text.endsWith('%') ? decimal(word.text.chopped(1)) : std::nullopt;
                if (!share || *share <= 0 || *share > 100)
                    throw Refusal(
                        word.column, QStringLiteral("%1 is not a logo's size: %2.").arg(quoted(word.text), ShareRange));
                layer.logo.share = *share;
                sized = true;
            } else {
                words.leftOver(*next);
            }
        }
        return layer;
    }

    // What the layer word `key` takes, as messages give it; empty for no layer's word.
    QString formOf(const QString& key)
    {
        // Looked up by the lower-case name, so a layer's entry in layerWords must be spelt as
        // layerOf tests for it, or messages would show an empty form.
        const QList<RecipeWord>& words = layerWords();
        const auto word
            = std::find_if(words.cbegin(), words.cend(), [&](const RecipeWord& word) { return word.name == key; });
        return word == words.cend() ? QString() : word->form;
    }

    // The layers' words as messages list them.
    QString layerNames()
    {
        QStringList names;
        for (const RecipeWord& word : layerWords())
            names.append(word.name);
        return names.join(QStringLiteral(", "));
    }

    Layer layerOf(Scanner& scanner, const NamedColour& named)
    {
        // The name comes straight from the scanner, without the check for quotes in LayerWords. An
        // empty key for a quoted one matches no layer, so `\"mat\" 4%` is refused by the last line
        // here.
        const Word name = scanner.take();
        const QString key = name.quoted ? QString() : name.text.toLower();
        // An unknown name gets an empty form, which is never shown, since the throw at the end
        // refuses that name itself. A new layer needs a branch here, an entry in layerWords and a
        // case in layerText.
        LayerWords words(scanner, name, formOf(key), key == QStringLiteral("caption") || key == QStringLiteral("logo"));
        if (key == QStringLiteral("bevel"))
            return bevelLayer(words, named);
        if (key == QStringLiteral("mat") || key == QStringLiteral("line"))
            return bandLayer(key == QStringLiteral("mat") ? Layer::Kind::Mat : Layer::Kind::Line, words, named);
        if (key == QStringLiteral("pad"))
            return padLayer(words, named);
        if (key == QStringLiteral("round"))
            return roundLayer(words);
        if (key == QStringLiteral("shadow"))
            return shadowLayer(words, named);
        if (key == QStringLiteral("caption"))
            return captionLayer(words, named);
        if (key == QStringLiteral("logo"))
            return logoLayer(words);
        throw Refusal(name.column, QStringLiteral("%1 is no layer (%2).").arg(quoted(name.text), layerNames()));
    }

    const QString ShadowFalls
        = QStringLiteral("a shadow falls on the layer after it: a mat, line or pad of one colour, or an outside bevel, "
                         "must follow it.");

    // The shortest decimal that reads back as `value`, never with an exponent.
    QString decimalText(double value) { return QString::number(value + 0.0, 'f', QLocale::FloatingPointShortest); }

    // Pixels are written without a unit, which reads back as pixels. An offset given as `-0` is
    // stored as a negative zero and written as 0, because decimalText adds 0.0 to its value first.
    QString lengthText(const Length& length)
    {
        return decimalText(length.value) + (length.percent ? QStringLiteral("%") : QString());
    }

    // The fill as recipes write it.
    QString fillText(const Fill& fill)
    {
        switch (fill.kind) {
        case Fill::Kind::Average:
            return QStringLiteral("average");
        case Fill::Kind::AverageEdge:
            return QStringLiteral("average edge");
        case Fill::Kind::Blur:
            return QStringLiteral("blur ") + lengthText(fill.radius);
        case Fill::Kind::Edge:
            return QStringLiteral("edge");
        // A plain colour has no word of its own, so the text is empty; fillOrColourText writes the
        // layer's colour instead and does not come here for it.
        case Fill::Kind::Colour:
            break;
        }
        return {};
    }

    QString colourText(QRgb colour)
    {
        // Drops the alpha, which a QRgb keeps in its top byte, while recipes put it last: red at
        // alpha 128 is written `#ff000080`. Zeros fill up to six digits, so that pure blue is
        // `#0000ff` and not `#ff`.
        const QRgb opaque = colour & 0xFFFFFF;
        return qAlpha(colour) == 255
            ? QStringLiteral("#%1").arg(opaque, 6, 16, QChar('0'))
            : QStringLiteral("#%1%2").arg(opaque, 6, 16, QChar('0')).arg(qAlpha(colour), 2, 16, QChar('0'));
    }

    QString fillOrColourText(const Layer& layer)
    {
        return layer.fill.kind == Fill::Kind::Colour ? colourText(layer.colour) : fillText(layer.fill);
    }

    // One width for all sides, two for top and bottom then left and right, else all four.
    QString widthsText(const Length (&widths)[4])
    {
        const Length &top = widths[0], &right = widths[1], &bottom = widths[2], &left = widths[3];
        // Both pairs must match for the short forms: 2 3 2 3 is written `2 3`, and 2 2 2 2 just
        // `2`. One pair that differs brings out all four: what was read from `1 2 3` is written `1
        // 2 3 2`.
        const bool across = top == bottom && right == left;
        QList<Length> given { top };
        if (!across || !(top == right))
            given.append(right);
        if (!across)
            given += { bottom, left };
        QStringList texts;
        for (const Length& width : given)
            texts.append(lengthText(width));
        return texts.join(' ');
    }

    // A print's side in `unit` with as few decimals as read back exactly; empty when none do.
    QString sideText(double side, const Unit& unit)
    {
        // Tries 0 decimals, then 1 and so on, and keeps the first text that reads back to exactly
        // the stored side. For 10 cm the side is 10 / 2.54; `10` divided by 2.54 is the same
        // double, so it is done at once.
        for (int decimals = 0; decimals <= 17; ++decimals) {
            const QString text = QString::number(side * unit.perInch, 'f', decimals);
            const std::optional<double> value = decimal(text);
            if (value && inches(*value, unit) == side)
                return text;
        }
        // For inches there is always a text, the shortest that reads back, so printText is sure of
        // at least one unit. For the others an empty text says the side cannot be written exactly.
        return unit.perInch == 1 ? decimalText(side) : QString();
    }

    // A print in the unit that writes its sides shortest.
    QString printText(const Layer& layer)
    {
        QString shortest;
        // A print read from `10x15cm@300` gives `10x15cm` and `100x150mm`, and the shorter one
        // wins. Inches come first in Units, and only a strictly shorter text replaces them, so
        // they win a tie.
        for (const Unit& unit : Units) {
            const QString width = sideText(layer.aspectWidth, unit), height = sideText(layer.aspectHeight, unit);
            const QString text = width + 'x' + height + QLatin1String(unit.name);
            // Both sides have to be exact in the same unit, as a print is written with one unit
            // for the two.
            if (!width.isEmpty() && !height.isEmpty() && (shortest.isEmpty() || text.size() < shortest.size()))
                shortest = text;
        }
        return shortest + '@' + decimalText(layer.dotsPerInch);
    }

    // The first of a value's names, which recipes are written with.
    template <typename Value> QString nameOf(const QList<std::pair<QString, Value>>& names, Value value)
    {
        // The result is used without a test for the end, so every value a layer can hold must have
        // its name in the list.
        return std::find_if(names.cbegin(), names.cend(), [&](const auto& name) {
            return name.second == value;
        })->first;
    }

    QString styleText(Style style) { return style == Style::Out ? QStringLiteral("out") : QStringLiteral("in"); }

    // A bevel's profile and angle where they are not the flat one from the top left, which recipes have always meant.
    QString lightingText(const Bevel& bevel)
    {
        // Each part brings its own blank in front, because the bevel's pattern puts this text
        // straight after the light: `light 50 smooth angle 120`, or just `light 50` when both are
        // left out.
        QString text;
        if (bevel.profile != Profile::Flat)
            text += ' ' + nameOf(profileNames(), bevel.profile);
        if (bevel.angle != DefaultAngle)
            text += QStringLiteral(" angle ") + decimalText(bevel.angle);
        return text;
    }

    QString quotedText(QString text)
    {
        // Backslashes go first. Done last, they would also double the ones just put before quotes
        // and line breaks, and quotedWord would no longer read the same text back. The text is
        // taken by value because replace changes it in place.
        return '"'
            + text.replace('\\', QStringLiteral("\\\\"))
                  .replace('"', QStringLiteral("\\\""))
                  .replace('\n', QStringLiteral("\\n"))
            + '"';
    }

    QString captionText(const Layer& layer)
    {
        // All five values go in with one call of arg: filled in one after another, a `%3` in the
        // caption's own text would be taken for a marker.
        return QStringLiteral("caption %1 %2 %3 %4 %5")
            .arg(quotedText(layer.caption.text), nameOf(gravityNames(), layer.gravity), lengthText(layer.caption.size),
                quotedText(layer.caption.family), colourText(layer.colour));
    }

    QString layerText(const Layer& layer)
    {
        // Defaults are written out too, all but a bevel's flat profile and its angle of 135, so
        // what a recipe means does not hang on them when it is read again. The words stand in an
        // order that the layers' readers accept.
        switch (layer.kind) {
        case Layer::Kind::Bevel: {
            const Bevel& bevel = layer.bevel;
            return QStringLiteral("bevel %1 %2 light %3%4%5")
                .arg(bevel.sizePercent ? decimalText(*bevel.sizePercent) + '%' : QString::number(bevel.size),
                    styleText(bevel.style), decimalText(bevel.light), lightingText(bevel),
                    layer.outside ? QStringLiteral(" outside ") + colourText(layer.colour) : QString());
        }
        case Layer::Kind::Mat:
        case Layer::Kind::Line:
            return QStringLiteral("%1 %2 %3")
                .arg(layer.kind == Layer::Kind::Mat ? QStringLiteral("mat") : QStringLiteral("line"),
                    widthsText(layer.widths), fillOrColourText(layer));
        case Layer::Kind::Pad: {
            const QString shape = layer.dotsPerInch > 0
                ? printText(layer)
                : decimalText(layer.aspectWidth) + ':' + decimalText(layer.aspectHeight);
            return QStringLiteral("pad %1 %2 %3")
                .arg(shape, fillOrColourText(layer), nameOf(gravityNames(), layer.gravity));
        }
        case Layer::Kind::Round:
            return QStringLiteral("round ") + lengthText(layer.radius);
        case Layer::Kind::Shadow:
            return QStringLiteral("shadow %1 %2 %3 %4% %5")
                .arg(lengthText(layer.shadow.x), lengthText(layer.shadow.y), lengthText(layer.shadow.softness),
                    decimalText(layer.shadow.opacity), colourText(layer.colour));
        case Layer::Kind::Caption:
            return captionText(layer);
        case Layer::Kind::Logo:
            return QStringLiteral("logo %1 %2 %3%")
                .arg(quotedText(layer.logo.file), nameOf(gravityNames(), layer.gravity), decimalText(layer.logo.share));
        }
        return {};
    }

    // How the words' table says a value: a length up to `mostShare` percent, a recipe's word, a default colour.
    QString lengthRange(double mostShare) { return QStringLiteral("a length, a share up to %1%").arg(mostShare); }
    QString wordText(const QString& word) { return '`' + word + '`'; }
    QString colourName(QRgb colour)
    {
        // For the table only, where white and black read better as names; recipes are written with
        // the digits.
        return colour == White ? QStringLiteral("white")
            : colour == Black  ? QStringLiteral("black")
                               : colourText(colour);
    }

    // Each gravity by the name recipes are written with, its other names after it: `north` (`top`).
    QString gravitiesText()
    {
        // Runs in step with `texts`: the entry at a place in one belongs to the gravity at that
        // place in the other. A gravity's first name opens its entry and later ones are added in
        // brackets, so `centre` gets `center` behind it.
        QList<Gravity> gravities;
        QStringList texts;
        for (const auto& [name, gravity] : gravityNames()) {
            const qsizetype at = gravities.indexOf(gravity);
            if (at < 0) {
                gravities.append(gravity);
                texts.append(wordText(name));
            } else {
                texts[at] += QStringLiteral(" (%1)").arg(wordText(name));
            }
        }
        // Taken off so that the last entry can follow an \"or\" instead of a comma.
        const QString last = texts.takeLast();
        return texts.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
    }

}

const QList<RecipeWord>& layerWords()
{
    // Built once, at the first call, and shared from then on. It reads constant strings such as
    // LightRange, so that first call must not come from another static object's constructor, which
    // may run before they are set.
    static const QList<RecipeWord> words = [] {
        // Defaults are read from freshly made values, so the table follows when a default in these
        // types changes. Those a reader sets itself, such as CaptionColour, come from the same
        // constants that it uses.
        const Bevel bevel;
        const Shadow shadow;
        const Caption caption;
        const QString colour = QStringLiteral("*COLOUR*");
        return QList<RecipeWord> {
            { QStringLiteral("bevel"),
                QStringLiteral("bevel [SIZE] [in|out|sunken|raised] [light L] [flat|linear|smooth] [angle A] "
                               "[outside [COLOUR]]"),
                QStringLiteral("The bevel over the edges of what is inside, raised (`out`, `raised`) or sunken (`in`, "
                               "`sunken`): light *L* 0 leaves its bands as they are, 255 turns them white and black. "
                               "`linear` and `smooth` fade each band from the whole blend at the edge to none at its "
                               "inner side, straight or eased, where `flat` blends it whole. The light comes from *A* "
                               "degrees counterclockwise from the right: a band within 45 degrees of facing it takes "
                               "the whole blend, less beyond, none across it, and one turned away goes the other way. "
                               "`outside` first grows the canvas by *SIZE* + 1 on every side in an opaque *COLOUR* "
                               "and bevels that margin. `bevel 2% out light 50 smooth angle 120` looks like a paint "
                               "program's layer-style bevel."),
                { { QStringLiteral("*SIZE*"), lengthRange(MostBevelShare), QString::number(bevel.size) },
                    { wordText(QStringLiteral("in|out|sunken|raised")), {}, wordText(styleText(bevel.style)) },
                    { QStringLiteral("*L*"), LightRange, decimalText(bevel.light) },
                    { wordText(QStringLiteral("flat|linear|smooth")), {},
                        wordText(nameOf(profileNames(), bevel.profile)) },
                    { QStringLiteral("*A*"), AngleRange, decimalText(bevel.angle) + QStringLiteral(" (the top left)") },
                    { colour, QStringLiteral("opaque"), colourName(MarginColour) } } },
            { QStringLiteral("mat"), QStringLiteral("mat W [W [W [W]]] [COLOUR|FILL]"),
                QStringLiteral("A band of *COLOUR*, or of a *FILL* from the picture, around what is inside; the widths "
                               "as in CSS: one for all sides; top and bottom, then left and right; top, left and "
                               "right, bottom; or top, right, bottom, left. An instant photo's thick bottom is "
                               "`mat 4% 4% 18% 4%`."),
                { { QStringLiteral("*W*"), lengthRange(MostShare), {} }, { colour, {}, colourName(White) } } },
            { QStringLiteral("line"), QStringLiteral("line [W [W [W [W]]]] [COLOUR]"),
                QStringLiteral("The same, thin and of one colour: up to four widths, as a `mat` takes them."),
                { { QStringLiteral("*W*"), lengthRange(MostShare), lengthText(LineWidth) },
                    { colour, {}, colourName(Black) } } },
            { QStringLiteral("pad"), QStringLiteral("pad W:H|WxH(cm|mm|in)@DPI [COLOUR|FILL] [GRAVITY]"),
                QStringLiteral("Grows the canvas to the shape *W*:*H* (`1:1`, `4:5`, `1.91:1`) or to a print of *W* x "
                               "*H* at *DPI* dots per inch (`10x15cm@300`, turned to lie as the picture lies), of "
                               "*COLOUR* or a *FILL*, what is inside placed by *GRAVITY*."),
                { { QStringLiteral("*W*:*H*"), QStringLiteral("both above 0, neither side ") + Elongation, {} },
                    { QStringLiteral("*W*x*H*@*DPI*"), PrintRange, {} }, { colour, {}, colourName(White) },
                    { QStringLiteral("*GRAVITY*"), gravitiesText(),
                        wordText(nameOf(gravityNames(), Gravity::Centre)) } } },
            { QStringLiteral("round"), QStringLiteral("round RADIUS"),
                QStringLiteral("Rounds the corners of what is inside by *RADIUS*: the layer around it shows there, or "
                               "transparency where the format keeps alpha."),
                { { QStringLiteral("*RADIUS*"), lengthRange(MostShare), {} } } },
            { QStringLiteral("shadow"), QStringLiteral("shadow X Y [SOFTNESS [OPACITY]] [COLOUR]"),
                QStringLiteral("A soft shadow of what is inside, offset *X* right and *Y* down, blurred by *SOFTNESS* "
                               "(the blur's radius), *OPACITY* of *COLOUR* at its darkest: `round 3%; shadow 1% 1% 2% "
                               "60% #000000; mat 6% #f4f2ee`. Its shape is the box of what is inside, its corners as "
                               "round as a `round` layer just inside makes them. It falls on the layer after it, "
                               "which must be a `mat`, `line` or `pad` of one colour (not a *FILL*) or an outside "
                               "`bevel`: under what is inside, over that layer's colour. It grows nothing, so a shadow "
                               "reaching past that layer is cut at its edge: give the mat room."),
                { { QStringLiteral("*X*, *Y*"), lengthRange(MostShare) + QStringLiteral(", below 0 for left and up"),
                      {} },
                    { QStringLiteral("*SOFTNESS*"), lengthRange(MostShare), lengthText(DefaultSoftness) },
                    { QStringLiteral("*OPACITY*"), OpacityRange, decimalText(shadow.opacity) + '%' },
                    { colour, {}, colourName(Black) } } },
            { QStringLiteral("caption"), QStringLiteral("caption \"TEXT\" [GRAVITY] [SIZE] [\"FONT\"] [COLOUR]"),
                QStringLiteral("Text from the photo's metadata on the band of the layer around it, which must be a "
                               "`mat`, `line`, `pad` or outside `bevel` (captions in a row share it), on the side "
                               "*GRAVITY* names: centred on what is inside, or at its edge towards a corner. *TEXT* "
                               "names the photo's fields in braces (`{Make} {Model} f/{FNumber}`, below); it and "
                               "*FONT* are in double quotes, `\\\"`, `\\\\` and `\\n` standing for a quote, a "
                               "backslash and a line break, which starts a second line. Text too wide or too high for "
                               "its band is shrunk, never cut; a *FONT* not installed is replaced by fontconfig's "
                               "nearest, with a warning."),
                { { QStringLiteral("*GRAVITY*"),
                      QStringLiteral("as a `pad`'s, but not %1").arg(wordText(nameOf(gravityNames(), Gravity::Centre))),
                      wordText(nameOf(gravityNames(), CaptionGravity)) },
                    { QStringLiteral("*SIZE*"), FontSizes, lengthText(caption.size) },
                    { QStringLiteral("*FONT*"), FamilyRange, wordText(quotedText(caption.family)) },
                    { colour, {}, colourName(CaptionColour) } } },
            { QStringLiteral("logo"), QStringLiteral("logo FILE [GRAVITY] [SHARE]"),
                QStringLiteral("The SVG or PNG picture in *FILE* on the band of the layer around it, as a `caption` "
                               "lays its text (captions and logos in a row share the band): *SHARE* of the band's "
                               "height high (of its width beside what is inside), and smaller where its shape would "
                               "not fit. `logo mark.svg southwest 60%`. An SVG is drawn from its own file alone: one "
                               "that refers to other files or defines entities is refused."),
                { { QStringLiteral("*FILE*"), FileRange, {} },
                    { QStringLiteral("*GRAVITY*"),
                        QStringLiteral("as a `pad`'s, but not %1")
                            .arg(wordText(nameOf(gravityNames(), Gravity::Centre))),
                        wordText(nameOf(gravityNames(), CaptionGravity)) },
                    { QStringLiteral("*SHARE*"), ShareRange, decimalText(Logo().share) + '%' } } },
        };
    }();
    return words;
}

const QList<RecipeWord>& fillWords()
{
    // A description only: fillWord and fillOf do not read this list, so a new fill has to be added
    // there and in fillText as well.
    static const QList<RecipeWord> words {
        { QStringLiteral("average"), QStringLiteral("average"), QStringLiteral("The picture's mean colour."), {} },
        { QStringLiteral("average edge"), QStringLiteral("average edge"),
            QStringLiteral("Above and below what is inside the mean of the picture's top and bottom edge, beside it "
                           "that of its left and right edge."),
            {} },
        { QStringLiteral("blur"), QStringLiteral("blur [RADIUS]"),
            QStringLiteral("The picture scaled to cover the layer, centred, and blurred by *RADIUS*, as photo sites "
                           "show portrait pictures."),
            { { QStringLiteral("*RADIUS*"), lengthRange(MostShare), lengthText(Fill().radius) } } },
        { QStringLiteral("edge"), QStringLiteral("edge"),
            QStringLiteral("The nearest pixels of what is inside stretched outward."), {} },
    };
    return words;
}

std::optional<Frame> readRecipe(const QString& text, RecipeError& error, const NamedColour& named)
{
    Frame frame;
    Scanner scanner(text);
    // Where the last layer's word stands, for a shadow that nothing follows.
    int line = 1, column = 1;
    // The first caption's place of those that wait for a layer around them.
    std::optional<RecipeError> caption;
    const QString unheld = QStringLiteral(
        "a caption goes in the band of the layer around it: a mat, line, pad or outside bevel must follow it.");
    try {
        while (scanner.nextLayer()) {
            line = scanner.line();
            // nextLayer has just found a word, so next() gives one and can be dereferenced. It
            // only peeks; layerOf then takes the same word as the layer's name.
            column = scanner.next()->column;
            // Tested before the layer is read: the 65th is refused at its name, whatever its words
            // are.
            if (frame.layers.size() == MostLayers)
                throw Refusal(column, QStringLiteral("more than %1 layers: a frame takes at most %1.").arg(MostLayers));
            const Layer layer = layerOf(scanner, named);
            // A shadow's rule can only be checked once the next layer is known, so the fault is
            // put at that layer's name and not at the shadow.
            if (!frame.layers.isEmpty() && frame.layers.last().kind == Layer::Kind::Shadow && !layer.takesShadow())
                throw Refusal(column, ShadowFalls);
            const bool holds = layer.kind == Layer::Kind::Mat || layer.kind == Layer::Kind::Line
                || layer.kind == Layer::Kind::Pad || (layer.kind == Layer::Kind::Bevel && layer.outside);
            // In `caption \"a\"; logo b.svg; mat 4%` the caption waits, the logo waits with it and
            // the mat takes both. In `caption \"a\"; round 3%; mat 4%` the round is neither a band
            // nor goes on one, so the recipe is refused at the caption's place.
            if (caption && !holds && !layer.onBand()) {
                error = *caption;
                return std::nullopt;
            }
            if (holds)
                caption.reset();
            // Only the first of several in a row is noted, so that the message points at where the
            // row starts. The place is stored now, as `line` and `column` move on with the next
            // layer.
            if (layer.onBand() && !caption)
                caption = RecipeError { line, column,
                    layer.kind == Layer::Kind::Caption
                        ? unheld
                        : QString(unheld).replace(QStringLiteral("a caption"), QStringLiteral("a logo")) };
            frame.layers.append(layer);
        }
    } catch (const Refusal& refusal) {
        error = { scanner.line(), refusal.column(), refusal.message() };
        return std::nullopt;
    }
    // The text ended while a caption or logo still waited: nothing around it has a band.
    if (caption) {
        error = *caption;
        return std::nullopt;
    }
    // Also the answer to a text of only comments, blanks and `;`. There is no word to point at, so
    // the fault is put at the very start.
    if (frame.layers.isEmpty()) {
        error = { 1, 1, QStringLiteral("no layer: a frame takes one to %1 (%2).").arg(MostLayers).arg(layerNames()) };
        return std::nullopt;
    }
    // The loop checks a shadow only when another layer follows, so one in the last place is caught
    // here; `line` and `column` still hold its name's place.
    if (frame.layers.last().kind == Layer::Kind::Shadow) {
        error = { line, column, ShadowFalls };
        return std::nullopt;
    }
    return frame;
}

QString recipeText(const Frame& frame)
{
    // The result is one line, as quotedText writes a line break in a text as `\n`. A frame without
    // layers gives an empty text, which readRecipe would refuse.
    QStringList layers;
    for (const Layer& layer : frame.layers)
        layers.append(layerText(layer));
    return layers.join(QStringLiteral("; "));
}

}
