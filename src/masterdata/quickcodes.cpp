#include "quickcodes.h"

#include "imcode.h"
#include "imcodetable.h"
#include "schema.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

// The IMCode columns hold 20 characters; the variants are cut the same way.
constexpr int CodeLength = 20;

// The other initials of the character at this cell of the table, or null.
const char *extraInitials(int cell)
{
    const IMCodeExtra *end = IMCodeExtras + IMCodeExtraCount;
    const IMCodeExtra *it = std::lower_bound(IMCodeExtras, end, cell,
                                             [](const IMCodeExtra &e, int c) { return int(e.cell) < c; });
    return it != end && int(it->cell) == cell ? it->initials : nullptr;
}

// A letter of the code that another reading may replace.
struct Choice {
    qsizetype position;
    const char *others;
};

} // namespace

namespace QuickCodes {

QStringList variants(const QString &name)
{
    // The code is built piece by piece exactly as QuickCodeOf walks the GBK
    // bytes, noting where a hanzi with other readings put its letter.
    const QByteArray bytes = ToGbk(name);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    QString code;
    QVarLengthArray<Choice, 20> choices;
    qsizetype i = 0;
    while (i < n && code.size() < CodeLength) {
        const unsigned char c = p[i];
        const unsigned char d = i + 1 < n ? p[i + 1] : 0;
        if (c < 0x81 || d < 0x40) {
            code += GetIMCode(bytes.mid(i, 1), IMUnknownAsQuery, CodeLength);
            ++i;
            continue;
        }
        const QString piece = GetIMCode(bytes.mid(i, 2), IMUnknownAsQuery, CodeLength);
        // Number forms, full-width letters and Greek have one text; a hanzi
        // gives one letter (or "?").
        if (c != 0xA2 && c != 0xA3 && c != 0xA6 && piece.size() == 1 && code.size() < CodeLength)
            if (const char *others = extraInitials((c - 0x81) * 191 + (d - 0x40)))
                choices.append({code.size(), others});
        code += piece;
        i += 2;
    }
    code.truncate(CodeLength);

    QStringList out{code};
    for (const Choice &choice : choices) {
        if (choice.position >= code.size())
            break;
        const qsizetype others = qsizetype(qstrlen(choice.others));
        if (out.size() * (others + 1) > MaxVariants)
            break; // this character and the rest keep their first reading
        const qsizetype before = out.size();
        for (qsizetype v = 0; v < before; ++v) {
            for (qsizetype k = 0; k < others; ++k) {
                QString variant = out.at(v);
                variant[choice.position] = QLatin1Char(choice.others[k]);
                if (!out.contains(variant))
                    out << variant;
            }
        }
    }
    return out;
}

QString columnText(const QString &name, const QString &storedCode)
{
    QStringList codes = variants(name);
    const QString stored = storedCode.trimmed();
    if (!stored.isEmpty() && !codes.contains(stored)) {
        codes.prepend(stored);
        if (codes.size() > MaxVariants)
            codes.removeLast();
    }
    codes.removeAll(QString());
    // Empty, never null: a row whose name gives no code is done, not left
    // for the next upgrade.
    QString text = codes.join(QLatin1Char(' '));
    if (text.isNull())
        text = QStringLiteral("");
    return text;
}

void registerWithSchema()
{
    Schema::setQuickCodesFunction(&columnText);
}

} // namespace QuickCodes
