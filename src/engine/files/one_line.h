#pragma once
// Text from a file or a command line shown inside a one-line message: line
// ends, tabs and the other control characters become visible escapes ("\n",
// "\r", "\t", "\x1B", "\u2028"), so that the message stays one line in the
// log and on the terminal, and shows what the text really holds. Everything
// else (letters of any script, blanks, backslashes) stays as it is.

#include <QString>

QString oneLine(const QString& text);
