#include "number_text.h"

namespace app {
namespace {

QString local(const QString& area, const QString& subscriber) {
    const qsizetype cut = subscriber.size() - 4;
    return QStringLiteral("(%1) %2-%3").arg(area, subscriber.left(cut), subscriber.mid(cut));
}

}  // namespace

QString numberAsWritten(const std::string& number) {
    const QString text = QString::fromStdString(number).trimmed();
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) {
            digits += c;
        } else if (c != QLatin1Char('+') && c != QLatin1Char(' ') && c != QLatin1Char('(') &&
                   c != QLatin1Char(')') && c != QLatin1Char('-') && c != QLatin1Char('.')) {
            return text;  // a JID, a group's id, words: not a phone number
        }
    }
    // Brazil: country 55, a two-digit area code, eight digits or nine with the mobile 9.
    if (digits.startsWith(QLatin1String("55")) && (digits.size() == 12 || digits.size() == 13))
        return local(digits.mid(2, 2), digits.mid(4));
    if (!text.startsWith(QLatin1Char('+')) && (digits.size() == 10 || digits.size() == 11))
        return local(digits.left(2), digits.mid(2));
    if (digits.size() >= 7) return QLatin1Char('+') + digits;
    return text;
}

}  // namespace app
