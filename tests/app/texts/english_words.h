// The English words of the short list (shown_texts.h) found in a text a person reads.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <string>

#include "texts/shown_texts.h"

namespace shown {

// The first word of the list found in `text` as a whole word, in any case; empty when none.
inline std::string englishIn(const std::string& text) {
    const QString read = QString::fromUtf8(text);
    for (const char* word : kPalavrasInglesas) {
        const QRegularExpression whole(QStringLiteral("\\b%1\\b").arg(QLatin1String(word)),
                                       QRegularExpression::CaseInsensitiveOption);
        if (whole.match(read).hasMatch()) return word;
    }
    return {};
}

}  // namespace shown
