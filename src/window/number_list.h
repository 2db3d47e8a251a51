#pragma once
// The list of numbers on the first page, the parts that need no widget: the
// caption over it, the search, and what the key's reply words say about an
// add, delete or erase sent from the window. TForm1 puts them to work in
// number_list.cpp.

#include "engine/key_number.h"
#include "key_events.h"

#include <QList>
#include <QString>

// Where the rows on screen come from.
enum class ListSource {
    None,  // nothing read or opened yet, or a read that could not be sent
    Key,   // read from the key (or emptied by its erase)
    File,  // opened from a file
};

// "В ключе: 5 номеров", "Из файла list.csv: 1 номер", "В списке: 0 номеров";
// while the search hides some rows, " (показано: 2)" follows.
QString listCaption(ListSource source, const QString& fileName, int count, int shown);

// True when the digits of search stand in the row's number or in its
// apartment; a search without digits keeps every row.
bool matchesSearch(const KeyNumber& entry, const QString& search);

// An add, delete or erase that went out from the window and waits for the
// key's answer. One at a time, so whatever the key answers belongs to it.
struct NumberCommand {
    enum class Kind { None, Add, Delete, Erase };
    Kind kind = Kind::None;
    KeyNumber entry;  // the number added or deleted
};

enum class ReplyVerdict { Waiting, Confirmed, Refused };

// What the reply words of one received chunk say about a command. A refusal
// (no room, no such number, a wrong password) outweighs a confirmation in the
// same chunk; words that do not answer this command leave it waiting.
ReplyVerdict judgeReply(NumberCommand::Kind kind, const QList<KeyReply>& words);
