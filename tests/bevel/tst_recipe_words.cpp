#include "bevel/recipe.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

using bevel::RecipeWord;

QList<RecipeWord> everyWord() { return bevel::layerWords() + bevel::fillWords(); }

// What the documents say of a word after its form: its help, then its values' ranges and defaults, in the table's
// markup.
QString described(const RecipeWord& word)
{
    QStringList ranges, defaults;
    for (const bevel::RecipeValue& value : word.values) {
        if (!value.range.isEmpty())
            ranges.append(value.name + QStringLiteral(": ") + value.range);
        // A choice of words is named by its default alone.
        if (!value.fallback.isEmpty())
            defaults.append(value.name.startsWith('`') ? value.fallback : value.name + ' ' + value.fallback);
    }
    QString text = word.help;
    if (!ranges.isEmpty())
        text += ' ' + ranges.join(QStringLiteral("; ")) + '.';
    if (!defaults.isEmpty())
        text += QStringLiteral(" Unless told: ") + defaults.join(QStringLiteral(", ")) + '.';
    return text;
}

QString markdown(const RecipeWord& word) { return '`' + word.form + QStringLiteral("`: ") + described(word); }

QString roffEscaped(const QString& text)
{
    return QString(text).replace('\\', QStringLiteral("\\e")).replace('-', QStringLiteral("\\-"));
}

// The table's markup as a man page writes it: `words` bold, *VALUES* italic.
QString roff(const QString& markup)
{
    QString text;
    bool code = false, value = false;
    for (const QChar c : markup) {
        if (c == '`') {
            text += code ? QStringLiteral("\\fR") : QStringLiteral("\\fB");
            code = !code;
        } else if (c == '*' && !code) {
            text += value ? QStringLiteral("\\fR") : QStringLiteral("\\fI");
            value = !value;
        } else {
            text += roffEscaped(c);
        }
    }
    return text;
}

// A form as a man page writes it: its keywords bold, its values italic.
QString roffForm(const QString& form)
{
    static const QRegularExpression parts(QStringLiteral("[a-z][a-z-]+|[A-Z]+|[^a-zA-Z]+|[a-z]"));
    QString text;
    for (const QRegularExpressionMatch& part : parts.globalMatch(form)) {
        const QString piece = part.captured();
        if (piece.size() > 1 && piece[0].isLower())
            text += QStringLiteral("\\fB%1\\fR").arg(roffEscaped(piece));
        else if (piece[0].isUpper())
            text += QStringLiteral("\\fI%1\\fR").arg(piece);
        else
            text += roffEscaped(piece);
    }
    return text;
}

// A document's entries for the recipes' words: what it writes of each, by how it writes the word's form.
using Entries = QMap<QString, QString>;

// Whether a document's entry is one of the recipes' words: whether its form starts with one.
bool isWord(const QString& first)
{
    const QList<RecipeWord> words = everyWord();
    return std::any_of(
        words.cbegin(), words.cend(), [&](const RecipeWord& word) { return word.name.section(' ', 0, 0) == first; });
}

// README.md's bullets "- `FORM`: ...", their lines after the first indented by two blanks.
Entries markdownEntries(const QStringList& lines)
{
    Entries entries;
    for (qsizetype at = 0; at < lines.size(); ++at) {
        if (!lines[at].startsWith(QStringLiteral("- `")))
            continue;
        QString text = lines[at].mid(2);
        while (at + 1 < lines.size() && lines[at + 1].startsWith(QStringLiteral("  ")))
            text += ' ' + lines[++at];
        const QString head = text.section('`', 1, 1);
        if (isWord(head.section(' ', 0, 0)))
            entries.insert(head, text.simplified());
    }
    return entries;
}

// The man page's tagged paragraphs: ".TP", the form, then its text up to the next request.
Entries roffEntries(const QStringList& lines)
{
    Entries entries;
    for (qsizetype at = 0; at + 1 < lines.size(); ++at) {
        if (lines[at] != QStringLiteral(".TP"))
            continue;
        const QString head = lines[++at];
        QString text;
        while (at + 1 < lines.size() && !lines[at + 1].startsWith('.'))
            text += ' ' + lines[++at];
        if (head.startsWith(QStringLiteral("\\fB")) && isWord(head.mid(3).section(QStringLiteral("\\fR"), 0, 0)))
            entries.insert(head, text.simplified());
    }
    return entries;
}

// Every form with each value given a value that it takes, each choice taken once and each [part] given and left out.
QStringList filled(const QString& form);

// A text each form's value takes; a value new to the forms fails everyFormIsRead until it is here.
QString sample(const QString& value)
{
    static const QHash<QString, QString> samples { { "SIZE", "3" }, { "L", "40" }, { "A", "90" },
        { "COLOUR", "#123456" }, { "W", "10" }, { "H", "15" }, { "DPI", "300" }, { "GRAVITY", "north" },
        { "RADIUS", "3" }, { "X", "2" }, { "Y", "-2" }, { "SOFTNESS", "4%" }, { "OPACITY", "50%" },
        { "TEXT", "{Make}" }, { "FONT", "Serif" }, { "FILE", "mark.svg" }, { "SHARE", "40%" } };
    return samples.value(value);
}

// A text's parts at its top level: split at `separator` outside brackets and parentheses.
QStringList topLevel(const QString& text, QChar separator)
{
    QStringList parts { QString() };
    int depth = 0;
    for (const QChar c : text) {
        depth += c == '[' || c == '(' ? 1 : c == ']' || c == ')' ? -1 : 0;
        if (c == separator && depth == 0)
            parts.append(QString());
        else
            parts.last() += c;
    }
    return parts;
}

// One word of a form, filled: a choice gives each of its choices; a FILL each fill's forms.
QStringList filledWord(const QString& word)
{
    const QStringList choices = topLevel(word, '|');
    if (choices.size() > 1) {
        QStringList texts;
        for (const QString& choice : choices)
            texts += filledWord(choice);
        return texts;
    }
    if (word == QStringLiteral("FILL")) {
        QStringList texts;
        for (const RecipeWord& fill : bevel::fillWords())
            texts += filled(fill.form);
        return texts;
    }
    // A unit's choices in parentheses, as in WxH(cm|mm|in)@DPI.
    static const QRegularExpression group(QStringLiteral("^(.*)\\(([^()]*)\\)(.*)$"));
    if (const QRegularExpressionMatch match = group.match(word); match.hasMatch()) {
        QStringList texts;
        for (const QString& choice : match.captured(2).split('|'))
            texts += filledWord(match.captured(1) + choice + match.captured(3));
        return texts;
    }
    static const QRegularExpression values(QStringLiteral("[A-Z]+"));
    QString text;
    qsizetype at = 0;
    for (const QRegularExpressionMatch& value : values.globalMatch(word)) {
        text += word.mid(at, value.capturedStart() - at) + sample(value.captured());
        at = value.capturedEnd();
    }
    return { text + word.mid(at) };
}

QStringList filled(const QString& form)
{
    QStringList texts { QString() };
    for (const QString& word : topLevel(form, ' ')) {
        QStringList choices;
        if (word.startsWith('['))
            choices = filled(word.mid(1, word.size() - 2)) + QStringList { QString() };
        else
            choices = filledWord(word);
        QStringList longer;
        for (const QString& text : texts)
            for (const QString& choice : choices)
                longer.append(choice.isEmpty() ? text : text.isEmpty() ? choice : text + ' ' + choice);
        texts = longer;
    }
    return texts;
}

}

class tst_RecipeWords : public QObject {
    Q_OBJECT

private slots:
    void everyFormIsRead_data();
    void everyFormIsRead();
    void documentsSayWhatTheTableSays_data();
    void documentsSayWhatTheTableSays();
};

void tst_RecipeWords::everyFormIsRead_data()
{
    QTest::addColumn<QString>("text");
    for (const RecipeWord& word : bevel::layerWords())
        for (const QString& text : filled(word.form))
            // A shadow and a caption fall on the layer after them.
            QTest::addRow("%s", qPrintable(text)) << text + QStringLiteral("; mat 1");
}

// Whatever a form shows is read: no form promises what the parser refuses.
void tst_RecipeWords::everyFormIsRead()
{
    QFETCH(QString, text);
    bevel::RecipeError error;
    QVERIFY2(bevel::readRecipe(text, error), qPrintable(error.message));
}

void tst_RecipeWords::documentsSayWhatTheTableSays_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<bool>("manPage");
    QTest::newRow("README.md") << QStringLiteral(SOURCE_DIR "/README.md") << false;
    QTest::newRow("the man page's include") << QStringLiteral(SOURCE_DIR "/deploy/border3d-cli.h2m") << true;
}

// README.md and the man page write each word of the recipes as the table does, and no word it lacks.
void tst_RecipeWords::documentsSayWhatTheTableSays()
{
    QFETCH(QString, document);
    QFETCH(bool, manPage);
    QFile file(document);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    Entries entries = manPage ? roffEntries(lines) : markdownEntries(lines);
    for (const RecipeWord& word : everyWord()) {
        const QString head = manPage ? roffForm(word.form) : word.form;
        const QString expected = (manPage ? roff(described(word)) : markdown(word)).simplified();
        QVERIFY2(entries.contains(head),
            qPrintable(QStringLiteral("no entry for %1; it would be:\n%2").arg(head, expected)));
        QVERIFY2(entries.take(head) == expected,
            qPrintable(QStringLiteral("the entry for %1 is not the table's; it would be:\n%2").arg(head, expected)));
    }
    QVERIFY2(entries.isEmpty(), qPrintable(QStringLiteral("entries for no word: ") + entries.keys().join(", ")));
}

QTEST_APPLESS_MAIN(tst_RecipeWords)
#include "tst_recipe_words.moc"
