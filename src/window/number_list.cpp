// The list of numbers on the list page, the parts that need no widget: the
// caption over it and the search.

#include "number_list.h"

#include "engine/values/plural.h"
#include "engine/values/texts.h"


QString listCaption(ListSource source, const QString& fileName, int count, int shown)
{
    const QString numbers = ru::count(count, texts::kNumberOne, texts::kNumberFew,
                                      texts::kNumberMany);
    QString text;
    switch (source) {
    case ListSource::None: text = texts::kListOnScreen + numbers; break;
    case ListSource::Key: text = texts::kListInKey + numbers; break;
    case ListSource::KeyCut: text = texts::kListReadPartly + numbers; break;
    case ListSource::File: text = texts::kListFromFile.arg(fileName, numbers); break;
    }
    if (shown != count)
        text += texts::kListShown.arg(shown);
    return text;
}

bool matchesSearch(const KeyNumber& entry, const QString& search)
{
    QString digits;
    for (QChar c : search)
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits.isEmpty() || entry.number.contains(digits) || QString::number(entry.apartment).contains(digits);
}
