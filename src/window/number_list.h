#pragma once
// The list of numbers on the first page, the parts that need no widget: the
// caption over it and the search. The list page (numbers_page.cpp) puts them to work.

#include "engine/values/key_number.h"

#include <QList>
#include <QString>

// Where the rows on screen come from.
enum class ListSource {
    None,  // nothing read or opened yet, or a read that could not be sent
    Key,   // read from the key (or emptied by its erase)
    KeyCut,  // read from the key, but the read stopped before the list's end
    File,  // opened from a file
};

// "В ключе: 5 номеров", "Считано не полностью: 21 номер", "Из файла
// list.csv: 1 номер", "В списке: 0 номеров";
// while the search hides some rows, " (показано: 2)" follows.
QString listCaption(ListSource source, const QString& fileName, int count, int shown);

// True when the digits of search stand in the row's number or in its
// apartment; a search without digits keeps every row.
bool matchesSearch(const KeyNumber& entry, const QString& search);

