#pragma once
// The list page ("Пользовательский режим"): the list of numbers on screen
// with its caption and search, its files, the read from the key and the
// add, delete and erase buttons, the list written into the key; and the
// key's SIM number and password with Connect and Disconnect. Each button
// runs one job with the values in the boxes at the click: the rows come
// from the read job, and the list changes only when the key confirms an
// add, delete or erase.

#include "number_list.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class NumberPasteRule;
class PageHost;
class QLabel;
class QLineEdit;
class QTableWidget;
class QToolButton;
namespace ops {
class KeyOperation;
struct Result;
}

class NumbersPage : public QWidget {
    Q_OBJECT
public:
    // What the page asks of the pages beside it.
    struct Links {
        // The text of the settings page's "Порт сервера" box.
        std::function<QString()> serverPort;
    };
    NumbersPage(PageHost& host, Links links);
    // The page's controls, made once the page is in the window (glyphs by
    // their index in the window's image list).
    void build(const QList<QIcon>& glyphs);

    // ---------------------------------------------------------------- the key's boxes
    // The text of the "Пароль" box: every job runs with it.
    QString password() const;
    // The key's SIM number, brought to the key's form first.
    QString deviceNumber();
    // A key's SIM number and password into the boxes (a row of the sites page).
    void fillKeyBoxes(const QString& number, const QString& password);
    // Connect and Disconnect follow the link, as the engine reports it.
    void enableConnect(bool enabled);
    void enableDisconnect(bool enabled);
    void ConnectClick();
    void DisconnectClick();

    // ---------------------------------------------------------------- device commands
    void AddClick();
    void DelClick();
    void Erase_numbersClick();
    void Read_numbersClick();

    // ---------------------------------------------------------------- list of numbers
    void Open_listClick();
    void Save_listClick();
    // The list on screen written into the key ("Номера" / "Записать список в ключ").
    void Write_listClick();
    void NumbersClick(int row);                            // a row into Number_ab and Kv
    void NumbersSort(int column, Qt::SortOrder order);     // a click on a column's header
    void Find_numberChange();
    // The rows as the list shows them now, sorted as shown, hidden ones included.
    QList<KeyNumber> List_numbers() const;
    // The rows the search leaves visible.
    int List_shown() const;
    // The list on screen replaced by entries, which came from source.
    void showList(const QList<KeyNumber>& entries, ListSource source, const QString& fileName);

signals:
    // A read starts: the count of rejected frames starts again from 0.
    void readStarted();
    // A link job started or stopped: what the menu may start has changed.
    void jobsChanged();

private:
    void connectPage();
    // The list of numbers: where its rows come from and its sort.
    void showListCaption();
    void insertRow(const KeyNumber& entry);                 // in its sorted place, hidden when the search says so
    void removeRows(const QString& number);
    // After a read that stopped early the list on screen is not the key's:
    // says so and asks question; true when the list is whole or the user agrees.
    bool cutListConfirmed(const QString& question);
    QString readStopCause(const ops::Result& result) const;  // "ключ не ответил", "порт COM3 отключен"

    PageHost& host_;
    Links links_;
    NumberPasteRule* pasteRule_ = nullptr;  // pastes into the number boxes
    QTableWidget* Numbers = nullptr;   // report view: number, apartment
    QLabel* List_caption = nullptr;    // where the list comes from and how many numbers it holds
    QLineEdit* Find_number = nullptr;  // digits to look for in the numbers and apartments
    QLineEdit* Number_ab = nullptr;
    QLineEdit* Kv = nullptr;
    QToolButton* Read_numbers = nullptr;
    QToolButton* Erase_numbers = nullptr;
    QToolButton* Add = nullptr;
    QToolButton* Del = nullptr;
    QLineEdit* Number_device = nullptr;
    QLineEdit* Password = nullptr;
    QToolButton* Connect = nullptr;
    QToolButton* Disconnect = nullptr;

    QPointer<ops::KeyOperation> connectJob_;                // Connect's, until the key has joined or it failed
    QPointer<ops::KeyOperation> disconnectJob_;             // Disconnect's, until the tear-down ends
    ListSource listSource_ = ListSource::None;
    QString listFile_;                                      // path of the file shown, when it came from one
    int listGeneration_ = 0;                                // counts the lists shown: a read fills only its own
    int sortColumn_ = -1;                                   // -1: the key's order
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
};
